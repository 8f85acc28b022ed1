#pragma once
// The in-game log console: keeps the newest platform log messages (type and text) that its log
// hook receives, dropping the oldest beyond the capacity. The hook is added when the component
// wakes and removed when it is destroyed; messages written off the main thread arrive once the
// frame loop delivers them, in writing order. State only: nothing is drawn.
//
// Built-in resource "LogConsole" (content/Resources/LogConsole.json); its instance is
// "LogConsole(Clone)".
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Threads/Log.h"

namespace Platform {

class LogConsole : public Behaviour {
public:
    static constexpr size_t kCapacity = 500;
    struct Line {
        LogType type = LogType::Info;
        std::string text;
    };

    LogConsole() = default;
    // A copy keeps no lines and no hook; it adds its own when it wakes.
    LogConsole(const LogConsole& other) : Behaviour(other) {}
    ~LogConsole() override;

    // Oldest first.
    const std::deque<Line>& lines() const { return *lines_; }
    void Clear() { lines_->clear(); }

    void Awake() override;
    void OnDestroy() override;

private:
    void Unhook();
    // Shared with the hook: the log may still run a copy of it for a message of the batch it
    // is delivering when this component goes.
    std::shared_ptr<std::deque<Line>> lines_ = std::make_shared<std::deque<Line>>();
    int hook_ = 0;
};

ORVANE_REFLECT(LogConsole) { b.template Base<Behaviour>(); }

}  // namespace Platform
