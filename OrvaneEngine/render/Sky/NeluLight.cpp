/*
 * Sets the sun and moon lights and the ambient colours from the manager's hour, and leaves the
 * last values in place while SkyUpdate is off. The manager's DayTime fades the sun in and the moon
 * out, and one light colour track serves both. Tracks are read through TrackAt, which moves the
 * track to the hour first and so changes it.
 */
#include "OrvaneEngine/render/Sky/NeluLight.h"

#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

Platform::Color TrackAt(OVSequence<Platform::Color>& track, float hour) {
    track.Time(hour);
    return track.Value();
}

namespace {
Platform::Ref<Platform::Light> LightOf(const Platform::Ref<Platform::SceneObject>& o) {
    return o ? o->GetComponent<Platform::Light>() : nullptr;
}
}  // namespace

Platform::Ref<Platform::Light> NeluLight::SunLightComponent() const { return uSM ? LightOf(uSM->SunLight) : nullptr; }
Platform::Ref<Platform::Light> NeluLight::MoonLightComponent() const { return uSM ? LightOf(uSM->MoonLight) : nullptr; }

void NeluLight::Start() {
    // A manager on the same object wins over the shared instance.
    if (!uSM) uSM = gameObject() ? gameObject()->GetComponent<NeluManager>().get() : nullptr;
    if (!uSM) uSM = NeluManager::instance;
}

void NeluLight::Update() { Step(); }

void NeluLight::Step() {
    if (!uSM) uSM = NeluManager::instance;
    if (!uSM || !uSM->SkyUpdate) return;
    const float hour = uSM->Timeline;
    const float t = hour / 24;
    const float day = uSM->DayTime(), night = 1 - day;
    const Platform::Color light = TrackAt(LightColor, hour);
    OrvanePipeline* pipeline = nullptr;
    if (OrvaneGraphicsManager::IsInited()) pipeline = OrvaneGraphicsManager::Instance()->Pipeline().get();

    if (auto sun = SunLightComponent()) {
        // The sun is on from hour 5.76 to 18.24 and the moon is off between 6.24 and 17.76, so
        // they overlap at dawn and dusk: at hour 6, t is 0.25 and both can be on.
        sun->enabled(t >= 0.24f && t <= 0.76f);
        // The day factor scales both intensity and colour, so their product falls with its square:
        // 0.5 leaves a quarter.
        sun->intensity = day * SunIntensity * uSM->Exposure;
        sun->color = light * day;
        if (pipeline) pipeline->SetSunOrMoon(true, sun);
    }
    if (auto moon = MoonLightComponent()) {
        moon->enabled(!((t > 0.26f && t < 0.74f) || MoonIntensity < 0.01f));
        moon->intensity = uSM->Exposure * MoonIntensity * night;
        moon->color = light * night;
        if (pipeline) pipeline->SetSunOrMoon(false, moon);
    }
    using Platform::RenderSettings;
    if (RenderSettings::ambientMode == Platform::AmbientMode::Trilight) {
        RenderSettings::ambientSkyColor = TrackAt(Ambient.SkyColor, hour);
        RenderSettings::ambientEquatorColor = TrackAt(Ambient.EquatorColor, hour);
        RenderSettings::ambientGroundColor = TrackAt(Ambient.GroundColor, hour);
    } else {
        RenderSettings::ambientLight = TrackAt(Ambient.SkyColor, hour);
    }
}

}  // namespace OrvaneEngine
