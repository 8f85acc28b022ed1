// A 2,000-unit chat message with 40 sprite tags and 10 links: the rich text's tag scan, layout
// and mesh against the plain Text laying out the same display text (ratio plain/rich, aim 0.67
// or more); allocations of a rebuild of the same widget (aim 0); the scanners against std::regex
// on the UTF-8 text (recorded).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <regex>
#include <string>

#include "OrvaneBridge/KivTextIncSprites.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Canvas.h"

#include "bench/CountingAllocator.h"

using namespace Platform;
using OrvaneBench::g_allocs;

namespace {

std::u16string Message() {
    std::u16string s;
    for (int i = 0; s.size() < 2000; ++i) {
        s += u"some chat words here ";
        if (i % 2 == 0 && i < 80) s += u"<quad name=e" + Utf8ToUtf16(std::to_string(i % 7)) + u" size=24 />";
        if (i % 8 == 3 && i < 80) s += u"<a href=item_" + Utf8ToUtf16(std::to_string(i)) + u">the item</a> ";
    }
    return s;
}

struct Scene {
    Ref<SceneObject> canvas;
    Ref<KivTextIncSprites> rich;
    Ref<Text> plain;
    std::u16string message = Message();
    Scene() {
        Log::SetEnabled(false);
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        auto a = SceneObject::Create("rich", canvas);
        a->AddComponent<RectTransform>()->sizeDelta = {600, 4000};
        a->AddComponent<CanvasRenderer>();
        rich = a->AddComponent<KivTextIncSprites>();
        rich->supportSpriteGraphic(true);
        rich->spriteGraphic_SpriteAsset(std::make_shared<SpriteAsset>());
        rich->text(message);
        auto b = SceneObject::Create("plain", canvas);
        b->AddComponent<RectTransform>()->sizeDelta = {600, 4000};
        b->AddComponent<CanvasRenderer>();
        plain = b->AddComponent<Text>();
        plain->text = rich->text();
        CanvasUpdateRegistry::PerformUpdate();
    }
    static Scene& Get() {
        static Scene s;
        return s;
    }
};

int CountTags(const Scene& s) {
    std::vector<OrvaneBridge::RichText::TagMatch> m;
    KivTextIncSprites::SpriteRegex.Matches(s.rich->text(), m);
    return static_cast<int>(m.size());
}

// Tag scan, layout and mesh of the rich text.
void BM_RichTextRebuild(benchmark::State& state) {
    Scene& s = Scene::Get();
    for (auto _ : state) {
        s.rich->SetAllDirty();
        s.rich->cachedTextGenerator().Invalidate();
        CanvasUpdateRegistry::PerformUpdate();
    }
    state.counters["tags"] = CountTags(s);
    state.counters["links"] = static_cast<double>(s.rich->m_HrefInfos.size());
}
BENCHMARK(BM_RichTextRebuild);

// The plain text's layout and mesh of the same display text.
void BM_PlainTextRebuild(benchmark::State& state) {
    Scene& s = Scene::Get();
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        s.plain->SetVerticesDirty();
        s.plain->cachedTextGenerator().Invalidate();
        CanvasUpdateRegistry::PerformUpdate();
    }
    // The platform's mesh hand-over (VertexHelper::FillMesh) allocates its streams for both.
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlainTextRebuild);

// A mesh rebuild of the same widget and text: layout, sprites and link boxes, no allocation.
void BM_RichTextSameRebuildAllocs(benchmark::State& state) {
    Scene& s = Scene::Get();
    s.rich->SetVerticesDirty();
    CanvasUpdateRegistry::PerformUpdate();
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        s.rich->SetVerticesDirty();
        s.rich->cachedTextGenerator().Invalidate();
        CanvasUpdateRegistry::PerformUpdate();
    }
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RichTextSameRebuildAllocs);

void BM_ScanOurs(benchmark::State& state) {
    Scene& s = Scene::Get();
    std::vector<OrvaneBridge::RichText::TagMatch> quads, links;
    for (auto _ : state) {
        KivTextIncSprites::SpriteRegex.Matches(s.message, quads);
        KivTextIncSprites::s_HrefRegex.Matches(s.message, links);
        benchmark::DoNotOptimize(quads.data());
        benchmark::DoNotOptimize(links.data());
    }
}
BENCHMARK(BM_ScanOurs);

void BM_ScanStdRegex(benchmark::State& state) {
    const std::string utf8 = Utf16ToUtf8(Scene::Get().message);
    const std::regex quad(R"(<quad name=([\s\S]+?) size=(\d*\.?\d+%?) />)");
    const std::regex link(R"(<a href=([^>\n\s]+)>([\s\S]*?)(</a>))");
    for (auto _ : state) {
        int n = 0;
        for (std::sregex_iterator it(utf8.begin(), utf8.end(), quad), end; it != end; ++it) ++n;
        for (std::sregex_iterator it(utf8.begin(), utf8.end(), link), end; it != end; ++it) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ScanStdRegex);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("plain text vs rich text (aim >= 0.67)", "BM_RichTextRebuild", "BM_PlainTextRebuild", "plain", "rich");
    reporter.PrintRatio("std::regex vs scanners (recorded)", "BM_ScanOurs", "BM_ScanStdRegex", "std::regex", "ours");
    benchmark::Shutdown();
    return 0;
}
