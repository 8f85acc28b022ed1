#pragma once
// The main-thread end of the result pipeline and the receiver of the native side's answers.
// Listener calls are queued here from any thread and run by the per-frame drain.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace VornSpace {

class VornSDKBridge {
public:
    using Action = std::function<void()>;
    static constexpr const char* OBJECT_NAME = "(vornsdk_callback)";

    static std::shared_ptr<VornSDKBridge> GetInstance();

    // Any thread.
    void PostCallback(Action callback);
    // The per-frame drain: runs queued actions until the queue is empty, those queued meanwhile
    // included. Main thread.
    void Update();
    size_t Pending() const;

    // {"code", "msg"} from the native side; 112 enters the pipeline as 50101. A text that is not
    // such an object, or a code that is not a decimal integer, is refused with an error line.
    void OnAndroidResult(const std::string& jsonData);
    void OnIOSResult(const std::string& jsonData);
    // Answers of the in-process default channel and default tools.
    void OnPCResult(int code, const std::string& result);

    // Drops the queue (test isolation).
    void Clear();

private:
    mutable std::mutex queueLock_;
    std::deque<Action> callbackQueue_;
};

}  // namespace VornSpace
