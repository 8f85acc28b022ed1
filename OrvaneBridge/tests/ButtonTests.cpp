// The UI's buttons: the click interval and global switches of KivButton, and the long-press,
// double-click and drag timelines of KivLongClickButton at 60 frames per second.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivLongClickButton.h"
#include "Platform/App/Application.h"
#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/Pointer.h"
#include "Platform/UI/PointerScript.h"

using namespace Platform;

namespace {

// The buttons' hooks and switches are static, and the player, input and pointers are global too.
// State left by one test would reach the next, so the fixture resets it on both sides of a test.
struct Buttons : ::testing::Test {
    TestClock clock;
    std::vector<std::string> errors;
    Log::Sink oldSink;
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        Player::Reset();
        Application::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        // Only errors are kept; warnings and plain messages are dropped, so a test can count
        // errors exactly.
        oldSink = Log::SetSink([this](const LogMessage& m) {
            if (m.type == LogType::Error) errors.push_back(m.text);
        });
    }
    void TearDown() override {
        // The hooks set by the tests capture local variables by reference, so they must not
        // outlive the test body.
        KivButton::OnSoundPlay = nullptr;
        KivButton::OnKivButtonClick = nullptr;
        KivButton::IsDisableAllBtn = KivButton::IsDraging = false;
        KivLongClickButton::OnSoundPlay = nullptr;
        KivLongClickButton::OnKivButtonClick = nullptr;
        // The test's sink holds a pointer to this fixture and has to be replaced before the
        // fixture goes away.
        Log::SetSink(oldSink);
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        Application::Reset();
    }
};

