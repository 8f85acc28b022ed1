// The sky model, the light driver and the time-of-day player: clamps and wraps, the derived values
// (with a double-precision reference for the scattering terms), the light windows by hour, the
// night-sky modes, the star table, and the player's stepped hand-over.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Sky/NeluLight.h"
#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "OrvaneEngine/render/Sky/NeluFog.h"
#include "OrvaneEngine/render/Sky/NelumapRenderer.h"
#include "OrvaneEngine/render/Sky/PlayTOD.h"
#include "OrvaneEngine/render/Sky/StarField.h"
#include "Platform/Threads/Log.h"
#include "Platform/Graphics/Light.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;
using Platform::Shader;

namespace {

// Builds a small scene with a sun, a moon and a sky manager, then checks what the sky components
// derive from it. Most tests set fields on the manager, call At to apply an hour, and read back
// getters, shader globals, material values or light states; the light driver, player, fog and
// sky-map components are added to the same sky object when needed. The static instance pointers
// and the shader globals are shared state, so the fixture clears the pointers around each test.
// The sun must exist before the manager, which finds it by itself, while the moon is handed over.
class SkyModelTest : public RenderTest::Fixture {
protected:
    Platform::Ref<Platform::SceneObject> sky;
    Platform::Ref<NeluManager> mgr;
    Platform::Ref<Platform::Light> sun, moon;

    void SetUp() override {
        Fixture::SetUp();
        // These pointers are static and outlive a test. A stale one would make the next manager or
        // player log an override warning and upset the test that counts those warnings.
        NeluManager::instance = nullptr;
        PlayTOD::instance = nullptr;
        auto sunObj = Platform::SceneObject::Create("Directional Light");
        sun = sunObj->AddComponent<Platform::Light>();
        sun->type = Platform::LightType::Directional;
        auto moonObj = Platform::SceneObject::Create("Directional Moon Light");
        moon = moonObj->AddComponent<Platform::Light>();
        moon->type = Platform::LightType::Directional;
        sky = Platform::SceneObject::Create("Sky");
        mgr = sky->AddComponent<NeluManager>();
        // Only the moon is assigned here. SunLight is left alone so that the first test can prove
        // the manager found the sun without help.
        mgr->MoonLight = moonObj;
        mgr->SkyboxMaterial = std::make_shared<Platform::Material>("OrvaneEngine/Nelu/NeluBox_Vert");
    }
    void TearDown() override {
        // Cleared before the base class tears down, so neither pointer is left naming a component
        // of a finished scene.
        NeluManager::instance = nullptr;
        PlayTOD::instance = nullptr;
        Fixture::TearDown();
    }
    // Applies an hour without running a frame, so the result doesn't depend on frame order.
    // Out-of-range hours are clamped on this path, not wrapped as in the frame step.
    void At(float hour) {
        mgr->Timeline = hour;
        mgr->RefuseEnvironment();
    }
};

}  // namespace

TEST_F(SkyModelTest, CreationFindsTheSunAndRefuseEnvironmentClamps) {
    EXPECT_EQ(mgr->SunLight.get(), sun->gameObject().get());  // "Directional Light" found
    EXPECT_EQ(NeluManager::instance, mgr.get());
    // Each value lies outside its range on purpose, apart from the middle wavelength: 550 must
    // come through unchanged while 100 rises to 380 and 900 drops to 780.
    mgr->SunDirection = 270;
    mgr->NorthPoleOffset = -90;
    mgr->SunAnisotropyFactor = 1.5f;
    mgr->Wavelengths = {100, 550, 900};
    mgr->Timeline = 30;
    mgr->RefuseEnvironment();
    EXPECT_EQ(mgr->SunDirection, 180);
    EXPECT_EQ(mgr->NorthPoleOffset, -60);
    EXPECT_EQ(mgr->SunAnisotropyFactor, 1);
    EXPECT_EQ(mgr->Wavelengths, (Platform::Vec3{380, 550, 780}));
    EXPECT_EQ(mgr->Timeline, 24);
    // The frame step wraps instead.
    for (auto [given, after] : {std::pair{25.0f, 0.0f}, {-1.0f, 24.0f}, {12.0f, 12.0f}}) {
        // The wrap jumps to the opposite end and isn't a modulo: 25 gives 0, not 1, and -1 gives
        // 24, not 23.
        mgr->Timeline = given;
        Frames(1);
        EXPECT_EQ(mgr->Timeline, after) << given;
    }
}

