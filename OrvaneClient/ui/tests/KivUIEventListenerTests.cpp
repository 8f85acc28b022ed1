// The gesture listener over the real event system: pointer scripts at 60 frames per second
// (16 ms counted per frame; pointer events arrive before Update, so the press frame's time counts
// and the release frame's does not).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "OrvaneClient/ui/KivUIEventConfig.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUIEventListenerForMapArmy.h"
#include "OrvaneClient/ui/KivUIGlobalLogicBase.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "OrvaneClient/App/OVApplication.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

namespace {

using namespace Platform;

// Checks which gestures a listener fires, on which object and in which frame, by playing scripted
// presses, moves and releases. Record and RecordDrags attach handlers that write each firing into
// the fixture's Journal, and RecordingLogic writes the hook calls into the same journal behind a
// "hook:" prefix, so one list shows both in order. A pointer test builds the root and its pads,
// sets the flags, records, steps once so that the listeners start, aims at a pad, plays the rows
// and then compares the journal.
constexpr double kFrame = 1.0 / 60;

// What fired, "Gesture@frame object", in order.
struct Journal {
    std::vector<std::string> lines;
    int frame0 = 0;
    std::string Line(const char* gesture, const Ref<SceneObject>& go) const {
        return std::string(gesture) + "@" + std::to_string(Time::frameCount() - frame0) + " " + (go ? go->name : "none");
    }
    // Matches at the start of a line, so "Drag@" counts neither "BeginDrag@24 Pad" nor
    // "hook:Drag@6 Pad".
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // An empty string stands for no match, so a comparison with an expected line simply fails.
    std::string First(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return "";
    }
};

class RecordingLogic : public KivUIGlobalLogicBase {
public:
    Journal* journal = nullptr;
    void Note(const char* g, const Ref<SceneObject>& go) {
        if (journal) journal->lines.push_back(std::string("hook:") + journal->Line(g, go));
    }
    void Receive_Click(const Ref<SceneObject>& go, const PointerEventData&) override { Note("Click", go); }
    void Receive_LongPress(const Ref<SceneObject>& go, const PointerEventData&) override { Note("LongPress", go); }
    void Receive_Down(const Ref<SceneObject>& go, const PointerEventData&) override { Note("Down", go); }
    void Receive_Up(const Ref<SceneObject>& go, const PointerEventData&) override { Note("Up", go); }
    void Receive_Over(const Ref<SceneObject>& go, const PointerEventData&) override { Note("Over", go); }
    void Receive_Out(const Ref<SceneObject>& go, const PointerEventData&) override { Note("Out", go); }
    void Receive_Drag(const Ref<SceneObject>& go, const PointerEventData&) override { Note("Drag", go); }
    void Receive_Swing(const Ref<SceneObject>& go, const PointerEventData&) override { Note("Swing", go); }
};

// The table holds the address of each event pointer, so the accessors must return references. A
// handler is identified by the journal and the gesture's name, and its init-capture copies a
// pointer to a string literal, which outlives the loop.
template <typename L>
void Record(L& l, Journal& j) {
    const std::vector<std::pair<const char*, const KivUIEventListener::EventPtr*>> events{
        {"Click", &l.onEventClick()}, {"LongPress", &l.onEventLongPress()}, {"Down", &l.onEventDown()},
        {"Up", &l.onEventUp()},       {"Over", &l.onEventOver()},           {"Out", &l.onEventOut()},
        {"Drag", &l.onEventDrag()},   {"Swing", &l.onEventSwing()}};
    for (const auto& [name, e] : events) {
        (*e)->AddListener(KivUIEventListenerEvent::Handler(
            &j, name, [&j, gesture = name](Ref<SceneObject> go, PointerEventData&) { j.lines.push_back(j.Line(gesture, go)); }));
    }
}

// Kept apart from Record because it compiles only for a listener type that has begin and end drag
// events.
template <typename L>
void RecordDrags(L& l, Journal& j) {
    for (const auto& [name, e] : {std::pair{"BeginDrag", &l.onEventBeginDrag()}, std::pair{"EndDrag", &l.onEventEndDrag()}}) {
        (*e)->AddListener(KivUIEventListenerEvent::Handler(
            &j, name, [&j, gesture = name](Ref<SceneObject> go, PointerEventData&) { j.lines.push_back(j.Line(gesture, go)); }));
    }
}

struct Listeners : UnitTest::Units {
    Journal journal;
    Vec2 at;  // the screen point of the pad's centre

