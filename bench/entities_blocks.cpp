// Decoding a 10,000-entity block file (DealBlockData: version, path table, records into entity
// objects) against a bare little-endian decode of the same records into a plain array. Reported:
// the ratio (bare / ours) and entities per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "OrvaneEngine/entities/EntityKinds.h"
#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "Platform/IO/MemoryStream.h"

using namespace OrvaneEngine;

namespace {

// Measures how fast the engine's loader turns saved block bytes into entity objects, next to a
// hand-written reader of the same bytes. TheBlock builds the entities once, saves them through
// VeskEntityResLoader into memory and keeps the result, so both benchmarks decode identical input.
// The bare reader has the layout hard-coded, so a change in what SaveBlock_Ver20191031 writes must
// be followed in its offsets. The report at the end uses timings gathered by the reporter and so
// has to run after the benchmarks.
constexpr int kEntities = 10000;
constexpr int kPaths = 40;

const MapBlockData& TheBlock() {
    static const MapBlockData d = [] {
        auto block = std::make_shared<MapBlock>();
        block->LoadState = 2;
        block->listEntity = std::make_shared<EntityList>();
        for (int i = 0; i < kEntities; ++i) {
            auto e = EntityUtils::CreateEntityByType(static_cast<uint8_t>(i % 4));
            e->ID = i;
            e->GroupID = static_cast<uint8_t>(i % 3);
            e->mszResPath = "Models/Trees/Tree_" + std::to_string(i % kPaths);
            e->PosX = static_cast<float>(i % 1000);
            e->PosZ = static_cast<float>(i / 10);
            e->EulerAnglesY = static_cast<float>(i % 360);
            block->listEntity->push_back(e);
        }
        Platform::MemoryStream s;
        Platform::BinaryWriter w(s);
        // The version has to come first: the bare decode takes the first byte as its length and
        // skips that far.
        w.Write(VeskEntityResLoader::kVer20191031);
        VeskEntityResLoader::SaveBlock_Ver20191031(*block, w);
        MapBlockData out;
        out.block = std::make_shared<MapBlock>();
        out.strFile = "bench/SceneBlock0_0";
        out.data = s.ToArray();
        return out;
    }();
    return d;
}

void BM_EntityBlock_DealBlockData(benchmark::State& state) {
    VeskEntityResLoader loader;
    for (auto _ : state) {
        auto list = loader.DealBlockData(TheBlock());
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

struct Bare {
    uint8_t kind, group;
    int32_t id, path;
    float f[9];
};

// The bare decode: skip to the records by the known layout, copy fields out.
void BM_EntityBlock_BareDecode(benchmark::State& state) {
    const auto& bytes = TheBlock().data;
    for (auto _ : state) {
        // With a version length of 11 in the first byte, the two counts would start at offset 12.
        size_t o = 1 + bytes[0];
        int32_t count, paths;
        // Offsets follow text of varying length and need not be aligned, hence memcpy; the host
        // must be little-endian for the values to come out right.
        std::memcpy(&count, &bytes[o], 4);
        std::memcpy(&paths, &bytes[o + 4], 4);
        o += 8;
        std::vector<std::string> table;
        table.reserve(static_cast<size_t>(paths));
        for (int32_t i = 0; i < paths; ++i) {
            // An entry is 4 bytes passed over here, one length byte, then the characters.
            // "Models/Trees/Tree_17" has 20 characters, so o moves on by 25.
            size_t len = bytes[o + 4];  // every path is shorter than 128 bytes
            table.emplace_back(reinterpret_cast<const char*>(&bytes[o + 5]), len);
            o += 5 + len;
        }
        std::vector<Bare> out(static_cast<size_t>(count));
        for (auto& r : out) {
            r.kind = bytes[o];
            std::memcpy(&r.id, &bytes[o + 1], 4);
            r.group = bytes[o + 5];
            std::memcpy(&r.path, &bytes[o + 6], 4);
            std::memcpy(r.f, &bytes[o + 10], 36);
            // A packed record is 1 + 4 + 1 + 4 + 36 = 46 bytes; Bare has padding after its two
            // bytes, so a record can't be copied whole.
            o += 46;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_EntityBlock_DealBlockData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntityBlock_BareDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace OrvaneBench {
void PrintBlockFileReport(const RatioReporter& reporter) {
    reporter.PrintRatio("block decode vs bare decode (aim >= 0.5)", "BM_EntityBlock_DealBlockData", "BM_EntityBlock_BareDecode",
                        "bare", "ours", 44);
    // A benchmark filter can leave the run out, so its time is looked up only if present.
    // 2,000,000 ns per pass would print 5,000,000 entities per second.
    if (reporter.Has("BM_EntityBlock_DealBlockData"))
        std::printf("block decode: %.0f entities per second\n", kEntities * 1e9 / reporter.ns.at("BM_EntityBlock_DealBlockData"));
}
}  // namespace OrvaneBench