TEST_F(SkyModelTest, SunPlacementAndDayTime) {
    At(12);
    EXPECT_NEAR(mgr->SunDir().y, 1, 1e-4f);  // straight down at noon
    EXPECT_NEAR(mgr->DayTime(), 1, 1e-6f);   // atan(5.35) / 1.1 + 0.739 clamps to 1
    EXPECT_NEAR(mgr->NightTime(), 0, 1e-6f);
    At(6);
    EXPECT_NEAR(mgr->SunDir().y, 0, 1e-4f);  // on the horizon
    // With the sun's y at 0 the arctangent vanishes, so only the offset 0.739 is left.
    EXPECT_NEAR(mgr->DayTime(), 0.739f, 1e-4f);
    At(0);
    // At midnight the sun's y is floored at -0.1975. Then atan(-1.0566) / 1.1 is about -0.739,
    // which cancels the offset and puts the day factor at almost exactly 0.
    EXPECT_NEAR(mgr->DayTime(), std::atan(-0.1975f * 5.35f) / 1.1f + 0.739f, 1e-4f);
    // Without a sun object: the fixed direction.
    mgr->SunLight = nullptr;
    // Exact equality works because a fixed vector is returned and nothing is computed from the
    // hour.
    EXPECT_EQ(mgr->SunDir(), (Platform::Vec3{0.321f, 0.766f, -0.557f}));
}

