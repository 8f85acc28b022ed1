// The scene renderer: its sky set-up, what an environment refresh writes (one table by quality
// tier), the sky switch, the camera-effect copies over a fade, the weather table with its objects,
// and release.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Effects/EffectQuality.h"
#include "OrvaneEngine/render/OrvaneSceneRenderer.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Graphics/Cubemap.h"
#include "Platform/Threads/Log.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;
using Platform::Color;
using Platform::Shader;
using Platform::Vec4;

namespace {

// In-memory asset source. Tests fill the maps before Init, and the renderer then loads through the
// engine's IO layer as usual. Whatever is not in a map is reported as missing, which is how the
// failure cases are produced.
class SkyIO : public IEngineIO {
public:
    // Keyed by the exact path the renderer asks for; a path without an entry loads as null.
    std::map<std::string, std::shared_ptr<Platform::Object>> assets;
    std::map<std::string, std::shared_ptr<Platform::Shader>> shaders;
    // Names handed back through UnLoadAsset, in call order and with duplicates kept.
    std::vector<std::string> given;
    bool HasFile(const std::string& path) override { return assets.count(path) != 0; }
    void LoadAsset(const std::string& path, AssetCallback cb) override { Answer(path, std::move(cb)); }
    // Answers before returning, just like the synchronous load, so tests need not wait a frame for
    // a texture.
    void LoadAssetAsync(const std::string& path, AssetCallback cb) override { Answer(path, std::move(cb)); }
    void UnLoadAsset(const std::string& name) override { given.push_back(name); }
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string& name) override {
        auto it = shaders.find(name);
        return it == shaders.end() ? nullptr : it->second;
    }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    int GetRefCount(const std::string&) override { return 0; }
    // The shader is empty apart from its name, which is enough for lookups and for comparing a
    // material's shader name.
    void AddShader(const std::string& name) {
        auto s = std::make_shared<Platform::Shader>();
        s->name = name;
        shaders[name] = s;
    }

private:
    void Answer(const std::string& path, AssetCallback cb) {
        auto it = assets.find(path);
        // The callback runs for a missing asset as well, with null and the requested path, so the
        // caller always gets an answer.
        cb(it == assets.end() ? nullptr : it->second, path);
    }
};

// Every track the renderer reads holds one node of its own value; n counts up from `base`.
template <typename T>
void One(OVSequence<T>& track, const T& value) {
    // Removes the default nodes first, so the value read at 12 can come only from the node added
    // here.
    track.Elements.clear();
    track.AddNode(12, value, true);
}

// Supplies a different number for each setting, so a value written to the wrong target shows up as
// a mismatch instead of passing by coincidence.
struct Distinct {
    float n = 0;
    float Next() { return n += 1; }
    Color NextColor() {
        // One number feeds three channels with different divisors, so swapped channels are noticed
        // too: 34 gives 0.34, 0.17, 0.085.
        const float v = Next();
        return {v / 100, v / 200, v / 400, 1};
    }
};

