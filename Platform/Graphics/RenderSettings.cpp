/*
 * Holds fog, ambient and skybox values in static storage shared by the whole process. The fog
 * switch sits in a file-local variable behind a getter and a setter; the rest are open fields.
 * Reset repeats the initial values, so a changed default has to be edited in both places.
 */
#include "Platform/Graphics/RenderSettings.h"

#include "Platform/Graphics/Material.h"

namespace Platform {

namespace {
bool g_fog = false;
}  // namespace

FogMode RenderSettings::fogMode = FogMode::ExponentialSquared;
Color RenderSettings::fogColor{0.5f, 0.5f, 0.5f, 1};
float RenderSettings::fogDensity = 0.01f;
float RenderSettings::fogStartDistance = 0;
float RenderSettings::fogEndDistance = 300;
AmbientMode RenderSettings::ambientMode = AmbientMode::Trilight;
Color RenderSettings::ambientSkyColor{0.212f, 0.227f, 0.259f, 1};
// Bound to the sky colour's storage: a write through either name changes both, and Reset needs no
// line for this one.
Color& RenderSettings::ambientLight = RenderSettings::ambientSkyColor;
Color RenderSettings::ambientEquatorColor{0.114f, 0.125f, 0.133f, 1};
Color RenderSettings::ambientGroundColor{0.047f, 0.043f, 0.035f, 1};
std::shared_ptr<Material> RenderSettings::skybox;

bool RenderSettings::fog() { return g_fog; }
void RenderSettings::fog(bool on) { g_fog = on; }
void RenderSettings::Reset() {
    g_fog = false;
    fogMode = FogMode::ExponentialSquared;
    fogColor = {0.5f, 0.5f, 0.5f, 1};
    fogDensity = 0.01f;
    fogStartDistance = 0;
    fogEndDistance = 300;
    ambientMode = AmbientMode::Trilight;
    ambientSkyColor = {0.212f, 0.227f, 0.259f, 1};
    ambientEquatorColor = {0.114f, 0.125f, 0.133f, 1};
    ambientGroundColor = {0.047f, 0.043f, 0.035f, 1};
    skybox.reset();
}

}  // namespace Platform
