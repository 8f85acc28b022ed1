// The hierarchy inspector's DrawTransforms over a tree of 5,000 objects, every row expanded and
// the tree steady, against a plain depth-first walk of the same transforms that reads each name,
// in one run. Allocations are counted with a replaced global operator new: a steady redraw moves
// rows between its maps as nodes and should allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Platform/IO/Files.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Root/launcher/LauncherTypes.h"
#include "Root/launcher/NodeDebuger.h"
#include "bench/BenchSupport.h"

#include "bench/CountingAllocator.h"

using OrvaneBench::g_allocs;

namespace {

using Platform::Ref;
using Platform::SceneObject;

// 50 roots, 9 children each, 10 grandchildren each: 5,000 objects.
void BuildTree() {
    for (int r = 0; r < 50; ++r) {
        auto root = SceneObject::Create("root " + std::to_string(r));
        for (int c = 0; c < 9; ++c) {
            auto child = SceneObject::Create("child " + std::to_string(c), root);
            for (int g = 0; g < 10; ++g) SceneObject::Create("leaf " + std::to_string(g), child);
        }
    }
}

// The content's panel, kept outside the active scene so its own rows are not in the tree.
Ref<NodeDebuger> MakePanel() {
    auto text = Platform::Files::ReadAllText(std::string(ORVANE_SOURCE_DIR) + "/content/Resources/NodeDebuger.json");
    std::string error;
    auto tpl = Platform::SceneFile::BuildTemplate(Platform::Json::parse(text), &error);
    if (!tpl) {
        std::fprintf(stderr, "NodeDebuger: %s\n", error.c_str());
        std::exit(1);
    }
    auto top = Platform::Instantiate(*tpl);
    Platform::DontDestroyOnLoad(top);
    Platform::Player::Step(1.0 / 60);  // its start step
    auto panel = top->GetComponent<NodeDebuger>();
    panel->Open();
    panel->isShowing = false;  // redrawn here, not by the frame loop
    // Expand every row until the whole tree has one.
    size_t before = 0;
    do {
        before = panel->lastNodeDebugItemMap.size();
        for (auto& [key, row] : panel->lastNodeDebugItemMap) row->expand = true;
        panel->forceRefreshPos = true;
        panel->DrawTransforms();
    } while (before != panel->lastNodeDebugItemMap.size());
    for (int i = 0; i < 4; ++i) panel->DrawTransforms();  // both maps at their size
    Platform::Player::Step(1.0 / 60);
    return panel;
}

size_t Walk(Platform::Transform* t) {
    size_t n = t->owner()->name.size();
    for (int i = 0; i < t->childCount(); ++i) n += Walk(t->GetChild(i));
    return n;
}

struct World {
    Platform::TestClock clock;
    Ref<NodeDebuger> panel;
    World() {
        Platform::Player::Reset();
        RegisterLauncherTypes();
        BuildTree();
        panel = MakePanel();
    }
    ~World() { Platform::Player::Reset(); }
};

World& TheWorld() {
    static World w;
    return w;
}

void BM_DrawTransforms(benchmark::State& state) {
    auto& w = TheWorld();
    const uint64_t before = g_allocs.load();
    for (auto _ : state) w.panel->DrawTransforms();
    state.counters["allocs/redraw"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
    state.counters["rows"] = static_cast<double>(w.panel->lastNodeDebugItemMap.size());
}
BENCHMARK(BM_DrawTransforms)->Unit(benchmark::kMicrosecond);

void BM_PlainWalk(benchmark::State& state) {
    TheWorld();
    std::vector<Ref<SceneObject>> roots;
    for (auto _ : state) {
        Platform::SceneManager::GetActiveScene().GetRootGameObjects(roots);
        size_t n = 0;
        for (const auto& r : roots) n += Walk(r->transform());
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The aim: a steady redraw costs at most 10 times the plain walk (a ratio of 0.1 or more),
    // with no allocation.
    reporter.PrintRatio("plain walk / DrawTransforms, 5,000", "BM_DrawTransforms", "BM_PlainWalk", "walk",
                        "DrawTransforms");
    benchmark::Shutdown();
    return 0;
}
