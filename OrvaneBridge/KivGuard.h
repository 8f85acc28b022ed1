#pragma once
// Hooks, callbacks and events of the widgets are outside code: one that throws is logged as an
// error and the widget goes on.
#include <exception>
#include <string>
#include <utility>

#include "Platform/Threads/Log.h"

namespace OrvaneBridge {

template <typename F>
void Guarded(const char* what, F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string(what) + " threw: " + e.what());
    } catch (...) {
        Platform::Log::Error(std::string(what) + " threw");
    }
}

}  // namespace OrvaneBridge
