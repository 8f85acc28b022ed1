// The event system's frame over five camera canvases of 200 graphics (a hover frame, and a hover
// frame with a press) against a plain loop finding the topmost of the same 1,000 screen
// rectangles in a flat array. The aims: ours at 0.33 of the plain loop's rate or better; no
// allocation in a steady (hover) frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/Pointer.h"
#include "Platform/UI/Widgets.h"
#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"

namespace {

using namespace Platform;

constexpr int kCanvases = 5;
constexpr int kGraphics = 200;

struct Pressable : UIBehaviour, PointerDownHandler {
    int downs = 0;
    void OnPointerDown(PointerEventData&) override { ++downs; }
};

struct World {
    std::vector<Rect> screenRects;  // the same graphics as pixels, in hit order (later on top)
    Vec2 point{641, 361};
    World() {
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        auto camObject = SceneObject::Create("camera");
        auto cam = camObject->AddComponent<Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 3.6f;
        auto es = SceneObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
        for (int c = 0; c < kCanvases; ++c) {
            auto root = SceneObject::Create("canvas" + std::to_string(c));
            auto canvas = root->AddComponent<Canvas>();
            canvas->renderMode = RenderMode::ScreenSpaceCamera;
            canvas->worldCamera = cam;
            canvas->planeDistance = 50;
            canvas->sortingOrder = c;
            root->AddComponent<GraphicRaycaster>();
            for (int g = 0; g < kGraphics; ++g) {
                auto o = SceneObject::Create("g", root);
                auto r = o->AddComponent<RectTransform>();
                r->sizeDelta = {60, 40};
                const float x = static_cast<float>((g * 37 + c * 11) % 1200) - 600;
                const float y = static_cast<float>((g * 53 + c * 7) % 680) - 340;
                r->anchoredPosition = {x, y};
                o->AddComponent<Image>();
                if (g % 10 == 0) o->AddComponent<Pressable>();
                screenRects.push_back({640 + x - 30, 360 + y - 20, 60, 40});
            }
        }
        Input::QueueMousePosition(point);
        Player::Step(0.02);
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_PointerHoverFrame(benchmark::State& state) {
    auto& world = TheWorld();
    (void)world;
    Player::Step(0.02);  // no press or release in this frame
    const uint64_t before = OrvaneBench::g_allocs.load();
    for (auto _ : state) EventSystem::ProcessPointers();
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(OrvaneBench::g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PointerHoverFrame)->Unit(benchmark::kMicrosecond);

void BM_PointerPressFrame(benchmark::State& state) {
    auto& world = TheWorld();
    (void)world;
    Input::QueueMouseButton(0, true);
    Player::Step(0.02);  // the press is this frame's: each pass below presses again
    const uint64_t before = OrvaneBench::g_allocs.load();
    for (auto _ : state) EventSystem::ProcessPointers();
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(OrvaneBench::g_allocs.load() - before), benchmark::Counter::kAvgIterations);
    Input::QueueMouseButton(0, false);
    Player::Step(0.02);
}
BENCHMARK(BM_PointerPressFrame)->Unit(benchmark::kMicrosecond);

// The raycast alone (the frame's share without the layout pass it starts with).
void BM_PointerRaycast(benchmark::State& state) {
    auto& world = TheWorld();
    RaycastResult hit;
    for (auto _ : state) benchmark::DoNotOptimize(PointerInput::Raycast(world.point, hit));
}
BENCHMARK(BM_PointerRaycast)->Unit(benchmark::kMicrosecond);

void BM_PlainRectLoop(benchmark::State& state) {
    auto& world = TheWorld();
    for (auto _ : state) {
        int hit = -1;
        for (int i = 0; i < static_cast<int>(world.screenRects.size()); ++i)
            if (world.screenRects[i].Contains(world.point)) hit = i;
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_PlainRectLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("hover frame / plain loop, 1000", "BM_PointerHoverFrame", "BM_PlainRectLoop", "plain", "hover");
    reporter.PrintRatio("press frame / plain loop, 1000", "BM_PointerPressFrame", "BM_PlainRectLoop", "plain", "press");
    reporter.PrintRatio("raycast / plain loop, 1000", "BM_PointerRaycast", "BM_PlainRectLoop", "plain", "raycast");
    benchmark::Shutdown();
    Platform::Player::Reset();  // the scene goes before the statics it unregisters from
    return 0;
}
