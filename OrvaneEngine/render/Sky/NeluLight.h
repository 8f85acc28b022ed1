#pragma once
// The light driver: turns the sun and moon lights on and off by the hour, sets their intensity and
// colour, tells the pipeline which one shines, and sets the ambient colours from its tracks.
#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "OrvaneEngine/scene/Sequence/OVSequence.h"
#include "Platform/Graphics/Light.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

struct NeluAmbient {
    OVSequence<Platform::Color> SkyColor;
    OVSequence<Platform::Color> EquatorColor;
    OVSequence<Platform::Color> GroundColor;
};

class NeluLight : public Platform::Behaviour {
public:
    float SunIntensity = 1;
    OVSequence<Platform::Color> LightColor;
    float MoonIntensity = 1;
    NeluAmbient Ambient;
    NeluManager* uSM = nullptr;

    // Environment refreshes need nothing here: the frame step reads the manager each frame.
    void RefuseEnvironment() {}

    void Start() override;
    void Update() override;
    // One frame step (what Update runs).
    void Step();

    Platform::Ref<Platform::Light> SunLightComponent() const;
    Platform::Ref<Platform::Light> MoonLightComponent() const;
};
ORVANE_REFLECT(NeluLight) { b.template Base<Platform::Behaviour>(); }

// A colour track at an hour (the track's own value without nodes).
Platform::Color TrackAt(OVSequence<Platform::Color>& track, float hour);

}  // namespace OrvaneEngine
