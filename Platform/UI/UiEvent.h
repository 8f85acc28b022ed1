#pragma once
// A widget's event: listeners in the order added, called over a copy of the list, so a listener
// may add or remove listeners or destroy the widget (and its whole screen) while it runs.
// Listeners belong to the widget they were added on: a copy of the widget starts with none.
#include <exception>
#include <functional>
#include <vector>

#include "Platform/Threads/Log.h"

namespace Platform {

template <typename... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    UiEvent() = default;
    UiEvent(const UiEvent&) {}
    UiEvent& operator=(const UiEvent&) { return *this; }

    void AddListener(Listener listener) {
        if (listener) listeners_.push_back(std::move(listener));
    }
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

    // A listener that throws is logged; the others still run.
    void Invoke(Args... args) {
        auto copy = listeners_;  // `this` may be gone once a listener returns
        for (auto& l : copy) {
            try {
                l(args...);
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
        }
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace Platform
