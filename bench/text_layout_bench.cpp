// The text layout of a 2,000-unit wrapped text with 40 tags against a plain loop summing the
// same units' advances from the font model's class table. The aims: ours at 0.33 of the plain
// loop's rate or better; no allocation when the same text is laid out again.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/FontModel.h"
#include "Platform/UI/TextLayout.h"
#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"

namespace {

using namespace Platform;

// Words of Latin, digits and CJK with 40 tag pairs (bold and colour by turns), cut to 2,000 units.
std::u16string MakeText() {
    std::u16string t;
    int tags = 0;
    for (int w = 0; t.size() < 2000; ++w) {
        if (w % 12 == 0 && tags < 40) {
            t += (tags % 2 == 0) ? u"<b>bold</b> " : u"<color=#FF8800>tint</color> ";
            ++tags;
            continue;
        }
        t += (w % 5 == 0) ? u"中文字 " : (w % 7 == 0) ? u"2048 " : u"layout ";
    }
    t.resize(2000);
    return t;
}

TextGenerationSettings Settings() {
    TextGenerationSettings s;
    s.font = Font::GetBuiltin(Font::kBuiltinName);
    s.fontSize = 18;
    s.generationExtents = {400, 4000};
    s.horizontalOverflow = HorizontalWrapMode::Wrap;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    return s;
}

void BM_TextLayoutPopulate(benchmark::State& state) {
    const std::u16string text = MakeText();
    const auto s = Settings();
    TextLayout layout;
    layout.Populate(text, s);  // glyphs into the atlas, buffers grown
    const uint64_t before = OrvaneBench::g_allocs.load();
    for (auto _ : state) {
        layout.Invalidate();
        layout.Populate(text, s);
        benchmark::DoNotOptimize(layout.verts().data());
    }
    state.counters["allocs/layout"] =
        benchmark::Counter(static_cast<double>(OrvaneBench::g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TextLayoutPopulate)->Unit(benchmark::kMicrosecond);

void BM_PlainAdvanceSum(benchmark::State& state) {
    const std::u16string text = MakeText();
    for (auto _ : state) {
        float x = 0;
        for (char16_t u : text) x += FontModel::Advance(u, 18, false);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_PlainAdvanceSum)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Platform::MainThreadQueue::SetMainThread();
    Platform::Log::SetEnabled(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("layout / plain advance sum, 2000", "BM_TextLayoutPopulate", "BM_PlainAdvanceSum", "plain",
                        "layout");
    benchmark::Shutdown();
    return 0;
}