// Builds an environment in which nearly every setting can be told apart. Values follow the order
// of the lists below, so Exposure gets 1 and NorthPoleOffset 33; inserting a track in the middle
// shifts all later ones, which is harmless as long as tests read their expectations from the
// environment instead of hard-coding them.
std::shared_ptr<Environment> DistinctEnv() {
    auto env = std::make_shared<Environment>();
    Distinct d;
    Environment& e = *env;
    for (auto* t : {&e.Exposure, &e.RayleighScattering, &e.MieScattering, &e.SunSize, &e.StarIntensity, &e.OuterSpaceIntensity,
                    &e.MoonSize, &e.MoonEquatorOffset, &e.MoonOffsetX, &e.MoonOffsetY, &e.AboveSeaLevel, &e.SunIntensity,
                    &e.MoonIntensity, &e.CloudAttennuation, &e.CloudStepSize, &e.CloudAlphaSatuation, &e.CloudSunColorMutiplier,
                    &e.CloudSkyColorMutiplier, &e.CloudAltitude, &e.CloudOpacityMask, &e.CloudRotateSpeed, &e.EffectFogHeight,
                    &e.EffectFogEnd, &e.EffectFogDistanceFactor, &e.AmbientStrength, &e.MoonLuminance, &e.FogStart, &e.FogEnd,
                    &e.FogDensity, &e.FogColorDensity, &e.ParticleLuminance, &e.EmissionLuminance, &e.NorthPoleOffset})
        One(*t, d.Next());
    // Set by hand and outside the running count, because the test compares it with the literal
    // 0.3.
    One(e.SunAnisotropy, 0.3f);
    // Out of range on purpose: the sky model is expected to receive 180.
    One(e.SunDirection, 270.0f);
    // The count carries on from the scalar tracks, so the colours start at 34 with SkyTint.
    for (auto* t : {&e.SkyTint, &e.GroundColor, &e.NightHorizonColor, &e.MoonInnerCorona, &e.MoonOuterCorona, &e.FogColor,
                    &e.HeightFogColor, &e.LightColor, &e.AmbientSkyColor, &e.AmbientEquatorColor, &e.AmbientGroundColor})
        One(*t, d.NextColor());
    e.EffectFogDensity = d.Next();
    e.EffectFogPowBias = d.Next();
    e.EffectFogMoveSpeed = d.Next();
    // A fraction of a full turn: 0.125 is 45 degrees, where the expected x and y are both about
    // 0.707.
    e.EffectFogDir = 0.125f;
    e.EffectFogNoiseStrength = d.Next();
    e.FogNoiseTextureScale = d.Next();
    e.SceneAmyColorBias = d.Next();
    e.DirLightShadowStrength = d.Next();
    e.WindDirX = d.Next();
    e.WindDirZ = d.Next();
    e.WindStrength = d.Next();
    e.WindSpeed = d.Next();
    // Fog, clouds and lens flare are all requested, so where the Low tier shows them off, the tier
    // and not the environment is the cause.
    e.FogExpEnable = true;
    e.HeightFogEnable = true;
    e.CloudEnable = true;
    e.LensFlareEnable = true;
    e.SkyEnable = true;
    e.SkyboxHDR = false;
    // Separate texture objects, because the checks compare pointers; a shared one would hide a
    // mix-up between fog, cloud and wind.
    e.FogNoiseTexture = std::make_shared<Platform::Texture2D>(1, 1);
    e.CloudTexture = std::make_shared<Platform::Texture2D>(1, 1);
    e.WindNoiseTex = std::make_shared<Platform::Texture2D>(1, 1);
    e.WeatherID = 0;
    // Matches the time of the single node in each track.
    e.SetTime(12);
    return env;
}

// Expected colour at noon, the time at which DistinctEnv places its nodes.
Color C(OVSequence<Color>& t) { return TrackAt(t, 12); }

// Prepares a camera, a sun and a renderer but leaves Init to the test, so that a test can first
// remove assets or install log hooks.
class SceneRendererTest : public RenderTest::Fixture {
protected:
    std::shared_ptr<SkyIO> io = std::make_shared<SkyIO>();
    Platform::Ref<Platform::Camera> cam;
    Platform::Ref<Platform::Light> sun;
    Platform::Ref<OrvaneSceneRenderer> renderer;

    void SetUp() override {
        Fixture::SetUp();
        // Registers the three shaders under the names the renderer looks up. A test can erase one
        // to provoke a failed search.
        for (const char* s : {OrvaneSceneRenderer::SKY_SHADER_PATH, OrvaneSceneRenderer::SKY_SHADER_LOW_PATH,
                              OrvaneSceneRenderer::CLOUD_SHADER_PATH})
            io->AddShader(s);
        io->assets[OrvaneSceneRenderer::DEFAULT_MOON_TEX_PATH] = std::make_shared<Platform::Texture2D>(2, 2);
        // A vertical cross is three faces wide and four high, so 3 by 4 pixels is the smallest
        // image that can hold a cube map.
        Platform::Texture2D cross(3, 4);
        io->assets[OrvaneSceneRenderer::DEFAULT_SPACE_TEX_PATH] = Platform::Cubemap::FromVerticalCross(cross, 16);
        // Must happen before Init, which loads textures and shaders through this core.
        EngineIO::SetIOCore(io);
        cam = MainCamera();
        auto light = Platform::SceneObject::Create("Directional Light");
        sun = light->AddComponent<Platform::Light>();
        sun->type = Platform::LightType::Directional;
        renderer = cam->gameObject()->AddComponent<OrvaneSceneRenderer>();
        // The renderer is added directly and not through a pipeline, so the test has to assign its
        // camera itself.
        renderer->DrawCamera = cam;
    }
    void TearDown() override {
        EngineIO::Reset();
        // The sky manager is reached through a static pointer; clearing it stops the next test
        // from seeing this one's.
        NeluManager::instance = nullptr;
        Fixture::TearDown();
    }
};

}  // namespace

