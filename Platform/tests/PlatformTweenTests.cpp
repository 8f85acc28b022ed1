// Value tweens in the frame loop's "tweens" stage: linear steps on scaled time from the frame
// after the one that made them, completion once, kill, and copies of one handle.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Platform/Tween/Tween.h"

using Platform::Player;
using Platform::Time;
using Platform::Tween;

namespace {

struct TweenScene {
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
    Tween t = Tween::To(0, 100, 1.0, [&](float v) { seen.push_back(std::to_string(static_cast<int>(v + 0.5f))); });
    t.OnComplete([&] { seen.push_back("done"); });
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(Tween::ActiveCount(), 1u);
    Time::timeScale(0.5);
    Player::Step(0.5);  // at half speed: a quarter of the way
    Time::timeScale(1);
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
    copy.Kill();
    EXPECT_FALSE(a.IsActive());
    Player::Step(5);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(completes, 0);

    // Killed in its own update; a throwing callback ends only its tween.
    Tween self;
    self = Tween::To(0, 1, 1.0, [&](float) { self.Kill(); });
    Platform::LogCapture cap;
    Tween thrower = Tween::To(0, 1, 1.0, [](float) { throw std::runtime_error("boom"); });
    int other = 0;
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
    first.OnComplete([&] { second = Tween::To(0, 10, 1.0, [&](float v) { inner.push_back(v); }); });
    Player::Step(0.5);
    EXPECT_TRUE(inner.empty());
    Player::Step(0.5);
    EXPECT_EQ(inner, std::vector<float>{5});
}

}  // namespace
