#pragma once
// Behaviours: components the frame loop calls.
//
// Override the steps you need. Exceptions escaping a step are logged and the loop goes on.
// Within one stage behaviours run by ExecutionOrder() (lower first), then in enabling order.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "Platform/Scene/SceneObject.h"
#include "Platform/Time/Routine.h"

namespace Platform {

class Behaviour : public Component {
public:
    Behaviour() = default;
    // A copy keeps `enabled` only: no lifecycle state, handlers, routines or calls.
    Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

    bool enabled() const { return enabled_; }
    void enabled(bool value);
    bool isActiveAndEnabled() const;
    virtual int ExecutionOrder() const { return 0; }
    // In edit mode (Application::isPlaying() false) the frame loop starts and steps only the
    // behaviours that answer true here.
    virtual bool RunInEditMode() const { return false; }

    // Lifecycle
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    // Camera hooks, called on the behaviours of a rendering camera's object (the camera's own
    // included): before culling, before drawing, after drawing.
    virtual void OnPreCull() {}
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}

    // Immediate-mode GUI (Platform/UI/Gui.h): once per frame, after the cameras.
    virtual void OnGUI() {}

    // Messages: SendMessage(object, method, text) reaches the handler registered under method.
    using MessageHandler = std::function<void(const std::string&)>;
    void RegisterMessage(std::string method, MessageHandler handler);
    void UnregisterMessage(const std::string& method);
    bool HasMessage(const std::string& method) const { return messages_.count(method) > 0; }
    // Internal: runs the handler; false when there is none.
    bool ReceiveMessage(const std::string& method, const std::string& text);

    // Delayed calls on scaled time, dropped when the behaviour is destroyed.
    int CallLater(std::function<void()> action, double delaySeconds);
    void CancelCallLater(int id);
    // By method name: the handler registered with RegisterMessage (called with "").
    void Invoke(const std::string& method, double delaySeconds);
    void InvokeRepeating(const std::string& method, double delaySeconds, double repeatSeconds);
    void CancelInvoke(const std::string& method);
    void CancelInvoke();
    bool IsInvoking(const std::string& method) const;

    // Routines live while the object is active in the hierarchy and the behaviour exists.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

private:
    friend struct SceneRuntime;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;  // OnEnable delivered and no OnDisable since
    bool started_ = false;
    bool startQueued_ = false;
    std::map<std::string, MessageHandler, std::less<>> messages_;
};

ORVANE_REFLECT(Behaviour) {
    b.template Base<Component>();
    b.NoFactory();
}

}  // namespace Platform
