#pragma once
// The frame's base behaviour: the engine's creation, start and per-frame calls become
// overridable hooks, and the per-frame hook waits until the application object has started.
//   creation  PublicStaticProcess(this): OnAwake once in play mode (OnEditorAwake in the editor)
//   start     Initialization() (OnEditorStart in the editor)
//   per frame OnEveryFrame() in every play-mode frame, then OnUpdate() once
//             OVApplication::IsInited (OnEditorUpdate in the editor)
// The enable, disable and destruction hooks are the behaviour's OnEnable, OnDisable, OnDestroy.
#include <functional>
#include <string>

#include "OrvaneBridge/IComponentSwitch.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

class ComponentSwitch : public Platform::Behaviour, public OrvaneBridge::IComponentSwitch {
public:
    Platform::Ref<Platform::SceneObject> sceneObject() const override { return gameObject(); }

    // Hooks, in slot order; all empty, ExportData gives "".
    std::string ExportData() override { return ""; }
    void ImportData(const std::string& stringData) override {}
    void OnAwake() override {}
    virtual void Initialization() {}
    virtual void OnUpdate() {}
    // Every play-mode frame, before (and not held back by) the application object's start.
    virtual void OnEveryFrame() {}
    virtual void OnRemoved() {}
    void OnEditorAwake() override {}
    virtual void OnEditorStart() {}
    virtual void OnEditorUpdate() {}

    // Compare with the run-time type's full name ("namespace.class").
    void SetOtherParma(const std::string& target, const std::string& stringData) override;
    void RemoveCall(const std::string& className) override;

    // The creation step shared by every IComponentSwitch: in edit mode OnEditorAwake only; else
    // OnAwake, then, when no application object exists and no UI manager runs on
    // "__KivUISystem", a new "OVApplication" object with an application object.
    static void PublicStaticProcess(OrvaneBridge::IComponentSwitch& obj);
    // obj's OnAwake.
    static void Finish(OrvaneBridge::IComponentSwitch& obj);
    // callback at once when the application object has started, else in the first frame that
    // finds it started; never when `who` is destroyed or deactivated first.
    static void waitOVApplicationWhenDo(Platform::Behaviour& who, std::function<void()> callback);

    bool RunInEditMode() const override { return true; }
    void Awake() final;
    void Start() final;
    void Update() final;
};

ORVANE_REFLECT(ComponentSwitch) {
    b.template Base<Platform::Behaviour>();
    b.template Interface<OrvaneBridge::IComponentSwitch>();
    b.NoFactory();  // a base for the frame's and the game's components
}

}  // namespace OrvaneClient
