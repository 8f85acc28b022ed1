// Value tweens in the frame loop's "tweens" stage: linear steps on scaled time from the frame
// after the one that made them, completion once, kill, and copies of one handle.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using Platform::Player;
using Platform::Time;
using Platform::Tween;

namespace {

// Shared setup for the tests that step frames. The clock member is built before the constructor
// body and destroyed after the destructor body, so both Player resets run under the test clock.
// Tweens and the time scale are static state, so the destructor clears them, or one test's
// leftovers could reach the next.
struct TweenScene {
    Platform::TestClock clock;
    TweenScene() { Player::Reset(); }
    ~TweenScene() {
        Tween::KillAll();
        Time::timeScale(1);
        Player::Reset();
    }
};

TEST(PlatformTween, StepsLinearlyOnScaledTimeAndCompletesOnce) {
    TweenScene scene;
    std::vector<std::string> seen;
    // Adding 0.5 before the cast rounds to the nearest whole number, so a float like 24.9999 is
    // recorded as "25".
    Tween t = Tween::To(0, 100, 1.0, [&](float v) { seen.push_back(std::to_string(static_cast<int>(v + 0.5f))); })
                  .SetEase(Platform::Ease::Linear);
    t.OnComplete([&] { seen.push_back("done"); });
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(Tween::ActiveCount(), 1u);
    Time::timeScale(0.5);
    Player::Step(0.5);  // at half speed: a quarter of the way
    Time::timeScale(1);
    // Three of these steps give 50, 75 and 100; the fourth finds the tween finished and must add
    // nothing.
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
    EXPECT_EQ(seen, (std::vector<std::string>{"25", "50", "75", "100", "done"}));
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(t.IsComplete());
    Player::Step(0.25);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(Tween::ActiveCount(), 0u);
}

TEST(PlatformTween, KillFromAnyCopyOrCallbackStopsIt) {
    TweenScene scene;
    int updates = 0, completes = 0;
    Tween a = Tween::To(0, 1, 1.0, [&](float) { ++updates; });
    a.OnComplete([&] { ++completes; });
    Tween copy = a;
    Player::Step(0.1);
    // Both handles name one tween, so killing through the copy shows in a, and the 5 s step below,
    // long enough to finish it, brings neither an update nor a completion.
    copy.Kill();
    EXPECT_FALSE(a.IsActive());
    Player::Step(5);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(completes, 0);

    // Killed in its own update; a throwing callback ends only its tween.
    Tween self;
    // The handle is declared first and assigned after, so the lambda's reference names the
    // finished handle by the time a step calls it.
    self = Tween::To(0, 1, 1.0, [&](float) { self.Kill(); });
    Platform::LogCapture cap;
    Tween thrower = Tween::To(0, 1, 1.0, [](float) { throw std::runtime_error("boom"); });
    int other = 0;
    // Its update in the same step shows that neither the kill nor the exception stops other
    // tweens.
    Tween survivor = Tween::To(0, 1, 0.0, [&](float v) { other += v == 1; });
    Player::Step(0.1);
    EXPECT_FALSE(self.IsActive());
    EXPECT_FALSE(thrower.IsActive());
    EXPECT_EQ(other, 1);  // zero seconds: done on its first step
    EXPECT_TRUE(survivor.IsComplete());
    bool logged = false;
    for (const auto& t : cap.Texts()) logged = logged || t.find("Tween: onUpdate threw: boom") != std::string::npos;
    EXPECT_TRUE(logged);
    Tween none;
    none.Kill();  // a handle of no tween
    EXPECT_FALSE(none);
}

TEST(PlatformTween, ATweenMadeInACallbackStartsOnTheNextFrame) {
    TweenScene scene;
    std::vector<float> inner;
    Tween second;
    Tween first = Tween::To(0, 1, 0.0, nullptr);
    // Runs inside the first Step, as a zero-length tween completes there. The new tween gets no
    // time from that frame, so inner stays empty; the next 0.5 s of its 1 s gives 0 + 10 * 0.5 =
    // 5.
    first.OnComplete([&] { second = Tween::To(0, 10, 1.0, [&](float v) { inner.push_back(v); }).SetEase(Platform::Ease::Linear); });
    Player::Step(0.5);
    EXPECT_TRUE(inner.empty());
    Player::Step(0.5);
    EXPECT_EQ(inner, std::vector<float>{5});
}

using namespace Platform;

TEST(PlatformTween, EveryEaseRunsFromZeroToOne) {
    // Walks the enum by reflection, so an ease added later is checked without touching this loop;
    // the count below then has to be raised.
    for (const auto& [name, value] : Reflect::EnumOf<Ease>().members) {
        const Ease e = static_cast<Ease>(value);
        EXPECT_EQ(EaseValue(e, 0), 0) << name;
        EXPECT_EQ(EaseValue(e, 1), 1) << name;
        EXPECT_TRUE(std::isfinite(EaseValue(e, 0.37f))) << name;
    }
    EXPECT_EQ(Reflect::EnumOf<Ease>().members.size(), 31u);
    // 1 - (1 - 0.5)^2 = 0.75, and for InCubic 0.5^3 = 0.125.
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(EaseValue(Ease::InCubic, 0.5f), 0.125f);
    // The second arc of the bounce: 7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75.
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutBounce, 0.5f), 0.765625f);
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0);  // Back overshoots below the start
}

