/*
 * Keeps pending calls in one list for the process and runs the due ones at each Tick. Tick first
 * notes the time and id of the due calls, then looks each up again before running it, because an
 * action may add or cancel calls and so move or remove entries. Nothing is locked, so all use has
 * to stay on one thread.
 */
#include "Platform/Time/DelayedCalls.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Platform {

namespace {
struct Call {
    int id;
    double due;
    double repeat;
    std::function<void()> action;
    DelayedCalls::Alive alive;
    const void* owner;
    std::string name;
};
struct State {
    std::vector<Call> calls;
    int nextId = 1;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

int DelayedCalls::Add(double delay, std::function<void()> action, Alive alive, const void* owner, std::string name,
                      double repeat) {
    if (!action) return 0;
    auto& s = S();
    int id = s.nextId++;
    s.calls.push_back({id, Time::time() + std::max(0.0, delay), repeat, std::move(action), std::move(alive), owner,
                       std::move(name)});
    return id;
}

bool DelayedCalls::Cancel(int id) {
    return std::erase_if(S().calls, [id](const Call& c) { return c.id == id; }) > 0;
}

size_t DelayedCalls::CancelAll(const void* owner, std::string_view name) {
    return std::erase_if(S().calls,
                         [&](const Call& c) { return c.owner == owner && (name.empty() || c.name == name); });
}

bool DelayedCalls::IsPending(const void* owner, std::string_view name) {
    const auto& calls = S().calls;
    return std::any_of(calls.begin(), calls.end(),
                       [&](const Call& c) { return c.owner == owner && (name.empty() || c.name == name); });
}

void DelayedCalls::Tick() {
    auto& s = S();
    const double now = Time::time();
    std::vector<std::pair<double, int>> due;
    for (const auto& c : s.calls)
        if (c.due <= now + kTimeEpsilon) due.emplace_back(c.due, c.id);
    // Equal times fall back to the id, so such calls run in the order they were added.
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        auto it = std::find_if(s.calls.begin(), s.calls.end(), [id = id](const Call& c) { return c.id == id; });
        if (it == s.calls.end()) continue;  // cancelled by an earlier call
        bool alive = true;
        try {
            alive = !it->alive || it->alive();
        } catch (...) {
            alive = false;
        }
        // Run from a copy: the action may cancel its own call or grow the list, which would
        // destroy or move the function during the call.
        std::function<void()> action = it->action;
        // Settled before the action runs, so the action can cancel its own repeat. With repeat 2,
        // a call due at 10 and reached at 10.5 is next due at 12.5.
        if (!alive || it->repeat <= 0)
            s.calls.erase(it);
        else
            it->due = now + it->repeat;
        if (!alive) continue;
        try {
            action();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("DelayedCalls: unknown exception");
        }
    }
}

size_t DelayedCalls::Count() { return S().calls.size(); }

void DelayedCalls::Clear() {
    std::vector<Call> dropped;
    // Captured objects are destroyed once the list is already empty, so their destructors find it
    // in order.
    dropped.swap(S().calls);
}

}  // namespace Platform
