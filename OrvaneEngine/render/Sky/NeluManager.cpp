/*
 * Turns the hour and the sky settings into sun and moon rotations, then into shader globals and
 * skybox material inputs. Placement comes first because the day, night and sunset factors are read
 * back from the sun light's transform. The manager enabled last becomes the shared instance that
 * the light, fog and cloud components fall back to. Update repeats the work while SkyUpdate is on,
 * whereas the keywords are set on enabling, which RefuseEnvironment reruns.
 */
#include "OrvaneEngine/render/Sky/NeluManager.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Color;
using Platform::Mat4;
using Platform::Quat;
using Platform::Vec3;
using Platform::Vec4;

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// NaN reads 0, as the shaders would clamp it.
float Saturate(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// Goes through the graphics manager once it exists, and straight to the shader system before that.
void Keyword(const std::string& name, bool on) {
    if (OrvaneGraphicsManager::IsInited()) {
        auto* m = OrvaneGraphicsManager::Instance();
        if (on) m->SetShaderKeyWordEnable(name);
        else m->SetShaderKeyWordDisable(name);
        return;
    }
    if (on) Platform::Shader::EnableKeyword(name);
    else Platform::Shader::DisableKeyword(name);
}

std::string Describe(const NeluManager* m) {
    if (!m) return "null";
    auto o = m->gameObject();
    return (o ? o->name : std::string("?")) + " (NeluManager)";
}

Vec4 V4(const Vec3& v) { return {v.x, v.y, v.z, 0}; }

}  // namespace

void NeluManager::AutoApplySkybox(bool value) {
    if (SkyboxMaterial && SkyboxMaterial != Platform::RenderSettings::skybox) Platform::RenderSettings::skybox = SkyboxMaterial;
    _AutoApplySkybox = value;
}

void NeluManager::Awake() {
    // An assigned light is kept; the search by name runs only when there is none.
    if (!SunLight) SunLight = Platform::SceneObject::Find("Directional Light");
}

void NeluManager::OnEnable() {
    if (instance && instance != this)
        Platform::Log::Warning("Unexpected: NeluManager.instance already set (to: " + Describe(instance) +
                               "). Still overriding with: " + Describe(this) + ".");
    instance = this;
    registered_ = true;
    SetKeywords();
    PlaceSunAndMoon();
    if (SkyboxMaterial) SetMaterialInputs();
    AutoApplySkybox(_AutoApplySkybox);
}

void NeluManager::OnDisable() {
    // Another manager may have taken over since, so the pointer is cleared only while it still
    // names this one.
    if (instance == this) instance = nullptr;
    registered_ = false;
}

void NeluManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void NeluManager::Start() {
    // The star table for the shaders' fixed-point path on the mobile platforms.
    if (Platform::Application::platform() != Platform::RuntimePlatform::Android) return;
    for (size_t i = 0; i < tab.size(); ++i)
        Platform::Shader::SetGlobalVector("_tab" + std::to_string(i), Vec4{tab[i].x, tab[i].y, 0, 0});
    Platform::Shader::EnableKeyword("ENABLE_STARS_FIX");
}

void NeluManager::Update() {
    if (!SkyUpdate) return;
    // The excess is dropped, so 24.5 becomes 0 and not 0.5. The else lets a time that ran below 0
    // stay at 24 for this frame.
    if (Timeline >= 24) Timeline = 0;
    else if (Timeline < 0) Timeline = 24;
    // Without a material the frame update does not move the lights either; OnEnable and
    // RefuseEnvironment still place them.
    if (SkyboxMaterial) PlaceAndApply();
}

void NeluManager::RefuseEnvironment() {
    Timeline = std::clamp(Timeline, 0.0f, 24.0f);
    SunDirection = std::clamp(SunDirection, -180.0f, 180.0f);
    NorthPoleOffset = std::clamp(NorthPoleOffset, -60.0f, 60.0f);
    SunAnisotropyFactor = std::clamp(SunAnisotropyFactor, 0.0f, 1.0f);
    Wavelengths = {std::clamp(Wavelengths.x, 380.0f, 780.0f), std::clamp(Wavelengths.y, 380.0f, 780.0f),
                   std::clamp(Wavelengths.z, 380.0f, 780.0f)};
    // Enabling again is what brings the keywords in line after SkyboxHDR or NightSky has changed.
    if (isActiveAndEnabled()) {
        Awake();
        OnDisable();
        OnEnable();
    }
    // Runs for an inactive manager too, which skipped the steps above.
    PlaceAndApply();
}