TEST(PlatformTween, SettingsAreMadeOnceWithTheirDefaults) {
    TweenSettings& a = Tween::Init();
    TweenSettings& b = Tween::Init();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Tween::SettingsMade(), 1);
    EXPECT_EQ(a.defaultEase, Ease::OutQuad);
    EXPECT_TRUE(a.defaultAutoKill);
    EXPECT_EQ(a.defaultLoopType, LoopType::Restart);
    EXPECT_FALSE(a.defaultUpdateOnUnscaled);
}

// The loading screen's slider: its value to 100 over 1 s, the text showing whole numbers.
TEST(PlatformTween, LoadingScreenShape) {
    TweenScene scene;
    std::vector<int> shown;
    int completes = 0;
    Tween t;
    // Truncating drops the fraction, so the first value, about 51.77, shows as 51.
    t = Tween::To(37, 100, 1.0, [&](float v) { shown.push_back(static_cast<int>(std::trunc(v))); });
    t.OnComplete([&] {
        ++completes;
        // Kills the tween from inside its own completion, which must neither run the callback
        // again nor add an update.
        t.Kill();
    });
    // Eight steps of 0.125 s fill the second; the last two must change nothing.
    for (int i = 0; i < 10; ++i) Player::Step(0.125);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown.front(), 51);  // OutQuad at 1/8: 37 + 63 * 0.234375
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(completes, 1);
    t.Kill();
    t.Restart().PlayForward();
    Player::Step(0.1);
    EXPECT_EQ(shown.size(), 8u);
    EXPECT_FALSE(t.IsActive());
}

