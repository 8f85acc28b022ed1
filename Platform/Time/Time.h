#pragma once
// Frame time as the frame loop sees it. Player::Step(dt) advances it once per frame; read it on
// the main thread. Real time comes from an injectable source (steady clock by default; TestClock
// in tests), so "real" waits and timers are testable.
#include <cstdint>
#include <functional>

namespace Platform {

class Time {
public:
    // Scaled time at the start of this frame (inside FixedUpdate: the fixed-step time).
    static double time();
    // Scaled frame delta (inside FixedUpdate: fixedDeltaTime).
    static double deltaTime();
    static double unscaledTime();
    static double unscaledDeltaTime();
    // Seconds of real time since start, read live from the real-time source.
    static double realtimeSinceStartup();
    static int frameCount();

    static double timeScale();
    static void timeScale(double scale);  // negative values are refused (clamped to 0)
    static double fixedDeltaTime();
    static void fixedDeltaTime(double step);  // must be > 0
    static double fixedTime();
    static bool inFixedTimeStep();

    // The real-time source: seconds since an arbitrary origin; nullptr restores the steady
    // clock. The origin is taken when the source is set, so real time restarts at 0.
    using RealSource = std::function<double()>;
    static void SetRealSource(RealSource source);

    // Frame loop side.
    static void BeginFrame(double dt);
    static void BeginFixedStep();
    static void EndFixedStep();
    // Zero time, frame count 0, scale 1, fixed step 0.02; keeps the real source.
    static void Reset();
};

// Due times compare with this slack, so sums of frame deltas that should meet a due time do.
inline constexpr double kTimeEpsilon = 1e-9;

// Collects scaled time into whole fixed steps.
struct FixedStepper {
    double accumulator = 0;
    // Number of fixed steps due after adding dt (scaled).
    int Add(double scaledDt, double step);
};

}  // namespace Platform