void NeluManager::SetKeywords() {
    // Both go off first, so a keyword left from earlier settings does not linger, as when NightSky
    // changes from Static to Off.
    Keyword("NELU_HDR_MODE", false);
    Keyword("NIGHTSKY_ON", false);
    if (SkyboxHDR) Keyword("NELU_HDR_MODE", true);
    if (NightSky != NightModes::Off) Keyword("NIGHTSKY_ON", true);
}

void NeluManager::PlaceAndApply() {
    PlaceSunAndMoon();
    if (SkyboxMaterial) SetMaterialInputs();
}

void NeluManager::PlaceSunAndMoon() {
    // An hour is 15 degrees of pitch, counted from -90: hour 6 gives 0, 12 gives 90 and 17 gives
    // 165. The left factor then turns that path by SunDirection and tilts it by NorthPoleOffset.
    sunEuler = Quat::Euler(0, SunDirection, NorthPoleOffset) * Quat::Euler(Timeline * 360.0f / 24.0f - 90.0f, 0, 0);
    if (SunLight && SunLight->transform()) SunLight->transform()->rotation(sunEuler);
    // Only Rotation mode drives the moon; in the other modes its light keeps the rotation it has.
    if (NightSky == NightModes::Rotation && MoonLight && MoonLight->transform())
        MoonLight->transform()->rotation(sunEuler * Quat::Euler(180, MoonEquatorOffset, 180));
}

Vec3 NeluManager::SunDir() const {
    // The light shines away from the sun, so its reversed forward points towards it. The fixed
    // direction used without a light has y = 0.766, which makes DayTime 1 at any hour.
    if (SunLight && SunLight->transform()) return SunLight->transform()->forward() * -1.0f;
    return {0.321f, 0.766f, -0.557f};
}

namespace {
float DayCurve(const Vec3& d) { return std::atan(std::max(d.y, -0.1975f) * 5.35f) / 1.1f + 0.739f; }
}  // namespace

float NeluManager::DayTime() const { return Clamp01(DayCurve(SunDir())); }

float NeluManager::SunsetTime() const {
    // A Rayleigh strength of 0 would give 0/0 near the horizon: the divisor is kept off zero.
    const float r4 = RayleighScattering * RayleighScattering * RayleighScattering * RayleighScattering;
    // Zero with the sun on the horizon and rising with its height: at strength 1, y = 0.1 gives
    // (1.186 - 1) * 1.5, about 0.28. The strength counts by its fourth power, so doubling it
    // divides the result by 16 before the clamp.
    return Saturate((DayCurve(SunDir()) - 1) * 1.5f / std::max(r4, 1e-12f));
}

Vec3 NeluManager::BetaR() const {
    const float tint[3] = {Clamp01(SkyTint.r), Clamp01(SkyTint.g), Clamp01(SkyTint.b)};
    const float base[3] = {Wavelengths.x, Wavelengths.y, Wavelengths.z};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        // The tint shifts the wavelength from +150 nm at 0 to -150 nm at 1, and 0.5 leaves it
        // alone. The result goes with the inverse fourth power, so a stronger tint scatters more:
        // untinted 680 nm gives about 0.0058 and 440 nm about 0.033.
        const float lambdaNm = (base[i] + 150) + ((base[i] - 150) - (base[i] + 150)) * tint[i];
        const double lambda = double(lambdaNm) * 1e-9;
        const double l4 = lambda * lambda * lambda * lambda;
        out[i] = static_cast<float>(0.000545562 / (l4 * 7.635e25 * 5.755) * 1000);
    }
    return {out[0], out[1], out[2]};
}

Vec3 NeluManager::miePhase_g() const {
    const float g = SunAnisotropyFactor, g2 = g * g;
    const float k = LinearSpace && SkyboxHDR ? 2.0f : 1.0f;
    // The parts of the Mie phase function that do not depend on the view angle. For g = 0.76 they
    // are 0.164, 1.578 and 1.52, with the first doubled in linear HDR.
    return {(1 - g2) / (2 + g2) * k, 1 + g2, 2 * g};
}

Vec3 NeluManager::mieConst() const {
    const Vec3 br = BetaR();
    const float mb = MieScattering * BetaM.x;
    // Scaled relative to red by the ratio of the Rayleigh values: the defaults give 0.0036,
    // 0.00154 and 0.00063.
    return {mb, mb * br.x / br.y, mb * br.x / br.z};
}

Vec3 NeluManager::skyMultiplier() const {
    return {SunsetTime(), 4 * Exposure * DayTime() * std::sqrt(RayleighScattering), NightTime()};
}

float NeluManager::starBrightness() const { return StarIntensity * NightTime() * (LinearSpace ? 1.0f : 1.5f); }