TEST(PlatformTween, LoopsRestartYoyoAndIncremental) {
    TweenScene scene;
    struct Row {
        LoopType type;
        std::vector<float> seen;
    };
    // Three loops of 1 s in half-second steps give six values. Restart jumps back to 0 for each
    // loop, Yoyo turns round at each end, and Incremental starts each loop where the last one
    // ended, so the third runs from 20 to 30.
    for (const Row& r : {Row{LoopType::Restart, {5, 10, 5, 10, 5, 10}}, Row{LoopType::Yoyo, {5, 10, 5, 0, 5, 10}},
                         Row{LoopType::Incremental, {5, 10, 15, 20, 25, 30}}}) {
        std::vector<float> seen;
        int completes = 0;
        float v = 0;
        // This form takes a getter for the start value, and v lives inside the loop so that each
        // row starts from 0.
        Tween t = Tween::To([&] { return v; }, [&](float x) { v = x, seen.push_back(x); }, 10.f, 1.0)
                      .SetEase(Ease::Linear)
                      .SetLoops(3, r.type)
                      .OnComplete([&] { ++completes; });
        for (int i = 0; i < 8; ++i) Player::Step(0.5);
        EXPECT_EQ(seen, r.seen) << static_cast<int>(r.type);
        EXPECT_EQ(completes, 1);
        EXPECT_FALSE(t.IsActive());
    }
    // Forever: never completes.
    int completes = 0;
    // The 2 s stepped below are eight passes of 0.25 s, and a null setter is accepted.
    Tween forever = Tween::To(0, 1, 0.25, nullptr).SetLoops(-1).OnComplete([&] { ++completes; });
    for (int i = 0; i < 20; ++i) Player::Step(0.1);
    EXPECT_TRUE(forever.IsPlaying());
    EXPECT_EQ(completes, 0);
}

TEST(PlatformTween, ScaledAndUnscaledTimeAtTimeScaleZero) {
    TweenScene scene;
    float scaled = 0, unscaled = 0;
    // The returned handles are dropped at once; the unscaled tween still moves, so a running tween
    // does not depend on its handle.
    Tween::To(0, 1, 1.0, [&](float v) { scaled = v; }).SetEase(Ease::Linear);
    Tween::To(0, 1, 1.0, [&](float v) { unscaled = v; }).SetEase(Ease::Linear).SetUnscaled();
    Time::timeScale(0);
    Player::Step(0.5);
    EXPECT_EQ(scaled, 0);
    EXPECT_FLOAT_EQ(unscaled, 0.5f);
}

TEST(PlatformTween, DelayPlaybackRewindAndKill) {
    TweenScene scene;
    auto object = SceneObject::Create("mover");
    Ref<Transform> tf = object->GetComponent<Transform>();
    object->transform()->localPosition = {1, 0, 0};
    std::vector<std::string> calls;
    Tween t = Tween::LocalMoveX(tf, 5, 1.0)
                  .SetEase(Ease::Linear)
                  .SetDelay(0.5)
                  .SetAutoKill(false)
                  .OnComplete([&] { calls.push_back("complete"); })
                  .OnRewind([&] { calls.push_back("rewind"); });
    object->transform()->localPosition.x = 2;  // the start is read when the delay ends
    // The first step uses up the delay; the second covers half of the way from 2 to 5, which is
    // 3.5.
    Player::Step(0.5);
    Player::Step(0.5);
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 3.5f);
    t.Pause();
    Player::Step(0.5);
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 3.5f);
    EXPECT_FALSE(t.IsPlaying());
    t.Play();
    Player::Step(1);
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 5);
    EXPECT_TRUE(t.IsComplete());
    EXPECT_TRUE(t.IsActive());  // no auto-kill
    t.PlayBackwards();
    EXPECT_TRUE(t.IsBackwards());
    // Playing back starts from the end: 5 - 3 * 0.25 = 4.25.
    Player::Step(0.25);
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 4.25f);
    // Longer than the 0.75 s left, so the tween stops at its start value, 2, and reports a rewind.
    Player::Step(2);
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"complete", "rewind"}));
    t.Restart();
    Player::Step(0.75);  // delay again, then a quarter
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 2.75f);
    // Rewind goes to the start and stays there, while Restart above went on playing.
    t.Rewind();
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 2);
    EXPECT_FALSE(t.IsPlaying());
    t.Kill(true);  // jumps to the end and completes
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 5);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(calls, (std::vector<std::string>{"complete", "rewind", "rewind", "rewind", "complete"}));
    t.Restart().SetDelay(1).PlayBackwards();  // a killed handle takes every call
    Tween none;
    none.SetLoops(3).Restart().Kill(true);
    EXPECT_FALSE(none.IsPlaying());
}