TEST_F(SceneRendererTest, InitSkyPutsTheSkyOnItsObjectAndSetsTheLoadedTextures) {
    // Init alone has to leave a usable sky: all checks below run without a frame or an
    // environment.
    renderer->Init(sun);
    auto* mgr = renderer->SkyManager();
    ASSERT_TRUE(mgr);
    ASSERT_TRUE(renderer->SkyLight());
    ASSERT_TRUE(renderer->DistanceCloud);
    EXPECT_EQ(mgr->NightSky, NightModes::Rotation);
    EXPECT_EQ(mgr->SunLight.get(), sun->gameObject().get());
    ASSERT_TRUE(renderer->MoonLightObj());
    EXPECT_EQ(renderer->MoonLightObj()->name, "Directional Moon Light");
    // The moon light has to be the very object the renderer created, so the manager is compared by
    // pointer and not by name.
    EXPECT_EQ(mgr->MoonLight.get(), renderer->MoonLightObj().get());
    EXPECT_TRUE(renderer->MoonLightObj()->GetComponent<Platform::Light>());
    auto sky = renderer->SkyMaterial();
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->shaderName, OrvaneSceneRenderer::SKY_SHADER_LOW_PATH);  // Quality starts Low
    // Compares the shared material itself: later changes to the sky material must show in the
    // active skybox without another assignment.
    EXPECT_EQ(Platform::RenderSettings::skybox, sky);
    EXPECT_TRUE(mgr->AutoApplySkybox());
    EXPECT_TRUE(sky->GetTexture(Shader::PropertyToID("_MoonSampler")));
    // The cast matters, because a plain 2D texture in this slot would still be non-null.
    EXPECT_TRUE(std::dynamic_pointer_cast<Platform::Cubemap>(sky->GetTexture(Shader::PropertyToID("_OuterSpaceCube"))));
    EXPECT_TRUE(renderer->DistanceCloud->RenderCloudsDome);
    EXPECT_EQ(renderer->DistanceCloud->CloudMaterial, renderer->CloudMaterial());
    EXPECT_EQ(cam->clearFlags, Platform::CameraClearFlags::Skybox);
}

TEST_F(SceneRendererTest, AMissingCloudShaderTurnsTheDomeOffWithItsMessage) {
    // Done before Init, since that is when the shader is looked up.
    io->shaders.erase(OrvaneSceneRenderer::CLOUD_SHADER_PATH);
    std::vector<std::string> errors;
    // Collects errors and ignores other log types. The hook refers to a local vector, so it is
    // removed right after Init.
    int hook = Platform::Log::AddHook([&](const Platform::LogMessage& m) {
        if (m.type == Platform::LogType::Error) errors.push_back(m.text);
    });
    renderer->Init(sun);
    Platform::Log::RemoveHook(hook);
    // The cloud component still exists after the failure; just its dome is off and its material is
    // empty.
    EXPECT_FALSE(renderer->DistanceCloud->RenderCloudsDome);
    EXPECT_FALSE(renderer->CloudMaterial());
    // Searches for the message among all errors, so unrelated ones do not matter, but the wording
    // must match exactly.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "<OrvaneEngine>ShaderFind failed: OrvaneEngine/Nelu/DistanceCloud"),
              errors.end());
}

