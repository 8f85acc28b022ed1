// A 50-node object handed out by a pool and parked again, against instantiating its template and
// destroying the copy; and 4096 Add + RemoveFirst pairs on a PoolList against a std::deque.
#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>
#include <string>

#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Pools/Pool.h"
#include "OrvaneClient/Pools/PoolList.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "bench/BenchSupport.h"

namespace {

// Runs two pairs of benchmarks. The first writes a prefab to a temporary directory and times a
// pool handing its object out and parking it, against instantiating and destroying a copy. The
// second adds at the tail and removes at the head of a short list, against a deque. Scene sets up
// and tears down the player, the resource root and the files, so each object benchmark builds one
// first and keeps it to its end.
constexpr int kNodes = 50;
constexpr int kPairs = 4096;
// Relative to the resource root and without the extension; WriteTemplate puts the file at
// Bench/Big.prefab.
const char* const kPath = "Bench/Big";

// A template of kNodes objects: a root, nine children, each with four grandchildren.
void WriteTemplate(const std::filesystem::path& root) {
    std::string kids;
    // Counts the root first. Each full child adds itself and four grandchildren, so nine of them
    // bring it from 1 to 46, and a tenth child with three grandchildren ends it at 50.
    int made = 1;
    for (int c = 0; made < kNodes; ++c) {
        std::string grand;
        ++made;
        for (int g = 0; g < 4 && made < kNodes; ++g, ++made)
            grand += std::string(g ? "," : "") + R"({"name": "g)" + std::to_string(g) + R"(", "components": ["RectTransform"]})";
        kids += std::string(c ? "," : "") + R"({"name": "c)" + std::to_string(c) + R"(", "children": [)" + grand + "]}";
    }
    std::filesystem::create_directories(root / "Bench");
    Platform::Files::WriteAllText(root / "Bench/Big.prefab", R"({"name": "Big", "children": [)" + kids + "]}");
}

// Both object benchmarks use the same directory, which the destructor deletes, so one Scene must
// be gone before the next is built.
struct Scene {
    Platform::TestClock clock;
    std::filesystem::path root = std::filesystem::temp_directory_path() / "orvane_pools_bench";
    Scene() {
        Platform::Player::Reset();
        WriteTemplate(root);
        Platform::Resources::SetRoot(root);
        AssetBundleManager::AssetManager::SetBundleType(false, false);
        AssetBundleManager::AssetManager::InitSingleton(Platform::SceneObject::Create("Assets"), 0, nullptr);
    }
    ~Scene() {
        Platform::Player::Reset();
        Platform::Resources::SetRoot({});
        std::filesystem::remove_all(root);
    }
};

void BM_PoolHandOut(benchmark::State& state) {
    Scene scene;
    auto pool = std::make_shared<OrvaneClient::Pool>("bench", 0, 0);
    Platform::Ref<Platform::SceneObject> obj;
    pool->LoadObject(kPath, [&](const Platform::Ref<Platform::SceneObject>& o) { obj = o; });
    // The callback may come on a later frame, so loading gets up to ten steps of 1/60 s, about
    // 0.17 s in all, and the loop ends as soon as obj is set.
    for (int i = 0; i < 10 && !obj; ++i) Platform::Player::Step(1.0 / 60);
    if (!obj) {
        state.SkipWithError("the template did not load");
        return;
    }
    // Parks the object before timing starts, so that the first timed request already finds one in
    // the pool.
    pool->PutIn(obj, false);
    for (auto _ : state) {
        pool->LoadObject(kPath, [&](const Platform::Ref<Platform::SceneObject>& o) { obj = o; });
        pool->PutIn(obj, false);
    }
    pool->Destroy();
}
BENCHMARK(BM_PoolHandOut);

void BM_InstantiateTemplate(benchmark::State& state) {
    Scene scene;
    auto tpl = std::dynamic_pointer_cast<Platform::SceneObject>(Platform::Resources::Load(kPath));
    if (!tpl) {
        state.SkipWithError("the template did not load");
        return;
    }
    for (auto _ : state) {
        auto copy = Platform::Instantiate(Platform::Ref<Platform::SceneObject>(tpl));
        // Destroyed inside the timed pass, so the figure covers making and removing, as the pool's
        // covers handing out and parking.
        Platform::DestroyNow(copy);
    }
}
BENCHMARK(BM_InstantiateTemplate);

void BM_PoolListHead(benchmark::State& state) {
    OrvaneClient::PoolList<int> list;
    // The 64 entries stay as a base: each pair adds one before it removes one, so the list never
    // runs empty.
    for (int i = 0; i < 64; ++i) list.Add(i);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            list.Add(i);
            benchmark::DoNotOptimize(list[0]);
            list.RemoveFirst();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_PoolListHead);

// The front read is one of the starting values for the first 64 pairs, and after that the value
// pushed 64 pairs earlier.
void BM_DequeHead(benchmark::State& state) {
    std::deque<int> list;
    for (int i = 0; i < 64; ++i) list.push_back(i);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            list.push_back(i);
            benchmark::DoNotOptimize(list.front());
            list.pop_front();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_DequeHead);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The aims: a hand-out 20 times as fast as instantiating (20 or more); the list at 0.8 of the
    // deque's rate or better (0.8 or more).
    reporter.PrintRatio("instantiate / pool hand-out, 50 nodes", "BM_PoolHandOut", "BM_InstantiateTemplate",
                        "instantiate", "pool");
    // The deque's time is divided by the list's: 2 ms against 2.5 ms gives 0.8, which just meets
    // the aim.
    reporter.PrintRatio("deque / PoolList head, 4096", "BM_PoolListHead", "BM_DequeHead", "deque", "PoolList");
    benchmark::Shutdown();
    return 0;
}
