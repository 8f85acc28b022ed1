#pragma once
// Shows an effect only from a quality tier up. The test runs once, when the effect's object is
// created; later tier changes leave the effect as it is.
#include "OrvaneEngine/render/Pipeline/GraphicsTypes.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class EffectQuality : public Platform::Behaviour {
public:
    EGraphicsQuality m_quality = EGraphicsQuality::High;  // the lowest tier that shows the effect

    // The manager's tier; High without a manager (the lookup logs its error) or for a tier <= 0.
    static EGraphicsQuality GetGraphicsQuality();

    void Awake() override;
};
ORVANE_REFLECT(EffectQuality) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(m_quality), Platform::Reflect::Saved);
}

// The lens flare switch; the scene renderer sets it from the environment.
class LensFlare : public Platform::Behaviour {
public:
    static inline bool m_bEnable = true;
    static inline Platform::Ref<LensFlare> m_Current;

    // Stores the switch and applies it to the live lens flare; a later one starts in it.
    static void SetEnable(bool bEnable);

    void Start() override;
    void OnDestroy() override;
};
ORVANE_REFLECT(LensFlare) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
