// One scroll step per iteration (one item further, turning back at the end): the list with 10
// visible and a buffer of 2 over 1,000, 10,000 and 100,000 data, and a 100 x 100 grid (3 x 3
// visible, buffers of 2) moving one cell on both axes, each against a naive rebuild of the same
// window. Allocations per warm step counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "OrvaneClient/ui/GridPanel.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/ScrollList.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"

namespace {

using namespace Platform;

// Scrolls a live list and a live grid one item per iteration, and times that beside code that
// destroys and re-creates the whole window at each step. Every benchmark resets the player, builds
// its own panel and passes a step lambda to Measure, which warms it up, times it and counts
// allocations. The scrolling lambdas move the panel and call DoScroll directly, with no frame in
// between. The naive ones borrow the template, panel and data of a real list or grid, so both
// sides bind the same data.
constexpr int kVisible = 10, kBuffer = 2, kItem = 50;

// This function hides the Canvas type that the using-directive brings in, which is why the
// component is written with its namespace.
Ref<SceneObject> Canvas() {
    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Platform::Canvas>();
    return canvas;
}

// The step keeps its position in variables captured by reference, so timing continues from where
// the 50 warm steps stopped. The allocation count is read after those steps and averaged over the
// iterations: 3,000 allocations in 1,000 iterations show as 3.
template <typename Step>
void Measure(benchmark::State& state, Step step) {
    for (int i = 0; i < 50; ++i) step();  // warm: every buffer at its size
    const uint64_t before = OrvaneBench::g_allocs.load();
    for (auto _ : state) step();
    state.counters["allocs/step"] =
        benchmark::Counter(static_cast<double>(OrvaneBench::g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}

// The 500-unit height over 10 visible items gives the 50 units of kItem; change one and the others
// must follow. A frame is stepped before returning, so that setup work done in it stays out of the
// timing.
Ref<ScrollList> List(int data) {
    auto object = KivUiRuntimeUtility::CreatePrefab_ScrollList(Canvas(), 0, 0, 300, 500, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    auto list = object->AddComponent<ScrollList>();
    list->SizeNum(kVisible);
    list->BufferNum(kBuffer);
    list->StartCreative(data, nullptr, "", 0, 0);
    Player::Step(1.0 / 60);
    return list;
}

void BM_ListStep(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    const int data = static_cast<int>(state.range(0));
    auto list = List(data);
    // With 1,000 data this is 989, where items 989 to 998 are visible and 999 is in the buffer.
    // The step after it jumps back to 0, so one step in 990 replaces the whole window.
    const int last = data - kVisible - 1;
    int at = 0;
    Measure(state, [&] {
        at = at >= last ? 0 : at + 1;
        // Item i sits at y = -50 * i, so raising the panel by 50 * at brings item at to the top.
        // The largest offset, 99,989 * 50 = 4,999,450, is below 2^24 and therefore exact in a
        // float.
        list->_panel->anchoredPosition = {0, static_cast<float>(at * kItem)};
        list->DoScroll();
    });
    Player::Reset();
}
BENCHMARK(BM_ListStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Destroys the window's items and makes them anew from the template, bound and placed.
void BM_ListNaiveRebuild(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    const int data = static_cast<int>(state.range(0));
    auto list = List(data);
    auto panel = list->_panel->gameObject();
    auto tpl = list->_TemplateObject;
    std::vector<Ref<SceneObject>> items;
    const int last = data - kVisible - 1;
    int at = 0;
    Measure(state, [&] {
        at = at >= last ? 0 : at + 1;
        for (auto& o : items) DestroyNow(o);
        items.clear();
        // The window is clamped to the data: at 0 it holds items 0 to 11 (12 items), at 100 items
        // 98 to 111 (14), and at 9,989 of 10,000 items 9,987 to 9,999 (13).
        for (int i = std::max(at - kBuffer, 0); i < std::min(at + kVisible + kBuffer, data); ++i) {
            auto o = Instantiate(tpl, panel);
            auto item = o->GetComponent<ListItem>();
            if (!item) item = o->AddComponent<ListItem>();
            o->name = std::to_string(i);
            o->GetComponent<RectTransform>()->anchoredPosition = {0, -static_cast<float>(i * kItem)};
            item->setData(list->_listData[static_cast<size_t>(i)]);
            o->SetActive(true);
            items.push_back(o);
        }
    });
    Player::Reset();
}
BENCHMARK(BM_ListNaiveRebuild)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 150 units over 3 cells again gives kItem on both axes. No buffer count is set here, while
// BM_GridNaiveRebuild writes its buffer of 2 into the loop bounds, so a different default in the
// grid would make the two windows differ.
Ref<GridPanel> Grid() {
    auto object = KivUiRuntimeUtility::CreatePrefab_GridPanel(Canvas(), 0, 0, 150, 150, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    auto grid = object->AddComponent<GridPanel>();
    grid->SizeNumX(3);
    grid->SizeNumY(3);
    grid->StartCreative(100 * 100, 100, nullptr, "", 0, 0);
    Player::Step(1.0 / 60);
    Player::Step(1.0 / 60);
    return grid;
}

void BM_GridStep(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    auto grid = Grid();
    int at = 0;
    Measure(state, [&] {
        // At 95 the visible cells are 95 to 97 and the buffer reaches 99, the last row and column.
        // Both axes use the same index, so the window moves along the diagonal.
        at = at >= 95 ? 0 : at + 1;
        grid->_panel->anchoredPosition = {-static_cast<float>(at * kItem), static_cast<float>(at * kItem)};
        grid->DoScroll();
    });
    Player::Reset();
}
BENCHMARK(BM_GridStep)->Unit(benchmark::kMicrosecond);

void BM_GridNaiveRebuild(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    auto grid = Grid();
    auto panel = grid->_panel->gameObject();
    auto tpl = grid->TemplateObject;
    std::vector<Ref<SceneObject>> items;
    int at = 0;
    Measure(state, [&] {
        at = at >= 95 ? 0 : at + 1;
        for (auto& o : items) DestroyNow(o);
        items.clear();
        // The upper bound is 3 visible plus 2 buffered cells past at. That makes 5 x 5 = 25 items
        // at 0 and 7 x 7 = 49 from 2 onwards.
        for (int r = std::max(at - 2, 0); r < std::min(at + 5, 100); ++r)
            for (int c = std::max(at - 2, 0); c < std::min(at + 5, 100); ++c) {
                auto o = Instantiate(tpl, panel);
                auto item = o->GetComponent<ListItem>();
                if (!item) item = o->AddComponent<ListItem>();
                // Names count row by row: row 3, column 7 becomes "307". The data is indexed in
                // the same order, row first.
                o->name = std::to_string(c + r * 100);
                o->GetComponent<RectTransform>()->anchoredPosition = {static_cast<float>(c * kItem), -static_cast<float>(r * kItem)};
                item->setData(grid->_gridData[static_cast<size_t>(r)][static_cast<size_t>(c)]);
                o->SetActive(true);
                items.push_back(o);
            }
    });
    Player::Reset();
}
BENCHMARK(BM_GridNaiveRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Aims: the naive rebuild takes at least 20 times our step; 1,000 and 100,000 data within 10 %;
    // 0 allocs/step in our rows.
    reporter.PrintRatio("rebuild / list step, 10,000", "BM_ListStep/10000", "BM_ListNaiveRebuild/10000", "rebuild", "ours");
    // A value near 1 means the step's cost follows the size of the window and not the length of
    // the data.
    reporter.PrintRatio("list step 100,000 / 1,000", "BM_ListStep/1000", "BM_ListStep/100000", "100,000", "1,000");
    reporter.PrintRatio("rebuild / grid step, 100 x 100", "BM_GridStep", "BM_GridNaiveRebuild", "rebuild", "ours");
    benchmark::Shutdown();
    return 0;
}