TEST_F(SkyModelTest, ScatteringTermsMatchADoublePrecisionReference) {
    struct Settings {
        float hour, rayleigh, mie, g, r, gr, b;
        bool linear, hdr;
    };
    // The rows differ in both flags because each changes a formula below: only the second row has
    // linear and hdr together, and only the first uses the non-linear constant 0.02.
    for (const Settings& s : {Settings{12, 1, 1, 0.76f, 0.5f, 0.5f, 0.5f, false, true}, Settings{7, 2.5f, 0.4f, 0.2f, 0.1f, 0.9f, 0.3f, true, true},
                              Settings{17.5f, 0.6f, 3, 0.95f, 1, 0, 0.7f, true, false}}) {
        // The checks below mostly compare booleans, so a failure would not say which row it came
        // from without this trace.
        SCOPED_TRACE(s.hour);
        mgr->LinearSpace = s.linear;
        mgr->SkyboxHDR = s.hdr;
        mgr->RayleighScattering = s.rayleigh;
        mgr->MieScattering = s.mie;
        mgr->SunAnisotropyFactor = s.g;
        mgr->SkyTint = {s.r, s.gr, s.b, 1};
        At(s.hour);
        // The sun's height is taken from the manager, so the reference covers only the terms
        // derived from it; sun placement has its own test.
        const double dy = mgr->SunDir().y;
        const double day = std::clamp(std::atan(std::max(dy, -0.1975) * 5.35) / 1.1 + 0.739, 0.0, 1.0);
        // This is the unclamped day curve less 1, scaled by 1.5 and divided by the fourth power of
        // the Rayleigh setting. At noon with Rayleigh 1 it is (1.999 - 1) * 1.5, about 1.5, and
        // clamps to 1. On the horizon 0.739 - 1 is negative and clamps to 0.
        const double sunset = std::clamp((std::atan(std::max(dy, -0.1975) * 5.35) / 1.1 + 0.739 - 1) * 1.5 / std::pow(s.rayleigh, 4), 0.0, 1.0);
        // The wavelengths are repeated here as constants, so the reference holds only while the
        // manager's own Wavelengths keep these values; the test doesn't set them.
        const double tint[3] = {s.r, s.gr, s.b}, wave[3] = {680, 550, 440};
        double beta[3];
        for (int i = 0; i < 3; ++i) {
            // Tint shifts each wavelength by up to 150 either way: 0 gives wave + 150, 1 gives
            // wave - 150 and 0.5 leaves it alone. For red at tint 0.1 that is 830 - 30 = 800. The
            // factor 1e-9 turns nanometres into metres.
            const double l = ((wave[i] + 150) + ((wave[i] - 150) - (wave[i] + 150)) * tint[i]) * 1e-9;
            // The inverse fourth power makes shorter waves scatter more. At tint 0.5 the three
            // results are about 0.0058, 0.0136 and 0.0331.
            beta[i] = 0.000545562 / (std::pow(l, 4) * 7.635e25 * 5.755) * 1000;
        }
        // The doubling needs both flags; linear space alone or HDR alone keeps the factor at 1.
        const double g = s.g, k = s.linear && s.hdr ? 2 : 1;
        // The small absolute term lets an expected value of 0 pass, as with a clamped sunset,
        // where a purely relative limit would demand an exact match. A NaN fails, since comparing
        // it gives false.
        auto rel = [](double got, double want) { return std::fabs(got - want) <= 1e-5 * std::fabs(want) + 1e-9; };
        EXPECT_TRUE(rel(mgr->DayTime(), day));
        EXPECT_TRUE(rel(mgr->SunsetTime(), sunset));
        const auto br = mgr->BetaR();
        EXPECT_TRUE(rel(br.x, beta[0]) && rel(br.y, beta[1]) && rel(br.z, beta[2])) << br.x << " " << beta[0];
        const auto ph = mgr->miePhase_g();
        // Only the first component carries the factor k. For g = 0.76 and k = 1 the three values
        // are about 0.1639, 1.5776 and 1.52.
        EXPECT_TRUE(rel(ph.x, (1 - g * g) / (2 + g * g) * k) && rel(ph.y, 1 + g * g) && rel(ph.z, 2 * g));
        const auto mc = mgr->mieConst();
        const double mb = s.mie * 0.0036;
        // Red keeps the plain Mie value, and the other two channels are scaled by the ratio of
        // red's beta to their own. In the first row that gives about 0.0036, 0.00154 and 0.00063.
        EXPECT_TRUE(rel(mc.x, mb) && rel(mc.y, mb * beta[0] / beta[1]) && rel(mc.z, mb * beta[0] / beta[2]));
        const double c = s.linear ? 0.01 : 0.02;
        const auto bt = mgr->bottomTint();
        // Only the red channel is checked here; in the first row it is about 0.0058 / 0.00738, or
        // 0.79. The peer test covers all three channels.
        EXPECT_TRUE(rel(bt.x, beta[0] * s.rayleigh / (0.369 * c)));
        // What the material receives.
        const auto& m = *mgr->SkyboxMaterial;
        EXPECT_NEAR(m.GetFloat(Shader::PropertyToID("_SunSize")), 32, 1e-4f);
        EXPECT_NEAR(Shader::GetGlobalVector("_SkyMultiplier").x, sunset, 1e-5);
    }
}

TEST_F(SkyModelTest, NoNaNWithoutRayleighScattering) {
    // The sunset term divides by the fourth power of this setting, so 0 would give infinity, or
    // NaN where the numerator is 0 too. The hours take in both ends of the day, the horizon and
    // noon.
    mgr->RayleighScattering = 0;
    for (float hour : {0.0f, 6.0f, 12.0f, 24.0f}) {
        At(hour);
        const auto v = Shader::GetGlobalVector("_SkyMultiplier");
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) << hour;
        EXPECT_FALSE(std::isnan(mgr->SunsetTime())) << hour;
    }
}

