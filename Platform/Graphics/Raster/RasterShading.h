#pragma once
// Stand-in shading of the CPU raster: a function per shader name, taking the interpolated
// fragment, the draw's material (its values are the draw's snapshot: the raster runs at the
// call), the globals and the sampler, giving a linear colour. Built in: "Unlit/Color",
// "Unlit/Texture"; helpers for stand-ins: Lit (the announced sun or moon, the three ambient colours
// of RenderSettings) and Fog (distance fog of RenderSettings). A shader without shading draws flat
// grey, logged once per name.
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Graphics/Raster/Rasterizer.h"
#include "Platform/Graphics/Raster/Sampler.h"
#include "Platform/Math/Color.h"
#include "Platform/Scene/Object.h"

namespace Platform {

class Light;
class Material;

struct ShadingGlobals {
    Vec3 cameraPosition;
    // The announced directional light: its direction of travel, colour times intensity.
    bool hasLight = false;
    Vec3 lightDirection{0, -1, 0};
    Color lightColor{0, 0, 0, 1};
    Color ambientSky, ambientEquator, ambientGround;
    bool fog = false;
};

using ShadingFunction = std::function<Vec4(const Fragment&, const Material&, const ShadingGlobals&, const Sampler&)>;

class RasterShading {
public:
    static constexpr float kGrey = 0.5f;
    // Replaces a function registered under the name; the built-ins can be replaced too.
    static void Register(std::string_view shader, ShadingFunction fn);
    static bool Remove(std::string_view shader);
    // The function for the name: a registered one, else null.
    static const ShadingFunction* Find(std::string_view shader);
    // The shader's colour at the fragment: its function, else flat grey (logged once per name).
    static Vec4 Shade(std::string_view shader, const Fragment& f, const Material& m, const ShadingGlobals& g);
    // The warning for a name without shading, once per name.
    static void NoteMissing(std::string_view shader);
    // Back to the built-ins only; the logged names forgotten.
    static void Reset();

    // The light the pipeline announced (sun by day, moon by night); an empty Ref for none.
    static void SetSunOrMoon(const Ref<Light>& light);
    static Ref<Light> sunOrMoon();
    // The globals now: the camera's position, the light, RenderSettings' ambient and fog.
    static ShadingGlobals Globals(const Vec3& cameraPosition);

    // albedo * (ambient by the normal's height + light colour * max(0, n . -direction)); alpha kept.
    static Vec4 Lit(const Vec4& albedo, const Vec3& normal, const ShadingGlobals& g);
    // The colour toward RenderSettings' fog colour by the distance from the camera, when fog is on.
    static Vec4 Fog(const Vec4& color, const Vec3& world, const ShadingGlobals& g);
    // How much of the surface colour stays at a distance (1: no fog).
    static float FogFactor(float distance);
};

}  // namespace Platform
