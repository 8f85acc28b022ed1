/*
 * Awake hooks the log once, and OnDestroy and the destructor both unhook it; whichever comes
 * second finds hook_ at 0 and does nothing.
 */
#include "Platform/UI/LogConsole.h"

namespace Platform {

ORVANE_REGISTER(LogConsole);

LogConsole::~LogConsole() { Unhook(); }

void LogConsole::Awake() {
    if (hook_) return;
    hook_ = Log::AddHook([lines = lines_](const LogMessage& m) {
        if (lines->size() >= kCapacity) lines->pop_front();
        lines->push_back({m.type, m.text});
    });
}

void LogConsole::OnDestroy() { Unhook(); }

void LogConsole::Unhook() {
    if (!hook_) return;
    Log::RemoveHook(hook_);
    hook_ = 0;
}

}  // namespace Platform
