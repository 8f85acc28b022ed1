// Configuration tables on a generated table of 10,000 rows by 30 columns, reported as ratios
// (baseline time / our time: above 1 means we are faster):
//   - text import plus the first parse of every row, against a plain reader that splits the
//     same text and converts each cell straight into a struct;
//   - a cached Get, against a lookup in an unordered_map of the plain reader's rows;
//   - binary import plus lazy decode of every row, against the text import of the same table;
// and the packed table's size against the text's, and the peak resident memory.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigManager.h"

using namespace OrvaneEngineCore;

namespace BenchRows {
// Thirty columns: the id and 29 fields.
class Wide : public Config {
public:
    // Names and types mirror the header lines that TableText writes: ten int, eight double, six
    // string and five int[] columns. A column changed here has to change there too, and in
    // PlainRow and the cell offsets of PlainRead, or the two sides no longer convert the same
    // data.
    int32_t i0 = 0;
    int32_t i1 = 0;
    int32_t i2 = 0;
    int32_t i3 = 0;
    int32_t i4 = 0;
    int32_t i5 = 0;
    int32_t i6 = 0;
    int32_t i7 = 0;
    int32_t i8 = 0;
    int32_t i9 = 0;
    double d0 = 0;
    double d1 = 0;
    double d2 = 0;
    double d3 = 0;
    double d4 = 0;
    double d5 = 0;
    double d6 = 0;
    double d7 = 0;
    std::optional<std::string> s0;
    std::optional<std::string> s1;
    std::optional<std::string> s2;
    std::optional<std::string> s3;
    std::optional<std::string> s4;
    std::optional<std::string> s5;
    std::vector<int32_t> a0;
    std::vector<int32_t> a1;
    std::vector<int32_t> a2;
    std::vector<int32_t> a3;
    std::vector<int32_t> a4;
};
ORVANE_REFLECT(Wide) {
    // Wide declares no id member of its own, so the 29 fields registered below are one fewer than
    // the table's 30 columns.
    b.template Base<Config>();
    b.Field(ORVANE_F(i0), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i1), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i2), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i3), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i4), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i5), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i6), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i7), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i8), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(i9), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d0), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d1), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d2), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d3), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d4), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d5), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d6), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(d7), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(s0), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(s1), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(s2), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(s3), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(s4), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(s5), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(a0), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(a1), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(a2), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(a3), Platform::Reflect::ReadOnly);
    b.Field(ORVANE_F(a4), Platform::Reflect::ReadOnly);
}
}  // namespace BenchRows

