/*
 * Turns the engine's Awake, Start and Update into hook calls, choosing the editor or play-mode
 * hook anew at each call. In play mode the creation step may also bring up an OVApplication
 * object. OVApplication::IsInited then decides when OnUpdate and the callbacks given to
 * waitOVApplicationWhenDo may run.
 */
#include "OrvaneClient/FrameWork/ComponentSwitch.h"

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/App/UiFrameworkHooks.h"
#include "OrvaneClient/FrameWork/TypeNames.h"
#include "Platform/App/Application.h"
#include "Platform/Threads/Log.h"

namespace OrvaneClient {

ORVANE_REGISTER(ComponentSwitch);

namespace {
bool UiManagerRunsAlone() {
    auto root = Platform::SceneObject::Find("__KivUISystem");
    if (!root) return false;
    const auto& isManager = UiFrameworkHooks::Get().IsKivUIManager;
    if (!isManager) {
        // With the manager test unset the answer is no, so PublicStaticProcess goes on to create
        // the application object.
        UiFrameworkHooks::WarnUnset("KivUIManager (is a UI manager)");
        return false;
    }
    for (const auto& c : root->components())
        if (!c->IsDestroyed() && isManager(*c)) return true;
    return false;
}

// clang 14 cannot emit the function-type check's prologue on a split coroutine.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
Platform::Routine WaitForApplication(std::function<void()> callback) {
    while (!OVApplication::IsInited) co_await Platform::NextFrame();
    if (callback) callback();
}
}  // namespace

void ComponentSwitch::SetOtherParma(const std::string& target, const std::string& stringData) {
    // typeid(*this) is the most derived class, so a subclass answers to its own full name, not to
    // this base's.
    if (target == FullTypeName(typeid(*this))) ImportData(stringData);
}

void ComponentSwitch::RemoveCall(const std::string& className) {
    if (className == FullTypeName(typeid(*this))) OnRemoved();
}

void ComponentSwitch::PublicStaticProcess(OrvaneBridge::IComponentSwitch& obj) {
    if (!Platform::Application::isPlaying()) {
        obj.OnEditorAwake();
        return;
    }
    // OnAwake runs before the application check, so an override must not count on an OVApplication
    // being there.
    Finish(obj);
    if (OVApplication::Instance()) return;
    if (UiManagerRunsAlone()) {
        Platform::Log::Warning("KivUIManager独立运行流程...");
        return;
    }
    Platform::Log::Warning("非正常流程,现在启动OVApplication");
    auto host = Platform::SceneObject::Create(ShortTypeName<OVApplication>());
    host->AddComponent<OVApplication>();
}

void ComponentSwitch::Finish(OrvaneBridge::IComponentSwitch& obj) { obj.OnAwake(); }

void ComponentSwitch::waitOVApplicationWhenDo(Platform::Behaviour& who, std::function<void()> callback) {
    if (OVApplication::IsInited) {
        if (callback) callback();
        return;
    }
    // The callback moves into the coroutine's by-value parameter, which lives across frames; a
    // reference would dangle once this call returns.
    who.StartRoutine(WaitForApplication(std::move(callback)));
}

void ComponentSwitch::Awake() { PublicStaticProcess(*this); }

void ComponentSwitch::Start() {
    if (Platform::Application::isPlaying())
        Initialization();
    else
        OnEditorStart();
}

void ComponentSwitch::Update() {
    if (!Platform::Application::isPlaying()) {
        OnEditorUpdate();
        return;
    }
    OnEveryFrame();
    // Read after OnEveryFrame, so if that hook completes the start, OnUpdate runs in the same
    // frame.
    if (OVApplication::IsInited) OnUpdate();
}

}  // namespace OrvaneClient
