// The component base and the small pieces around it: the dirty-flag draw, the full-name hooks,
// the gesture configuration, the typewriter, the one-shot loader and the rect inspector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneClient/FrameWork/TypeNames.h"
#include "OrvaneClient/ui/AsyncLoadProcessor.h"
#include "OrvaneClient/ui/GuiTreeController.h"
#include "OrvaneClient/ui/KivUIComponent.h"
#include "OrvaneClient/ui/KivUIEventConfig.h"
#include "OrvaneClient/ui/PrefabLinker.h"
#include "OrvaneClient/ui/RectTransformInfo.h"
#include "OrvaneClient/ui/TextTyper.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/IO/Resources.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/UI/Widgets.h"

namespace Probe {

// Checks the component base and its small companions by stepping frames and reading back texts,
// counters and log lines. Drawn is the probe for the base: its overrides only record calls, so a
// test can tell a draw made directly from one made by the frame. The Components fixture restores
// the static gesture settings and the loader's fault settings around each test, because those
// outlive a scene. The typewriter and loader tests depend on exact frame counts, at 0.125 s a
// frame.
class Drawn : public KivUIComponent {
public:
    int draws = 0, awakes = 0, removed = 0;
    // Starts as true, so a false found afterwards can only come from a draw that ran before the
    // done flag was set.
    bool doneDuringDraw = true;
    std::vector<std::string> imported;
    void OnAwake() override { ++awakes; }
    void DrawUI() override {
        ++draws;
        doneDuringDraw = _isDrawUIDone;
    }
    void ImportData(const std::string& data) override { imported.push_back(data); }
    void OnRemoved() override { ++removed; }
};

}  // namespace Probe

// Tells the reflection system that the probe derives from KivUIComponent; it stands outside the
// namespace and so names the class in full.
ORVANE_REFLECT(Probe::Drawn) { b.template Base<KivUIComponent>(); }