TEST_F(SkyModelTest, NightSkyModesAndTheKeywords) {
    // An arbitrary rotation that no default would match, so the check shows that static mode
    // leaves the moon's transform alone.
    const Platform::Quat kept = Platform::Quat::Euler(10, 20, 30);
    moon->transform()->rotation(kept);
    mgr->NightSky = NightModes::Static;
    mgr->RefuseEnvironment();
    EXPECT_EQ(moon->transform()->rotation(), kept);
    EXPECT_EQ(mgr->SkyboxMaterial->GetMatrix(Shader::PropertyToID("rotationMatrix")), Platform::Mat4::identity);
    EXPECT_TRUE(Shader::IsKeywordEnabled("NIGHTSKY_ON"));
    // SkyboxHDR hasn't been touched yet, so this also fixes its default as on.
    EXPECT_TRUE(Shader::IsKeywordEnabled("NELU_HDR_MODE"));
    mgr->NightSky = NightModes::Rotation;
    At(22);
    EXPECT_FALSE(moon->transform()->rotation() == kept);
    // In rotation mode the manager turns the moon itself and sends the inverse of that transform,
    // so the sky and the moon stay in step.
    EXPECT_EQ(mgr->SkyboxMaterial->GetMatrix(Shader::PropertyToID("rotationMatrix")), moon->transform()->worldToLocalMatrix());
    mgr->NightSky = NightModes::Off;
    mgr->SkyboxHDR = false;
    mgr->RefuseEnvironment();
    // Keywords are global and stay on until disabled, so the manager has to switch them off
    // actively when a mode ends; merely not enabling them would fail here.
    EXPECT_FALSE(Shader::IsKeywordEnabled("NIGHTSKY_ON"));
    EXPECT_FALSE(Shader::IsKeywordEnabled("NELU_HDR_MODE"));
}

TEST_F(SkyModelTest, TheStarTableIsSentOnAndroidOnly) {
    for (auto platform : {Platform::RuntimePlatform::Android, Platform::RuntimePlatform::LinuxPlayer}) {
        // The table and its keyword are global. Without this reset the Linux pass would see what
        // the Android pass sent and fail.
        Shader::ClearGlobals();
        Shader::DisableKeyword("ENABLE_STARS_FIX");
        // Set before the manager is added, so both its creation and its first frame run under the
        // chosen platform.
        Platform::Application::platform(platform);
        auto o = Platform::SceneObject::Create("Sky2");
        o->AddComponent<NeluManager>();
        Frames(1);
        const bool android = platform == Platform::RuntimePlatform::Android;
        EXPECT_EQ(Shader::IsKeywordEnabled("ENABLE_STARS_FIX"), android);
        // On the other platform the global must still read as zero, the state left by the clear
        // above.
        EXPECT_EQ(Shader::GetGlobalVector("_tab3"), android ? (Platform::Vec4{0.9227390f, -0.1221089f, 0, 0}) : Platform::Vec4{});
        Platform::Destroy(o);
        Frames(1);
    }
}

TEST_F(SkyModelTest, LightWindowsByHour) {
    auto driver = sky->AddComponent<NeluLight>();
    driver->uSM = mgr.get();
    driver->SunIntensity = 2;
    driver->MoonIntensity = 0.5f;
    struct Row {
        float hour;
        bool sunOn, moonOn;
    };
    // The windows overlap at their edges: at 6 and at 18 both lights are on, while half an hour
    // after 6 the moon is already off.
    for (Row r : {Row{5, false, true}, Row{6, true, true}, Row{6.5f, true, false}, Row{12, true, false}, Row{18, true, true},
                  Row{20, false, true}}) {
        At(r.hour);
        // Step runs after At because the light intensities come from the manager's day and night
        // factors for that hour.
        driver->Step();
        EXPECT_EQ(sun->enabled(), r.sunOn) << r.hour;
        EXPECT_EQ(moon->enabled(), r.moonOn) << r.hour;
        EXPECT_NEAR(sun->intensity, mgr->DayTime() * 2 * mgr->Exposure, 1e-5f);
        EXPECT_NEAR(moon->intensity, mgr->Exposure * 0.5f * mgr->NightTime(), 1e-5f);
    }
    // Hour 20 lies inside the moon's window, as the table showed, so it is the weak intensity that
    // turns the light off this time.
    driver->MoonIntensity = 0.005f;
    At(20);
    driver->Step();
    EXPECT_FALSE(moon->enabled());
    // Ambient by mode.
    driver->Ambient.SkyColor.AddNode(0, Platform::Color(0.1f, 0.2f, 0.3f, 1), true);
    driver->Ambient.EquatorColor.AddNode(0, Platform::Color(0.4f, 0.5f, 0.6f, 1), true);
    driver->Step();
    // A single node gives the gradient one colour for the whole day, so exact comparison works at
    // hour 20.
    EXPECT_EQ(Platform::RenderSettings::ambientEquatorColor, Platform::Color(0.4f, 0.5f, 0.6f, 1));
    Platform::RenderSettings::ambientMode = Platform::AmbientMode::Flat;
    // Cleared before the step, so a sky colour left by the earlier step can't be what the check
    // below reads.
    Platform::RenderSettings::ambientSkyColor = {};
    driver->Step();
    EXPECT_EQ(Platform::RenderSettings::ambientLight, Platform::Color(0.1f, 0.2f, 0.3f, 1));
}

