// The editor-set tween components and the packed UI animation, on a test clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Tween/UiAnimation.h"
#include "OrvaneClient/Tween/UiTween.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

using namespace OrvaneClient;
using Platform::CanvasGroup;
using Platform::Ease;
using Platform::Player;
using Platform::Ref;
using Platform::SceneObject;
using Platform::Vec3;

namespace {

// Plays tween components on simulated time and reads back alpha, position, rotation and color at
// exact moments. Tests build objects in code or from scene JSON, set a target, an end value and a
// duration, call Play, then step frames with Run. Values between start and end therefore depend
// only on the number and size of the steps. The player and the tweens are shared by the whole
// process, so the fixture resets the player before each test and clears both after it.
class UiTweens : public ::testing::Test {
protected:
    // A member rather than a local of the tests, so it exists before SetUp runs and is still there
    // when TearDown clears the tweens.
    Platform::TestClock clock;
    void SetUp() override { Player::Reset(); }
    void TearDown() override {
        // Several callbacks capture locals of the test body by reference, and those are gone by
        // now, so no tween may be stepped again.
        Platform::Tween::KillAll();
        Player::Reset();
    }
    // Steps whole frames; the small margin keeps rounding in t from adding one. Run(1) makes four
    // steps of 0.25, at t = 0, 0.25, 0.5 and 0.75. The last step is not shortened, so Run(0.6)
    // would advance 0.75; keep the times multiples of the step.
    static void Run(double seconds, double step = 0.25) {
        for (double t = 0; t < seconds - 1e-9; t += step) Player::Step(step);
    }
};

// Sets the end alpha only. The fade runs from the alpha the group has when played, so tests set
// that first: 0.25 fading to 1 reads 0.625 half way.
std::shared_ptr<UiTweenData> Fade(const Ref<CanvasGroup>& group, float start, float duration, std::string id = "") {
    auto d = std::make_shared<UiTweenData>();
    d->mId = std::move(id);
    d->mUiTweenType = UiTweenType::DoFadeCanvasGroup;
    d->mCanvasGroup = group;
    d->mEndAlpha = 1;
    d->startTime = start;
    d->mDuration = duration;
    return d;
}

// An entry joins the first sequence that has ended by its start time, or else opens a new one. A
// long entry thus never delays the ones that overlap it.
TEST_F(UiTweens, AnimationPacksEntriesIntoParallelSequences) {
    auto root = SceneObject::Create("anim");
    std::vector<Ref<CanvasGroup>> g;
    for (int i = 0; i < 4; ++i) {
        g.push_back(SceneObject::Create("g" + std::to_string(i), root)->AddComponent<CanvasGroup>());
        g.back()->alpha = 0;
    }
    auto anim = root->AddComponent<UiAnimation>();
    // Listed out of order; the third counts as one loop.
    anim->tweens = {Fade(g[3], 2, 1), Fade(g[0], 0, 1), Fade(g[1], 0.5f, 2), Fade(g[2], 1, 1)};
    // Index 3 is the g[2] entry as listed, before Play sorts the list. For a UiTween zero loops
    // means endless, which would leave no end time to pack by; here the entry runs once, from 1 to
    // 2, and g[3] can follow it.
    anim->tweens[3]->mNumLoops = 0;
    anim->Play();
    ASSERT_EQ(anim->mSequences.size(), 2u);
    // g[0] runs 0 to 1, g[2] 1 to 2 and g[3] 2 to 3. A start equal to the previous end still fits
    // the same sequence.
    EXPECT_FLOAT_EQ(anim->mSequences[0].endTime, 3);
    // g[1] starts at 0.5 while the first sequence is busy until 1, so it opens the second and ends
    // at 0.5 + 2.
    EXPECT_FLOAT_EQ(anim->mSequences[1].endTime, 2.5f);
    EXPECT_FLOAT_EQ(anim->mMaxTime, 3);
    EXPECT_DOUBLE_EQ(anim->mSequences[0].sequence.Duration(), 3);
    EXPECT_DOUBLE_EQ(anim->mSequences[1].sequence.Duration(), 3);  // 0.5 delay, 2 s, 0.5 interval
    struct Row {
        double at;
        float alpha[4];
    };
    double now = 0;
    // At 1.5, g[1] is 1 s into its 2 s and g[2] is 0.5 s into its 1 s, so both read 0.5. At 2.5,
    // g[1] has just ended and g[3] is half way.
    for (const Row& r : {Row{0.5, {0.5f, 0, 0, 0}}, Row{1.5, {1, 0.5f, 0.5f, 0}}, Row{2.5, {1, 1, 1, 0.5f}},
                         Row{3, {1, 1, 1, 1}}}) {
        // Rows hold absolute times, so only the difference from the previous row is run.
        Run(r.at - now);
        now = r.at;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(g[i]->alpha, r.alpha[i]) << "entry " << i << " at " << r.at;
    }

    // Equal start times keep their list order: "a" opens sequence 1, "b" sequence 2, "c" follows "a".
    auto second = SceneObject::Create("second")->AddComponent<UiAnimation>();
    // The groups are already at alpha 1 from the first part, so nothing visible moves here; only
    // the order of the entries and their callbacks counts.
    second->tweens = {Fade(g[0], 1, 1, "c"), Fade(g[1], 0, 1, "a"), Fade(g[2], 0, 1, "b")};
    std::vector<std::string> finished;
    second->OnFinish([&](const std::string& id) { finished.push_back(id); });
    second->Play();
    // Play sorts the component's own list in place, so indexes used before and after it can mean
    // different entries.
    EXPECT_EQ(second->tweens[0]->mId, "a");
    EXPECT_EQ(second->tweens[1]->mId, "b");
    ASSERT_EQ(second->mSequences.size(), 2u);
    EXPECT_FLOAT_EQ(second->mSequences[0].endTime, 2);
    Run(2);
    // "a" and "b" end on the same step and report in sequence order; "c" runs from 1 to 2 and
    // comes last.
    EXPECT_EQ(finished, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(UiTweens, AnimationPlayAgainResetsAndCallbacksReceiveTheId) {
    auto root = SceneObject::Create("anim");
    auto a = SceneObject::Create("a", root)->AddComponent<CanvasGroup>();
    auto rect = SceneObject::Create("b", root)->AddComponent<Platform::RectTransform>();
    a->alpha = 0.25f;
    auto anim = root->AddComponent<UiAnimation>();
    // With no kind set, the entry moves the anchoredPosition of mRect. It also has no start time
    // and runs alongside the fade.
    auto move = std::make_shared<UiTweenData>();
    move->mId = "move";
    move->mRect = rect;
    move->mEndVector3 = {10, 0, 0};
    move->mDuration = 1;
    anim->tweens = {Fade(a, 0, 1, "fade"), move};
    std::vector<std::string> calls;
    anim->OnFinish([&](const std::string& id) { calls.push_back("finish " + id); });
    anim->OnRewind([&](const std::string& id) { calls.push_back("rewind " + id); });
    int updates = 0;
    anim->OnUpDate([&] { ++updates; });
    anim->PlayAgain();  // nothing before the first Play
    anim->Play();
    Run(0.5);
    EXPECT_FLOAT_EQ(a->alpha, 0.625f);
    anim->Pause();
    // Without the pause this half second would finish both entries. The Play that follows resumes
    // from the middle, so another 0.5 s is enough to reach the end.
    Run(0.5);
    EXPECT_FLOAT_EQ(a->alpha, 0.625f);
    anim->Play();
    Run(0.5);
    EXPECT_EQ(calls, (std::vector<std::string>{"finish fade", "finish move"}));
    EXPECT_EQ(rect->anchoredPosition.x, 10);
    // Runs from the end values back to the captured start values, taking the full second. Each
    // entry then reports a rewind and no second finish, which makes four calls in all.
    anim->PlayBackwards();
    Run(1);
    EXPECT_FLOAT_EQ(a->alpha, 0.25f);
    EXPECT_EQ(rect->anchoredPosition.x, 0);
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2], "rewind fade");
    EXPECT_EQ(calls[3], "rewind move");
    anim->Play();
    Run(0.5);
    // Called in mid-run. The start values must be back before any frame is stepped, and the
    // animation must then be playing without another Play.
    anim->PlayAgain();
    EXPECT_FLOAT_EQ(a->alpha, 0.25f);
    EXPECT_EQ(rect->anchoredPosition.x, 0);
    Run(0.5);
    EXPECT_FLOAT_EQ(a->alpha, 0.625f);
    EXPECT_GT(updates, 0);
    anim->tweens.clear();  // no effect once built
    // Stops the entries where they are, neither finished nor rewound. The list is empty by now, so
    // the stop has to reach the sequences already built.
    anim->Kill();
    Run(1);
    EXPECT_FLOAT_EQ(a->alpha, 0.625f);
}

TEST_F(UiTweens, UiTweenLoopsAndPlayback) {
    struct Row {
        int loops;
        int ends;   // times the group reaches 1 in 5 s
        bool done;  // finished within them
    };
    // Each loop lasts 1 s and the steps are 0.25 s, so every loop end falls exactly on a step. In
    // 5 s the endless row reaches 1 at 1, 2, 3, 4 and 5 s.
    for (const Row& r : {Row{0, 5, false}, Row{1, 1, true}, Row{3, 3, true}}) {
        auto object = SceneObject::Create("panel");
        auto group = object->AddComponent<CanvasGroup>();
        group->alpha = 0;
        auto tween = object->AddComponent<UiTween>();
        tween->mUiTweenType = UiTweenType::DoFadeCanvasGroup;
        tween->mCanvasGroup = group;
        tween->mEndAlpha = 1;
        tween->mDuration = 1;
        tween->mNumLoops = r.loops;
        int ends = 0, finishes = 0;
        // Adds one for each update that sees alpha at exactly 1. An update after the last loop
        // would be counted too and break the totals.
        tween->OnUpDate([&] { ends += group->alpha == 1; });
        tween->OnFinish([&] { ++finishes; });
        tween->Pause();  // nothing before the tween exists
        tween->Play();
        Run(5);
        EXPECT_EQ(ends, r.ends) << r.loops;
        // The finish comes once after the last loop, not once per loop: three loops still give one
        // call.
        EXPECT_EQ(finishes, r.done ? 1 : 0) << r.loops;
        EXPECT_EQ(tween->tween().IsPlaying(), !r.done) << r.loops;
        // The endless row is still playing, and its callbacks refer to this iteration's counters,
        // so the object must go before they do.
        Platform::DestroyNow(object);
    }

    auto object = SceneObject::Create("mover");
    auto rect = object->AddComponent<Platform::RectTransform>();
    rect->anchoredPosition = {1, 1};
    auto tween = object->AddComponent<UiTween>();
    tween->mRect = rect;
    tween->mEndVector3 = {5, 1, 0};
    tween->mDuration = 1;
    tween->mDelayPlay = 0.5f;
    std::vector<std::string> calls;
    tween->OnRewind([&] { calls.push_back("rewind"); });
    tween->OnFinish([&] { calls.push_back("finish"); });
    tween->Play();
    // 0.5 s of delay and then half of the 1 s move from 1 to 5 gives x = 3.
    Run(1);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 3);
    tween->Pause();
    EXPECT_FALSE(tween->tween().IsPlaying());
    tween->Pause();  // not playing: nothing
    Run(0.5);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 3);
    tween->PlayBackwards();
    Run(1);
    EXPECT_EQ(rect->anchoredPosition, Platform::Vec2(1, 1));
    // The move was paused half way and then reversed, so it has not finished yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"rewind"}));
    tween->Play();  // forward again
    Run(1.5);
    EXPECT_EQ(rect->anchoredPosition, Platform::Vec2(5, 1));
    tween->PlayAgain();  // start values back, then from the start (its delay first)
    EXPECT_EQ(rect->anchoredPosition, Platform::Vec2(1, 1));
    Run(1);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 3);
    tween->Kill();
    Run(1);
    EXPECT_FLOAT_EQ(rect->anchoredPosition.x, 3);
    // The first rewind is from PlayBackwards, the finish from the full run after it and the second
    // rewind from PlayAgain. Kill adds nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"rewind", "finish", "rewind"}));
}

