/*
 * Keeps the frame, fixed-step and real-time clocks in one static state. The frame loop moves the
 * first two through BeginFrame and the BeginFixedStep/EndFixedStep pair, and the getters just read
 * what was stored. Real time is computed on each call from the source and an origin, and only that
 * part is guarded by a lock. The rest has none and belongs to one thread.
 */
#include "Platform/Time/Time.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace Platform {

namespace {
struct TimeState {
    double time = 0, deltaTime = 0, unscaledTime = 0, unscaledDeltaTime = 0;
    double fixedTime = 0, fixedDeltaTime = 0.02, timeScale = 1;
    int frameCount = 0;
    bool inFixed = false;

    std::mutex sourceLock;  // real time is read from any thread
    Time::RealSource source;
    double origin = 0;
};
TimeState& S() {
    static TimeState s;
    return s;
}
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// Takes the origin during static initialization, so real time counts from program start and not
// from the steady clock's own epoch.
[[maybe_unused]] const bool kInit = (S().origin = SteadySeconds(), true);
}  // namespace

double Time::time() { return S().inFixed ? S().fixedTime : S().time; }
double Time::deltaTime() { return S().inFixed ? S().fixedDeltaTime : S().deltaTime; }
double Time::unscaledTime() { return S().unscaledTime; }
double Time::unscaledDeltaTime() { return S().unscaledDeltaTime; }
int Time::frameCount() { return S().frameCount; }
double Time::timeScale() { return S().timeScale; }
void Time::timeScale(double scale) { S().timeScale = std::max(0.0, scale); }
double Time::fixedDeltaTime() { return S().fixedDeltaTime; }
void Time::fixedDeltaTime(double step) {
    if (step > 0) S().fixedDeltaTime = step;
}
double Time::fixedTime() { return S().fixedTime; }
bool Time::inFixedTimeStep() { return S().inFixed; }

double Time::realtimeSinceStartup() {
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.sourceLock);
    return (s.source ? s.source() : SteadySeconds()) - s.origin;
}

void Time::SetRealSource(RealSource source) {
    auto& s = S();
    // The source is called with this lock held, here and in realtimeSinceStartup(), so it must not
    // read real time itself.
    std::lock_guard<std::mutex> lock(s.sourceLock);
    s.source = std::move(source);
    s.origin = s.source ? s.source() : SteadySeconds();
}

void Time::BeginFrame(double dt) {
    auto& s = S();
    dt = std::max(0.0, dt);
    s.frameCount += 1;
    s.unscaledDeltaTime = dt;
    s.unscaledTime += dt;
    s.deltaTime = dt * s.timeScale;
    s.time += s.deltaTime;
}

void Time::BeginFixedStep() {
    auto& s = S();
    // Time moves before the flag is set, so the first step after a reset sees 0.02, not 0.
    s.fixedTime += s.fixedDeltaTime;
    s.inFixed = true;
}
void Time::EndFixedStep() { S().inFixed = false; }

void Time::Reset() {
    auto& s = S();
    s.time = s.deltaTime = s.unscaledTime = s.unscaledDeltaTime = s.fixedTime = 0;
    s.fixedDeltaTime = 0.02;
    s.timeScale = 1;
    s.frameCount = 0;
    s.inFixed = false;
}

// With step 0.02, adding 0.05 returns 2 and carries 0.01 to the next call. The step must be above
// 0 for the loop to end.
int FixedStepper::Add(double scaledDt, double step) {
    accumulator += scaledDt;
    int n = 0;
    // A small tolerance keeps 0.1 = 5 x 0.02 from losing a step to rounding.
    while (accumulator + kTimeEpsilon >= step) {
        accumulator -= step;
        ++n;
    }
    // The tolerance can take a step slightly early, which leaves a tiny negative rest.
    if (accumulator < 0) accumulator = 0;
    return n;
}

}  // namespace Platform