TEST_F(SkyModelTest, PlayTodStepsTheHourAndAsksForProbesEveryTenSeconds) {
    auto tod = sky->AddComponent<PlayTOD>();
    EXPECT_NEAR(tod->TimeSpeedCurve.Evaluate(2), 1.25f, 1e-6f);
    // Between the keys the curve is held only loosely: about halfway from 1.25 down to 1, whatever
    // the exact shape of the blend.
    EXPECT_NEAR(tod->TimeSpeedCurve.Evaluate(5.75f), 1.125f, 0.05f);
    EXPECT_NEAR(tod->TimeSpeedCurve.Evaluate(12), 1, 1e-6f);
    EXPECT_EQ(PlayTOD::instance, tod.get());
    // The player picks up the manager during its first frame. That frame may also advance its
    // clocks, so the fields are set again below.
    Frames(1);
    EXPECT_EQ(tod->uSM, mgr.get());
    tod->actualTime = 12;
    tod->accumulatedTime = 0;
    tod->UpdateProbes = false;
    mgr->Timeline = 3;
    // Nine seconds pass without reaching the ten-second mark. The player moves its own hour on,
    // but the sky's Timeline stays at 3.
    for (int i = 0; i < 9; ++i) tod->Step(1);
    EXPECT_EQ(mgr->Timeline, 3);
    EXPECT_FALSE(tod->UpdateProbes);
    tod->Step(1);
    // The tenth second hands over the whole hour gathered so far: 12 + 10 * 0.005 = 12.05.
    // Timeline jumps there from 3, the probe flag goes up and the counter restarts at 0.
    EXPECT_NEAR(mgr->Timeline, 12 + 10 * 0.005f, 1e-5f);
    EXPECT_TRUE(tod->UpdateProbes);
    EXPECT_EQ(tod->accumulatedTime, 0);
    // Night runs faster, and the hour wraps past 24.
    tod->actualTime = 2;
    tod->Step(4);
    // The curve gives 1.25 at hour 2, so four seconds add 4 * 0.005 * 1.25 = 0.025.
    EXPECT_NEAR(tod->actualTime, 2 + 4 * 0.005f * 1.25f, 1e-5f);
    tod->actualTime = 23.999f;
    tod->PlaySpeed = 1;
    tod->Step(1);
    // The overshoot past 24 is dropped, so the hour restarts at exactly 0.
    EXPECT_EQ(tod->actualTime, 0);
    tod->PlayTimelapse = false;
    // With the time-lapse off, even a step of 100 seconds leaves the hour where it was.
    tod->Step(100);
    EXPECT_EQ(tod->actualTime, 0);
}

namespace {

// Star records as little-endian floats (a, b, c, r, g, b).
std::vector<uint8_t> Stars(const std::vector<std::array<float, 6>>& records, int total = StarField::kStarCount) {
    std::vector<uint8_t> out;
    // The table is padded with dark records up to the full count because the reader refuses any
    // other size; a test then lists only the stars it cares about.
    for (int i = 0; i < total; ++i) {
        std::array<float, 6> r = i < static_cast<int>(records.size()) ? records[static_cast<size_t>(i)]
                                                                      : std::array<float, 6>{0, 0, 1, 0, 0, 0};  // dark: skipped
        for (float f : r) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            // Bytes go out lowest first whatever the host's byte order. For 1.0f, bits 0x3F800000,
            // that is 00 00 80 3F.
            for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(bits >> s));
        }
    }
    return out;
}

}  // namespace

