// The point quadtree beside the brute-force scan it replaces, on 100,000 items in a 10 km square,
// reported as ratios (scan time / tree time: above 1 means the tree is faster):
//   - inserting 100,000 items (against appending them to a vector);
//   - circle queries of radius 100 (against testing every item);
//   - nearest-neighbour queries (against a full scan);
// and region-map lookups in a chunked map on a chunk-cache hit and on a miss (decompression).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Spatial/OVRegionManagerTemplate.h"
#include "OrvaneEngineCore/Spatial/QuadTree.h"
#include "apps/tools/regiongen/RegionMapWriter.h"
#include "apps/tools/regiongen/RegionRecord.h"

using namespace OrvaneEngineCore;

namespace {

// The scan and append baselines grow with this count, and the printed labels state it as text, so
// change them together.
constexpr int kItems = 100000;
constexpr double kSide = 10000;

// Each item has its own allocation, so its address stays the same while the vector grows; the tree
// is given these raw addresses. The fixed seed makes every call return the same positions.
std::vector<std::unique_ptr<QuadTreeObject>> MakeItems() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, kSide);
    std::vector<std::unique_ptr<QuadTreeObject>> items;
    for (int i = 0; i < kItems; ++i) {
        items.push_back(std::make_unique<QuadTreeObject>());
        items.back()->Position = {u(rng), u(rng)};
    }
    return items;
}

std::vector<OVVector2d> Centres(int n) {
    // A different seed from the items' keeps the query centres from repeating the item positions.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0, kSide);
    std::vector<OVVector2d> c;
    for (int i = 0; i < n; ++i) c.emplace_back(u(rng), u(rng));
    return c;
}

// The items are declared before the tree, so they are built first and destroyed last, and the tree
// never outlives the objects it points to.
struct Filled {
    std::vector<std::unique_ptr<QuadTreeObject>> items = MakeItems();
    QuadTree tree{0, 0, kSide, kSide};
    Filled() {
        for (auto& it : items) tree.Insert(it.get());
    }
};
// Built on the first call and then shared by the circle and nearest benchmarks. They fetch it
// before their timed loops, so filling the tree is not measured.
Filled& World() {
    static Filled w;
    return w;
}

void BM_Insert_Tree(benchmark::State& state) {
    auto items = MakeItems();
    for (auto _ : state) {
        QuadTree tree(0, 0, kSide, kSide);
        for (auto& it : items) tree.Insert(it.get());
        // Removing the items is not timed, but it has to happen before this tree goes out of
        // scope, as the next pass inserts the same objects into a new one. Timing resumes before
        // the scope ends, so destroying the emptied tree is counted.
        state.PauseTiming();
        for (auto& it : items) tree.Remove(it.get());
        state.ResumeTiming();
    }
}
void BM_Insert_Scan(benchmark::State& state) {
    auto items = MakeItems();
    for (auto _ : state) {
        // No space is reserved, so the vector's repeated growth is part of the baseline.
        std::vector<QuadTreeObject*> all;
        for (auto& it : items) all.push_back(it.get());
        benchmark::DoNotOptimize(all.data());
    }
}

