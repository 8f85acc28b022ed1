#pragma once
// The one owner of the world's render pipeline, on a kept scene object of its own. The code
// delivered at run time calls Initialize and drives the frame's look through it: time of day and
// environment (with timed cross-fades), quality tier, draw-buffer scale, screen adaptation,
// pause and release. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/render/Environment/EnvironmentInterpolator.h"
#include "OrvaneEngine/render/Pipeline/GraphicsTypes.h"
#include "OrvaneEngine/render/Pipeline/OrvanePipeline.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Ray.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

// Listeners read GraphicsQuality when raised.
using GetCurrentGraphicsQuality = std::function<void()>;

// An event without arguments whose listener list is replaced whole on every change, so a raise
// walks a list no listener can change under it.
class QualityChangeEvent {
public:
    // Returns an id for Remove.
    int Add(GetCurrentGraphicsQuality listener);
    void Remove(int id);
    void Raise() const;
    void Clear() { list_ = std::make_shared<const List>(); }
    size_t size() const { return list_->size(); }

private:
    using List = std::vector<std::pair<int, GetCurrentGraphicsQuality>>;
    std::shared_ptr<const List> list_ = std::make_shared<const List>();
    int next_ = 1;
};

class OrvaneGraphicsManager : public Platform::Behaviour {
public:
    static inline bool IsDebug = false;
    static inline bool EditorMode = true;
    static inline QualityChangeEvent OnQualityChangeMessage;
    static inline Platform::Ref<OrvaneGraphicsManager> _instance;
    static inline Platform::RenderTextureFormat _DrawBufferFormat = Platform::RenderTextureFormat::RGB111110Float;
    static inline bool _bCheckDrawBufferFormat = true;

private:
    float _environmentTime = 16.59f;
    std::shared_ptr<OrvaneEngine::Environment> _environment = std::make_shared<OrvaneEngine::Environment>();
    EGraphicsQuality _quality = EGraphicsQuality::High;
    EScreenAdaptMode _adaptMode = EScreenAdaptMode::KeepVertical;

public:
    Platform::Ref<Platform::Camera> MainCamera;
    std::shared_ptr<Platform::RenderTexture> OutputTarget;
    float DrawBufferScale = 1;

private:
    int _adaptWidth = 0, _adaptHeight = 0;
    bool _isPipelinePauseing = false;
    std::shared_ptr<OrvanePipeline> _pipeline;
    bool _isUseKeepHorizontall = false;
    Platform::Mat4 _projMatAdapt;
    float fov = 0, nearClip = 0, farClip = 0, screenHight = 0, screenWidth = 0;

public:
    static constexpr float Epsinon = 0.0001f;
    float fixAsp = 16.0f / 9.0f;
    EScreenAdaptMode CurrentMode = EScreenAdaptMode::KeepVertical;

private:
    EnvironmentInterpolator envInterpolator;
    bool envInterpolating = false;
    InterpolateInfo info;

public:
    // Builds the manager on first use, or rebinds it: the old pipeline released, `camera` (the
    // main camera when none) bound, `pipeline` (a base one when none) initialised on the camera's
    // target and handed the environment, then stored.
    static void Initialize(std::shared_ptr<OrvanePipeline> pipeline, Platform::Ref<Platform::Camera> camera);
    // The manager; without one an error is logged and none returned.
    static OrvaneGraphicsManager* Instance();
    static bool IsInited() { return static_cast<bool>(_instance); }

    const std::shared_ptr<OrvanePipeline>& Pipeline() const { return _pipeline; }
    // A different pipeline releases the current one; the new one is initialised on OutputTarget,
    // also when it is the one in use (which then gains its base renderer again).
    void Pipeline(std::shared_ptr<OrvanePipeline> pipeline);

    EGraphicsQuality GraphicsQuality() const { return _quality; }
    void GraphicsQuality(EGraphicsQuality quality);
    float EnvironmentTime() const { return _environmentTime; }
    void EnvironmentTime(float hour);
    const std::shared_ptr<OrvaneEngine::Environment>& Environment() const { return _environment; }
    void Environment(std::shared_ptr<OrvaneEngine::Environment> env);
    EnvironmentInterpolator& EnvInterpolator() { return envInterpolator; }
    bool EnvInterpolating() const { return envInterpolating; }

    // Immediate switch, or a cross-fade over `duration` seconds when one is positive and an
    // environment is in force; onComplete runs after the last step's refresh.
    void SetEnvironment(std::shared_ptr<OrvaneEngine::Environment> env, float time, float duration,
                        std::function<void()> onComplete);

    EScreenAdaptMode AdaptMode() const { return _adaptMode; }
    void AdaptMode(EScreenAdaptMode mode);

    static Platform::RenderTextureFormat GetDrawBufferFormat();
    static void SetDrawBufferFormat(Platform::RenderTextureFormat format) { _DrawBufferFormat = format; }

    void SetShaderKeyWordEnable(const std::string& keyName);
    void SetShaderKeyWordDisable(const std::string& keyName);
    void SetPause(bool b);
    bool IsPaused() const { return _isPipelinePauseing; }
    static void Release();
    void RefreshImpostor();
    [[noreturn]] void CameraShake(float duration, float intensity);

    // The last draw size handed to the pipeline.
    int AdaptWidth() const { return _adaptWidth; }
    int AdaptHeight() const { return _adaptHeight; }
    const Platform::Mat4& AdaptedProjection() const { return _projMatAdapt; }

    // Test isolation: the manager object destroyed, the statics as at start.
    static void Reset();

    void LateUpdate() override;

private:
    void RefreshEnvironment();
    void ApplyAdaptedProjection();
    bool DrawSize(int& width, int& height);
    float warnedScale_ = 1;  // the last scale warned about as giving no draw size
    bool scaleWarned_ = false;
};
ORVANE_REFLECT(OrvaneGraphicsManager) { b.template Base<Platform::Behaviour>(); }

// Screen and world points of the main camera when the draw buffer is scaled.
class CameraScaleHelper {
public:
    static Platform::Ray OVScreenPointToRay(const Platform::Camera& currentCamera, Platform::Vec3 position);
    static Platform::Vec3 OVScreenToWorldPoint(const Platform::Camera& currentCamera, Platform::Vec3 position);
    static Platform::Vec3 OVWorldToScreenPoint(const Platform::Camera& currentCamera, const Platform::Vec3& position);
};

}  // namespace OrvaneEngine