TEST_F(UiTweens, UnknownKindsAndUnsetTargetsMakeNoTween) {
    auto object = SceneObject::Create("panel");
    auto rect = object->AddComponent<Platform::RectTransform>();
    struct Row {
        UiTweenType kind;
        bool withRect;
        const char* warning;
    };
    // A kind needs its own target. The color, fade and unknown rows do have mRect set, which must
    // neither stand in for the missing target nor turn into a move.
    for (const Row& r : {Row{UiTweenType::DoColor, true, "UiTween on panel: no tween for kind DoColor (mGraphic is not set)"},
                         Row{UiTweenType::DoFadeCanvasGroup, true, "no tween for kind DoFadeCanvasGroup (mCanvasGroup is not set)"},
                         Row{UiTweenType::DoScale, false, "no tween for kind DoScale (mRect is not set)"},
                         Row{static_cast<UiTweenType>(42), true, "no tween for kind 42 (unknown kind)"}}) {
        // One capture per row, so a warning from an earlier row cannot satisfy this one.
        Platform::LogCapture log;
        auto tween = object->AddComponent<UiTween>();
        tween->mUiTweenType = r.kind;
        if (r.withRect) tween->mRect = rect;
        tween->Play();
        tween->Play();
        EXPECT_TRUE(log.Contains(r.warning)) << r.warning;
        EXPECT_FALSE(tween->tween().IsActive());
        // With no tween built, these calls must simply return; there is nothing to check but that
        // the row gets past them.
        tween->PlayBackwards();
        tween->PlayAgain();
        tween->Kill();
        Platform::DestroyNow(tween);
    }
    Platform::LogCapture log;
    // Neither the kind nor a target is set, so the warning shows the default kind, the target it
    // needs and this component's own type name.
    auto core = object->AddComponent<OrvaneCoreTween>();
    core->Play();
    EXPECT_TRUE(log.Contains("OrvaneCoreTween on panel: no tween for kind DoPos (mTf is not set)"));
}

