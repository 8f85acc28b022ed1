/*
 * Shares one hook set, built on first use, and logs a given hook name without testing whether it
 * is empty.
 */
#include "OrvaneClient/App/UiFrameworkHooks.h"

#include <string>

#include "Platform/Threads/Log.h"

namespace OrvaneClient {

UiFrameworkHooks& UiFrameworkHooks::Get() {
    static UiFrameworkHooks hooks;
    return hooks;
}

void UiFrameworkHooks::WarnUnset(std::string_view hook) {
    Platform::Log::Warning("UI framework hook " + std::string(hook) + " is not set: going on without it");
}

}  // namespace OrvaneClient