    // The configuration is static and the map-army test overwrites it, so the values are put back
    // for the tests that follow.
    void TearDown() override {
        KivUIEventConfig::ClickDelay = 500;
        KivUIEventConfig::PosThreshold = 50;
        KivUIEventConfig::LongPressTimeThreshold = 1000;
        KivUIEventConfig::SwingTimeThreshold = 600;
        KivUIEventConfig::SwingThreshold = 60;
        Units::TearDown();
    }
    // A 600 x 600 image in layer 0 (so every move of the scripts stays on it) with a listener.
    template <typename L = KivUIEventListener>
    Ref<L> Pad(Ref<SceneObject> parent = {}, const std::string& name = "Pad") {
        auto object = SceneObject::Create(name, parent ? parent : Layer());
        object->AddComponent<RectTransform>()->sizeDelta = {600, 600};
        object->AddComponent<Image>();
        return object->AddComponent<L>();
    }
    void Aim(const Ref<SceneObject>& object) {
        Vec3 corners[4];
        object->GetComponent<RectTransform>()->GetWorldCorners(corners);
        const Vec3 p = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
        at = {p.x, p.y};
    }
    void Play(const std::vector<PointerRow>& rows) {
        // Frame 0 of a script is the next frame to run, hence the + 1: an up played as Release(7,
        // p) is then journalled as "Up@7".
        journal.frame0 = Time::frameCount() + 1;
        PointerScript(rows).Play(kFrame, 2);
    }
    // Turns on the flags of all eight gestures. Without it a tap on a pad fires nothing but Click,
    // which the exact journals of the bubbling test rely on.
    template <typename L>
    static void AllOn(L& l) {
        l.Click = l.LongPress = l.Down = l.Up = l.Over = l.Out = l.Drag = l.Swing = true;
    }
};

PointerRow Press(int frame, Vec2 p) { return {frame, 0, PointerAction::Press, p}; }
PointerRow Move(int frame, Vec2 p) { return {frame, 0, PointerAction::Move, p}; }
PointerRow Release(int frame, Vec2 p) { return {frame, 0, PointerAction::Release, p}; }

TEST_F(Listeners, GesturesFromPointerScripts) {
    struct Case {
        const char* name;
        // Takes the point as an argument because it is not known until Aim has run, after the
        // table is built. A lambda without captures converts to this function pointer.
        std::vector<PointerRow> (*rows)(Vec2 at);
        std::map<std::string, size_t> counts;  // of every gesture
        std::vector<std::string> firsts;       // "Gesture@frame" of its first firing
    };
    // A click needs a release less than 50 px from the press point and a drag needs more than 50,
    // so the (30, 40) move, exactly 50 px long, gives neither. Once begun, Drag fires in each
    // frame before the release, even with the pointer back at the start: the 51 px move gives
    // frames 5 to 9, five in all, and the out-and-back one frames 4 to 11, eight. The long press
    // comes in the first frame whose time reaches 1000 ms: 62 frames make 992, 63 make 1008.
    const std::vector<Case> cases{
        {"tap of 112 ms moving 10 px",
         [](Vec2 a) { return std::vector<PointerRow>{Press(0, a), Move(3, a + Vec2{10, 0}), Release(7, a + Vec2{10, 0})}; },
         {{"Down", 1}, {"Up", 1}, {"Click", 1}, {"Over", 1}, {"Out", 1}, {"Drag", 0}, {"LongPress", 0}, {"Swing", 0}},
         {"Down@0", "Up@7", "Click@7"}},
        {"hold of 1200 ms",
         [](Vec2 a) { return std::vector<PointerRow>{Press(0, a), Release(75, a)}; },
         {{"Down", 1}, {"Up", 1}, {"Click", 0}, {"Drag", 0}, {"LongPress", 1}, {"Swing", 0}},
         {"LongPress@62"}},  // 63 frames: 1008 ms
        {"move of 51 px",
         [](Vec2 a) { return std::vector<PointerRow>{Press(0, a), Move(5, a + Vec2{0, 51}), Release(10, a + Vec2{0, 51})}; },
         {{"Down", 1}, {"Up", 1}, {"Click", 0}, {"Drag", 5}, {"LongPress", 0}, {"Swing", 0}},
         {"Drag@5"}},
        {"move of exactly 50 px",
         [](Vec2 a) { return std::vector<PointerRow>{Press(0, a), Move(5, a + Vec2{30, 40}), Release(10, a + Vec2{30, 40})}; },
         {{"Down", 1}, {"Up", 1}, {"Click", 0}, {"Drag", 0}, {"LongPress", 0}, {"Swing", 0}},
         {}},
        {"flick of 80 px released after 304 ms",
         [](Vec2 a) {
             // The 60 px at frame 6 are the first past 50, so Drag runs over frames 6 to 18, 13
             // times. The release at 19 x 16 = 304 ms is within the 600 ms of a swing and its 80
             // px are past the 60 needed, which the 51 px move above is not.
             return std::vector<PointerRow>{Press(0, a), Move(3, a + Vec2{30, 0}), Move(6, a + Vec2{60, 0}),
                                            Move(9, a + Vec2{80, 0}), Release(19, a + Vec2{80, 0})};
         },
         {{"Down", 1}, {"Up", 1}, {"Click", 0}, {"Drag", 13}, {"LongPress", 0}, {"Swing", 1}},
         {"Drag@6", "Swing@19"}},
        {"70 px out and back, released after 192 ms",
         [](Vec2 a) { return std::vector<PointerRow>{Press(0, a), Move(4, a + Vec2{70, 0}), Move(8, a), Release(12, a)}; },
         // The click rule reads the release's distance only: back at the press point it clicks.
         {{"Down", 1}, {"Up", 1}, {"Click", 1}, {"Drag", 8}, {"LongPress", 0}, {"Swing", 0}},
         {"Drag@4"}},
    };
    Root();
    auto pad = Pad();
    AllOn(*pad);
    Record(*pad, journal);
    Step();
    Aim(pad->gameObject());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.lines.clear();
        Play(c.rows(at));
        for (const auto& [gesture, n] : c.counts) EXPECT_EQ(journal.Count(gesture + "@"), n) << gesture;
        for (const auto& f : c.firsts) EXPECT_EQ(journal.First(f.substr(0, f.find('@') + 1)), f + " Pad");
        // One pad serves all the cases, so a press that outlived its release would spoil the next
        // one.
        EXPECT_FALSE(pad->isDown());
    }
}