void BM_Circle_Tree(benchmark::State& state) {
    auto& w = World();
    auto centres = Centres(256);
    CircleQueryObject q;
    std::vector<QuadTreeObject*> out;
    size_t i = 0;
    for (auto _ : state) {
        const auto& c = centres[i++ % centres.size()];
        q.Set(c.x, c.y, 100);
        // Clearing keeps the capacity, so after the first few queries the result vector rarely
        // allocates. With 100,000 items on the square, a circle of radius 100 holds about 31 on
        // average.
        out.clear();
        w.tree.Query(q, out, QuadTreeObject::MaskEverything);
        benchmark::DoNotOptimize(out.data());
    }
}
void BM_Circle_Scan(benchmark::State& state) {
    auto& w = World();
    auto centres = Centres(256);
    CircleQueryObject q;
    std::vector<QuadTreeObject*> out;
    size_t i = 0;
    for (auto _ : state) {
        const auto& c = centres[i++ % centres.size()];
        q.Set(c.x, c.y, 100);
        out.clear();
        // Applies the mask and the circle test to each item, using the same query object type,
        // centres and order as the tree benchmark.
        for (auto& it : w.items)
            if ((it->Mask & QuadTreeObject::MaskEverything) && q.ObjectIntersect(*it)) out.push_back(it.get());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Nearest_Tree(benchmark::State& state) {
    auto& w = World();
    size_t i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100,000, so the index jumps around (0, 7919, 15838 and so on)
        // and reaches every item before repeating. The scan uses the same sequence.
        QuadTreeObject* me = w.items[(i++ * 7919) % w.items.size()].get();
        benchmark::DoNotOptimize(w.tree.QueryNearestNeighbor(me, QuadTreeObject::MaskEverything, {}));
    }
}
void BM_Nearest_Scan(benchmark::State& state) {
    auto& w = World();
    size_t i = 0;
    for (auto _ : state) {
        QuadTreeObject* me = w.items[(i++ * 7919) % w.items.size()].get();
        QuadTreeObject* best = nullptr;
        double bestSqr = std::numeric_limits<double>::infinity();
        for (auto& it : w.items) {
            // An item is at distance 0 from itself and would win each time without this check.
            if (it.get() == me) continue;
            double d = it->Position.DistanceSquared(me->Position);
            // Squared distances order the same way as distances and need no root. On a tie the
            // earlier item is kept.
            if (d < bestSqr) bestSqr = d, best = it.get();
        }
        benchmark::DoNotOptimize(best);
    }
}

// A 1024 x 1024 map in chunks of 64 (K 16, cache of 64 chunks), 2-byte indices.
OVRegionManagerTemplate<RegionGen::RegionRecord>& Map() {
    // Built once on first use and kept until the process ends, so both region benchmarks share the
    // map and its chunk cache.
    static auto* m = [] {
        RegionGen::RegionMapSpec s;
        s.size = 1024;
        s.resolution = 1024;
        s.encoding = 2;
        s.indexWidth = 2;
        s.chunkSize = 64;
        // Records are stored under the id shifted left by 8 bits, and the cells below must use the
        // same form to refer to them: id 135 is stored as 34560.
        for (uint32_t id = 1; id <= 300; ++id) {
            auto r = std::make_shared<RegionGen::RegionRecord>();
            r->name = "r" + std::to_string(id);
            s.records.emplace_back(id << 8, RegionRecordCodec::Encode(r));
        }
        // Regions are squares of 16 x 16 cells, numbered 64 to a row and wrapping after 300. Cell
        // (40, 100) gives 2 * 64 + 6 = 134, hence id 135.
        for (int ix = 0; ix < 1024; ++ix)
            for (int iz = 0; iz < 1024; ++iz) s.cells.push_back(static_cast<uint32_t>(1 + (ix / 16 * 64 + iz / 16) % 300) << 8);
        auto* map = new OVRegionManagerTemplate<RegionGen::RegionRecord>();
        map->Load(RegionGen::RegionMapWriter::Write(s));
        return map;
    }();
    return *m;
}

void BM_Region_CacheHit(benchmark::State& state) {
    auto& m = Map();
    float x = 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.GetRegionID(x, 20));
        x = x < 60 ? x + 1 : 10;  // stays in chunk 0
    }
}
void BM_Region_CacheMiss(benchmark::State& state) {
    auto& m = Map();
    // n / 16 picks the chunk in x and n % 16 the chunk in z, and the 5 puts the point inside it: n
    // 35 asks for (133, 197).
    int n = 0;
    for (auto _ : state) {
        // Walks all 256 chunks in order: a cache of 64 never holds the next one.
        benchmark::DoNotOptimize(m.GetRegionID(static_cast<float>((n / 16) * 64 + 5), static_cast<float>((n % 16) * 64 + 5)));
        n = (n + 1) % 256;
    }
}

// An insert iteration handles all 100,000 items, hence milliseconds; the others time one query or
// lookup each.
BENCHMARK(BM_Insert_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circle_Tree);
BENCHMARK(BM_Circle_Scan);
BENCHMARK(BM_Nearest_Tree);
BENCHMARK(BM_Nearest_Scan);
BENCHMARK(BM_Region_CacheHit);
BENCHMARK(BM_Region_CacheMiss);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.ns;
    auto ratio = [&](const char* label, const std::string& ours, const std::string& peer) {
        reporter.PrintRatio(label, ours, peer, "scan", "tree", 40);
    };
    std::printf("\n");
    ratio("100,000 inserts vs vector append", "BM_Insert_Tree", "BM_Insert_Scan");
    ratio("circle query r 100 vs full scan", "BM_Circle_Tree", "BM_Circle_Scan");
    ratio("nearest neighbour vs full scan", "BM_Nearest_Tree", "BM_Nearest_Scan");
    // Indexing the map with a missing name would add a zero entry, so the line is printed only
    // when both benchmarks ran, for example not when a filter left one out.
    if (t.count("BM_Region_CacheHit") && t.count("BM_Region_CacheMiss"))
        std::printf("region lookup: cache hit %.0f ns, miss %.0f ns (miss / hit %.1f)\n", t["BM_Region_CacheHit"],
                    t["BM_Region_CacheMiss"], t["BM_Region_CacheMiss"] / t["BM_Region_CacheHit"]);
    benchmark::Shutdown();
    return 0;
}