TEST_F(SceneRendererTest, UpdateEnvironmentWritesEveryValueByTier) {
    // Runs the same environment through both tiers, so each difference in the expected values
    // comes from the tier alone.
    for (EGraphicsQuality tier : {EGraphicsQuality::Low, EGraphicsQuality::High}) {
        SCOPED_TRACE(static_cast<int>(tier));
        // Without this the High pass could succeed on globals left behind by the Low pass.
        Platform::Shader::ClearGlobals();
        renderer = cam->gameObject()->AddComponent<OrvaneSceneRenderer>();
        renderer->DrawCamera = cam;
        renderer->Init(sun);
        // The tier is set before the environment arrives, because the refresh reads it to decide
        // on height fog, clouds and lens flare.
        renderer->OnQualityChanged(tier);
        auto env = DistinctEnv();
        Environment& e = *env;
        renderer->OnEnvironmentChange(env);
        const bool low = tier == EGraphicsQuality::Low;
        auto* mgr = renderer->SkyManager();
        auto* light = renderer->SkyLight();
        auto* cloud = renderer->DistanceCloud.get();
        // Moves a track to noon and reads it, giving the expected number from the environment
        // itself.
        auto track = [](OVSequence<float>& t) {
            t.Time(12);
            return t.Value();
        };
        // The sky model, the light driver.
        struct Row {
            const char* name;
            float got, want;
        };
        const float pi = 3.14159265358979f;
        // Most rows compare a target with its source track. The others show a conversion: a sun
        // direction of 270 is limited to 180, a pole offset of 33 lies within -60 to 60 and stays,
        // and fog density 29 is scaled by 0.00001 to 0.00029. Height fog, lens flare and clouds
        // expect 0 on Low and 1 on High, while integer and boolean results are turned into floats
        // so that one loop can check them all.
        std::vector<Row> rows = {
            {"Timeline", mgr->Timeline, 12},
            {"Exposure", mgr->Exposure, track(e.Exposure)},
            {"RayleighScattering", mgr->RayleighScattering, track(e.RayleighScattering)},
            {"MieScattering", mgr->MieScattering, track(e.MieScattering)},
            {"SunAnisotropyFactor", mgr->SunAnisotropyFactor, 0.3f},
            {"SunSize", mgr->SunSize, track(e.SunSize)},
            {"StarIntensity", mgr->StarIntensity, track(e.StarIntensity)},
            {"OuterSpaceIntensity", mgr->OuterSpaceIntensity, track(e.OuterSpaceIntensity)},
            {"MoonSize", mgr->MoonSize, track(e.MoonSize)},
            {"MoonEquatorOffset", mgr->MoonEquatorOffset, track(e.MoonEquatorOffset)},
            {"MoonOffsetX", mgr->MoonOffsetX, track(e.MoonOffsetX)},
            {"MoonOffsetY", mgr->MoonOffsetY, track(e.MoonOffsetY)},
            {"AboveSeaLevel", mgr->AboveSeaLevel, track(e.AboveSeaLevel)},
            {"SunIntensity", light->SunIntensity, track(e.SunIntensity)},
            {"MoonIntensity", light->MoonIntensity, track(e.MoonIntensity)},
            {"SunDirection (270 clamped)", mgr->SunDirection, 180},
            {"NorthPoleOffset", mgr->NorthPoleOffset, std::clamp(track(e.NorthPoleOffset), -60.0f, 60.0f)},
            {"g_vFogHeight", Shader::GetGlobalFloat("g_vFogHeight"), track(e.EffectFogHeight)},
            {"g_vFogBlendEnd", Shader::GetGlobalFloat("g_vFogBlendEnd"), track(e.EffectFogEnd)},
            {"g_vFogDistanceFactor", Shader::GetGlobalFloat("g_vFogDistanceFactor"), track(e.EffectFogDistanceFactor)},
            {"g_vFogDensity", Shader::GetGlobalFloat("g_vFogDensity"), e.EffectFogDensity},
            {"g_vFogPow", Shader::GetGlobalFloat("g_vFogPow"), e.EffectFogPowBias},
            {"g_vFogSpeed", Shader::GetGlobalFloat("g_vFogSpeed"), e.EffectFogMoveSpeed},
            {"g_vFogDir.x", Shader::GetGlobalVector("g_vFogDir").x, std::cos(pi / 4)},
            {"g_vFogDir.y", Shader::GetGlobalVector("g_vFogDir").y, std::sin(pi / 4)},
            {"g_vFogNoiseStrength", Shader::GetGlobalFloat("g_vFogNoiseStrength"), e.EffectFogNoiseStrength},
            {"g_FogTexScale", Shader::GetGlobalFloat("g_FogTexScale"), e.FogNoiseTextureScale},
            {"g_vHeightFog", float(Shader::GetGlobalInt("g_vHeightFog")), low ? 0.0f : 1.0f},
            {"_AmbientStrength", Shader::GetGlobalFloat("_AmbientStrength"), track(e.AmbientStrength)},
            {"_SceneAmyColorBias", Shader::GetGlobalFloat("_SceneAmyColorBias"), e.SceneAmyColorBias},
            {"_MoonLuminance", Shader::GetGlobalFloat("_MoonLuminance"), track(e.MoonLuminance)},
            {"_ExpFogEnable", float(Shader::GetGlobalInt("_ExpFogEnable")), 1},
            {"_fogStartDistance", Shader::GetGlobalFloat("_fogStartDistance"), track(e.FogStart)},
            {"fogDensity", Platform::RenderSettings::fogDensity, track(e.FogDensity) * 0.00001f},
            {"fogStartDistance", Platform::RenderSettings::fogStartDistance, track(e.FogStart)},
            {"fogEndDistance", Platform::RenderSettings::fogEndDistance, track(e.FogEnd)},
            {"_globalShadowStrength", Shader::GetGlobalFloat("_globalShadowStrength"), e.DirLightShadowStrength},
            {"_EnvirmentLuminance", Shader::GetGlobalFloat("_EnvirmentLuminance"), track(e.ParticleLuminance)},
            {"g_EmissionLuminance", Shader::GetGlobalFloat("g_EmissionLuminance"), track(e.EmissionLuminance)},
            {"g_Wind.x", Shader::GetGlobalVector("g_Wind").x, e.WindDirX},
            {"g_Wind.y", Shader::GetGlobalVector("g_Wind").y, e.WindDirZ},
            {"g_Wind.z", Shader::GetGlobalVector("g_Wind").z, e.WindStrength},
            {"g_Wind.w", Shader::GetGlobalVector("g_Wind").w, e.WindSpeed},
            {"lens flare", LensFlare::m_bEnable ? 1.0f : 0.0f, low ? 0.0f : 1.0f},
            {"clouds enabled", cloud->enabled() ? 1.0f : 0.0f, low ? 0.0f : 1.0f},
        };
        // Clouds are disabled on Low, so their material values are compared on High alone.
        if (!low) {
            auto& m = *renderer->CloudMaterial();
            auto mat = [&m](const char* n) { return m.GetFloat(Shader::PropertyToID(n)); };
            rows.insert(rows.end(), {
                                        {"Attenuation", mat("Attenuation"), track(e.CloudAttennuation)},
                                        {"StepSize", mat("StepSize"), track(e.CloudStepSize)},
                                        {"AlphaSaturation", mat("AlphaSaturation"), track(e.CloudAlphaSatuation)},
                                        {"SunColorMultiplier", mat("SunColorMultiplier"), track(e.CloudSunColorMutiplier)},
                                        {"SkyColorMultiplier", mat("SkyColorMultiplier"), track(e.CloudSkyColorMutiplier)},
                                        {"Altitude", mat("Altitude"), track(e.CloudAltitude)},
                                        {"Mask", mat("Mask"), track(e.CloudOpacityMask)},
                                        {"RotateSpeed", mat("RotateSpeed"), track(e.CloudRotateSpeed)},
                                    });
            EXPECT_EQ(m.GetTexture(Shader::PropertyToID("CloudSampler")), e.CloudTexture);
        }
        // The tolerance is absolute up to 1 and relative above it: a wanted 55 may be off by
        // 0.00055, a wanted 0.3 by 0.00001.
        for (const Row& r : rows) EXPECT_NEAR(r.got, r.want, 1e-5f * std::max(1.0f, std::fabs(r.want))) << r.name;
        // Colours and textures.
        EXPECT_EQ(mgr->SkyTint, C(e.SkyTint));
        EXPECT_EQ(mgr->GroundColor, C(e.GroundColor));
        EXPECT_EQ(mgr->NightHorizonColor, C(e.NightHorizonColor));
        EXPECT_EQ(mgr->MoonInnerCorona, C(e.MoonInnerCorona));
        EXPECT_EQ(mgr->MoonOuterCorona, C(e.MoonOuterCorona));
        EXPECT_FALSE(mgr->SkyboxHDR);
        // The light driver holds tracks and not plain colours, so they have to be sampled at the
        // same hour before comparing.
        EXPECT_EQ(TrackAt(light->LightColor, 12), C(e.LightColor));
        EXPECT_EQ(TrackAt(light->Ambient.SkyColor, 12), C(e.AmbientSkyColor));
        EXPECT_EQ(TrackAt(light->Ambient.EquatorColor, 12), C(e.AmbientEquatorColor));
        EXPECT_EQ(TrackAt(light->Ambient.GroundColor, 12), C(e.AmbientGroundColor));
        EXPECT_EQ(Shader::GetGlobalColor("g_vFogColor"), C(e.HeightFogColor));
        EXPECT_EQ(Shader::GetGlobalTexture("g_vFogTex"), e.FogNoiseTexture);
        EXPECT_EQ(Shader::GetGlobalTexture("g_WindWaveTex"), e.WindNoiseTex);
        // Density multiplies the fog colour: with FogColor red at 0.39 and density 30, the red
        // channel must be 11.7, so values above 1 are not cut off.
        e.FogColorDensity.Time(12);
        EXPECT_EQ(Platform::RenderSettings::fogColor, C(e.FogColor) * e.FogColorDensity.Value());
        EXPECT_EQ(Platform::RenderSettings::fogMode, Platform::FogMode::Linear);
        EXPECT_EQ(Platform::RenderSettings::ambientMode, Platform::AmbientMode::Trilight);
        // Sky quality is separate from the graphics tier: it stays Low even after
        // OnQualityChanged(High).
        EXPECT_EQ(renderer->Quality(), SkyQuality::Low);
        // Releases and then destroys the component, so the next tier begins with a new renderer on
        // the same camera.
        renderer->OnRelease();
        Platform::Destroy(renderer);
    }
}