TEST_F(Listeners, SwitchedOffGesturesBubbleToTheNearestAncestorWithTheHookOfTheOrigin) {
    Root();
    auto logic = manager->gameObject()->AddComponent<RecordingLogic>();
    logic->journal = &journal;
    manager->KivUIInterfaceLogic(logic);
    auto outer = Pad({}, "Outer");
    auto middle = Pad(outer->gameObject(), "Middle");
    auto child = Pad(middle->gameObject(), "Child");
    // The tap lands on Child, where clicks are off, as they are on Middle, so Outer is the nearest
    // one left to fire. Both the event and the hook name Outer, not the object that was pressed.
    middle->Click = false;
    child->Click = false;
    outer->Down = false;
    Record(*outer, journal);
    Record(*middle, journal);
    Record(*child, journal);
    Step();
    EXPECT_EQ(child->parentEventListener(), middle);
    EXPECT_EQ(middle->parentEventListener(), outer);
    Aim(child->gameObject());

    Play({Press(0, at), Release(3, at)});
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"Click@3 Outer", "hook:Click@3 Outer"}));

    // Its own click fires on itself; down is off along the whole chain and is dropped.
    child->Click = true;
    journal.lines.clear();
    Play({Press(0, at), Release(3, at)});
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"Click@3 Child", "hook:Click@3 Child"}));

    // A handler that destroys the chain mid-walk: the walk stops.
    child->Click = false;
    journal.lines.clear();
    // Added after the recorder's handler, so Outer's click is already in the journal when Child is
    // destroyed. The hook is reached through Child, the listener that took the tap, and is
    // therefore no longer called.
    outer->onEventClick()->AddListener(KivUIEventListenerEvent::Handler(&journal, "destroy", [&](Ref<SceneObject>, PointerEventData&) {
        DestroyNow(child->gameObject());
    }));
    Play({Press(0, at), Release(3, at)});
    EXPECT_EQ(journal.Count("Click@3 Outer"), 1u);
    EXPECT_EQ(journal.Count("hook:"), 0u);  // the origin went first
}

TEST_F(Listeners, WithoutTheUiSystemItLogsOnceAndNeverBubbles) {
    auto canvasRoot = SceneObject::Create("NoSystem");
    auto outer = SceneObject::Create("Outer", canvasRoot)->AddComponent<KivUIEventListener>();
    auto inner = SceneObject::Create("Inner", outer->gameObject())->AddComponent<KivUIEventListener>();
    Step(2);
    // Two listeners over two frames give two lines, not four: each logs its failed start once.
    EXPECT_EQ(Lines("Can not find KivUISystem Main in this scene. init fail ."), 2u);
    EXPECT_FALSE(inner->parentEventListener());
    EXPECT_FALSE(inner->UIManager());
}