namespace {

using namespace Platform;

struct Components : UnitTest::Units {
    void SetUp() override {
        Units::SetUp();
        // Runs before and after each test: before, so that values left by earlier code do not
        // count, and after, so that this test's values do not reach the next one.
        ResetConfig();
    }
    void TearDown() override {
        ResetConfig();
        // The injector's settings are global too; without this the latency set by the loader test
        // would slow down loads in later tests.
        Resources::FaultInjector::Reset();
        Units::TearDown();
    }
    static void ResetConfig() {
        KivUIEventConfig::ClickDelay = 500;
        KivUIEventConfig::PosThreshold = 50;
        KivUIEventConfig::LongPressTimeThreshold = 1000;
        KivUIEventConfig::SwingTimeThreshold = 600;
        KivUIEventConfig::SwingThreshold = 60;
    }
    static std::string Shown(const Ref<Text>& t) { return t->GetText(); }
};

TEST_F(Components, DirtyTwiceInAFrameDrawsOnceInTheNext) {
    auto c = SceneObject::Create("Drawn")->AddComponent<Probe::Drawn>();
    // OnAwake runs inside AddComponent, while the start waits for the first Step.
    EXPECT_EQ(c->awakes, 1);
    Step();
    EXPECT_TRUE(c->isStarted());
    // A component that was never marked dirty starts without being drawn.
    EXPECT_EQ(c->draws, 0);
    EXPECT_FALSE(c->isDrawUIDone());

    // A direct draw does not count as the per-frame one.
    c->DrawUI();
    EXPECT_FALSE(c->isDrawUIDone());

    c->SetDirty();
    c->SetDirty();
    Step();
    EXPECT_EQ(c->draws, 2);  // the direct one and one per-frame draw
    // The flag is still false inside DrawUI and true after the frame: the base sets it once the
    // draw has returned.
    EXPECT_FALSE(c->doneDuringDraw);
    EXPECT_TRUE(c->isDrawUIDone());
    EXPECT_FALSE(c->isDirty());
    Step(3);
    EXPECT_EQ(c->draws, 2);
}

TEST_F(Components, SetOtherParmaAndRemoveCallActOnTheFullNameOnly) {
    auto c = SceneObject::Create("Drawn")->AddComponent<Probe::Drawn>();
    // The full name is the namespace and the class joined by a dot, Probe.Drawn for Probe::Drawn;
    // the class name alone matches nothing and is ignored without an effect.
    c->SetOtherParma("Drawn", "short");
    c->RemoveCall("Drawn");
    EXPECT_TRUE(c->imported.empty());
    EXPECT_EQ(c->removed, 0);

    c->SetOtherParma("Probe.Drawn", "full");
    c->RemoveCall("Probe.Drawn");
    EXPECT_EQ(c->imported, std::vector<std::string>{"full"});
    EXPECT_EQ(c->removed, 1);

    EXPECT_EQ(OrvaneClient::FullTypeName(typeid(OrvaneClient::GUI::GuiTreeController)), "OrvaneClient.GUI.GuiTreeController");
}

TEST_F(Components, TheConfigerCopiesItsValuesAtCreationAndGoesAtItsStart) {
    EXPECT_EQ(KivUIEventConfig::ClickDelay, 500);
    auto host = SceneObject::Create("Config");
    // The values are copied into the static configuration during AddComponent, before any frame,
    // so ClickDelay goes from 500 to 100 here.
    auto configer = host->AddComponent<KivUIEventConfiger>();
    EXPECT_EQ(KivUIEventConfig::ClickDelay, 100);  // its own default
    EXPECT_EQ(KivUIEventConfig::PosThreshold, 50);
    EXPECT_EQ(KivUIEventConfig::LongPressTimeThreshold, 1000);
    EXPECT_EQ(KivUIEventConfig::SwingTimeThreshold, 600);
    EXPECT_EQ(KivUIEventConfig::SwingThreshold, 60);
    EXPECT_TRUE(configer);
    Step();
    // Only the component removes itself at its start; the host object remains and can be asked for
    // it.
    EXPECT_FALSE(configer);
    EXPECT_FALSE(host->GetComponent<KivUIEventConfiger>());

    // A template's own values.
    auto tpl = SceneObject::CreateTemplate("Config");
    auto held = tpl->AddComponent<KivUIEventConfiger>();
    held->ClickDelay = 250;
    held->SwingThreshold = 80;
    // The copy carries the values set on the template and applies them as it is created, again
    // without a Step.
    Instantiate(*tpl);
    EXPECT_EQ(KivUIEventConfig::ClickDelay, 250);
    EXPECT_EQ(KivUIEventConfig::SwingThreshold, 80);
}

struct Typed {
    Ref<TextTyper> typer;
    Ref<Text> text;
    int finished = 0;
};

// Takes Typed by reference because the finish callback keeps a pointer to its counter: the struct
// must stay at its address while the typer can still finish. The fields are set before the first
// Step, in which typing begins.
void MakeTyper(Typed& t, const std::string& data) {
    auto object = SceneObject::Create("Typer");
    t.text = object->AddComponent<Text>();
    t.typer = object->AddComponent<TextTyper>();
    t.typer->AutoTypingOnEnable = true;
    t.typer->setTypeData(data);
    t.typer->onTypingFinish = [f = &t.finished] { ++*f; };
}

TEST_F(Components, TheTyperShowsOneCharacterPerInterval) {
    auto t = std::make_unique<Typed>();
    MakeTyper(*t, "abc");
    // Frames of 0.125 s; the start frame prepares, starts playing and counts its time.
    std::vector<std::string> seen;
    // The interval is 0.5 s, four frames. The start frame counts its time, so the first character
    // comes at frame 4 and not 5; 14 frames leave two after the last one to show that the text
    // stays.
    for (int frame = 1; frame <= 14; ++frame) {
        Step();
        if (frame == 1) {
            EXPECT_TRUE(t->typer->isPlaying());
        }
        seen.push_back(Shown(t->text));
    }
    // 0.5, 1 and 1.5 s: frames 4, 8 and 12.
    const std::vector<std::string> want{"", "", "", "a", "a", "a", "a", "ab", "ab", "ab", "ab", "abc", "abc", "abc"};
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(t->typer->isPlaying());
    EXPECT_EQ(t->finished, 1);
}

TEST_F(Components, SkipTypingFinishesShowAllDoesNot) {
    auto skip = std::make_unique<Typed>();
    MakeTyper(*skip, "hello");
    auto all = std::make_unique<Typed>();
    MakeTyper(*all, "world");
    Step(5);
    EXPECT_EQ(Shown(skip->text), "h");
    // Both calls put up the whole text at once and stop the typing, but only SkipTyping runs
    // onTypingFinish.
    skip->typer->SkipTyping();
    all->typer->ShowAll();
    EXPECT_EQ(Shown(skip->text), "hello");
    EXPECT_EQ(Shown(all->text), "world");
    EXPECT_FALSE(skip->typer->isPlaying());
    EXPECT_FALSE(all->typer->isPlaying());
    // 2.5 s, enough for the four characters that were left, so typing that had gone on would have
    // reached its end and called back.
    Step(20);
    EXPECT_EQ(skip->finished, 1);
    EXPECT_EQ(all->finished, 0);
    EXPECT_EQ(Shown(all->text), "world");
}

TEST_F(Components, APairOfUnitsIsTypedInOneStep) {
    auto t = std::make_unique<Typed>();
    // The emoji is four bytes in UTF-8 and a pair of units in UTF-16, and must appear whole. The
    // literal is split before b because b is a hex digit and would otherwise be read as part of
    // the escape \x80.
    MakeTyper(*t, "a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b
    Step(8);  // characters at frames 4 and 8
    EXPECT_EQ(Shown(t->text), "a\xF0\x9F\x98\x80");
    Step(4);
    EXPECT_EQ(Shown(t->text), "a\xF0\x9F\x98\x80" "b");
}

TEST_F(Components, ATyperWithoutATextWidgetLogsAndNeverDraws) {
    auto typer = SceneObject::Create("Bare")->AddComponent<TextTyper>();
    typer->setTypeData("abc");
    Step(3);
    // One line after three frames: the failed start is not tried again each frame.
    EXPECT_EQ(Lines("TextTyper: no Text widget found on Bare"), 1u);
    EXPECT_FALSE(typer->isStarted());
    typer->Play();
    Step(8);
    EXPECT_FALSE(typer->isPlaying());  // nothing was prepared
}

TEST_F(Components, TheLoaderReportsProgressHandsOverTheAssetAndGoes) {
    // Holds each load back by two frames, so progress below 1 can be seen; the four frames stepped
    // later cover the wait and the hand-over.
    Resources::FaultInjector::LatencyFrames(2);
    struct Case {
        std::string key;
        bool loads;
    };
    // A key that loads, one with no asset and one that leads out of the resource folder. The
    // callback runs once in all three cases, with a null asset for the failures.
    for (const Case& c : {Case{"UI/TestPage", true}, Case{"UI/NoSuchPage", false}, Case{"../UI/TestPage", false}}) {
        SCOPED_TRACE(c.key);
        std::vector<float> progress;
        int calls = 0;
        std::shared_ptr<Object> got;
        // The callbacks refer to locals of this loop pass, so the load has to be over before the
        // pass ends; the checks on calls and host show that it is.
        auto p = AsyncLoadProcessor::CreateAsyncLoadProcessor(
            c.key,
            AsyncLoadProcessor::LoadedCallback("loaded",
                                               [&](std::shared_ptr<Object> asset, std::vector<std::shared_ptr<Object>>) {
                                                   ++calls;
                                                   got = asset;
                                               }),
            [&](float v) { progress.push_back(v); });
        // Taken before the frames run, because the processor and its host are gone afterwards.
        auto host = p->gameObject();
        EXPECT_EQ(host->name, "AsyncLoadProcessor");
        Step(4);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(static_cast<bool>(got), c.loads);
        ASSERT_FALSE(progress.empty());
        // The last report is 1 for the failed loads as well, so it marks the end of the load and
        // not its success.
        EXPECT_FLOAT_EQ(progress.back(), 1.0f);
        EXPECT_LT(progress.front(), 1.0f);
        EXPECT_FALSE(host);
    }

    // An empty callback is allowed: the load still runs, logs one line and removes its host.
    auto bare = AsyncLoadProcessor::CreateAsyncLoadProcessor("UI/TestPage", {});
    auto host = bare->gameObject();
    Step(4);
    EXPECT_EQ(Lines("AsyncLoadProcessor Load Asset Done, But onLoadedCallback == null"), 1u);
    EXPECT_FALSE(host);
}

TEST_F(Components, TheRectInspectorShowsItsTargetEveryFrame) {
    auto page = SceneObject::Create("Page");
    auto rt = page->AddComponent<RectTransform>();
    rt->sizeDelta = {100, 50};
    rt->anchoredPosition = {10, 20};
    auto info = SceneObject::Create("Info");
    // The inspector finds its Text children by these names. Leaving one out shows that it copes
    // with a field that has no widget.
    std::vector<std::string> names{"echo_anchoredPosition", "echo_anchorMin", "echo_anchorMax",
                                   "echo_offsetMin",        "echo_offsetMax", "echo_sizeDelta",
                                   "echo_rect",             "echo_pivot"};  // no echo_localPosition
    std::vector<Ref<Text>> texts;
    for (const auto& n : names) texts.push_back(SceneObject::Create(n, info)->AddComponent<Text>());
    auto inspector = info->AddComponent<RectTransformInfo>();
    inspector->target = rt;
    Step();
    EXPECT_TRUE(inspector->Run);
    // With a pivot of 0.5 the rect reaches half the size to each side of the position: offsetMin
    // is 10 - 50 = -40 and 20 - 25 = -5, offsetMax is 10 + 50 = 60 and 20 + 25 = 45.
    const std::vector<std::string> want{
        "anchoredPosition = (10.00, 20.00)", "anchorMin = (0.50, 0.50)",     "anchorMax = (0.50, 0.50)",
        "offsetMin = (-40.00, -5.00)",       "offsetMax = (60.00, 45.00)",   "sizeDelta = (100.00, 50.00)",
        "rect = (x:-50.00, y:-25.00, width:100.00, height:50.00)", "pivot = (0.50, 0.50)"};
    std::vector<std::string> got;
    for (const auto& t : texts) got.push_back(Shown(t));
    EXPECT_EQ(got, want);

    // A change of the target appears after a single frame without any call to the inspector; index
    // 5 is echo_sizeDelta in names.
    rt->sizeDelta = {40, 40};
    Step();
    EXPECT_EQ(Shown(texts[5]), "sizeDelta = (40.00, 40.00)");
}

TEST_F(Components, TheSmallHoldersKeepWhatTheyAreGiven) {
    auto tree = SceneObject::Create("Node")->AddComponent<OrvaneClient::GUI::GuiTreeController>();
    auto value = std::make_shared<int>(7);
    tree->Init(value);
    // Compares the shared pointers, so the controller must hand back the very object it was given
    // and not a copy with the same 7.
    EXPECT_EQ(tree->Component(), value);
    auto linker = SceneObject::Create("Linked")->AddComponent<PrefabLinker>();
    EXPECT_NE(dynamic_cast<OrvaneBridge::IEditorOnlyScript*>(linker.get()), nullptr);
}

}  // namespace