TEST_F(SceneRendererTest, SkySwitchClearsSolidAndBackWithTheVertexSky) {
    renderer->Init(sun);
    auto env = DistinctEnv();
    env->SkyEnable = false;
    // Turning the sky off through the environment moves the quality to Off, and the camera then
    // clears to a colour instead of the skybox.
    renderer->OnEnvironmentChange(env);
    EXPECT_EQ(renderer->Quality(), SkyQuality::Off);
    EXPECT_EQ(cam->clearFlags, Platform::CameraClearFlags::SolidColor);
    EXPECT_EQ(renderer->SkyMaterial()->shaderName, OrvaneSceneRenderer::SKY_SHADER_PATH);  // kept on the pixel sky
    env->SkyEnable = true;
    // Turning it on again returns to Low and its shader, not to the shader that was kept while the
    // sky was off.
    renderer->OnEnvironmentChange(env);
    EXPECT_EQ(cam->clearFlags, Platform::CameraClearFlags::Skybox);
    EXPECT_EQ(renderer->SkyMaterial()->shaderName, OrvaneSceneRenderer::SKY_SHADER_LOW_PATH);
    // Setting the quality directly swaps the shader at once, without another environment refresh.
    renderer->Quality(SkyQuality::High);
    EXPECT_EQ(renderer->SkyMaterial()->shaderName, OrvaneSceneRenderer::SKY_SHADER_PATH);
}