TEST_F(Listeners, EventsAddRemoveByIdentityAndRemoveAll) {
    KivUIEventListenerEvent e;
    std::vector<std::string> heard;
    int a = 0, b = 0;
    auto h1 = KivUIEventListenerEvent::Handler(&a, "one", [&](Ref<SceneObject>, PointerEventData&) { heard.push_back("one"); });
    auto h2 = KivUIEventListenerEvent::Handler(&b, "two", [&](Ref<SceneObject>, PointerEventData&) {
        heard.push_back("two");
        e.RemoveAllListeners();  // the walk is over a copy
    });
    e.AddListener(h1);
    e.AddListener(h2);
    // The same handler may be added twice and then runs twice. Removing them all from inside "two"
    // does not cut the round short, so the second "one" is still heard although the list is empty
    // by then.
    e.AddListener(h1);
    PointerEventData d;
    e.Invoke({}, d);
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two", "one"}));
    EXPECT_EQ(e.Count(), 0u);
    e.AddListener(h1);
    e.AddListener(h2);
    // Owner and name decide the match, not the function: this new handler with an empty body takes
    // h1 out and leaves h2.
    e.RemoveListener(KivUIEventListenerEvent::Handler(&a, "one", [](Ref<SceneObject>, PointerEventData&) {}));
    EXPECT_EQ(e.Count(), 1u);
}

TEST_F(Listeners, APageHiddenMidPressFiresNothingOnceShownAgain) {
    Root();
    auto pad = Pad();
    AllOn(*pad);
    Record(*pad, journal);
    Step();
    Aim(pad->gameObject());
    journal.frame0 = Time::frameCount() + 1;
    PointerScript({Press(0, at)}).Play(kFrame);
    EXPECT_TRUE(pad->isDown());
    pad->gameObject()->SetActive(false);
    PointerScript({Move(0, at + Vec2{100, 0}), Release(3, at + Vec2{100, 0})}).Play(kFrame);
    pad->gameObject()->SetActive(true);
    // What was journalled up to here is not judged. The 80 frames that follow count 80 x 16 = 1280
    // ms, past the 1000 ms of a long press, so a press kept through the hiding would show up.
    journal.lines.clear();
    for (int i = 0; i < 80; ++i) Player::Step(kFrame);
    // The message is evaluated only when the check fails, and then the list does have a first
    // line.
    EXPECT_TRUE(journal.lines.empty()) << journal.lines.front();
    EXPECT_FALSE(pad->isDown());
}

TEST_F(Listeners, InsideADragHandlerTheListenerGetsUpWhenTheDragBegins) {
    struct Scroller : Behaviour, BeginDragHandler, DragHandler, EndDragHandler {
        int drags = 0;
        void OnBeginDrag(PointerEventData&) override {}
        void OnDrag(PointerEventData&) override { ++drags; }
        void OnEndDrag(PointerEventData&) override {}
    };
    Root();
    auto outer = Pad({}, "Scroll");
    auto scroller = outer->gameObject()->AddComponent<Scroller>();
    auto inner = Pad(outer->gameObject(), "Item");
    inner->Up = true;
    Record(*inner, journal);
    Step();
    Aim(inner->gameObject());
    // The 20 px move at frame 2 starts the drag of Scroll, and Item gets its up at that moment
    // instead of at the release in frame 6. The exact journal also rules out a click, though
    // clicks are on for a new pad. Both moves reach OnDrag, hence the two drags.
    Play({Press(0, at), Move(2, at + Vec2{0, 20}), Move(4, at + Vec2{0, 30}), Release(6, at + Vec2{0, 30})});
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"Up@2 Item"}));
    EXPECT_EQ(scroller->drags, 2);
}