TEST_F(SkyModelTest, StarFieldKeepsTheBrightFiniteStarsAsQuads) {
    const float nan = std::nanf("");
    // Alpha is a weighted sum of the colour: 0.0044 from a red of 0.02 means a red weight of 0.22,
    // and white gives 0.998. Both kept stars lie between the two rejected alphas.
    auto bytes = Stars({{0, 0, 1, 1, 1, 1},          // kept: alpha 0.998
                        {1, 0, 0, 0.02f, 0, 0},      // alpha 0.0044: too faint
                        {0, 1, 0, 3, 3, 3},          // alpha 2.994: too bright
                        {nan, 0, 0, 1, 1, 1},        // not finite
                        {0, 1, 0, 0.1f, 0.1f, 0.1f}});  // kept: alpha 0.0998
    auto mesh = StarField::BuildMesh(bytes, 2);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->name, "StarFieldMesh");
    // Two kept stars take four vertices each and six indices each, hence 8 and 12.
    EXPECT_EQ(mesh->vertexCount(), 8);
    EXPECT_EQ(mesh->triangles().size(), 12u);
    // The first star at 990 × (−a, c, −b) = (0, 990, 0), a quad of 2 × 9.9 a side.
    Platform::Vec3 centre = Platform::Vec3::zero;
    // The mean of the four corners is the star's position however the quad is turned, so the check
    // doesn't depend on orientation.
    for (int i = 0; i < 4; ++i) centre = centre + mesh->vertices()[static_cast<size_t>(i)] * 0.25f;
    EXPECT_NEAR(centre.y, 990, 1e-3f);
    EXPECT_NEAR((mesh->vertices()[0] - mesh->vertices()[1]).Magnitude(), 19.8f, 1e-3f);
    EXPECT_NEAR(mesh->colors()[0].a, 0.998f, 1e-5f);
    // The bounds are far larger than the star sphere of radius 990 and aren't derived from the
    // vertices, which keeps the mesh from being culled by its extent.
    EXPECT_EQ(mesh->bounds().size(), Platform::Vec3::one * 2000000000.0f);
    // Anything but exactly 9110 records: no stars, the message.
    std::vector<std::string> errors;
    int hook = Platform::Log::AddHook([&](const Platform::LogMessage& m) {
        if (m.type == Platform::LogType::Error) errors.push_back(m.text);
    });
    // One missing byte is enough: the full table is 9110 * 24 = 218640 bytes, and 218639 must be
    // refused just like an empty one.
    bytes.pop_back();
    EXPECT_FALSE(StarField::BuildMesh(bytes, 1));
    EXPECT_FALSE(StarField::BuildMesh({}, 1));
    Platform::Log::RemoveHook(hook);
    EXPECT_EQ(errors, (std::vector<std::string>(2, "Can't find or read StarsData.bytes file.")));
}

