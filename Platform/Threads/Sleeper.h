#pragma once
// The sleep of worker loops behind a seam: real by default; tests shorten it without changing how
// often a loop sleeps or polls.
#include <chrono>
#include <functional>

namespace Platform {

class Sleeper {
public:
    using Fn = std::function<void(std::chrono::milliseconds)>;

    // Thread-safe.
    static void Sleep(std::chrono::milliseconds duration);
    // Replaces the sleep (nullptr restores the real one); returns the previous one.
    static Fn Set(Fn fn);
};

// Every sleep lasts `actual` while it lives (a test's short sleep).
class ShortSleeper {
public:
    explicit ShortSleeper(std::chrono::microseconds actual);
    ~ShortSleeper();
    ShortSleeper(const ShortSleeper&) = delete;
    ShortSleeper& operator=(const ShortSleeper&) = delete;

private:
    Sleeper::Fn previous_;
};

}  // namespace Platform