TEST_F(Listeners, TheMapArmyListenerReadsTheConfigurationAndTakesTheEngineDrags) {
    Root();
    // Its start changes ClickDelay from 500 to 100, after which the component is gone, so both are
    // checked after the step.
    auto config = SceneObject::Create("Config")->AddComponent<KivUIEventConfiger>();
    auto army = Pad<KivUIEventListenerForMapArmy>();
    AllOn(*army);
    Record(*army, journal);
    RecordDrags(*army, journal);
    Step();
    EXPECT_FALSE(config);  // gone after its start
    EXPECT_EQ(KivUIEventConfig::ClickDelay, 100);
    Aim(army->gameObject());

    // A 3 s hold: no press time, so down, up and click, and no long press.
    Play({Press(0, at), Release(180, at)});
    EXPECT_EQ(journal.Count("Down@0"), 1u);
    EXPECT_EQ(journal.Count("Up@180"), 1u);
    EXPECT_EQ(journal.Count("Click@180"), 1u);
    EXPECT_EQ(journal.Count("LongPress"), 0u);

    // A slow 100 px move over 2 s: the engine begins the drag past 10 px and drags in every frame
    // that moved; the release swings.
    journal.lines.clear();
    std::vector<PointerRow> rows{Press(0, at)};
    // Move k comes at frame 12k and lies 10k px out. The first, at exactly 10 px, starts nothing;
    // the second, 20 px at frame 24, begins the drag, and moves 2 to 10 give the nine Drag lines.
    for (int k = 1; k <= 10; ++k) rows.push_back(Move(12 * k, at + Vec2{10.0f * static_cast<float>(k), 0}));
    rows.push_back(Release(121, at + Vec2{100, 0}));
    Play(rows);
    EXPECT_EQ(journal.First("BeginDrag"), "BeginDrag@24 Pad");
    EXPECT_EQ(journal.Count("Drag@"), 9u);
    EXPECT_EQ(journal.First("EndDrag"), "EndDrag@121 Pad");
    EXPECT_EQ(journal.Count("Swing@121"), 1u);
    EXPECT_EQ(journal.Count("Click"), 0u);

    // ClickDelay 0 switches clicks off for every map-army listener.
    KivUIEventConfig::ClickDelay = 0;
    journal.lines.clear();
    Play({Press(0, at), Release(3, at)});
    EXPECT_EQ(journal.Count("Click"), 0u);
    EXPECT_EQ(journal.Count("Up@3"), 1u);
}

TEST_F(Listeners, TheMapArmyListenerFindsAParentAddedAfterItsStart) {
    auto holder = SceneObject::Create("Holder");
    auto child = SceneObject::Create("Child", holder)->AddComponent<KivUIEventListenerForMapArmy>();
    child->Click = false;
    Step();
    EXPECT_EQ(Lines("Can not find KivUISystem Main in this scene. init fail ."), 1u);
    EXPECT_FALSE(child->parentEventListener());
    auto parent = holder->AddComponent<KivUIEventListenerForMapArmy>();
    Record(*parent, journal);
    // The failed start is not final: one step later the child has found the listener that was
    // added above it.
    Step();
    EXPECT_EQ(child->parentEventListener(), parent);
    PointerEventData d;
    KivUIEventListenerForMapArmy::passEventClick(*child, d);
    EXPECT_EQ(journal.Count("Click"), 1u);
    EXPECT_EQ(journal.lines.size(), 1u);  // no hook without the UI system
}

// The application object's UI root, a page of listeners and a hook of the game's kind, driven by
// pointer scripts: every gesture reaches its event and the hook.
TEST_F(Listeners, EveryGestureReachesItsEventAndTheHookThroughTheApplicationObject) {
    Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "Resources");
    AppTest::ServeAssetsFromResources();
    auto app = SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
    for (int i = 0; i < 20 && !OrvaneClient::OVApplication::IsInited; ++i) Player::Step(0.1);
    ASSERT_TRUE(OrvaneClient::OVApplication::IsInited);
    // Aim converts through this member, so it has to hold the application's manager before any pad
    // is aimed at.
    manager = app->GetManager<KivUIManager>();
    ASSERT_TRUE(manager);
    auto logic = manager->gameObject()->AddComponent<RecordingLogic>();
    logic->journal = &journal;
    manager->KivUIInterfaceLogic(logic);
    auto page = SceneObject::Create("Page", Layer());
    page->AddComponent<RectTransform>()->sizeDelta = {1200, 700};
    auto button = Pad(page, "Button");
    AllOn(*button);
    Record(*button, journal);
    Step();
    Aim(button->gameObject());

    // Three presses cover all eight gestures: the 80 px move released at frame 10 drags and
    // swings, the hold from 20 to 90 counts 70 x 16 = 1120 ms and is a long press, and the tap of
    // 3 frames clicks.
    Play({Press(0, at), Move(2, at + Vec2{80, 0}), Release(10, at + Vec2{80, 0}), Press(20, at), Release(90, at),
          Press(100, at), Release(103, at)});
    for (const char* g : {"Down", "Up", "Over", "Out", "Drag", "Swing", "LongPress", "Click"}) {
        SCOPED_TRACE(g);
        EXPECT_GE(journal.Count(std::string(g) + "@"), 1u);
        EXPECT_EQ(journal.Count(std::string(g) + "@"), journal.Count(std::string("hook:") + g + "@"));
        EXPECT_NE(journal.First(std::string("hook:") + g + "@").find(" Button"), std::string::npos);
    }
}

}  // namespace