TEST_F(SkyModelTest, NeluFogByMode) {
    auto fog = sky->AddComponent<NeluFog>();
    fog->FogMaterial = std::make_shared<Platform::Material>("OrvaneEngine/Nelu/Fog");
    fog->Density = -1;
    fog->ColorDecay = 0.9f;
    fog->Scattering = 2;
    // Applies the ranges: density can't fall below 0, colour decay stops at 0.4 and scattering at
    // 1. The later parameter checks rely on these clamped values.
    fog->OnValidate();
    EXPECT_EQ(fog->Density, 0);
    EXPECT_EQ(fog->ColorDecay, 0.4f);
    EXPECT_EQ(fog->Scattering, 1);
    fog->Density = 0.5f;
    fog->HorizonOffset = 0.3f;
    fog->StartDistance = -20;
    fog->EndDistance = 180;
    fog->fogMode = FogModes::Linear;
    fog->useRadialDistance = true;
    Frames(1);
    auto& m = *fog->FogMaterial;
    auto vec = [&m](const char* n) { return m.GetVector(Shader::PropertyToID(n)); };
    // The last two entries turn distance into a linear fade, -d / 200 + 0.9, where 200 is end
    // minus start. It gives 1 at the start, -20, and 0 at the end, 180.
    EXPECT_EQ(vec("_SceneFogParams"), (Platform::Vec4{0.5f * 1.2011224f, 0.5f * 1.442695f, -1.0f / 200, 180.0f / 200}));
    EXPECT_EQ(vec("_SceneFogMode"), (Platform::Vec4{1, 1, 0, 0}));
    EXPECT_EQ(vec("_fParams"), (Platform::Vec4{0, 0.4f, 1, 0}));  // −max(start, 0)
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_NeluHorizonOffset"), 0.3f);
    fog->fogMode = FogModes::Exponential;
    fog->StartDistance = 15;
    fog->Apply();
    // The range applies only to linear fog, so its two entries are 0 here while the density
    // entries stay the same.
    EXPECT_EQ(vec("_SceneFogParams"), (Platform::Vec4{0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0}));
    EXPECT_EQ(vec("_SceneFogMode"), (Platform::Vec4{2, 1, 0, 0}));
    EXPECT_EQ(vec("_fParams"), (Platform::Vec4{0, 0.4f, 1, 0}));
    // The sky's inputs reach the fog material while the sky updates.
    At(12);
    fog->Apply();
    EXPECT_NEAR(m.GetFloat(Shader::PropertyToID("_SunSize")), 32, 1e-4f);
}

TEST_F(SkyModelTest, SkyMapRendersForTheOceanOnlyBesideTheSkyManager) {
    // Elsewhere: refused and disabled.
    std::vector<std::string> errors;
    int hook = Platform::Log::AddHook([&](const Platform::LogMessage& m) {
        if (m.type == Platform::LogType::Error) errors.push_back(m.text);
    });
    // This object has no sky manager beside it, so the renderer must log one error and disable
    // itself in its first frame.
    auto stray = Platform::SceneObject::Create("Water")->AddComponent<NelumapRenderer>();
    Frames(1);
    Platform::Log::RemoveHook(hook);
    EXPECT_FALSE(stray->enabled());
    EXPECT_EQ(errors.size(), 1u);

    auto cloud = sky->AddComponent<DistanceCloud>();
    cloud->RenderCloudsDome = false;
    auto map = sky->AddComponent<NelumapRenderer>();
    // Resolution and materials are in place before the first frame, which creates the square
    // texture and fills the ocean material.
    map->SkymapResolution = 64;
    map->m_skymapMaterial = std::make_shared<Platform::Material>("OrvaneEngine/Nelu/Skymap");
    map->m_oceanMaterial = std::make_shared<Platform::Material>("Water/Ocean");
    Frames(1);
    ASSERT_TRUE(map->m_skyMap);
    EXPECT_EQ(map->m_skyMap->width, 64);
    EXPECT_EQ(map->m_skyMap->height, 64);
    auto& ocean = *map->m_oceanMaterial;
    EXPECT_EQ(ocean.GetTexture(Shader::PropertyToID("_SkyMap")), map->m_skyMap);
    EXPECT_EQ(ocean.GetTexture(Shader::PropertyToID("CloudSampler")), map->m_cloudRT);
    ASSERT_TRUE(map->m_cloudCamera);
    EXPECT_EQ(map->m_cloudCamera->gameObject()->name, "cloudCamera");
    EXPECT_TRUE(map->m_cloudCamera->orthographic);
    const Platform::Vec3 d = mgr->SunDir();
    EXPECT_EQ(ocean.GetVector(Shader::PropertyToID("SUN_DIR")), (Platform::Vec4{d.x, d.y, d.z, 0}));
    EXPECT_EQ(ocean.GetVector(Shader::PropertyToID("EARTH_POS")), NelumapRenderer::kEarthPos);
    EXPECT_EQ(ocean.GetFloat(Shader::PropertyToID("SUN_INTENSITY")), NelumapRenderer::kSunIntensity);
    const int frames = map->m_frameCount;
    Frames(2);
    // Compared with the earlier count, because the first frame has already rendered.
    EXPECT_EQ(map->m_frameCount, frames + 2);  // re-rendered every frame
}

