#pragma once
// A clock for tests: while one lives, real time and wall time stand still except when advanced,
// and Player::Step(dt) advances them by dt together with frame time. Nothing waits for real.
#include <atomic>
#include <cstdint>

namespace Platform {

class TestClock {
public:
    // Starts real time at 0 and wall time at the given Unix milliseconds (2024-01-01 UTC).
    explicit TestClock(int64_t unixMs = 1704067200000LL);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // Moves real and wall time only (not frame time): a frame that took longer than its dt.
    void Advance(double seconds);
    double RealSeconds() const { return real_; }
    int64_t UnixMilliseconds() const;

    // The installed clock, or nullptr.
    static TestClock* Current();

private:
    std::atomic<double> real_{0};  // read by worker threads through Time
    int64_t startMs_;
    TestClock* previous_;
};

}  // namespace Platform
