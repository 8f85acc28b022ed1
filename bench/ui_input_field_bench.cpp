// The input field's label update per keystroke (a backspace and a typed unit, each followed by
// the label update) on 2,000-unit single- and multi-line fields, against the plain layout of the
// same text done twice (aim: baseline/ours at least 0.5); the emoji conversion of a 10,000-unit
// mixed text against a plain copy of its units (ratio recorded).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/KivEmojiHandler.h"
#include "OrvaneBridge/KivInputField.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Routine.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/TextLayout.h"

using namespace Platform;

namespace {

// Times a backspace and a typed unit on live input fields beside two layouts of the same text,
// then times emoji conversion beside a unit-by-unit copy. Both fields are built once, on first
// use, and shared by the four field benchmarks, so the layout runs read whatever text the
// keystroke runs left in them. main sends all runs through one reporter and then asks it for
// ratios by benchmark name, so renaming a benchmark means changing its string there too.
std::u16string Words(size_t units, bool lines) {
    std::u16string s;
    for (int i = 0; s.size() < units; ++i) s += (lines && i % 8 == 7) ? u"chat words\n" : u"chat words ";
    s.resize(units);
    return s;
}

// Both fields live under one canvas and stay active for the whole run. Edits made by one benchmark
// call carry over into the next, including the repeated calls the benchmark library makes to
// settle its iteration count.
struct Scene {
    Ref<SceneObject> canvas;
    Ref<KivInputField> single, multi;
    Scene() {
        Log::SetEnabled(false);
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        single = Make("single", false);
        multi = Make("multi", true);
        RoutineScheduler::TickEndOfFrame();
    }
    // The label is a separate Text on a child object and is linked through m_TextComponent before
    // any text is set. The line type is also set first, because the multi-line text contains
    // newlines. No frame is stepped here, so LateUpdate is called by hand.
    Ref<KivInputField> Make(const char* name, bool multiLine) {
        auto o = SceneObject::Create(name, canvas);
        o->AddComponent<RectTransform>()->sizeDelta = {400, 200};
        o->AddComponent<CanvasRenderer>();
        auto t = SceneObject::Create("Text", o);
        t->AddComponent<RectTransform>()->sizeDelta = {400, 200};
        t->AddComponent<CanvasRenderer>();
        auto text = t->AddComponent<Text>();
        auto f = o->AddComponent<KivInputField>();
        f->m_TextComponent = text;
        if (multiLine) f->lineType(KivInputField::LineType::MultiLineNewline);
        f->text(Words(2000, multiLine));
        f->ActivateInputField();
        f->LateUpdate();  // starts the edit
        f->MoveTextEnd(false);
        return f;
    }
    // The first caller builds the scene while evaluating the argument for Keystrokes or
    // PlainLayout, so the cost falls before the timed loop.
    static Scene& Get() {
        static Scene s;
        return s;
    }
};

// Each pass removes one unit and adds one, which holds the field at 2,000 units however many
// iterations run. The first pass turns the final 'd' into 'w'; later passes swap a 'w' for a 'w'.
void Keystrokes(benchmark::State& state, KivInputField& f) {
    Event backspace;
    backspace.keyCode = KeyCode::Backspace;
    for (auto _ : state) {
        f.ProcessEvent(backspace);  // deletes and updates the label
        f.Append(u'w');
        f.MoveTextEnd(false);  // the label update after the typed unit
    }
    state.counters["units"] = static_cast<double>(f.m_Text.size());
}

void BM_LabelUpdateSingleLine(benchmark::State& state) { Keystrokes(state, *Scene::Get().single); }
BENCHMARK(BM_LabelUpdateSingleLine);
void BM_LabelUpdateMultiLine(benchmark::State& state) { Keystrokes(state, *Scene::Get().multi); }
BENCHMARK(BM_LabelUpdateMultiLine);

void PlainLayout(benchmark::State& state, KivInputField& f) {
    Text& label = *f.textComponent();
    TextGenerationSettings settings = label.GetGenerationSettings(label.rectTransform()->rect().size());
    // Lets lines run past the label's 200-unit height, so the whole text is laid out and not just
    // the part that fits.
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    TextLayout layout;
    const std::u16string text = f.m_Text;
    for (auto _ : state) {
        // Two layouts per iteration match the two label updates in one Keystrokes pass.
        for (int i = 0; i < 2; ++i) {
            layout.Invalidate();  // a keystroke changes the text: nothing to reuse
            layout.Populate(text, settings);
        }
        benchmark::DoNotOptimize(layout.characterCount());
    }
}
void BM_PlainLayoutSingleLine(benchmark::State& state) { PlainLayout(state, *Scene::Get().single); }
BENCHMARK(BM_PlainLayoutSingleLine);
void BM_PlainLayoutMultiLine(benchmark::State& state) { PlainLayout(state, *Scene::Get().multi); }
BENCHMARK(BM_PlainLayoutMultiLine);

// Each round adds 9 plain units, and round 0 also adds all three emoji kinds: 9 + 2 + 4 + 2 = 17
// units. The result is not trimmed to 10,000, as a cut could split a surrogate pair, so the
// "units" counter reports the real length.
std::u16string Mixed() {
    std::u16string s;
    for (int i = 0; s.size() < 10000; ++i) {
        s += u"hello \u4e16\u754c ";
        if (i % 3 == 0) s += u"\U0001F600";
        if (i % 5 == 0) s += u"\U0001F1E8\U0001F1F3";
        if (i % 7 == 0) s += u"1\u20E3";
    }
    return s;
}

// Built once and kept until the process ends. The first three sprite names spell in hex the
// sequences Mixed inserts, with a dash between code points: "0031-20e3" is the digit 1 followed by
// U+20E3. The last two names do not occur in that text.
KivEmojiHandler& Handler() {
    static KivEmojiHandler* h = [] {
        std::vector<std::shared_ptr<Sprite>> sprites;
        for (const char* name : {"1f600", "1f1e8-1f1f3", "0031-20e3", "2764", "1f44d"}) {
            sprites.push_back(std::make_shared<Sprite>());
            sprites.back()->name = name;
        }
        return KivEmojiHandler::Initialization(sprites);
    }();
    return *h;
}

void BM_EmojiConversion(benchmark::State& state) {
    const std::u16string text = Mixed();
    KivEmojiHandler& h = Handler();
    for (auto _ : state) benchmark::DoNotOptimize(h.DoEmojiTextToKivRichText(text, -1));
    state.counters["units"] = static_cast<double>(text.size());
}
BENCHMARK(BM_EmojiConversion);

void BM_PlainUnitCopy(benchmark::State& state) {
    const std::u16string text = Mixed();
    for (auto _ : state) {
        std::u16string out;
        // Reserving up front keeps the copy to one buffer allocation per pass, with no regrowth in
        // the timing.
        out.reserve(text.size());
        for (char16_t c : text) out.push_back(c);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PlainUnitCopy);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio is baseline over ours: a 60 us plain layout against a 100 us label update gives
    // 0.6, which meets the aim.
    reporter.PrintRatio("plain layout vs label update, single line (aim >= 0.5)", "BM_LabelUpdateSingleLine",
                        "BM_PlainLayoutSingleLine", "plain", "field");
    reporter.PrintRatio("plain layout vs label update, multi-line (aim >= 0.5)", "BM_LabelUpdateMultiLine",
                        "BM_PlainLayoutMultiLine", "plain", "field");
    reporter.PrintRatio("plain copy vs emoji conversion (recorded)", "BM_EmojiConversion", "BM_PlainUnitCopy", "copy",
                        "conversion");
    benchmark::Shutdown();
    return 0;
}