TEST_F(UiTweens, CustomCurvesTransformKindsAndADestroyedComponent) {
    auto object = SceneObject::Create("cube");
    auto core = object->AddComponent<OrvaneCoreTween>();
    core->mTf = object->GetComponent<Platform::Transform>();
    core->mUiTweenType = TweenType::DoJumpPos;
    core->mEndVector3 = {4, 0, 0};
    core->mJumpPower = 1;
    core->mNumJumps = 1;
    core->mDuration = 1;
    core->mCustomCurve = true;
    core->mEase = Ease::InQuad;  // not used: the curve is
    // The value is 0 at the start and 1 from half time on. Only the travel follows it: x is at 4
    // by half time while the hop is just at its top. Read at the curve's progress, the hop would
    // already be over and y back at 0.
    core->mAnimationCurve = Platform::Curve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 1, 0, 0}});
    core->Play();
    Run(0.5);
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 4);  // the curve is at 1 by half time
    EXPECT_FLOAT_EQ(object->transform()->localPosition.y, 1);  // top of the hop
    Run(0.5);
    EXPECT_EQ(object->transform()->localPosition, Vec3(4, 0, 0));

    auto rotator = object->AddComponent<OrvaneCoreTween>();
    rotator->mTf = object->GetComponent<Platform::Transform>();
    rotator->mUiTweenType = TweenType::DoRotate;
    rotator->mEndVector3 = {0, 90, 0};
    rotator->mDuration = 1;
    // One counter serves both callbacks, so a late update or a late finish would change it.
    int calls = 0;
    rotator->OnUpDate([&] { ++calls; });
    rotator->OnFinish([&] { ++calls; });
    rotator->Play();
    Run(0.5);
    EXPECT_NEAR(object->transform()->localEulerAngles().y, 45, 1e-3);
    const int before = calls;
    // Only the component goes, not the object it turns. Its tween must end with it and leave the
    // rotation at 45.
    Platform::DestroyNow(rotator);
    Run(1);
    EXPECT_EQ(calls, before);
    EXPECT_NEAR(object->transform()->localEulerAngles().y, 45, 1e-3);

    // A copy takes the settings, its target re-pointed, and none of the original's tween.
    auto copy = Platform::Instantiate(object);
    // The rotator was destroyed above, so the jump component is the one that gets copied.
    auto copied = copy->GetComponent<OrvaneCoreTween>();
    ASSERT_TRUE(copied);
    EXPECT_FALSE(copied->tween().IsActive());
    EXPECT_EQ(copied->mNumJumps, 1);
    EXPECT_EQ(copied->mTf.get(), copy->transform());
}