TEST(PlatformTween, TransformShortcutsAndADestroyedTargetEndsSilently) {
    TweenScene scene;
    auto object = SceneObject::Create("turner");
    Ref<Transform> tf = object->GetComponent<Transform>();
    // From 350 to 10 the short way is 20 degrees through 360, so each quarter turns 5.
    object->transform()->localEulerAngles({0, 350, 0});
    std::vector<float> angles;
    Tween::LocalRotate(tf, {0, 10, 0}, 1.0).SetEase(Ease::Linear).OnUpdate([&] {
        angles.push_back(object->transform()->localEulerAngles().y);
    });
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
    ASSERT_EQ(angles.size(), 4u);
    // Shifting by 10 before the modulo maps 355, 0, 5 and 10 to 5, 10, 15 and 20, so a reading of
    // 360 in place of 0 also passes.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(std::fmod(angles[i] + 10, 360.f), 5.f * (i + 1), 1e-2) << i;

    object->transform()->localPosition = {0, 0, 0};
    std::vector<float> ys;
    Tween::LocalJump(tf, {4, 0, 0}, 2, 2, 1.0).SetEase(Ease::Linear).OnUpdate([&] {
        ys.push_back(object->transform()->localPosition.y);
    });
    // Each hop lasts half a second, so the steps land in turn on a top and on the ground.
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
    EXPECT_EQ(ys, (std::vector<float>{2, 0, 2, 0}));  // two hops of height 2
    EXPECT_FLOAT_EQ(object->transform()->localPosition.x, 4);

    Tween::LookAt(tf, object->transform()->position() + Vec3(0, 0, -10), 0.5);
    Player::Step(0.5);
    EXPECT_TRUE((object->transform()->rotation() * Vec3::forward) == Vec3(0, 0, -1));

    int calls = 0;
    Tween gone = Tween::LocalScale(tf, {2, 2, 2}, 1.0).OnUpdate([&] { ++calls; }).OnComplete([&] { ++calls; });
    Player::Step(0.25);
    // Destroying the target ends the tween without a callback, so calls keeps the 1 from the
    // update before it.
    DestroyNow(object);
    Player::Step(0.25);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gone.IsActive());
}

TEST(PlatformTween, UiShortcutsIntegersAndSnapping) {
    TweenScene scene;
    auto object = SceneObject::Create("panel");
    auto rect = object->AddComponent<RectTransform>();
    auto image = object->AddComponent<Image>();
    auto group = object->AddComponent<CanvasGroup>();
    // The z of 3 is set to show that the anchor tween below changes y only.
    rect->anchoredPosition3D({0, 0, 3});
    int counter = 0;
    std::vector<int> counts;
    Tween::ToInt(0, 5, 1.0, [&](int v) { counts.push_back(v), counter = v; }).SetEase(Ease::Linear);
    std::vector<float> ys;
    Tween::AnchorPosY(rect, 10, 1.0).SetEase(Ease::Linear).SetSnapping().OnUpdate([&] { ys.push_back(rect->anchoredPosition.y); });
    Tween::SizeDelta(rect, {200, 50}, 1.0).SetEase(Ease::Linear);
    Tween::ColorTo(Ref<Graphic>(image), {1, 0, 0, 1}, 1.0).SetEase(Ease::Linear);
    Tween::Fade(group, 0, 1.0).SetEase(Ease::Linear);
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 4, 5}));  // 1.25, 2.5 and 3.75 round half to even
    EXPECT_EQ(ys, (std::vector<float>{2, 5, 8, 10}));    // 2.5 and 7.5 too
    EXPECT_EQ(rect->sizeDelta, Vec2(200, 50));
    EXPECT_EQ(image->color, Color(1, 0, 0, 1));
    EXPECT_EQ(group->alpha, 0);
    EXPECT_EQ(object->transform()->localPosition.z, 3);
    EXPECT_EQ(rect->anchoredPosition3D(), Vec3(0, 10, 3));
    Tween::Fade(Ref<Graphic>(image), 0.5f, 0.0);
    Tween::AnchorJump(rect, {10, 0, 3}, 5, 0, 0.0);  // no hops: a plain move
    Player::Step(0.1);
    EXPECT_EQ(image->color.a, 0.5f);
    EXPECT_EQ(rect->anchoredPosition3D(), Vec3(10, 0, 3));
}

