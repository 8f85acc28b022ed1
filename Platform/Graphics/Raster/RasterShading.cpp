/*
 * Gives each raster fragment its colour by looking up a function under the shader's name in a
 * table shared by the whole process. Shade runs the function it finds, or returns flat grey and
 * lets NoteMissing warn. Globals takes the camera, light and ambient values into a struct that is
 * handed on to the shading functions, which may build on Lit and finish with Fog as the built-ins
 * do. That struct carries only whether fog is on: its mode, distances, density and colour are read
 * from RenderSettings at each call.
 */
#include "Platform/Graphics/Raster/RasterShading.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Platform/Graphics/Light.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

using FunctionMap = std::map<std::string, ShadingFunction, std::less<>>;

Vec4 ToVec(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// A material without a value for _Color shades as opaque white before fog.
Vec4 UnlitColor(const Fragment& f, const Material& m, const ShadingGlobals& g, const Sampler&) {
    static const int color = Shader::PropertyToID("_Color");
    const Vec4 c = m.HasValue(color) ? ToVec(m.GetColor(color)) : Vec4{1, 1, 1, 1};
    return RasterShading::Fog(c, f.world, g);
}

Vec4 UnlitTexture(const Fragment& f, const Material& m, const ShadingGlobals& g, const Sampler&) {
    static const int mainTex = Shader::PropertyToID("_MainTex");
    const auto texture = m.GetTexture(mainTex);
    Vec4 c{1, 1, 1, 1};
    if (texture) {
        // Scale applies before offset: u 0.5 with scale 2 and offset 0.25 samples at 1.25. Without
        // a texture the colour stays white.
        const Vec2 scale = m.GetTextureScale(mainTex), offset = m.GetTextureOffset(mainTex);
        c = Sampler::Sample(texture.get(), {f.uv.x * scale.x + offset.x, f.uv.y * scale.y + offset.y});
    }
    return RasterShading::Fog(c, f.world, g);
}

// Builds a fresh map, so Reset also brings back a built-in that was replaced or removed.
FunctionMap Builtins() {
    FunctionMap m;
    m["Unlit/Color"] = UnlitColor;
    m["Unlit/Texture"] = UnlitTexture;
    return m;
}

struct State {
    FunctionMap functions = Builtins();
    std::set<std::string, std::less<>> logged;
    Ref<Light> light;
};
// The state is made on first use and never deleted, so it still exists for calls made while static
// objects are being destroyed.
State& S() {
    static auto* s = new State;
    return *s;
}

}  // namespace

// An empty function may be stored, but Find then answers null and the name draws grey.
void RasterShading::Register(std::string_view shader, ShadingFunction fn) { S().functions[std::string(shader)] = std::move(fn); }

bool RasterShading::Remove(std::string_view shader) {
    auto& f = S().functions;
    auto it = f.find(shader);
    if (it == f.end()) return false;
    f.erase(it);
    return true;
}

// The pointer leads into the map: registering other names leaves it valid, while removing this
// name or calling Reset ends it. A shading function must therefore not do either to itself while
// Shade runs it.
const ShadingFunction* RasterShading::Find(std::string_view shader) {
    auto& f = S().functions;
    auto it = f.find(shader);
    return it == f.end() || !it->second ? nullptr : &it->second;
}

Vec4 RasterShading::Shade(std::string_view shader, const Fragment& f, const Material& m, const ShadingGlobals& g) {
    static const Sampler sampler;
    if (const ShadingFunction* fn = Find(shader)) return (*fn)(f, m, g, sampler);
    NoteMissing(shader);
    return {kGrey, kGrey, kGrey, 1};
}

// Shade comes here for each fragment without a function, hence the set of names already warned
// about. Registering a function later does not take its name out; only Reset does.
void RasterShading::NoteMissing(std::string_view shader) {
    auto& logged = S().logged;
    if (logged.find(shader) != logged.end()) return;
    logged.emplace(shader);
    Log::Warning("Raster: no shading for \"" + std::string(shader) + "\"; drawn flat grey");
}

void RasterShading::Reset() {
    S().functions = Builtins();
    S().logged.clear();
    S().light = {};
}