TEST_F(UiTweens, AnimationFromASceneFilePlaysItselfAndStopsWhenDestroyed) {
    // "fade" runs 0 to 1, "grow" 0 to 2, and "move" and "tint" 1 to 2. Nothing calls Play;
    // mAutoOnPlay starts it. "move" leaves out its kind and gets the default.
    auto scene = Platform::Json::parse(R"({"name": "UI", "objects": [{"name": "Panel", "components": [
        {"type": "UiAnimation", "fields": {"mAutoOnPlay": true, "mLoopType": "Yoyo", "tweens": [
            {"mId": "fade", "mUiTweenType": "DoFadeCanvasGroup", "mCanvasGroup": {"ref": "Group"}, "mEndAlpha": 1,
             "mDuration": 1, "mEase": "Linear"},
            {"mId": "move", "mRect": {"ref": "Box"}, "mEndVector3": [8, 0, 0], "mDuration": 1, "startTime": 1},
            {"mId": "grow", "mUiTweenType": "DoScale", "mRect": {"ref": "Box"}, "mEndVector3": [2, 2, 2],
             "mDuration": 2, "mEase": "OutQuad"},
            {"mId": "tint", "mUiTweenType": "DoColor", "mGraphic": {"ref": "Box"}, "mEndColor": [1, 0, 0],
             "mDuration": 1, "startTime": 1, "mCustomCurve": true, "mAnimationCurve": [[0, 0, 1, 1], [1, 1, 1, 1]]}]}}],
        "children": [{"name": "Group", "components": [{"type": "CanvasGroup", "fields": {"alpha": 0}}]},
                     {"name": "Box", "components": ["RectTransform", "Image"]}]}]})");
    std::vector<Ref<SceneObject>> roots;
    std::string error;
    ASSERT_TRUE(Platform::SceneFile::Build(scene, &roots, &error)) << error;
    auto anim = roots[0]->GetComponent<UiAnimation>();
    ASSERT_TRUE(anim);
    ASSERT_EQ(anim->tweens.size(), 4u);
    EXPECT_EQ(anim->tweens[3]->mAnimationCurve.length(), 2);
    auto group = roots[0]->FindChild("Group")->GetComponent<CanvasGroup>();
    auto box = roots[0]->FindChild("Box");
    std::vector<std::string> finished;
    anim->OnFinish([&](const std::string& id) { finished.push_back(id); });
    Player::Step(0.25);  // starts, and plays from the next frame
    EXPECT_TRUE(anim->mBInit);
    // The starting frame does not count, so 1.5 s have been played. "move" is half way to 8, and
    // green is half way from 1 to 0.
    Run(1.5);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_FLOAT_EQ(box->GetComponent<Platform::RectTransform>()->anchoredPosition.x, 4);
    EXPECT_FLOAT_EQ(box->GetComponent<Platform::Image>()->color.g, 0.5f);
    EXPECT_EQ(finished, (std::vector<std::string>{"fade"}));
    // Three entries are still running here. If they outlived the object, they would finish during
    // the next 2 s and add their ids.
    Platform::DestroyNow(roots[0]);
    Run(2);
    EXPECT_EQ(finished, (std::vector<std::string>{"fade"}));
    EXPECT_EQ(Platform::Tween::ActiveCount(), 0u);

    std::string bad;
    auto wrong = Platform::Json::parse(R"({"name": "UI", "objects": [{"name": "P", "components": [
        {"type": "UiAnimation", "fields": {"tweens": [{"mUiTweenType": "DoWobble"}]}}]}]})");
    // The roots are not wanted, so null is passed. The error has to lead to the list entry and the
    // field, not just report a bad value.
    EXPECT_FALSE(Platform::SceneFile::Build(wrong, nullptr, &bad));
    EXPECT_NE(bad.find("tweens[0].mUiTweenType"), std::string::npos) << bad;
}

}  // namespace