namespace {

constexpr int kRows = 10000;

// Builds the table once, on the first call, and hands out the same string afterwards, so each
// benchmark reads identical input. The layout is three header lines (types, comments, names), then
// one line per row, with TAB between cells and CR LF after each line.
const std::string& TableText() {
    static const std::string text = [] {
        std::string t;
        std::string types = "long", comments = "id", names = "id";
        // The comma expressions append one cell to all three header lines in the same step, which
        // keeps their column counts equal: 1 + 10 + 8 + 6 + 5 = 30.
        for (int k = 0; k < 10; ++k) types += "\tint", comments += "\tc", names += "\ti" + std::to_string(k);
        for (int k = 0; k < 8; ++k) types += "\tdouble", comments += "\tc", names += "\td" + std::to_string(k);
        for (int k = 0; k < 6; ++k) types += "\tstring", comments += "\tc", names += "\ts" + std::to_string(k);
        for (int k = 0; k < 5; ++k) types += "\tint[]", comments += "\tc", names += "\ta" + std::to_string(k);
        t = types + "\r\n" + comments + "\r\n" + names + "\r\n";
        for (int r = 1; r <= kRows; ++r) {
            t += std::to_string(r);
            // Row 2 gets 14 to 23 here. The largest value is 10000 * 7 + 9 = 70009, well inside
            // int32_t.
            for (int k = 0; k < 10; ++k) t += "\t" + std::to_string(r * 7 + k);
            // The fraction steps by an eighth: row 3 gives 3.0, 3.125, 3.250 and so on up to
            // 3.875. Eighths are exact in binary, so no cell needs rounding.
            for (int k = 0; k < 8; ++k) t += "\t" + std::to_string(r) + "." + std::to_string(k * 125);
            for (int k = 0; k < 6; ++k) t += "\tname_" + std::to_string(r) + "_" + std::to_string(k);
            // Array elements are joined with '+': row 20 writes 2+20+7 for a2, since 20 % 13 is 7.
            for (int k = 0; k < 5; ++k) t += "\t" + std::to_string(k) + "+" + std::to_string(r) + "+" + std::to_string(r % 13);
            t += "\r\n";
        }
        return t;
    }();
    return text;
}

// The baseline: split at CR LF and TAB, convert each cell into a fixed struct.
struct PlainRow {
    // Array lengths match the column counts of the generated table; PlainRead fills them by fixed
    // cell offsets.
    int64_t id = 0;
    int32_t i[10] = {};
    double d[8] = {};
    std::string s[6];
    std::vector<int32_t> a[5];
};

// Converts without allocating and without needing a terminating zero, so it can read a cell in
// place. The result of from_chars is not looked at: text that is not a number, or is out of range
// for T, leaves v at zero.
template <typename T>
T Num(std::string_view s) {
    T v{};
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Splits by views into the caller's text, so only the string cells and the arrays are copied to
// the heap. The returned map owns its data and does not depend on text afterwards.
std::unordered_map<int64_t, PlainRow> PlainRead(const std::string& text) {
    std::unordered_map<int64_t, PlainRow> rows;
    std::size_t pos = 0, line = 0;
    // Kept outside the loop so that its capacity is reused from line to line.
    std::vector<std::string_view> cells;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        // A last line without CR LF runs to the end of the text; pos then passes text.size() and
        // the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string_view l(text.data() + pos, end - pos);
        pos = end + 2;
        // The counter advances on every line, empty ones included, because the increment is
        // evaluated before the test for emptiness. The three header lines are skipped this way.
        if (line++ < 3 || l.empty()) continue;
        cells.clear();
        std::size_t c = 0;
        while (true) {
            std::size_t tab = l.find('\t', c);
            // The last cell has no TAB after it and takes the rest of the line. A line ending in
            // TAB therefore yields a final empty cell.
            cells.push_back(l.substr(c, tab == std::string_view::npos ? std::string_view::npos : tab - c));
            if (tab == std::string_view::npos) break;
            c = tab + 1;
        }
        // The conversions below index up to cells[29], so a shorter line is dropped whole.
        if (cells.size() < 30) continue;
        PlainRow r;
        r.id = Num<int64_t>(cells[0]);
        // Cell offsets follow the column order: 0 is the id, 1 to 10 the ints, 11 to 18 the
        // doubles, 19 to 24 the strings, 25 to 29 the arrays.
        for (int k = 0; k < 10; ++k) r.i[k] = Num<int32_t>(cells[1 + k]);
        for (int k = 0; k < 8; ++k) r.d[k] = Num<double>(cells[11 + k]);
        for (int k = 0; k < 6; ++k) r.s[k] = std::string(cells[19 + k]);
        for (int k = 0; k < 5; ++k) {
            std::string_view a = cells[25 + k];
            std::size_t p = 0;
            while (true) {
                std::size_t plus = a.find('+', p);
                // 2+20+7 pushes 2, 20 and 7. An empty cell still pushes one element, a zero.
                r.a[k].push_back(Num<int32_t>(a.substr(p, plus == std::string_view::npos ? std::string_view::npos : plus - p)));
                if (plus == std::string_view::npos) break;
                p = plus + 1;
            }
        }
        // emplace keeps the row already present, so the first of two rows with the same id wins.
        rows.emplace(r.id, std::move(r));
    }
    return rows;
}

ReflectType WideType() { return &Platform::Reflect::TypeOf<BenchRows::Wide>(); }

// Visits every id the parser lists and parses it once, so that rows decoded on demand are paid for
// inside the caller's measurement. DoNotOptimize keeps the otherwise unused results from being
// discarded.
void ParseAll(ThreadOperation& ops) {
    for (int64_t id : ops.MConfigParser()->ParseAllId(WideType()))
        benchmark::DoNotOptimize(ops.MConfigParser()->Parse(WideType(), id, false));
}

// Packs the table once, from a text import in its own ThreadOperation, and keeps the bytes for the
// binary benchmark and for the size line in main.
const std::vector<uint8_t>& Packed() {
    static const std::vector<uint8_t> bytes = [] {
        ThreadOperation ops(false);
        ops.MConfigImporter()->Import(WideType(), TableText(), nullptr, nullptr);
        ParseAll(ops);
        return ops.getDataForExportByte(WideType());
    }();
    return bytes;
}

// On Linux ru_maxrss is in KiB, so 204800 becomes 200 MiB. It is the high-water mark of the whole
// process and never falls, so a reading also covers whatever ran before it.
double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_Text_ImportAndParse(benchmark::State& state) {
    for (auto _ : state) {
        // A new ThreadOperation per iteration, so the import starts from a fresh object each time;
        // its construction and destruction are part of the measured time.
        ThreadOperation ops(false);
        ops.MConfigImporter()->Import(WideType(), TableText(), nullptr, nullptr);
        ParseAll(ops);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["peak_MiB"] = PeakMiB();
}
void BM_Text_PlainSplitAndConvert(benchmark::State& state) {
    // The map is a temporary, so freeing its rows is timed as well, as the teardown of ops is in
    // the benchmark above.
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead(TableText()));
    state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_Get_Cached(benchmark::State& state) {
    ThreadOperation ops(false);
    ops.MConfigImporter()->Import(WideType(), TableText(), nullptr, nullptr);
    // Parses every row before the timing starts, so the loop measures repeated lookups and not
    // first decodes.
    ParseAll(ops);
    int64_t id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ops.MConfigParser()->Parse(WideType(), id, false));
        // Walks the ids in order and wraps: 9999 goes to 10000, and 10000 % 10000 + 1 goes back to
        // 1. Ids stay within 1 to kRows, the range TableText writes.
        id = id % kRows + 1;
    }
}
void BM_Get_PlainMap(benchmark::State& state) {
    auto rows = PlainRead(TableText());
    int64_t id = 1;
    for (auto _ : state) {
        // The iterator is dereferenced without a test against end(), which relies on every id from
        // 1 to kRows being in the map.
        benchmark::DoNotOptimize(&rows.find(id)->second);
        id = id % kRows + 1;
    }
}
void BM_Binary_ImportAndDecode(benchmark::State& state) {
    // Fetched before the loop so that building the packed bytes stays out of the measured time.
    const auto& bytes = Packed();
    for (auto _ : state) {
        ThreadOperation ops(false);
        ops.MConfigImporter()->ImportByte(WideType(), bytes, nullptr, nullptr);
        ParseAll(ops);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["binary_bytes"] = static_cast<double>(bytes.size());
    state.counters["text_bytes"] = static_cast<double>(TableText().size());
}

// The function names become the keys that main looks up by string; rename one and its ratio line
// disappears from the output.
BENCHMARK(BM_Text_ImportAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Text_PlainSplitAndConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get_Cached);
BENCHMARK(BM_Get_PlainMap);
BENCHMARK(BM_Binary_ImportAndDecode)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run beside the normal console output.
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    auto& t = times.ns;
    auto ratio = [&](const char* label, const std::string& ours, const std::string& base) {
        // A benchmark left out by a command-line filter has no entry, and its ratio is skipped.
        // With a baseline of 100 ns and ours at 50 ns the printed ratio is 2.00.
        if (t.count(ours) && t.count(base))
            std::printf("ratio %-44s %.2f  (baseline %.0f ns / ours %.0f ns)\n", label, t[base] / t[ours], t[base], t[ours]);
    };
    std::printf("\n");
    ratio("text import + parse vs plain split/convert", "BM_Text_ImportAndParse", "BM_Text_PlainSplitAndConvert");
    ratio("cached Get vs unordered_map find", "BM_Get_Cached", "BM_Get_PlainMap");
    // Both sides are our own code here: the text import that was measured against the plain reader
    // now serves as the baseline.
    ratio("binary import + decode vs text import + parse", "BM_Binary_ImportAndDecode", "BM_Text_ImportAndParse");
    std::printf("size  packed %zu bytes / text %zu bytes = %.2f\n", Packed().size(), TableText().size(),
                static_cast<double>(Packed().size()) / static_cast<double>(TableText().size()));
    std::printf("peak  resident memory %.1f MiB\n", PeakMiB());
    benchmark::Shutdown();
    return 0;
}
