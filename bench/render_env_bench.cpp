// Decoding and encoding a full environment record (the sample world's file) against nlohmann's
// plain parse and dump of the same text; one cross-fade step over the full record against a copy
// of it (a step runs every frame of a fade); the scene renderer's refresh (every frame of a fade)
// against reading the same tracks of the record at the hour. The aim: at least 0.5 of each.
#include <fstream>
#include <iterator>
#include <string>

#include "BenchSupport.h"
#include "OrvaneEngine/render/Environment/EnvironmentInterpolator.h"
#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "OrvaneEngine/render/OrvaneSceneRenderer.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace {

const std::string& Text() {
    static const std::string text = [] {
        std::ifstream f(std::string(ORVANE_SOURCE_DIR) + "/content/Resources/SceneResourcesData/SampleWorld/EnvironmentConfig_7.json",
                        std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    return text;
}

void BM_EnvDecode(benchmark::State& state) {
    OrvaneEngine::Environment env;
    for (auto _ : state) benchmark::DoNotOptimize(OrvaneEngine::JsonEnv::Decode(Text(), env));
}
BENCHMARK(BM_EnvDecode);

void BM_PlainParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(Text()));
}
BENCHMARK(BM_PlainParse);

void BM_EnvEncode(benchmark::State& state) {
    OrvaneEngine::Environment env;
    (void)OrvaneEngine::JsonEnv::Decode(Text(), env);
    for (auto _ : state) benchmark::DoNotOptimize(OrvaneEngine::JsonEnv::Encode(env));
}
BENCHMARK(BM_EnvEncode);

void BM_PlainDump(benchmark::State& state) {
    const nlohmann::json j = nlohmann::json::parse(Text());
    for (auto _ : state) benchmark::DoNotOptimize(j.dump());
}
BENCHMARK(BM_PlainDump);

void BM_EnvInterpolateStep(benchmark::State& state) {
    auto src = std::make_shared<OrvaneEngine::Environment>();
    auto target = std::make_shared<OrvaneEngine::Environment>();
    (void)OrvaneEngine::JsonEnv::Decode(Text(), *target);
    OrvaneEngine::EnvironmentInterpolator blend;
    // Long enough never to complete: every step walks the whole record.
    blend.startEnvironmentInterpolate(src, target, 1e9f, 6, 18, nullptr, false);
    OrvaneEngine::InterpolateInfo info;
    for (auto _ : state) {
        blend.interpolate(info);
        benchmark::DoNotOptimize(info.time);
    }
}
BENCHMARK(BM_EnvInterpolateStep);

void BM_EnvCopy(benchmark::State& state) {
    OrvaneEngine::Environment env;
    (void)OrvaneEngine::JsonEnv::Decode(Text(), env);
    for (auto _ : state) benchmark::DoNotOptimize(env.copyEnv());
}
BENCHMARK(BM_EnvCopy);

template <typename T>
T At(OrvaneEngine::OVSequence<T>& track, float hour) {
    track.Time(hour);
    return track.Value();
}

void BM_SceneRendererRefresh(benchmark::State& state) {
    Platform::Log::SetSink([](const Platform::LogMessage&) {});  // no sky shaders here: one error line
    // No frame steps here: a full record would only grow with every global set.
    Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Counting);
    Platform::Player::Step(1.0 / 30);  // a record in that mode begins
    auto cam = Platform::SceneObject::Create("Main Camera")->AddComponent<Platform::Camera>();
    auto sun = Platform::SceneObject::Create("Directional Light")->AddComponent<Platform::Light>();
    auto renderer = cam->gameObject()->AddComponent<OrvaneEngine::OrvaneSceneRenderer>();
    renderer->DrawCamera = cam;
    renderer->Init(sun);
    auto env = std::make_shared<OrvaneEngine::Environment>();
    (void)OrvaneEngine::JsonEnv::Decode(Text(), *env);
    float hour = 6;
    for (auto _ : state) {
        hour = hour >= 18 ? 6 : hour + 0.01f;  // a fade moves the hour each frame
        env->SetTime(hour);
        renderer->OnEnvironmentChange(env);
    }
    Platform::Log::SetSink(nullptr);
}
BENCHMARK(BM_SceneRendererRefresh);

void BM_TrackReadsAtHour(benchmark::State& state) {
    OrvaneEngine::Environment e;
    (void)OrvaneEngine::JsonEnv::Decode(Text(), e);
    float hour = 6;
    for (auto _ : state) {
        hour = hour >= 18 ? 6 : hour + 0.01f;
        e.SetTime(hour);
        float sum = 0;
        for (auto* t : {&e.Exposure, &e.RayleighScattering, &e.MieScattering, &e.SunAnisotropy, &e.SunSize, &e.StarIntensity,
                        &e.OuterSpaceIntensity, &e.MoonSize, &e.MoonEquatorOffset, &e.MoonOffsetX, &e.MoonOffsetY,
                        &e.AboveSeaLevel, &e.SunIntensity, &e.MoonIntensity, &e.CloudAttennuation, &e.CloudStepSize,
                        &e.CloudAlphaSatuation, &e.CloudSunColorMutiplier, &e.CloudSkyColorMutiplier, &e.CloudAltitude,
                        &e.CloudOpacityMask, &e.CloudRotateSpeed, &e.EffectFogHeight, &e.EffectFogEnd,
                        &e.EffectFogDistanceFactor, &e.AmbientStrength, &e.MoonLuminance, &e.FogStart, &e.FogColorDensity,
                        &e.FogDensity, &e.FogEnd, &e.SunDirection, &e.NorthPoleOffset, &e.ParticleLuminance,
                        &e.EmissionLuminance})
            sum += At(*t, hour);
        for (auto* t : {&e.HeightFogColor, &e.SkyTint, &e.GroundColor, &e.NightHorizonColor, &e.MoonInnerCorona,
                        &e.MoonOuterCorona, &e.FogColor})
            sum += At(*t, hour).r;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TrackReadsAtHour);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("environment Decode (aim >= 0.5)", "BM_EnvDecode", "BM_PlainParse", "parse");
    reporter.PrintRatio("environment Encode (aim >= 0.5)", "BM_EnvEncode", "BM_PlainDump", "dump");
    reporter.PrintRatio("cross-fade step (aim >= 0.5)", "BM_EnvInterpolateStep", "BM_EnvCopy", "copyEnv");
    reporter.PrintRatio("scene renderer refresh (aim >= 0.5)", "BM_SceneRendererRefresh", "BM_TrackReadsAtHour", "track reads");
    benchmark::Shutdown();
    return 0;
}