Vec3 NeluManager::bottomTint() const {
    const Vec3 br = BetaR() * std::max(RayleighScattering, 0.001f);
    const float c = LinearSpace ? 0.01f : 0.02f;
    // The ground colour divides, so a darker channel gives a larger value. The floor of 0.001 on
    // the strength matches the one used for _betaR.
    return {br.x / (GroundColor.r * c), br.y / (GroundColor.g * c), br.z / (GroundColor.b * c)};
}

Platform::Vec2 NeluManager::colorCorrection() const {
    if (!LinearSpace) return {1, 1};
    return SkyboxHDR ? Platform::Vec2{0.38317f, 1.413f} : Platform::Vec2{1, 2};
}

Mat4 NeluManager::moonMatrix() const {
    if (!MoonLight || !MoonLight->transform()) return Mat4::TRS(Vec3::zero, Quat(-0.9238795f, 0, 0, 0.3826835f), Vec3::one);
    Mat4 m = MoonLight->transform()->worldToLocalMatrix() * Mat4::TRS(Vec3::zero, Quat::Euler(MoonOffsetX, MoonOffsetY, 0), Vec3::one);
    m(3, 2) = -m(3, 2);
    return m;
}

float NeluManager::moonCoronaFactor() const {
    float f = NightTime();
    if (NightSky == NightModes::Rotation && MoonLight && MoonLight->transform()) f *= MoonLight->transform()->forward().y;
    return f;
}

// Needs a SkyboxMaterial, which the callers check, and lights already placed, since SunDir, the
// night factor and the moon matrix read their transforms. The globals reach any shader, while the
// rest is stored in the skybox material, from which the scene fog copies it.
void NeluManager::SetMaterialInputs() {
    using Platform::Shader;
    const Mat4 moon = moonMatrix();
    moon_wtl = moon;
    const Vec4 c2 = moon.GetColumn(2);
    Shader::SetGlobalVector("_SunDir", V4(SunDir()));
    Shader::SetGlobalVector("_MoonDir", Vec4{-c2.x, -c2.y, -c2.z, -c2.w});
    Shader::SetGlobalMatrix("_Moon_wtl", moon);
    Shader::SetGlobalVector("_betaR", V4(BetaR() * std::max(RayleighScattering, 0.001f)));
    Shader::SetGlobalVector("_betaM", V4(BetaM));
    Shader::SetGlobalVector("_SkyMultiplier", V4(skyMultiplier()));
    Platform::Material& m = *SkyboxMaterial;
    // The shader gets an inverse size: 1 gives 32 and 2 gives 16.
    m.SetFloat("_SunSize", 32 / SunSize);
    m.SetVector("_mieConst", V4(mieConst()));
    m.SetVector("_miePhase_g", V4(miePhase_g()));
    m.SetVector("_GroundColor", V4(bottomTint()));
    const float night = NightTime();
    m.SetVector("_NightHorizonColor", Vec4{NightHorizonColor.r * night, NightHorizonColor.g * night, NightHorizonColor.b * night,
                                           NightHorizonColor.a * night});
    NightZenithColor.Time(Timeline);
    // A track without nodes gives a default colour in place of its own value.
    const Color zenith = NightZenithColor.Elements.empty() ? Color() : NightZenithColor.Value() * 0.01f;
    m.SetVector("_NightZenithColor", Vec4{zenith.r, zenith.g, zenith.b, zenith.a});
    const float corona = moonCoronaFactor();
    // The colour fades with the corona factor, but alpha becomes an inverse: the default 0.5 gives
    // 800, and a smaller alpha gives more.
    auto coronaOf = [corona](const Color& c) { return Vec4{c.r * corona, c.g * corona, c.b * corona, 400 / c.a}; };
    m.SetVector("_MoonInnerCorona", coronaOf(MoonInnerCorona));
    m.SetVector("_MoonOuterCorona", coronaOf(MoonOuterCorona));
    m.SetFloat("_MoonSize", MoonSize);
    const Platform::Vec2 cc = colorCorrection();
    m.SetVector("_colorCorrection", Vec4{cc.x, cc.y, 0, 0});
    const bool rotating = NightSky == NightModes::Rotation && MoonLight && MoonLight->transform();
    // Identity unless the moon light turns the sky, so a matrix from an earlier Rotation setting
    // does not stay in the material.
    m.SetMatrix("rotationMatrix", rotating ? MoonLight->transform()->worldToLocalMatrix() : Mat4::identity);
    m.SetFloat("_OuterSpaceIntensity", OuterSpaceIntensity);
    m.SetFloat("_AboveSeaLevel", AboveSeaLevel);
}

}  // namespace OrvaneEngine
