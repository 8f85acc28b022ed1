#pragma once
// The library's persistent scene object "UpdateDriver": counts frames for the rich-text sink
// and runs the game code's per-frame hook.
#include <atomic>
#include <functional>

#include "Platform/Scene/Behaviour.h"

namespace Tovrin::Log {

class UpdateDriver : public Platform::Behaviour {
public:
    // The one driver, made on first use (on the main thread, where scene objects may be made).
    static Platform::Ref<UpdateDriver> Instance();
    // Records the main thread, creates "UpdateDriver", keeps it across scene changes.
    static Platform::Ref<UpdateDriver> NewInstance();
    // The frame number for a log line from any thread. Off the main thread no driver is made:
    // a line written there before the first main-thread line reads frame 0.
    static int FrameCountForLog();

    std::atomic<int> frameCount{0};  // written by the frame step, read by any thread that logs
    std::function<void()> update;    // a hook for the game code, run once per frame

    UpdateDriver() = default;
    UpdateDriver(const UpdateDriver& other) : Platform::Behaviour(other) {}

    void Update() override;
};

class Utility {
public:
    // The platform's id of the thread that created the driver.
    static int MainThreadId() { return mainThreadId.load(); }

private:
    friend class UpdateDriver;
    static inline std::atomic<int> mainThreadId{0};
};

}  // namespace Tovrin::Log