// Clicks a new button twice for each row, the given gap apart, and counts the click events, hook
// calls and sounds that come out.
TEST_F(Buttons, KivButtonClicksPassTheSwitchesAndTheInterval) {
    struct Row {
        const char* what;
        double gap;
        bool disableAll, dragging, interactable, throwing;
        int events, hooks, sounds;
    };
    // The gaps of 0.2 s and 0.4 s lie on either side of the click interval, so the test bounds the
    // interval without fixing its exact value.
    const std::vector<Row> rows = {
        {"0.2 s apart: the second dropped", 0.2, false, false, true, false, 1, 1, 1},
        {"0.4 s apart: both pass", 0.4, false, false, true, false, 2, 2, 2},
        {"all buttons off", 0.4, true, false, true, false, 0, 0, 0},
        {"dragging", 0.4, false, true, true, false, 0, 0, 0},
        {"not interactive: hook and sound only", 0.4, false, false, false, false, 0, 2, 2},
        {"a throwing hook: the click completes", 0.4, false, false, true, true, 2, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        errors.clear();
        int events = 0, hooks = 0, sounds = 0;
        auto o = SceneObject::Create("SampleButton");
        auto button = o->AddComponent<KivButton>();
        button->interactable = row.interactable;
        button->onClick.AddListener([&] { ++events; });
        KivButton::IsDisableAllBtn = row.disableAll;
        KivButton::IsDraging = row.dragging;
        KivButton::OnKivButtonClick = [&](const Ref<SceneObject>& clicked) {
            EXPECT_EQ(clicked, o);
            ++hooks;
            if (row.throwing) throw std::runtime_error("hook failed");
        };
        KivButton::OnSoundPlay = [&](const std::string& path) {
            EXPECT_EQ(path, "GameAssets/Audios/SimpleButton");
            ++sounds;
        };
        Click(o);
        clock.Advance(row.gap);
        Click(o);
        EXPECT_EQ(events, row.events);
        EXPECT_EQ(hooks, row.hooks);
        EXPECT_EQ(sounds, row.sounds);
        // Each of the two clicks makes the hook throw once, and each throw must show up as one
        // logged error.
        EXPECT_EQ(errors.size(), row.throwing ? 2u : 0u);
        DestroyNow(o);
        // A full second is longer than the 0.4 s that already passes, so the next row's first
        // click cannot be dropped because of this row's last one.
        clock.Advance(1);
    }
}

TEST_F(Buttons, GrayButtonsAreNotInteractiveAndDropTheirTargetWhenDestroyed) {
    auto o = SceneObject::Create("b");
    auto button = o->AddComponent<KivButton>();
    auto longButton = o->AddComponent<KivLongClickButton>();
    auto image = o->AddComponent<Image>();
    // Both buttons share one image, so the destruction check below covers both holding the same
    // target.
    button->targetGraphic = image;
    longButton->targetGraphic = image;
    button->SetGrayWithInteractable(true);
    longButton->SetGrayWithInteractable(true);
    EXPECT_TRUE(button->IsGray());
    EXPECT_FALSE(button->interactable || longButton->interactable);
    button->SetGrayWithInteractable(false);
    EXPECT_FALSE(button->IsGray());
    EXPECT_TRUE(button->interactable);
    // The locked pointers keep the two components in memory after the object is destroyed, so that
    // their fields can still be read below.
    auto keepButton = button.lock();
    auto keepLong = longButton.lock();
    DestroyNow(o);
    // Asks the weak pointer inside the reference, not the reference itself, so the target must
    // really lead to no object.
    EXPECT_FALSE(keepButton->targetGraphic.weak().lock());
    EXPECT_FALSE(keepLong->targetGraphic.weak().lock());
}

// A long-click button under a scroll view, the pointer at its centre; events by frame.
struct LongRig {
    Ref<KivLongClickButton> button;
    Ref<ScrollRect> scroll;
    Ref<RectTransform> content;
    // Each list holds the frame numbers at which its callback ran, so a test can check both how
    // often and when it fired.
    std::vector<int> clicks, longPress, ups, doubles, begins, ends;

    LongRig() {
        // The scripted pointer goes the way of real input: the input module and event system find
        // the button through the canvas's raycaster, which needs the Image as something to hit.
        auto es = SceneObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
        auto canvas = SceneObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        auto view = SceneObject::Create("view", canvas);
        view->AddComponent<RectTransform>()->sizeDelta = {600, 600};
        view->AddComponent<Image>();
        scroll = view->AddComponent<ScrollRect>();
        auto c = SceneObject::Create("content", view);
        content = c->AddComponent<RectTransform>();
        // Taller than the view by 1400, so that a vertical drag has room to scroll.
        content->sizeDelta = {600, 2000};
        scroll->content = content;
        auto b = SceneObject::Create("button", c);
        b->AddComponent<RectTransform>()->sizeDelta = {200, 100};
        b->AddComponent<Image>();
        button = b->AddComponent<KivLongClickButton>();
        // The callbacks keep references to the lists of this very rig, so it must not be copied or
        // moved and has to live as long as the button can fire.
        auto at = [](std::vector<int>& v) { return [&v] { v.push_back(Time::frameCount()); }; };
        button->m_ClickCallBack = at(clicks);
        button->m_LongPressCallBack = at(longPress);
        button->m_PointUpCallBack = at(ups);
        button->m_DoublelickCallBack = at(doubles);
        button->m_BeginDragCallBack = at(begins);
        button->m_EndDragCallBack = at(ends);
    }
};

// At this step 30 frames are half a second and 6 frames are 0.1 s; the expected numbers below
// build on that.
constexpr double kFrame = 1.0 / 60;
constexpr auto Press = PointerAction::Press, Move = PointerAction::Move, Release = PointerAction::Release;
const Vec2 kCentre{640, 360};

// The gaps between successive clicks, in frames.
std::vector<int> Gaps(const std::vector<int>& at) {
    std::vector<int> gaps;
    // Starts at the second click; a list with one click or none gives no gaps. Clicks at frames
    // 31, 37 and 43 give 6 and 6.
    for (size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
    return gaps;
}

// Holds the button for the row's time and compares the gap before each repeat with the pace of the
// stage it falls in. The last entry of a pace has an end far past the hold, so it stays open.
TEST_F(Buttons, AHeldPressRepeatsFasterByStage) {
    struct Row {
        const char* what;
        KivLongClickType type;
        double seconds;
        // The pace by time held: (until seconds, gap in frames).
        std::vector<std::pair<double, int>> pace;
    };
    const std::vector<Row> rows = {
        {"two stages", KivLongClickType::TwoStageAcceleration, 4, {{3.0, 6}, {99, 3}}},
        {"three stages", KivLongClickType::ThreeStageAcceleration, 8, {{3.0, 6}, {6.0, 3}, {99, 1}}},
        {"two minutes at the last pace", KivLongClickType::TwoStageAcceleration, 120, {{3.0, 6}, {999, 3}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // SetUp runs once for the whole test, not per row, so each row has to clear the scene and
        // the pointer state left by the row before.
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        LongRig rig;
        rig.button->LongClickType = row.type;
        // 4 s become 240 frames; the release falls on that frame.
        const int last = static_cast<int>(row.seconds * 60);
        const int start = Time::frameCount();
        PointerScript({{0, -1, Press, kCentre, 0}, {last, -1, Release, kCentre, 0}}).Play(kFrame, 2);
        ASSERT_FALSE(rig.clicks.empty());
        // The first repeat is the first frame past 0.5 s.
        EXPECT_NEAR((rig.clicks[0] - start) * kFrame, 0.5, 2 * kFrame);
        const auto gaps = Gaps(rig.clicks);
        for (size_t i = 0; i < gaps.size(); ++i) {
            // Gap i ends at click i + 1, so the time of that later click decides the stage.
            const double held = (rig.clicks[i + 1] - start) * kFrame;
            int want = 0;
            for (const auto& [until, gap] : row.pace) {
                // A stage counts until six frames, the longest gap, before its end. In the
                // two-stage row a click at 2 s is within 2.9 s and wants a gap of 6; one at 3.5 s
                // falls through to the second entry and wants 3.
                if (held <= until - 6 * kFrame) {
                    want = gap;
                    break;
                }
            }
            // True from 0.1 s before to 0.1 s after a stage's end. At 2.95 s the loop above has
            // already moved on to the next stage's gap, so such clicks must not be compared.
            const bool nearChange = std::any_of(row.pace.begin(), row.pace.end(), [&](const auto& p) {
                return held > p.first - 6 * kFrame && held <= p.first + 6 * kFrame;
            });
            if (nearChange) continue;  // the frame of a stage change depends on rounding
            ASSERT_EQ(gaps[i], want) << "click " << i + 1 << " at " << held << " s";
        }
        // Past the first limit the long-press callback runs every frame until the release.
        EXPECT_NEAR(static_cast<int>(rig.longPress.size()), last - 30, 2);
        EXPECT_EQ(rig.ups.size(), 1u);  // the release ends the long press, no further click
        EXPECT_LE(rig.clicks.back() - start, last);
    }
}

// Two short taps, their presses the given time apart. With double clicks on, the first tap still
// gives its single click at once and the second becomes the double click in its place, hence one
// of each at 400 ms.
TEST_F(Buttons, TapsFormSingleAndDoubleClicks) {
    struct Row {
        const char* what;
        int gapMs;
        bool openDouble;
        size_t clicks, doubles;
    };
    // 400 ms and 600 ms bracket the double-click window; its exact length is left open.
    const std::vector<Row> rows = {
        {"400 ms with double clicks", 400, true, 1, 1},
        {"400 ms without", 400, false, 2, 0},
        {"600 ms with double clicks", 600, true, 2, 0},
        {"600 ms without", 600, false, 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        LongRig rig;
        rig.button->IsOpenDoubleClick = row.openDouble;
        rig.button->IsShowLogError = true;
        errors.clear();
        // 400 ms is frame 24 and 600 ms is frame 36. Each tap lasts 3 frames, 50 ms, far below the
        // 0.5 s of a long press.
        const int second = row.gapMs * 60 / 1000;
        PointerScript({{0, -1, Press, kCentre, 0},
                       {3, -1, Release, kCentre, 0},
                       {second, -1, Press, kCentre, 0},
                       {second + 3, -1, Release, kCentre, 0}})
            .Play(kFrame, 1);
        EXPECT_EQ(rig.clicks.size(), row.clicks);
        EXPECT_EQ(rig.doubles.size(), row.doubles);
        EXPECT_EQ(rig.ups.size(), 2u);
        EXPECT_TRUE(rig.longPress.empty());
        ASSERT_GE(errors.size(), 3u);  // the traces, on the error log when asked for
        // The first text means "single-click callback". The entry after it is matched by its
        // prefix alone because the measured time follows it. The third tells what the second tap
        // became; its other text means "double-click callback".
        EXPECT_EQ(errors[0], "单点回调");
        EXPECT_EQ(errors[1].rfind("milliSeconds:", 0), 0u);
        EXPECT_EQ(errors[2], row.doubles ? "双击回调" : "单点回调");
    }
}

// The press starts on the button and moves away slowly. Without EnablePressEventInDragging the
// drag ends the press, and neither a click nor the up callback may follow; with it the repeats go
// on and the release is reported.
TEST_F(Buttons, APressThatTurnsIntoADragGivesNoClick) {
    for (bool pressInDrag : {false, true}) {
        SCOPED_TRACE(pressInDrag ? "press events in dragging" : "plain");
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        LongRig rig;
        rig.button->EnablePressEventInDragging = pressInDrag;
        // The drag begins on the button, which covers the content, so the button has to be told
        // which view to move along.
        rig.button->m_ScrollRect = rig.scroll;
        std::vector<PointerRow> rows = {{0, -1, Press, kCentre, 0}};
        // Half a unit per frame: 360.5 at frame 1, 410 at frame 100. That is about 1.7 s of
        // dragging, well past the 0.5 s at which repeats begin.
        for (int f = 1; f <= 100; ++f) rows.push_back({f, -1, Move, {640, 360 + f * 0.5f}, 0});
        rows.push_back({101, -1, Release, {640, 410}, 0});
        PointerScript(rows).Play(kFrame, 1);
        EXPECT_EQ(rig.begins.size(), 1u);
        EXPECT_EQ(rig.ends.size(), 1u);
        EXPECT_NE(rig.content->anchoredPosition3D().y, 0.0f);  // the scroll view followed
        if (pressInDrag) {
            // From about frame 31 to frame 101 a gap of 6 frames gives some 12 clicks; 10 leaves
            // room for rounding.
            EXPECT_GE(rig.clicks.size(), 10u);  // repeats went on past 0.5 s of dragging
            EXPECT_EQ(rig.ups.size(), 1u);
        } else {
            EXPECT_TRUE(rig.clicks.empty());
            EXPECT_TRUE(rig.ups.empty());
        }
    }
}

TEST_F(Buttons, ExitAndDisableEndAPressMidway) {
    for (bool disable : {false, true}) {
        SCOPED_TRACE(disable ? "disable" : "exit");
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        LongRig rig;
        // No release follows, so the pointer stays down through the rest of the test and a stop
        // can come only from the exit or the disabling.
        PointerScript({{0, -1, Press, kCentre, 0}}).Play(kFrame, 60);  // one second held
        // Shows that repeats were running; otherwise the check that they stop would prove nothing.
        ASSERT_FALSE(rig.clicks.empty());
        const size_t clicks = rig.clicks.size();
        if (disable) {
            rig.button->enabled(false);
        } else {
            // Exit is called directly with empty event data; the scripted pointer itself does not
            // move.
            PointerEventData data;
            rig.button->OnPointerExit(data);
        }
        EXPECT_EQ(rig.ups.size(), 1u);  // the long press ended
        // Half a second, enough for five repeats at a gap of 6 frames if the press were still
        // alive.
        for (int i = 0; i < 30; ++i) Player::Step(kFrame);
        EXPECT_EQ(rig.clicks.size(), clicks);  // no more repeats
        // Exit is ignored while presses count in dragging.
        if (!disable) {
            rig.button->EnablePressEventInDragging = true;
            // The pointer is still down from the first script, so it has to be released before a
            // new press can start.
            PointerScript({{0, -1, Release, kCentre, 0}, {1, -1, Press, kCentre, 0}}).Play(kFrame, 60);
            const size_t before = rig.clicks.size();
            PointerEventData data;
            rig.button->OnPointerExit(data);
            // 12 frames hold two gaps of 6, so at least one further click must arrive if the exit
            // was ignored.
            for (int i = 0; i < 12; ++i) Player::Step(kFrame);
            EXPECT_GT(rig.clicks.size(), before);
        }
    }
}

TEST_F(Buttons, TheEngineClickReachesTheOwnHookAndTheClickEvent) {
    auto o = SceneObject::Create("b");
    auto button = o->AddComponent<KivLongClickButton>();
    int events = 0, hooks = 0;
    button->onClick.AddListener([&] { ++events; });
    KivLongClickButton::OnKivButtonClick = [&](const Ref<SceneObject>& clicked) {
        EXPECT_EQ(clicked, o);
        ++hooks;
    };
    KivButton::IsDisableAllBtn = true;  // not this button's switch
    // The engine's click goes to both onClick and the static hook, once each per click.
    Click(o);
    Click(o);  // no interval either
    EXPECT_EQ(events, 2);
    EXPECT_EQ(hooks, 2);
    std::vector<std::string> sounds;
    // Set only after the clicks, so the list holds just what Press plays: one sound.
    KivLongClickButton::OnSoundPlay = [&](const std::string& p) { sounds.push_back(p); };
    button->Press();
    EXPECT_EQ(sounds, std::vector<std::string>{"GameAssets/Audios/SimpleButton"});
}

}  // namespace