TEST_F(SceneRendererTest, CameraEffectTemplatesAreCopiedOnceOverAFade) {
    renderer->Init(sun);  // no graphics manager: the engine's main camera takes the copies
    auto effect = Platform::SceneObject::CreateTemplate("Dust");
    // An offset other than zero, so the check below can tell that a copy keeps the template's
    // local position.
    effect->transform()->localPosition = {0, 0, 5};
    auto env = DistinctEnv();
    env->CameraEffectPrefabs = std::make_shared<std::vector<std::shared_ptr<Platform::SceneObject>>>();
    env->CameraEffectPrefabs->push_back(effect);
    // An empty slot in the list has to be skipped without stopping the refresh.
    env->CameraEffectPrefabs->push_back(nullptr);
    // A fade sends the environment again frame after frame; five refreshes must not leave five
    // copies on the camera.
    for (int frame = 0; frame < 5; ++frame) renderer->OnEnvironmentChange(env);
    int copies = 0;
    for (const auto& child : cam->gameObject()->children()) {
        // Matches by prefix, so a copy whose name carries a suffix after "Dust" is counted as
        // well.
        if (child->name.rfind("Dust", 0) != 0) continue;
        ++copies;
        EXPECT_EQ(child->transform()->localPosition, (Platform::Vec3{0, 0, 5}));
    }
    EXPECT_EQ(copies, 1);
    renderer->OnRelease();
    // The copies go at the end of the frame after the release, so the recount has to wait for it.
    Frames(1);
    copies = 0;
    for (const auto& child : cam->gameObject()->children())
        if (child->name.rfind("Dust", 0) == 0 && !child->IsDestroyed()) ++copies;
    EXPECT_EQ(copies, 0);
}

