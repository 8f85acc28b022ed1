#pragma once
// The main-thread end of the result pipeline and the receiver of the native side's answers: a
// behaviour on the scene object "(vornsdk_callback)", kept across scene changes. Listener calls
// are queued from any thread and run by the per-frame drain (Update).
#include <functional>
#include <string>

#include "Platform/Scene/Behaviour.h"

namespace VornSpace {

class VornSDKBridge : public Platform::Behaviour {
public:
    using Action = std::function<void()>;
    static constexpr const char* OBJECT_NAME = "(vornsdk_callback)";

    // Finds or creates the object and its bridge. Main thread.
    static Platform::Ref<VornSDKBridge> GetInstance();

    // Any thread: the queue is the process's, so calls queued before the bridge exists wait for it.
    static void PostCallback(Action callback);
    static size_t Pending();
    // Drops the queue (test isolation).
    static void ClearQueue();

    // Runs queued actions until the queue is empty, those queued meanwhile included.
    void Update() override;
    void Awake() override;

    // {"code", "msg"} from the native side; 112 enters the pipeline as 50101. A text that is not
    // such an object, or a code that is not a decimal integer, is refused with an error line.
    void OnAndroidResult(const std::string& jsonData);
    void OnIOSResult(const std::string& jsonData);
    // Answers of the in-process default channel and default tools.
    static void OnPCResult(int code, const std::string& result);
};

}  // namespace VornSpace
