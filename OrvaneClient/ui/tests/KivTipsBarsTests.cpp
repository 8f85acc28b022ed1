// The ready-made screen pieces: the bar and tip layouts, the blood bar's drain, the progress
// bar, the tip box's open, fit and automatic close, the floating HP number and the counter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrvaneClient/ui/BloodBarHandler.h"
#include "OrvaneClient/ui/HPTip.h"
#include "OrvaneClient/ui/KivTip.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/NumFollow.h"
#include "OrvaneClient/ui/ProgressBarHandler.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/UI/Effects.h"
#include "samples/Game/SampleUI.h"
#include "Platform/UI/Widgets.h"

namespace {

using namespace Platform;
using K = KivUiRuntimeUtility;

// Steps the bars, tips and counter through frames of 0.125 s and checks what each frame leaves on
// the widgets. A typical fixture builds a layout through K, adds the handler and writes its fields
// before the first Step, so that the first draw already uses them. A test then calls setters,
// steps again and reads the child widgets back by path with the helpers held here. Many expected
// values are exact, so they depend on the frame length and on how many frames run before a check.
struct TipsBars : UnitTest::Units {
    template <typename T>
    static Ref<T> At(const Ref<SceneObject>& root, const char* path) {
        auto child = root->FindChild(path);
        // EXPECT rather than ASSERT, because the fatal macros return without a value and so need a
        // void function; a missing child is reported with its path and yields an empty Ref.
        EXPECT_TRUE(child) << path;
        return child ? child->GetComponent<T>() : Ref<T>();
    }
    // The bars show an amount by moving the right anchor, so anchorMax.x is the shown fraction of
    // the parent's width: 0.6 for 60 of 100.
    static float Right(const Ref<SceneObject>& root, const char* path) {
        return At<RectTransform>(root, path)->anchorMax.x;
    }
    static std::string TextAt(const Ref<SceneObject>& root, const char* path) { return At<Text>(root, path)->GetText(); }
};

TEST_F(TipsBars, LayoutsCarryTheChildrenTheComponentsLookUp) {
    auto blood = K::CreatePrefab_BloodBar({}, 0, 0, 200, 20, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(blood->name, "BloodBar");
    ASSERT_EQ(blood->childCount(), 3);
    EXPECT_EQ(blood->GetChild(0)->name, "MColorL#");  // drawn first: behind the value layer
    EXPECT_EQ(blood->GetChild(1)->name, "TColorL#");
    EXPECT_FLOAT_EQ(Right(blood, "MColorL#"), 0.9f);
    EXPECT_FLOAT_EQ(Right(blood, "TColorL#"), 0.75f);
    auto echo = At<Text>(blood, "ValueEcho#");
    EXPECT_EQ(echo->GetText(), "100 / 100");
    EXPECT_TRUE(echo->resizeTextForBestFit);
    EXPECT_EQ(echo->resizeTextMaxSize, 64);
    EXPECT_EQ(echo->gameObject()->GetComponent<Outline>()->effectColor, (Color{0.3529f, 0.3529f, 0.3529f, 0.501f}));

    auto progress = K::CreatePrefab_ProgressBar({}, 0, 0, 200, 20, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(progress->name, "ProgressBar");
    EXPECT_TRUE(At<Image>(progress, "pgb_bg#/pgb_fillArea#/pgb_fill#"));
    EXPECT_EQ(TextAt(progress, "pgb_bg#/ValueEcho#"), "0");
    EXPECT_EQ(At<RectTransform>(progress, "pgb_bg#/pgb_point#")->sizeDelta, (Vec2{64, 64}));

    // The tip is built with a size of zero, yet its background has a size of its own, which stays
    // until a message is fitted.
    auto tip = K::CreatePrefab_TipBox({}, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(tip->name, "TipBox");
    EXPECT_EQ(At<RectTransform>(tip, "bg#")->sizeDelta, (Vec2{110, 35}));
    EXPECT_EQ(TextAt(tip, "bg#/echo#"), "tip message");
    auto fitter = tip->FindChild("bg#/echo#")->GetComponent<ContentSizeFitter>();
    ASSERT_TRUE(fitter);
    EXPECT_EQ(fitter->horizontalFit, FitMode::PreferredSize);
    EXPECT_EQ(fitter->verticalFit, FitMode::PreferredSize);
}

// ---- blood bar

struct BloodBar : TipsBars {
    Ref<SceneObject> bar;
    Ref<BloodBarHandler> handler;
    // Writes the fields directly and before the first Step, so the first draw takes them as the
    // starting state and no drain begins. A second call replaces bar and handler, and the checks
    // then read the new pair.
    void Make(float value, float max) {
        bar = K::CreatePrefab_BloodBar({}, 0, 0, 200, 20, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        handler = bar->AddComponent<BloodBarHandler>();
        handler->_showValue = true;
        handler->_MaxValue = max;
        handler->_Value = value;
        Step();
    }
    // The back layer, which trails behind after a loss; Shown reads the front layer, which follows
    // the value at the next draw.
    float Drain() const { return Right(bar, "MColorL#"); }
    float Shown() const { return Right(bar, "TColorL#"); }
};

TEST_F(BloodBar, LossShowsAtOnceAndTheDrainStepsDownEverySecondFrame) {
    Make(100, 100);
    EXPECT_EQ(TextAt(bar, "ValueEcho#"), "100 / 100");
    EXPECT_FLOAT_EQ(Drain(), 1);

    // The setter changes no widget the test relies on before the Step: the draw in that frame
    // moves the front layer to 0.6, leaves the back layer at 1 and starts the drain.
    handler->Value(60);
    Step();
    EXPECT_EQ(TextAt(bar, "ValueEcho#"), "60 / 100");
    EXPECT_FLOAT_EQ(Shown(), 0.6f);
    EXPECT_FLOAT_EQ(Drain(), 1);
    EXPECT_TRUE(handler->_isAnim);

    // Frame by frame: a step on every second frame, the first to 97.5.
    std::vector<float> drain;
    // The limit of 100 frames keeps a drain that never ends from hanging the test; the ASSERT
    // after the loop then reports it.
    for (int frame = 0; frame < 100 && handler->_isAnim; ++frame) {
        Step();
        drain.push_back(Drain());
    }
    ASSERT_FALSE(handler->_isAnim);
    ASSERT_GE(drain.size(), 6u);
    EXPECT_FLOAT_EQ(drain[0], 0.975f);
    EXPECT_FLOAT_EQ(drain[1], 0.975f);
    EXPECT_FLOAT_EQ(drain[2], (0.98f * 97.5f - 0.5f) / 100);
    // Follows the drain in value units: each step keeps 98 % and takes off another 0.5 % of the
    // maximum. From 100 that gives 97.5, then 95.05; the 19th step leaves about 60.15 and the 20th
    // about 58.45, below the target of 60.
    float expected = 100;
    // Walks the frames in pairs, a step and the rest after it. The bound i + 1 leaves out a last
    // frame without a partner, which is the one that snaps up to 60 and does not fit the formula.
    for (size_t i = 0; i + 1 < drain.size(); i += 2) {
        if (expected > 60) {
            expected = 0.98f * expected - 0.005f * 100;
            EXPECT_FLOAT_EQ(drain[i], expected / 100) << "frame " << i;
        }
        EXPECT_EQ(drain[i + 1], drain[i]) << "frame " << i + 1;
    }
    EXPECT_LE(expected, 60);
    // The step that finds it at or below the value snaps it there.
    EXPECT_FLOAT_EQ(drain.back(), 0.6f);
    EXPECT_FLOAT_EQ(handler->_currentValue, 60);
    // The frame timer must be back at zero, so that the next drain starts its rhythm of every
    // second frame afresh.
    EXPECT_EQ(handler->_animTimer, 0);
}

TEST_F(BloodBar, ARaiseDuringTheDrainEndsItAtTheNextDraw) {
    Make(100, 100);
    handler->Value(20);
    Step(5);  // two steps taken
    ASSERT_TRUE(handler->_isAnim);
    // One step would leave 97.5 and two leave 95.05, so the limit of 97 proves that the second
    // step was taken.
    ASSERT_LT(handler->_currentValue, 97);
    // 99 is above the 95.05 the drain has reached, so there is no loss left to show: both layers
    // meet at 0.99 in the next draw.
    handler->Value(99);
    Step();
    EXPECT_FALSE(handler->_isAnim);
    EXPECT_FLOAT_EQ(Drain(), 0.99f);
    EXPECT_FLOAT_EQ(Shown(), 0.99f);
}

// Clamping happens in the setter, so Value() gives 100 for 150 and 0 for -5 before any frame has
// run.
TEST_F(BloodBar, ValuesAreClampedAndAMaximumOfZeroDrawsEmptyWithoutADrain) {
    Make(100, 100);
    handler->Value(150);
    EXPECT_FLOAT_EQ(handler->Value(), 100);
    handler->Value(-5);
    EXPECT_FLOAT_EQ(handler->Value(), 0);
    Step(3);
    EXPECT_FLOAT_EQ(Shown(), 0);

    Make(100, 100);
    // Lowering the maximum leaves 100 over 0, which would divide to infinity; the draw has to give
    // 0 for both layers, while the text still prints the two stored numbers.
    handler->MaxValue(-3);  // the value is not clamped again
    EXPECT_FLOAT_EQ(handler->MaxValue(), 0);
    EXPECT_FLOAT_EQ(handler->Value(), 100);
    Step();
    EXPECT_EQ(TextAt(bar, "ValueEcho#"), "100 / 0");
    EXPECT_TRUE(std::isfinite(Shown()));
    EXPECT_FLOAT_EQ(Shown(), 0);
    EXPECT_FLOAT_EQ(Drain(), 0);
    EXPECT_FALSE(handler->_isAnim);
}

TEST_F(BloodBar, TheValueTextFollowsShowValue) {
    bar = K::CreatePrefab_BloodBar({}, 0, 0, 200, 20, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    handler = bar->AddComponent<BloodBarHandler>();
    // _showValue keeps its default here: the text object is hidden, but its text is written all
    // the same, so switching it on shows the current value without another draw.
    handler->_Value = 75;
    Step();
    EXPECT_FALSE(bar->FindChild("ValueEcho#")->activeSelf());
    EXPECT_EQ(TextAt(bar, "ValueEcho#"), "75 / 100");
    handler->showValue(true);
    EXPECT_TRUE(bar->FindChild("ValueEcho#")->activeSelf());
}

// ---- progress bar

struct ProgressBar : TipsBars {
    Ref<SceneObject> bar;
    Ref<ProgressBarHandler> handler;
    void SetUp() override {
        // The base SetUp has to come first, since it prepares the scene in which the layout is
        // made.
        TipsBars::SetUp();
        bar = K::CreatePrefab_ProgressBar({}, 0, 0, 200, 20, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        handler = bar->AddComponent<ProgressBarHandler>();
        // Both switches are set before the first Step, so the first draw writes the percentage and
        // places the pointer.
        handler->_showValue = true;
        handler->_showPointer = true;
        Step();
    }
    std::string Percent() const { return TextAt(bar, "pgb_bg#/ValueEcho#"); }
};

TEST_F(ProgressBar, ClampsAndShowsThePercentageTheFillAndThePointer) {
    EXPECT_EQ(Percent(), "0.00 %");
    const float width = At<RectTransform>(bar, "pgb_bg#")->rect().width;
    ASSERT_FLOAT_EQ(width, 200);
    // stored is the loaded amount after clamping to 0..total; ratio serves both the fill's anchor
    // and the pointer, which stands at ratio times the width, for example 0.45 * 200 = 90.
    struct Case {
        float total, loaded, stored, ratio;
        const char* text;
    } cases[] = {
        {100, 150, 100, 1, "100.00 %"},
        {100, 45, 45, 0.45f, "45.00 %"},
        {100, -5, 0, 0, "0.00 %"},
        {300, 100, 100, 1.0f / 3, "33.33 %"},
        {8, 1, 1, 0.125f, "12.50 %"},
    };
    for (const auto& c : cases) {
        // The total goes first because the loaded amount is clamped against the total in force
        // when it is set. In the last case 100 is still loaded when the total drops to 8, and
        // setting 1 then gives 12.5 %.
        handler->TotalBytes(c.total);
        handler->LoadedBytes(c.loaded);
        Step();
        EXPECT_FLOAT_EQ(handler->LoadedBytes(), c.stored) << c.text;
        EXPECT_EQ(Percent(), c.text);
        EXPECT_FLOAT_EQ(Right(bar, "pgb_bg#/pgb_fillArea#/pgb_fill#"), c.ratio) << c.text;
        EXPECT_FLOAT_EQ(handler->point()->anchoredPosition.x, c.ratio * width) << c.text;
    }
}

TEST_F(ProgressBar, AFilledImageTakesTheFillAmountInsteadOfTheAnchor) {
    ASSERT_TRUE(handler->fillImage());
    // For a Filled image the draw writes fillAmount and leaves the anchor alone. The total is
    // still its default of 100, so 30 gives 0.3.
    handler->fillImage()->type = Image::Type::Filled;
    handler->LoadedBytes(30);
    Step();
    EXPECT_FLOAT_EQ(handler->fillImage()->fillAmount(), 0.3f);
    EXPECT_FLOAT_EQ(Right(bar, "pgb_bg#/pgb_fillArea#/pgb_fill#"), 0);  // left from the first draw
}

TEST_F(ProgressBar, ATotalOfZeroGivesNoNotANumber) {
    // Nothing is loaded yet, so the plain ratio would be 0 / 0; the bar has to read as empty.
    handler->TotalBytes(0);
    Step();
    EXPECT_EQ(Percent(), "0.00 %");
    EXPECT_FLOAT_EQ(Right(bar, "pgb_bg#/pgb_fillArea#/pgb_fill#"), 0);

    handler->TotalBytes(100);
    handler->LoadedBytes(50);
    handler->TotalBytes(-1);  // the amount left from before stays
    Step();
    EXPECT_FLOAT_EQ(handler->LoadedBytes(), 50);
    // With a total that is not positive, an amount above zero reads as complete, where an amount
    // of zero reads as empty.
    EXPECT_EQ(Percent(), "100.00 %");
    EXPECT_FLOAT_EQ(Right(bar, "pgb_bg#/pgb_fillArea#/pgb_fill#"), 1);
}

// No Step follows the setters: the switches act on the child objects at once, not at the next
// draw.
TEST_F(ProgressBar, TextAndPointerFollowTheirSwitches) {
    handler->showValue(false);
    handler->showPointer(false);
    EXPECT_FALSE(bar->FindChild("pgb_bg#/ValueEcho#")->activeSelf());
    EXPECT_FALSE(handler->point()->gameObject()->activeSelf());
    handler->showPointer(true);
    EXPECT_TRUE(handler->point()->gameObject()->activeSelf());
}

// ---- tip box

struct Tip : TipsBars {
    Ref<SceneObject> object;
    Ref<KivTip> tip;
    // Make does not reset these, so a test that makes a second tip must clear closed and closedAt
    // itself, or FramesToClose would return after its first frame.
    int opened = 0, closed = 0;
    std::vector<float> closedAt;
    void Make(bool autoOpen, float autoClose, bool isStatic, bool animator = false) {
        object = K::CreatePrefab_TipBox({}, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        if (animator) object->AddComponent<KivUIAnimator>();
        tip = object->AddComponent<KivTip>();
        // Set before the Step below, in which the tip starts and, with autoOpen, opens. An
        // autoClose of 0 means no automatic close.
        tip->autoOpenOnEnable = autoOpen;
        tip->autoCloseOnDelayTime = autoClose;
        tip->isStatic = isStatic;
        tip->onOpen = [this] { ++opened; };
        tip->onClose = [this] {
            ++closed;
            // Keeps the counter as it stood at the moment of closing, which tells which countdown
            // crossed the delay and by how much.
            closedAt.push_back(tip->_autoCloseValue);
        };
        Step();
    }
    // Frames until the tip closed (up to `limit`).
    int FramesToClose(int limit = 100) {
        // Expects closed to be 0 on entry. The result counts from 1, and -1 means the tip stayed
        // open for the whole limit.
        for (int frame = 1; frame <= limit; ++frame) {
            Step();
            if (closed) return frame;
        }
        return -1;
    }
};

TEST_F(Tip, StartsHiddenAndMessagesGetLineBreaksAndAFittedBackground) {
    Make(false, 0, true);
    EXPECT_FALSE(object->activeSelf());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(tip->message(), "tip massage");
    EXPECT_EQ(TextAt(object, "bg#/echo#"), "tip massage");

    tip->open(nullptr);
    ASSERT_TRUE(object->activeSelf());
    // The doubled backslash passes a backslash and an n as two characters; the setter turns them
    // into one real line break.
    tip->message("a\\nb");
    EXPECT_EQ(tip->message(), "a\nb");
    auto echo = At<Text>(object, "bg#/echo#");
    EXPECT_EQ(echo->GetText(), "a\nb");
    auto bg = At<RectTransform>(object, "bg#");
    EXPECT_EQ(bg->sizeDelta, (Vec2{110, 35}));  // fitted one frame later
    Step();
    // The background is the text's preferred size plus 10 in each direction.
    EXPECT_FLOAT_EQ(bg->sizeDelta.x, echo->preferredWidth() + 10);
    EXPECT_FLOAT_EQ(bg->sizeDelta.y, echo->preferredHeight() + 10);
    // Writing to the widget directly goes past the tip, so the background keeps its two-line size
    // while preferredHeight already answers for one line.
    echo->SetText("a");
    EXPECT_GT(bg->sizeDelta.y - 10, echo->preferredHeight());  // two lines are higher than one
}

TEST_F(Tip, AutoOpenOpensOnceAtStartAndAtEachEnable) {
    Make(true, 0, true);
    EXPECT_TRUE(object->activeSelf());
    // Being created and started counts as a single opening; enabling the object again later gives
    // the second.
    EXPECT_EQ(opened, 1);
    tip->close(nullptr);
    EXPECT_FALSE(object->activeSelf());
    object->SetActive(true);
    EXPECT_EQ(opened, 2);
}

// The close needs the counter to be above the delay, not equal to it. The frame inside Make opens
// the tip and adds nothing, so the 25th frame after it is the first past 3 s, at 25 * 0.125 =
// 3.125.
TEST_F(Tip, AutomaticCloseInTheFirstFramePastTheDelay) {
    Make(true, 3, false);
    ASSERT_EQ(opened, 1);
    // 0.125 s frames: 24 of them make exactly 3 s, not yet past it.
    EXPECT_EQ(FramesToClose(), 25);
    ASSERT_EQ(closedAt.size(), 1u);
    EXPECT_FLOAT_EQ(closedAt[0], 3.125f);
    // The close callback comes before the object is gone, so one more frame runs before the Ref is
    // checked.
    Step();
    EXPECT_FALSE(object);  // not static: destroyed
    EXPECT_EQ(closed, 1);
}

TEST_F(Tip, AReopenRestartsTheCounterAndBothCountdownsAdvanceIt) {
    Make(true, 3, true);
    Step(16);  // 2 s
    ASSERT_EQ(closed, 0);
    ASSERT_FLOAT_EQ(tip->_autoCloseValue, 2);
    // Opening an open tip sets the shared counter to 0 but does not stop the countdown already
    // running, so from here two of them add 0.125 each per frame.
    tip->open(nullptr);
    EXPECT_FLOAT_EQ(tip->_autoCloseValue, 0);
    Step();
    EXPECT_FLOAT_EQ(tip->_autoCloseValue, 0.25f);  // two countdowns
    // With the Step above this is the 13th frame since the reopen. Twelve frames make exactly 3 s,
    // then the first countdown of the 13th reaches 3.125 and closes the tip before the second one
    // adds its share.
    EXPECT_EQ(FramesToClose(), 12);
    EXPECT_FLOAT_EQ(closedAt[0], 3.125f);
    ASSERT_TRUE(object);  // static: hidden, kept
    EXPECT_FALSE(object->activeSelf());
    Step(3);
    EXPECT_EQ(closed, 1);  // a hidden tip's countdowns end with it
}

TEST_F(Tip, TwoCountdownsCloseATipOnce) {
    for (bool animator : {false, true}) {
        SCOPED_TRACE(animator ? "animator" : "none");
        // The animator needs a UI root when it starts, so the root is made before the tip.
        if (animator) Root();
        closed = 0;
        closedAt.clear();
        Make(true, 3, false, animator);
        Step(16);
        tip->open(nullptr);
        EXPECT_EQ(FramesToClose(), 13);  // 13 x 0.25 s past 3 s
        // Gives the second countdown frames in which it could close the tip again, and the object
        // time to be destroyed.
        Step(5);
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(object);
    }
}

TEST_F(Tip, DelayCloseSetsWholeSecondsAndStartsTheCountdown) {
    Make(true, 0, true);
    // Ten frames with a delay of 0 show that the tip has no countdown of its own before
    // delayClose.
    Step(10);
    EXPECT_EQ(closed, 0);
    tip->delayClose(1);
    EXPECT_FLOAT_EQ(tip->autoCloseOnDelayTime, 1);
    // Eight frames make exactly 1 s; the ninth is the first past it.
    EXPECT_EQ(FramesToClose(), 9);
}

TEST_F(Tip, CustomOpenAndCloseReplaceTheAnimator) {
    Root();
    Make(false, 0, false, true);
    std::vector<std::string> calls;
    // The custom function takes over the whole transition and must call done, which leads to the
    // caller's callback and to onOpen or onClose; without that call the tip would count as neither
    // opened nor closed.
    tip->customOpen = [&](KivTip::Action done) {
        calls.push_back("custom open");
        done();
    };
    tip->customClose = [&](KivTip::Action done) {
        calls.push_back("custom close");
        done();
    };
    tip->open([&] { calls.push_back("opened"); });
    EXPECT_FALSE(object->activeSelf());  // the custom open shows nothing itself
    // The tip is not static, so the usual close would destroy the object; with customClose that is
    // left to the custom function.
    tip->close([&] { calls.push_back("closed"); });
    Step();
    EXPECT_TRUE(object);  // nor does the custom close destroy
    EXPECT_EQ(calls, (std::vector<std::string>{"custom open", "opened", "custom close", "closed"}));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(Tip, TheAnimatorOpensAndClosesThenTheObjectGoes) {
    Root();
    Make(false, 0, false, true);
    std::vector<std::string> calls;
    tip->open([&] { calls.push_back("opened"); });
    EXPECT_TRUE(object->activeSelf());
    // Lets the opening transition finish before the close is asked for; the two frames after the
    // close do the same for the closing and the destruction.
    Step(2);
    tip->close([&] { calls.push_back("closed"); });
    Step(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"opened", "closed"}));
    EXPECT_FALSE(object);
}

// ---- HP tip

struct HpTip : TipsBars {
    Ref<SceneObject> object;
    Ref<HPTip> tip;
    int calls = 0;
    void SetUp() override {
        TipsBars::SetUp();
        object = K::CreatePrefab_UIBase({}, 0, 0, 100, 30, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        K::CreatePrefab_Text(object, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
        // createHPTip adds the component on the first call and returns the existing one on later
        // calls, so a repeated call makes no second tip.
        tip = HPTip::createHPTip(object);
        tip->DestroyCallBack = [this] { ++calls; };
    }
    Color Colour() const { return At<Text>(object, "Text")->color; }
};

TEST_F(HpTip, ColouredByKindAtStartAndAtEachEnable) {
    EXPECT_EQ(HPTip::createHPTip(object), tip);  // the one already there
    tip->ValueString("-12");
    Step();
    EXPECT_EQ(TextAt(object, "Text"), "-12");
    EXPECT_EQ(Colour(), (Color{1, 0, 0, 1}));
    // The colour is taken at start and at each enable, so the object is switched off and on for
    // the new kind to show: red before, green for addHP.
    tip->HPTipType = HPTipTypeEnum::addHP;
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_EQ(Colour(), (Color{0, 1, 0, 1}));
}

TEST_F(HpTip, TheCallbackRunsOncePerLife) {
    // Here the start frame counts its time, unlike in the tip box, and reaching the limit is
    // enough: 16 frames of 0.125 s are 2 s and end the life.
    Step(15);  // 1.875 s
    EXPECT_EQ(calls, 0);
    Step();  // 2 s
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(object);  // the callback decides about the object
    Step(20);
    tip->Destroy();  // outside its life
    EXPECT_EQ(calls, 1);

    // Enabling starts the survival time again from 0 and allows one more callback.
    object->SetActive(false);
    object->SetActive(true);  // a new life
    EXPECT_FLOAT_EQ(tip->_SurvivalTime, 0);
    Step(3);
    // Destroy ends the life early, after 0.375 s, and runs the callback. The life is then over, so
    // neither a second Destroy nor 20 more frames, 2.5 s, run it again.
    tip->Destroy();
    EXPECT_EQ(calls, 2);
    tip->Destroy();
    Step(20);
    EXPECT_EQ(calls, 2);
}

// ---- counter

struct Counter : TipsBars {
    Ref<SceneObject> object;
    Ref<NumFollow> counter;
    void SetUp() override {
        TipsBars::SetUp();
        object = K::CreatePrefab_NumFollow({}, 0, 0, 100, 30, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        counter = object->AddComponent<NumFollow>();
        // Set before the first Step, so the counter starts out showing 10 instead of counting up
        // to it.
        counter->_Value = 10;
        Step();
    }
    std::string Shown() const { return object->GetComponent<Text>()->GetText(); }
    // Takes the text after each frame, so the first entry is the frame right after the call.
    std::vector<std::string> Frames(int n) {
        std::vector<std::string> shown;
        for (int i = 0; i < n; ++i) {
            Step();
            shown.push_back(Shown());
        }
        return shown;
    }
};

TEST_F(Counter, CountsLinearlyThroughTheIntegersBetweenAndEndsOnTheValue) {
    EXPECT_EQ(Shown(), "10");
    counter->Value(40);
    // The setter does not mark the counter dirty; the counter finds the new value itself in its
    // next frame, which is why the first entry below still reads 10.
    EXPECT_FALSE(counter->isDirty());
    // The change is noticed in the next frame; its tween steps from the frame after.
    // 0.125 s of 0.3 s: 22.5 -> 22 (half to even); 0.25 s: 35.
    EXPECT_EQ(Frames(5), (std::vector<std::string>{"10", "22", "35", "40", "40"}));
    EXPECT_EQ(counter->currentValue(), 40);
}

TEST_F(Counter, ASecondChangeStartsFromTheShownValue) {
    counter->Value(40);
    EXPECT_EQ(Frames(2), (std::vector<std::string>{"10", "22"}));
    counter->Value(0);
    // The first count goes on (35, 40) under the second, from 22 to 0 (13, 4, 0).
    EXPECT_EQ(Frames(4), (std::vector<std::string>{"35", "13", "4", "0"}));
    EXPECT_EQ(counter->currentValue(), 0);
}

TEST_F(Counter, ADestroyedCounterIsLeftAlone) {
    counter->Value(40);
    // The count has to be under way before the counter is destroyed, so that a tween is left that
    // could write to it.
    Step();
    // Only the component goes; the object and its Text stay and can still be read.
    DestroyNow(counter);
    EXPECT_NO_THROW(Frames(5));
    EXPECT_EQ(Shown(), "10");
}

// ---- the sample's bars

TEST_F(TipsBars, TheSampleBarDrainsAndCountsThenReportsOnce) {
    Root();
    SampleGame::SampleUI::OpenHud(manager);
    auto layer = Layer(1);
    ASSERT_EQ(layer->childCount(), 2);
    auto first = layer->GetChild(0), second = layer->GetChild(1);
    // Counts matching log lines, each comparison adding 0 or 1, so a repeated report shows as 2.
    // The text holds the final bar and counter values, so a report with other values is not
    // counted.
    auto reports = [&] {
        int n = 0;
        for (const auto& text : log.Texts()) n += text.find("SampleHud: bar 60 / 100, counter 40") != std::string::npos;
        return n;
    };
    Step(8);  // 1 s: not changed yet
    EXPECT_EQ(TextAt(first, "ValueEcho#"), "100 / 100");
    EXPECT_EQ(TextAt(first, "NumFollow"), "10");
    int frames = 0;
    // Stops at the first report, or after 200 frames if none comes.
    while (reports() == 0 && frames < 200) {
        Step();
        ++frames;
    }
    EXPECT_EQ(reports(), 1);
    // Counting from 10 to 40 takes only a few frames, while a drain from 100 to 60 needs 20 steps
    // at two frames each and one more to snap; more than 10 frames shows that the report waited
    // for the drain.
    EXPECT_GT(frames, 10);  // the drain takes its steps first
    EXPECT_EQ(TextAt(first, "ValueEcho#"), "60 / 100");
    EXPECT_EQ(TextAt(first, "NumFollow"), "40");
    EXPECT_FLOAT_EQ(Right(first, "MColorL#"), 0.6f);
    // The second bar keeps its starting values, so the change reaches the first one alone.
    EXPECT_EQ(TextAt(second, "ValueEcho#"), "100 / 100");
    EXPECT_EQ(TextAt(second, "NumFollow"), "10");
    Step(20);
    EXPECT_EQ(reports(), 1);
}

}  // namespace
