/*
 * Runs an EnvironmentInterpolator on stepped time and checks the environment it blends. A test
 * starts a blend between two environments, moves on with Step, then reads TempEnvironment, the
 * ratios or the InterpolateInfo. Plain values follow a smoothstep of the elapsed share, the hour
 * runs linearly, and sun angle, rain, snow and restarts have rules of their own. Completions are
 * counted in the fixture through the callback from Done.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "OrvaneEngine/render/Environment/EnvironmentInterpolator.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

using namespace OrvaneEngine;

namespace {

std::shared_ptr<Environment> Env(int weather = 0) {
    auto e = std::make_shared<Environment>();
    e->WeatherID = weather;
    return e;
}
// Equal nodes at 0 and 24 make the track constant over the day, so what a test reads does not
// depend on the hour. Nodes already in the track are dropped first.
void SetTrack(OVSequence<float>& track, float v) {
    track.ClearNode();
    track.AddNode(0, v, false);
    track.AddNode(24, v, false);
}

class EnvironmentBlend : public ::testing::Test {
protected:
    void TearDown() override { Platform::Player::Reset(); }
    // One frame, then one blend step as the manager makes it.
    void Step(double dt) {
        // Time moves before the blend step; in the other order each step would see the time of the
        // frame before.
        Platform::Player::Step(dt);
        blender.interpolate(info);
    }
    Platform::TestClock clock;
    EnvironmentInterpolator blender;
    InterpolateInfo info;
    int completions = 0;
    // The callback holds this fixture's address, so it must not be called after the test has
    // ended.
    std::function<void()> Done() {
        return [this] { ++completions; };
    }
};

TEST_F(EnvironmentBlend, TwoSecondsAtThirtyFramesLinearHourSmoothValues) {
    auto src = Env(), target = Env();
    SetTrack(src->Exposure, 0);
    SetTrack(target->Exposure, 10);
    src->CloudTextureScale = 1;
    target->CloudTextureScale = 5;
    // The opposite of the source, so a flag wrongly kept from the source would show. Flags are not
    // blended: the target's value holds from the first step.
    target->CloudEnable = !src->CloudEnable;
    blender.startEnvironmentInterpolate(src, target, 2, 6, 12, Done(), false);
    int steps = 0;
    // The limit ends the loop with a failure below if the blend never completes.
    while (completions == 0 && steps < 100) {
        Step(1.0 / 30);
        ++steps;
        // The completing step is not compared, since a late one, step 61, would put w above 1.
        if (completions) break;
        const float w = steps / 60.0f;
        // At step 15, w is 0.25 and eased is 0.0625 * 2.5 = 0.15625: the hour is 7.5, the exposure
        // 1.5625 and the cloud scale 1.625.
        const float eased = w * w * (3 - 2 * w);
        ASSERT_NEAR(info.time, 6 + 6 * w, 1e-3) << steps;
        ASSERT_TRUE(info.refresh);
        EXPECT_NEAR(blender.TempEnvironment()->Exposure.Value(), 10 * eased, 1e-3) << steps;
        EXPECT_NEAR(blender.TempEnvironment()->CloudTextureScale, 1 + 4 * eased, 1e-3) << steps;
        EXPECT_EQ(blender.TempEnvironment()->CloudEnable, target->CloudEnable);
    }
    // 60 frames of 1/30 s reach 2 s (float sums may land one frame late at most).
    EXPECT_GE(steps, 60);
    EXPECT_LE(steps, 61);
    EXPECT_EQ(completions, 1);
    const float lastTime = info.time;
    blender.interpolate(info);  // a stray step after the end neither calls back again nor blends
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(info.time, lastTime);
}

TEST_F(EnvironmentBlend, SunDirectionTakesTheShortWay) {
    struct Case {
        float s, t, half;
    };
    // From 170 to -170 the plain difference is -340, which wraps to +20, so halfway lies 180. From
    // -90 to 80 the difference of 170 is below a half turn and is not wrapped: -90 + 85 = -5.
    const Case cases[] = {{170, -170, 180}, {-170, 170, 180}, {10, 50, 30}, {-90, 80, -5}};
    for (const auto& c : cases) {
        auto src = Env(), target = Env();
        SetTrack(src->SunDirection, c.s);
        SetTrack(target->SunDirection, c.t);
        // The blend of the case before is still half done here; with false as last argument the
        // new one starts from its own source all the same.
        blender.startEnvironmentInterpolate(src, target, 2, 0, 0, Done(), false);
        Step(1.0);  // w = 0.5, eased 0.5
        const float v = blender.TempEnvironment()->SunDirection.Value();
        // 180 and -180 are the same direction, so only the size is compared; the sign is checked
        // below for the other cases.
        EXPECT_NEAR(std::fabs(v), std::fabs(c.half), 1e-3) << c.s << " -> " << c.t;
        if (c.half != 180) {
            EXPECT_NEAR(v, c.half, 1e-3);
        }
    }
}

TEST_F(EnvironmentBlend, SunnyToRainAndBack) {
    auto sunny = Env(0), rain = Env(1);
    SetTrack(rain->RainStrenth, 0.9f);
    SetTrack(rain->RainDropSize, 3000);
    rain->RainTerrainDarkBias = 0.4f;
    blender.startEnvironmentInterpolate(sunny, rain, 1, 0, 0, Done(), false);
    Step(0.01);
    EXPECT_NEAR(blender.RainRatio(), 0, 1e-4);
    EXPECT_EQ(blender.TempEnvironment()->WeatherID, 1);
    EXPECT_FLOAT_EQ(blender.TempEnvironment()->RainDropSize.Value(), 3000);  // the rain side's value
    float last = 0;
    // With the step above this makes 99 steps of 0.01 s, or 0.99 s of 1 s, so the ratio is close
    // to the target's 0.9 and the callback has not yet run.
    for (int i = 0; i < 98; ++i) {
        Step(0.01);
        EXPECT_EQ(blender.TempEnvironment()->WeatherID, 1);
        EXPECT_GE(blender.RainRatio(), last);
        last = blender.RainRatio();
        EXPECT_FLOAT_EQ(blender.TempEnvironment()->RainStrenth.Value(), blender.RainRatio());
    }
    EXPECT_NEAR(blender.RainRatio(), 0.9f, 0.05f);
    EXPECT_EQ(completions, 0);

    blender.startEnvironmentInterpolate(rain, sunny, 1, 0, 0, Done(), false);
    Step(0.001);
    EXPECT_NEAR(blender.RainRatio(), 0.9f, 0.2f);  // a = ratio^0.25 falls fast from 0.9
    // The mixed environment keeps the rainy id while the rain fades, although the target is now
    // the sunny one.
    EXPECT_EQ(blender.TempEnvironment()->WeatherID, 1);
}

// Level and depth stay at the source's values, 0.1 and 2 towards snow or 0.9 and 4 away from it,
// while the weather id is the snowy one both ways.
TEST_F(EnvironmentBlend, SnowPairsKeepTheSourceSnow) {
    for (bool toSnow : {true, false}) {
        auto sunny = Env(0), snow = Env(3);
        snow->SnowLevel = 0.9f;
        snow->SnowDepth = 4;
        sunny->SnowLevel = 0.1f;
        sunny->SnowDepth = 2;
        SetTrack(snow->SnowLayer1, 0.7f);
        auto src = toSnow ? sunny : snow, target = toSnow ? snow : sunny;
        blender.startEnvironmentInterpolate(src, target, 2, 0, 0, Done(), false);
        Step(0.5);
        const auto& temp = *blender.TempEnvironment();
        EXPECT_EQ(temp.WeatherID, 3);
        EXPECT_FLOAT_EQ(temp.SnowLevel, src->SnowLevel) << toSnow;
        EXPECT_FLOAT_EQ(temp.SnowDepth, src->SnowDepth) << toSnow;
        // 0.5 s of 2 s. The ratio is linear: an eased one would be 0.15625.
        EXPECT_NEAR(blender.SnowRatio(), 0.25f, 1e-4);
        // Snow-layer tracks follow the snowy side whichever way the blend runs.
        EXPECT_FLOAT_EQ(blender.TempEnvironment()->SnowLayer1.Value(), 0.7f);
    }
}

TEST_F(EnvironmentBlend, ABlendStartedInsideAnotherContinuesFromIt) {
    struct Case {
        // The length of the running blend and the length asked for in the restart.
        float first, second;
        int framesToEnd;  // frames of 0.1 s after the restart
    };
    // 3 s, 1 s into 5 s: 3 - 4 < 0, done at once. 5 s, 1 s into 3 s: 5 - 2 = 3 s.
    const Case cases[] = {{5, 3, 1}, {3, 5, 30}};
    for (const auto& c : cases) {
        auto a = Env(), b = Env(), d = Env();
        SetTrack(b->Exposure, 10);
        blender.startEnvironmentInterpolate(a, b, c.first, 0, 0, Done(), false);
        for (int i = 0; i < 10; ++i) Step(0.1);
        // Clears the completion counted in the case before, which would otherwise end the loop
        // below at once.
        completions = 0;
        blender.startEnvironmentInterpolate(a, d, c.second, 0, 0, Done(), true);
        // The length may come out negative here, -1 in the first case, without an exception: only
        // the length asked for has to be positive.
        EXPECT_NEAR(blender.Duration(), c.second - (c.first - 1), 1e-4);
        int frames = 0;
        while (!completions && frames < 100) {
            Step(0.1);
            ++frames;
        }
        // Summed float steps may land one frame off.
        EXPECT_NEAR(frames, c.framesToEnd, 1) << c.first << "/" << c.second;
    }
}

TEST_F(EnvironmentBlend, FrozenSourceAndPausedFrames) {
    auto a = Env(), b = Env(), d = Env();
    SetTrack(a->Exposure, 0);
    SetTrack(b->Exposure, 10);
    SetTrack(d->Exposure, 10);
    blender.startEnvironmentInterpolate(a, b, 2, 0, 0, Done(), false);
    Step(1);
    const float mid = blender.TempEnvironment()->Exposure.Value();
    EXPECT_NEAR(mid, 5, 1e-4);
    // The restart takes the blended values of this moment as its source, so what is shown does not
    // jump.
    blender.startEnvironmentInterpolate(a, d, 3, 0, 0, Done(), true);  // 3 - 1 = 2 s from the mid record
    for (int i = 0; i < 5; ++i) Step(0);  // paused: nothing moves
    EXPECT_NEAR(blender.TempEnvironment()->Exposure.Value(), mid, 1e-4);
    EXPECT_EQ(blender.Ratio(), 0);
    EXPECT_EQ(completions, 0);
    Step(1);
    // Half of the 2 s has passed and the eased share is 0.5 as well: 5 + (10 - 5) * 0.5 = 7.5.
    // Starting again from a would give 5.
    EXPECT_NEAR(blender.TempEnvironment()->Exposure.Value(), 7.5f, 1e-3);  // from 5, not from a's 0
}

TEST_F(EnvironmentBlend, NonPositiveDurationThrowsAndChangesNothing) {
    auto a = Env(), b = Env();
    blender.startEnvironmentInterpolate(a, b, 4, 1, 2, Done(), false);
    // NaN has to be refused too, and it would slip through a plain test for d <= 0.
    for (float d : {0.0f, -1.0f, NAN}) {
        try {
            blender.startEnvironmentInterpolate(b, a, d, 0, 0, Done(), false);
            ADD_FAILURE() << d;
        } catch (const OrvaneEngineCore::ArgumentException& e) {
            EXPECT_STREQ(e.what(), "Duration time must be greater than zero");
        }
        // Still the length of the blend started above: the argument is checked before any state is
        // touched.
        EXPECT_EQ(blender.Duration(), 4);
    }
}

}  // namespace