TEST_F(SkyModelTest, FogCameraPassesTheFrustumAndEyeAndFogGradientFollowsTheHour) {
    auto cam = MainCamera();
    cam->transform()->position({3, 4, 5});
    cam->targetTexture = std::make_shared<Platform::RenderTexture>(16, 16, 24);
    auto pass = cam->gameObject()->AddComponent<NeluFogCamera>();
    pass->fogMaterial = std::make_shared<Platform::Material>("OrvaneEngine/Nelu/FogPass");
    Frames(1);
    // A bit test, since the mode is a set of flags and others may be on as well.
    EXPECT_TRUE(cam->depthTextureMode & static_cast<int>(Platform::DepthTextureMode::Depth));
    Platform::Vec3 rays[4];
    cam->FrustumCornerRays(rays);
    const Platform::Mat4 corners = pass->fogMaterial->GetMatrix(Shader::PropertyToID("_FrustumCornersWS"));
    // Each matrix row holds one corner ray in the order the camera returns them. The fourth column
    // isn't checked.
    for (int row = 0; row < 4; ++row) {
        EXPECT_NEAR(corners(row, 0), rays[row].x, 1e-3f) << row;
        EXPECT_NEAR(corners(row, 1), rays[row].y, 1e-3f) << row;
        EXPECT_NEAR(corners(row, 2), rays[row].z, 1e-3f) << row;
    }
    EXPECT_EQ(pass->fogMaterial->GetVector(Shader::PropertyToID("_CameraWS")), (Platform::Vec4{3, 4, 5, 1}));
    // The image went through the fog material into the camera's target.
    int blits = 0;
    for (const auto& item : Platform::GraphicsDevice::record().items())
        if (item.kind == Platform::FrameItemKind::Blit) ++blits;
    EXPECT_GE(blits, 1);

    auto gradient = sky->AddComponent<uFogGradient>();
    gradient->FogColor.AddNode(0, Platform::Color(0, 0, 0, 1), true);
    gradient->FogColor.AddNode(24, Platform::Color(1, 1, 1, 1), true);
    mgr->Timeline = 12;
    Frames(1);
    // Hour 12 is halfway between black at 0 and white at 24.
    EXPECT_NEAR(Platform::RenderSettings::fogColor.r, 0.5f, 1e-4f);
    mgr->SkyUpdate = false;
    mgr->Timeline = 6;
    Frames(1);
    // Hour 6 would give 0.25 if the gradient still ran, so 0.5 shows that it follows the manager's
    // SkyUpdate switch.
    EXPECT_NEAR(Platform::RenderSettings::fogColor.r, 0.5f, 1e-4f);  // the sky stopped: the colour stays
}

TEST_F(SkyModelTest, ASecondInstanceSaysSoAndStillTakesOver) {
    std::vector<std::string> warnings;
    int hook = Platform::Log::AddHook([&](const Platform::LogMessage& m) {
        if (m.type == Platform::LogType::Warning) warnings.push_back(m.text);
    });
    // This one overrides the manager from SetUp and so warns. Of the two players only the second
    // warns, because SetUp left their pointer empty: two warnings in all.
    auto second = Platform::SceneObject::Create("Sky2")->AddComponent<NeluManager>();
    auto tod1 = Platform::SceneObject::Create("Tod1")->AddComponent<PlayTOD>();
    auto tod2 = Platform::SceneObject::Create("Tod2")->AddComponent<PlayTOD>();
    Platform::Log::RemoveHook(hook);
    EXPECT_EQ(NeluManager::instance, second.get());
    EXPECT_EQ(PlayTOD::instance, tod2.get());
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Unexpected: NeluManager.instance already set (to: Sky (NeluManager)). Still overriding with: Sky2 (NeluManager).");
    EXPECT_EQ(warnings[1], "Unexpected: PlayTOD.instance already set (to: Tod1 (PlayTOD)). Still overriding with: Tod2 (PlayTOD).");
    // Disabling the live one gives the place up.
    second->enabled(false);
    // The pointer becomes null and doesn't fall back to the first manager, although that one is
    // still there.
    EXPECT_EQ(NeluManager::instance, nullptr);
}
