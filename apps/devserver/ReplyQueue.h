#pragma once
// The answers tests queue per route, taken one per request before the service's own. The owner
// keeps the lock and the condition variable; every call here runs under that lock.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "apps/devserver/SdkBackend.h"

namespace DevServer {

template <class Route>
struct ReplyQueue {
    using Reply = SdkBackend::Reply;

    void Queue(Route route, Reply reply) { queued[route].push_back(std::move(reply)); }

    // The answer the queued reply gives, or none: serve as usual (also once a held reply is
    // released). Waits on `changed`, which the owner notifies on Release and on stopping.
    std::optional<Answer> Take(Route route, std::unique_lock<std::mutex>& guard, std::condition_variable& changed,
                               const bool& stopping) {
        auto& waiting = queued[route];
        if (waiting.empty()) return std::nullopt;
        Reply reply = std::move(waiting.front());
        waiting.pop_front();
        switch (reply.kind) {
            case Reply::Kind::Envelope:
            case Reply::Kind::Raw: return Answer(200, reply.contentType, reply.body);
            case Reply::Kind::Status: return Answer(reply.number, "text/plain", "fault " + std::to_string(reply.number));
            case Reply::Kind::Stall:
                changed.wait_for(guard, std::chrono::milliseconds(reply.number), [&] { return stopping; });
                return Answer(504, "text/plain", "stalled");
            case Reply::Kind::Held:
                ++held[route];
                changed.wait(guard, [&] { return stopping || released[route] > 0; });
                --held[route];
                if (released[route] > 0) --released[route];
                if (stopping) return Answer(503, "text/plain", "stopping");
                break;
        }
        return std::nullopt;
    }

    // False when no request of the route is held (the owner notifies `changed` on true).
    bool Release(Route route) {
        if (held[route] - released[route] <= 0) return false;
        ++released[route];
        return true;
    }

    int HeldCount(Route route) const {
        auto it = held.find(route);
        return it == held.end() ? 0 : it->second;
    }

private:
    std::map<Route, std::deque<Reply>> queued;
    std::map<Route, int> held, released;
};

}  // namespace DevServer
