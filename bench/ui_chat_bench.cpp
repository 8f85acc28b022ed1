// 1,000 chat messages of 200 units with 4 sprite tags, one per frame, with the view's defaults
// (slides, trimming past 256): a frame of the log against setting and rebuilding the same
// message's rich text alone in a frame. Allocations of a frame without a new message counted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/ui/ChatViewSample.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "Platform/Scene/Player.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasRenderer.h"
#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"

namespace {

using namespace Platform;

constexpr int kMessages = 1000;
constexpr double kFrame = 1.0 / 60;

// Two 16 by 16 sprites side by side, at x 0 and x 16. Their names "a" and "b" must stay the ones
// the quad tags in Messages ask for.
std::shared_ptr<SpriteAsset> Atlas() {
    auto atlas = std::make_shared<SpriteAsset>();
    for (int i = 0; i < 2; ++i) {
        SpriteAssetInfo info;
        info.ID = i;
        info.name = i == 0 ? "a" : "b";
        info.rect = Rect(static_cast<float>(i * 16), 0, 16, 16);
        atlas->listSpriteInfo.push_back(info);
    }
    return atlas;
}

// 200 UTF-16 units, four of them sprite tags.
std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (int i = 0; i < kMessages; ++i) {
        // The index in front makes every message's text different.
        std::string m = "#" + std::to_string(i) + " ";
        // Each pass adds 45 units, so four make 180. With "#0 " in front that is 183 and with
        // "#999 " 185; the loop below then pads with 17 or 15 x's. The text is plain ASCII, so
        // each x adds one unit and the length stops at exactly 200.
        for (int t = 0; t < 4; ++t) m += "words and more words <quad name=" + std::string(t % 2 ? "b" : "a") + " size=16 /> ";
        while (Utf8ToUtf16(m).size() < 200) m += 'x';
        out.push_back(m);
    }
    return out;
}

// Within this namespace the function's name hides the component type's, which is why the type is
// written Platform::Canvas below.
Ref<SceneObject> Canvas() {
    auto canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Platform::Canvas>();
    return canvas;
}

// The timed part is both adding the message and the frame that follows. The log starts empty and
// keeps filling, so early iterations have fewer messages in the view than late ones.
void BM_ChatFrame(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    const auto messages = Messages();
    auto object = KivUiRuntimeUtility::CreatePrefab_UIBase(Canvas(), 0, 0, 400, 600, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    auto view = object->AddComponent<ChatViewSample>();
    view->chat_spriteAsset = Atlas();
    // The view's first frame runs before timing starts, with the atlas already assigned.
    Player::Step(kFrame);
    size_t next = 0;
    for (auto _ : state) {
        view->addChatData(static_cast<int>(next), messages[next]);
        next = (next + 1) % messages.size();
        Player::Step(kFrame);
    }
    // The last message was added one frame ago, so its slide can still be running. Killing the
    // tweens before the reset keeps them out of the next benchmark.
    Tween::KillAll();
    Player::Reset();
}
// One iteration per message. The fixed count also adds "/iterations:1000" to the reported name,
// which the PrintRatio call in main has to match.
BENCHMARK(BM_ChatFrame)->Iterations(kMessages)->Unit(benchmark::kMicrosecond);

// One text object takes each message in turn, so nothing piles up from frame to frame as it does
// in the log.
void BM_RichTextAlone(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    const auto messages = Messages();
    auto o = SceneObject::Create("rich", Canvas());
    o->AddComponent<RectTransform>()->sizeDelta = {390, 0};
    o->AddComponent<CanvasRenderer>();
    auto text = o->AddComponent<KivTextIncSprites>();
    text->spriteGraphic_SpriteAsset(Atlas());
    text->supportSpriteGraphic(true);
    size_t next = 0;
    for (auto _ : state) {
        text->text(Utf8ToUtf16(messages[next]));
        // The height is read after the new text is set and written before Step, so the frame works
        // with a rectangle that fits this message.
        o->GetComponent<RectTransform>()->sizeDelta = {390, text->preferredHeight()};
        next = (next + 1) % messages.size();
        Player::Step(kFrame);
    }
    Player::Reset();
}
BENCHMARK(BM_RichTextAlone)->Iterations(kMessages)->Unit(benchmark::kMicrosecond);

void BM_ChatIdleFrame(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    const auto messages = Messages();
    auto object = KivUiRuntimeUtility::CreatePrefab_UIBase(Canvas(), 0, 0, 400, 600, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    auto view = object->AddComponent<ChatViewSample>();
    view->chat_spriteAsset = Atlas();
    // 300 messages go past the 256 limit, so the idle frames are measured on a log that has
    // already been trimmed.
    for (int i = 0; i < 300; ++i) {
        view->addChatData(i, messages[static_cast<size_t>(i)]);
        Player::Step(kFrame);
    }
    // 120 frames of 1/60 s are two seconds of clock time.
    for (int i = 0; i < 120; ++i) Player::Step(kFrame);  // every slide and fade over
    // Read after the fill and the settling frames, so their allocations stay out of the count.
    const uint64_t before = OrvaneBench::g_allocs.load();
    for (auto _ : state) Player::Step(kFrame);
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(OrvaneBench::g_allocs.load() - before), benchmark::Counter::kAvgIterations);
    Tween::KillAll();
    Player::Reset();
}
BENCHMARK(BM_ChatIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Aims: the rich text alone over our frame at least 0.77; 0 allocs/frame when idle.
    reporter.PrintRatio("rich text alone / chat frame", "BM_ChatFrame/iterations:1000", "BM_RichTextAlone/iterations:1000",
                       "alone", "ours");
    benchmark::Shutdown();
    return 0;
}
