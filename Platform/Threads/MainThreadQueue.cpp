/*
 * Keeps one mutex-guarded queue of callbacks that any thread may fill and the frame loop empties.
 * Drain takes the whole queue as a batch and runs it with the lock released, sending what an
 * action throws to Log. The same state holds the thread id that IsMainThread compares with.
 */
#include "Platform/Threads/MainThreadQueue.h"

#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "Platform/Threads/Log.h"

namespace Platform {

namespace {
struct QueueState {
    std::mutex lock;
    std::deque<MainThreadQueue::Action> items;
    std::thread::id mainThread = std::this_thread::get_id();
};
QueueState& State() {
    static QueueState s;
    return s;
}
// Touch the state at load time so the loading thread counts as the main one.
[[maybe_unused]] const bool kInit = (State(), true);
}  // namespace

void MainThreadQueue::Post(Action action) {
    if (!action) return;
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    s.items.push_back(std::move(action));
}

size_t MainThreadQueue::Drain() {
    auto& s = State();
    {
        // Nothing posted: no batch (a deque allocates even empty), so a quiet frame allocates nothing.
        std::lock_guard<std::mutex> lock(s.lock);
        if (s.items.empty()) return 0;
    }
    std::deque<Action> batch;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        batch.swap(s.items);
    }
    // An action can call Post or Clear here because the mutex is free. With three items queued and
    // one posting itself again, Drain returns 3 and Pending then gives 1.
    for (auto& action : batch) {
        try {
            action();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("MainThreadQueue: unknown exception");
        }
    }
    return batch.size();
}

size_t MainThreadQueue::Pending() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.items.size();
}

void MainThreadQueue::Clear() {
    auto& s = State();
    // Declared before the guard, so it is destroyed after the unlock; a captured object's
    // destructor may then call Post.
    std::deque<Action> dropped;
    std::lock_guard<std::mutex> lock(s.lock);
    dropped.swap(s.items);
}

bool MainThreadQueue::IsMainThread() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.mainThread == std::this_thread::get_id();
}

void MainThreadQueue::SetMainThread() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    s.mainThread = std::this_thread::get_id();
}

}  // namespace Platform
