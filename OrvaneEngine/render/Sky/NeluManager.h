#pragma once
// The sky model: places the sun and the moon from the hour of day and computes the inputs of the
// sky shader (scattering, day and night factors, night colours, moon and stars). The scene
// renderer feeds it from the environment; the names of the inputs are the shaders' contract.
#include <array>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Sequence/OVSequence.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

enum class NightModes { Off = 1, Static = 2, Rotation = 3 };

class NeluManager : public Platform::Behaviour {
public:
    static inline NeluManager* instance = nullptr;

    bool SkyUpdate = true;
    float Timeline = 17;
    float SunDirection = 0;
    float NorthPoleOffset = 0;
    float Exposure = 1;
    float RayleighScattering = 1;
    float MieScattering = 1;
    float SunAnisotropyFactor = 0.76f;
    float SunSize = 1;
    Platform::Vec3 Wavelengths{680, 550, 440};
    Platform::Color SkyTint{0.5f, 0.5f, 0.5f, 1};
    Platform::Color GroundColor{0.369f, 0.349f, 0.341f, 1};
    Platform::Ref<Platform::SceneObject> SunLight;
    NightModes NightSky = NightModes::Static;
    OVSequence<Platform::Color> NightZenithColor;
    Platform::Color NightHorizonColor{0.43f, 0.47f, 0.5f, 1};
    float StarIntensity = 1;
    float OuterSpaceIntensity = 0.25f;
    Platform::Color MoonInnerCorona{1, 1, 1, 0.5f};
    Platform::Color MoonOuterCorona{0.25f, 0.39f, 0.5f, 0.5f};
    float MoonSize = 0.15f;
    float MoonEquatorOffset = 23.45f;
    Platform::Ref<Platform::SceneObject> MoonLight;
    std::shared_ptr<Platform::Material> SkyboxMaterial;
    float MoonOffsetX = 0, MoonOffsetY = 0, AboveSeaLevel = 0;

private:
    bool _AutoApplySkybox = true;

public:
    bool LinearSpace = false;
    bool SkyboxHDR = true;
    Platform::Quat sunEuler = Platform::Quat::identity;
    Platform::Mat4 moon_wtl = Platform::Mat4::identity;
    Platform::Vec3 BetaM{0.0036f, 0.0036f, 0.0036f};
    static constexpr std::array<Platform::Vec2, 8> tab = {{{0.8979078f, -0.3476085f},
                                                           {0.5502993f, 0.2735867f},
                                                           {0.8238860f, 0.0988531f},
                                                           {0.9227390f, -0.1221089f},
                                                           {0.8006302f, -0.0889568f},
                                                           {0.7116734f, 0.1588644f},
                                                           {0.8705378f, 0.0854846f},
                                                           {0.9560224f, -0.0581145f}}};

    bool AutoApplySkybox() const { return _AutoApplySkybox; }
    void AutoApplySkybox(bool value);

    // Clamps the inputs, reruns the creation, disabling and enabling steps when live, then places
    // the sun and moon and sets the material inputs.
    void RefuseEnvironment();

    // Derived values (clamped 0..1 where the sky model clamps).
    Platform::Vec3 SunDir() const;
    float DayTime() const;
    float NightTime() const { return 1 - DayTime(); }
    float SunsetTime() const;
    Platform::Vec3 BetaR() const;
    Platform::Vec3 miePhase_g() const;
    Platform::Vec3 mieConst() const;
    Platform::Vec3 skyMultiplier() const;
    float starBrightness() const;
    Platform::Vec3 bottomTint() const;
    Platform::Vec2 colorCorrection() const;
    Platform::Mat4 moonMatrix() const;
    float moonCoronaFactor() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

    // Sun and moon placement, then the material inputs when a material exists.
    void PlaceAndApply();

private:
    void SetKeywords();
    void PlaceSunAndMoon();
    void SetMaterialInputs();
    bool registered_ = false;
};
ORVANE_REFLECT(NeluManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
