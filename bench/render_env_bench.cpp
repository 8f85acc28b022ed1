// Decoding and encoding a full environment record (the sample world's file) against nlohmann's
// plain parse and dump of the same text; one cross-fade step over the full record against a copy
// of it (a step runs every frame of a fade). The aim: at least 0.5 of each.
#include <fstream>
#include <iterator>
#include <string>

#include "BenchSupport.h"
#include "OrvaneEngine/render/Environment/EnvironmentInterpolator.h"
#include "OrvaneEngine/render/Environment/JsonEnv.h"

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("environment Decode (aim >= 0.5)", "BM_EnvDecode", "BM_PlainParse", "parse");
    reporter.PrintRatio("environment Encode (aim >= 0.5)", "BM_EnvEncode", "BM_PlainDump", "dump");
    reporter.PrintRatio("cross-fade step (aim >= 0.5)", "BM_EnvInterpolateStep", "BM_EnvCopy", "copyEnv");
    benchmark::Shutdown();
    return 0;
}