TEST(PlatformTween, SequencesPlaceTweensAfterDelaysAndIntervals) {
    TweenScene scene;
    float a = 0, b = 0;
    std::vector<std::string> calls;
    TweenSequence seq;
    seq.Append(Tween::To([&] { return a; }, [&](float v) { a = v; }, 1.f, 1.0).SetEase(Ease::Linear).OnComplete([&] {
           calls.push_back("a");
       }))
        .Append(Tween::To([&] { return b; }, [&](float v) { b = v; }, 2.f, 1.0).SetEase(Ease::Linear).SetDelay(0.5))
        .AppendInterval(0.5);
    seq.SetAutoKill(false).OnComplete([&] { calls.push_back("seq"); }).OnRewind([&] { calls.push_back("seq rewind"); });
    // 1 for a, 0.5 + 1 for b with its delay, and 0.5 of interval.
    EXPECT_DOUBLE_EQ(seq.Duration(), 3.0);
    Player::Step(0.5);
    EXPECT_FLOAT_EQ(a, 0.5f);
    Player::Step(1);
    EXPECT_FLOAT_EQ(a, 1);
    EXPECT_EQ(b, 0);  // still in its delay
    Player::Step(0.5);
    EXPECT_FLOAT_EQ(b, 1);
    Player::Step(1);
    EXPECT_FLOAT_EQ(b, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "seq"}));
    seq.PlayBackwards();
    // From 3 s back to 2 s: half a second of interval, then half of b's way, from 2 to 1.
    Player::Step(1);
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_FLOAT_EQ(a, 1);
    Player::Step(5);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(calls.back(), "seq rewind");
    EXPECT_EQ(Tween::ActiveCount(), 1u);  // the appended tweens run inside it

    // Yoyo loops of a whole sequence.
    float c = 0;
    TweenSequence yoyo;
    yoyo.Append(Tween::To([&] { return c; }, [&](float v) { c = v; }, 4.f, 1.0).SetEase(Ease::Linear)).SetLoops(2, LoopType::Yoyo);
    std::vector<float> seen;
    yoyo.OnUpdate([&] { seen.push_back(c); });
    // Out over two steps, back over two; the fifth finds the sequence ended and records nothing.
    for (int i = 0; i < 5; ++i) Player::Step(0.5);
    EXPECT_EQ(seen, (std::vector<float>{2, 4, 2, 0}));
}

TEST(PlatformTween, ACurveShapesTheValues) {
    TweenScene scene;
    std::vector<float> seen;
    // Two keys share time 0.5, so the curve climbs to 0.5 there and then jumps to 1 and stays
    // level.
    Curve halfThenJump({{0, 0, 0, 1}, {0.5f, 0.5f, 1, 0}, {0.5f, 1, 0, 0}, {1, 1, 0, 0}});
    // The later SetEase replaces the earlier, whose curve would have ended at 20.
    Tween::To(0, 10, 1.0, [&](float v) { seen.push_back(v); }).SetEase(Curve::Linear(0, 0, 1, 2)).SetEase(halfThenJump);
    for (int i = 0; i < 4; ++i) Player::Step(0.25);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen[0], 10 * halfThenJump.Evaluate(0.25f), 1e-5);
    EXPECT_EQ(seen[2], 10);
    EXPECT_EQ(seen[3], 10);
}

}  // namespace