TEST_F(SceneRendererTest, WeatherSetsEffectsAndObjectsAndAlwaysRebuildsImpostors) {
    // Goes up by one with each SetWeather call, whatever the weather; the total is checked at the
    // end.
    int rebuilds = 0;
    struct Instanced : IInstancedRenderer {
        int* count;
        void SetVisible(bool) override {}
        void ForceUpdateAllGeometryInstancingGroup() override { ++*count; }
        void ManualRender(const Platform::Ref<Platform::Camera>&, bool) override {}
        bool IsObjectActive() const override { return true; }
    } instanced;
    instanced.count = &rebuilds;
    // The hook returns a local object by pointer, so the counter is reached only while this test
    // is running.
    SceneLayers::Hooks().instancedRenderer = [&]() -> IInstancedRenderer* { return &instanced; };
    renderer->Init(sun);
    auto rainA = Platform::SceneObject::CreateTemplate("RainA");
    auto rainB = Platform::SceneObject::CreateTemplate("RainB");
    auto snow = Platform::SceneObject::CreateTemplate("Snow");
    auto env = DistinctEnv();
    env->RainParticlePrefab = rainA;
    env->SnowParticlePrefab = snow;
    // Both layers are enabled and both templates set, so it is the weather ID alone that picks
    // rain or snow below.
    env->RainLayerEnable = true;
    env->SnowLayerEnable = true;
    // Four different values, so the packed vector also proves the order of the layers.
    One(env->RainLayer1, 0.1f);
    One(env->RainLayer2, 0.2f);
    One(env->RainLayer3, 0.3f);
    One(env->RainLayer4, 0.4f);
    One(env->RainStrenth, 0.7f);
    env->SnowTextureScaleU = 3;
    env->SnowTextureScaleV = 4;
    env->SnowLevel = 0.6f;

    env->WeatherID = static_cast<int>(Weather::Rain);
    renderer->SetWeather(*env);
    EXPECT_EQ(Shader::GetGlobalInt("_RainEffect"), 1);
    EXPECT_EQ(Shader::GetGlobalInt("_SnowEffect"), 0);
    EXPECT_EQ(Shader::GetGlobalVector("_RainLayer"), (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_RainStrAll"), 0.7f);
    ASSERT_TRUE(renderer->RainObj());
    // Snow has a template and an enabled layer, yet no object may exist while it rains.
    EXPECT_FALSE(renderer->SnowObj());
    // Kept as a raw pointer purely to compare identity in the following steps.
    auto first = renderer->RainObj().get();
    // The same template keeps the object; another replaces it once.
    renderer->SetWeather(*env);
    EXPECT_EQ(renderer->RainObj().get(), first);
    // A changed template must replace the object once; the next call with the same template has to
    // keep the replacement.
    env->RainParticlePrefab = rainB;
    renderer->SetWeather(*env);
    ASSERT_TRUE(renderer->RainObj());
    EXPECT_NE(renderer->RainObj().get(), first);
    auto second = renderer->RainObj().get();
    renderer->SetWeather(*env);
    EXPECT_EQ(renderer->RainObj().get(), second);
    // Without a template the object stays.
    env->RainParticlePrefab = nullptr;
    renderer->SetWeather(*env);
    EXPECT_EQ(renderer->RainObj().get(), second);
    // Rain without its layer: effect off.
    env->RainLayerEnable = false;
    renderer->SetWeather(*env);
    EXPECT_EQ(Shader::GetGlobalInt("_RainEffect"), 0);

    env->WeatherID = static_cast<int>(Weather::Snow);
    // Changing the weather drops the rain object and creates the snow object within the same call,
    // with no frame in between.
    renderer->SetWeather(*env);
    EXPECT_EQ(Shader::GetGlobalInt("_SnowEffect"), 1);
    EXPECT_EQ(Shader::GetGlobalInt("_RainEffect"), 0);
    // The two snow scales fill x and y, and the remaining components are fixed at 1.
    EXPECT_EQ(Shader::GetGlobalVector("_SnowTextureScale"), (Vec4{3, 4, 1, 1}));
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_SnowLevel"), 0.6f);
    EXPECT_FALSE(renderer->RainObj());
    EXPECT_TRUE(renderer->SnowObj());

    for (Weather w : {Weather::Sunny, Weather::Night}) {
        // Goes back to snow first, so each of the two weathers has a running effect and an object
        // to remove.
        env->WeatherID = static_cast<int>(Weather::Snow);
        renderer->SetWeather(*env);
        env->WeatherID = static_cast<int>(w);
        renderer->SetWeather(*env);
        EXPECT_EQ(Shader::GetGlobalInt("_SnowEffect"), 0);
        EXPECT_EQ(Shader::GetGlobalInt("_RainEffect"), 0);
        EXPECT_FALSE(renderer->SnowObj());
        EXPECT_FALSE(renderer->RainObj());
    }
    // Another value: nothing changes but the rebuild.
    env->WeatherID = static_cast<int>(Weather::Snow);
    renderer->SetWeather(*env);
    // A value the weather table does not handle keeps the snow effect and its object as they were.
    env->WeatherID = 7;
    renderer->SetWeather(*env);
    EXPECT_EQ(Shader::GetGlobalInt("_SnowEffect"), 1);
    EXPECT_TRUE(renderer->SnowObj());
    // Six calls with rain, one for the change to snow, four in the loop and two at the end make
    // 13, so the unhandled value triggers a rebuild too.
    EXPECT_EQ(rebuilds, 13);
}

TEST_F(SceneRendererTest, WeatherObjectsFollowTheWorldCameraAndReleaseGivesBackBothTextures) {
    renderer->Init(sun);
    auto env = DistinctEnv();
    env->RainParticlePrefab = Platform::SceneObject::CreateTemplate("Rain");
    env->WeatherID = static_cast<int>(Weather::Rain);
    renderer->SetWeather(*env);
    ASSERT_TRUE(renderer->RainObj());
    // Creation must work without a parent: the object exists but hangs under nothing.
    EXPECT_FALSE(renderer->RainObj()->parent());  // no world yet
    renderer->OnRelease();
    // The comparison is ordered: the space texture is given back before the moon texture, and each
    // exactly once.
    EXPECT_EQ(io->given, (std::vector<std::string>{OrvaneSceneRenderer::DEFAULT_SPACE_TEX_PATH,
                                                   OrvaneSceneRenderer::DEFAULT_MOON_TEX_PATH}));
    Frames(1);
    // The renderer created the moon light itself, so releasing it also removes that object,
    // visible after a frame.
    EXPECT_FALSE(renderer->MoonLightObj());
}

TEST_F(SceneRendererTest, TheCloudDomeLoadsItsHemisphereAndDrawsOnItsLayer) {
    std::vector<std::string> errors;
    // Installed before Init so that errors from set-up and from the first frame are both caught.
    int hook = Platform::Log::AddHook([&](const Platform::LogMessage& m) {
        if (m.type == Platform::LogType::Error) errors.push_back(m.text);
    });
    renderer->Init(sun);
    // The IO holds no hemisphere asset, so the dome's start fails, logs its message and leaves
    // skyDome empty.
    Frames(1);  // the dome's start: no hemisphere yet
    EXPECT_NE(std::find(errors.begin(), errors.end(), "DistanceCloud：Can't find Hemisphere file."), errors.end());
    Platform::Log::RemoveHook(hook);
    auto* cloud = renderer->DistanceCloud.get();
    EXPECT_FALSE(cloud->skyDome);
    EXPECT_EQ(cloud->cloudLayer, 0);  // "Default"

    // A small mesh set by hand takes the place of the missing asset. Its name is what identifies
    // the draw in the frame record.
    auto dome = std::make_shared<Platform::Mesh>();
    dome->name = "Hemisphere";
    dome->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    cloud->skyDome = dome;
    auto env = DistinctEnv();
    // Supplies the colours and the exposure the dome's shading is computed from; the frame after
    // it writes the globals and draws.
    renderer->OnEnvironmentChange(env);
    Frames(1);
    // Lit like the sky: light and ambient sky colours × max(night brightness, day) × √exposure.
    auto* mgr = renderer->SkyManager();
    // DistinctEnv sets Exposure to 1, whose root is also 1, so here the factor is simply the
    // larger of night brightness and day.
    const float k = std::max(cloud->NightBrightness, mgr->DayTime()) * std::sqrt(mgr->Exposure);
    // Sampled at the manager's own timeline, so the expectation follows the hour the dome actually
    // used.
    EXPECT_EQ(Shader::GetGlobalColor("ShadeColorFromSun"), TrackAt(renderer->SkyLight()->LightColor, mgr->Timeline) * k);
    EXPECT_EQ(Shader::GetGlobalColor("ShadeColorFromSky"), TrackAt(renderer->SkyLight()->Ambient.SkyColor, mgr->Timeline) * k);
    const auto& rec = Platform::GraphicsDevice::record();
    auto passes = rec.PassesOf("Main Camera");
    // Stops before passes[0] is read if the camera produced no pass.
    ASSERT_FALSE(passes.empty());
    int domes = 0;
    for (const auto* d : rec.Draws(*passes[0]))
        if (rec.NameOf(d->mesh) == "Hemisphere" && d->layer == cloud->cloudLayer) ++domes;
    // Exactly one: zero would mean the dome was not drawn on its layer, and two that it was
    // submitted twice for the same pass.
    EXPECT_EQ(domes, 1);
}
