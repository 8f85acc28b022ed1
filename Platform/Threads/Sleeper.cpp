/*
 * Sends worker sleeps through one replaceable function behind a mutex, with a null pointer
 * standing for the real sleep. ShortSleeper puts the former function back at its end, so nested
 * ones must end in reverse order.
 */
#include "Platform/Threads/Sleeper.h"

#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

namespace {
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const Sleeper::Fn>& Current() {
    static std::shared_ptr<const Sleeper::Fn> fn;
    return fn;
}
}  // namespace

void Sleeper::Sleep(std::chrono::milliseconds duration) {
    // The copied pointer keeps the function alive if Set replaces it during the call, and no lock
    // is held while sleeping.
    std::shared_ptr<const Fn> fn;
    {
        std::lock_guard<std::mutex> guard(Lock());
        fn = Current();
    }
    if (fn)
        (*fn)(duration);
    else
        std::this_thread::sleep_for(duration);
}

Sleeper::Fn Sleeper::Set(Fn fn) {
    std::lock_guard<std::mutex> guard(Lock());
    Fn previous = Current() ? *Current() : Fn();
    Current() = fn ? std::make_shared<const Fn>(std::move(fn)) : nullptr;
    return previous;
}

ShortSleeper::ShortSleeper(std::chrono::microseconds actual)
    : previous_(Sleeper::Set([actual](std::chrono::milliseconds) { std::this_thread::sleep_for(actual); })) {}

ShortSleeper::~ShortSleeper() { Sleeper::Set(std::move(previous_)); }

}  // namespace Platform