void RasterShading::SetSunOrMoon(const Ref<Light>& light) { S().light = light; }
Ref<Light> RasterShading::sunOrMoon() { return S().light; }

ShadingGlobals RasterShading::Globals(const Vec3& cameraPosition) {
    ShadingGlobals g;
    g.cameraPosition = cameraPosition;
    const Ref<Light>& light = S().light;
    // A missing, destroyed or disabled light leaves hasLight false, and Lit then gives ambient
    // light alone.
    if (Light* l = light.get(); l && !l->IsDestroyed() && l->isActiveAndEnabled()) {
        g.hasLight = true;
        g.lightDirection = l->transform() ? l->transform()->forward() : Vec3::forward;
        g.lightColor = l->color * l->intensity;
    }
    g.ambientSky = RenderSettings::ambientSkyColor;
    const bool flat = RenderSettings::ambientMode == AmbientMode::Flat;
    g.ambientEquator = flat ? RenderSettings::ambientLight : RenderSettings::ambientEquatorColor;
    g.ambientGround = flat ? RenderSettings::ambientLight : RenderSettings::ambientGroundColor;
    g.fog = RenderSettings::fog();
    return g;
}

// A zero-length normal counts as pointing up. For a unit normal with y 0.5, equator 0.2 and sky
// 0.6 give ambient 0.4; white light travelling straight down adds 0.5, so albedo 0.5 becomes 0.45.
// The result is not clamped and can exceed 1.
Vec4 RasterShading::Lit(const Vec4& albedo, const Vec3& normal, const ShadingGlobals& g) {
    const float len = normal.Magnitude();
    const Vec3 n = len > 0 ? normal / len : Vec3{0, 1, 0};
    const float up = std::clamp(n.y, -1.f, 1.f);
    const Color& toward = up >= 0 ? g.ambientSky : g.ambientGround;
    const float t = std::fabs(up);
    float r = g.ambientEquator.r + (toward.r - g.ambientEquator.r) * t;
    float gr = g.ambientEquator.g + (toward.g - g.ambientEquator.g) * t;
    float b = g.ambientEquator.b + (toward.b - g.ambientEquator.b) * t;
    if (g.hasLight) {
        const float d = std::max(0.f, -Vec3::Dot(n, g.lightDirection.Normalized()));
        r += g.lightColor.r * d;
        gr += g.lightColor.g * d;
        b += g.lightColor.b * d;
    }
    return {albedo.x * r, albedo.y * gr, albedo.z * b, albedo.w};
}

float RasterShading::FogFactor(float distance) {
    float f = 1;
    switch (RenderSettings::fogMode) {
        case FogMode::Linear: {
            const float span = RenderSettings::fogEndDistance - RenderSettings::fogStartDistance;
            // With start 10 and end 50, distance 20 keeps 30 / 40 = 0.75. A span of zero or less
            // would divide badly, so it becomes a hard step at the end distance.
            f = span > 0 ? (RenderSettings::fogEndDistance - distance) / span : (distance < RenderSettings::fogEndDistance ? 1.f : 0.f);
            break;
        }
        case FogMode::Exponential: f = std::exp(-RenderSettings::fogDensity * distance); break;
        case FogMode::ExponentialSquared: {
            const float k = RenderSettings::fogDensity * distance;
            f = std::exp(-k * k);
            break;
        }
    }
    // Linear fog goes above 1 before the start distance and below 0 past the end, so the clamp is
    // what bounds it.
    return std::clamp(f, 0.f, 1.f);
}

Vec4 RasterShading::Fog(const Vec4& color, const Vec3& world, const ShadingGlobals& g) {
    if (!g.fog) return color;
    // The distance is measured straight from the camera, not along its view axis, so turning the
    // camera does not change a point's fog.
    const float f = FogFactor((world - g.cameraPosition).Magnitude());
    const Color& fc = RenderSettings::fogColor;
    return {fc.r + (color.x - fc.r) * f, fc.g + (color.y - fc.g) * f, fc.b + (color.z - fc.b) * f, color.w};
}

}  // namespace Platform
