#pragma once
// Runs one call of a relay or an event; an error it throws is logged and goes no further, so the
// other receivers are still called.
#include <exception>
#include <utility>

#include "Platform/Threads/Log.h"

namespace Remotepackage {

template <typename Call>
void Guarded(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const std::exception& e) {
        Platform::Log::Exception(e);
    } catch (...) {
        Platform::Log::Error("a receiver failed with an unknown error");
    }
}

}  // namespace Remotepackage
