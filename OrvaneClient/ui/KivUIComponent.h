#pragma once
// The base of the framework's ready-made UI components: a UI behaviour with the frame's hooks
// (IComponentSwitch) whose redraw is batched through a dirty flag, so any number of changes in a
// frame cost one DrawUI in the next. Unlike ComponentSwitch its per-frame step does not wait for
// the application object.
//   creation  PublicStaticProcess(this): OnAwake in play mode, OnEditorAwake outside it
//   start     Initialization()
//   per frame DrawUI() once when dirty; OnEditorUpdate() outside play mode; then OnUpdate()
#include <string>

#include "OrvaneBridge/IComponentSwitch.h"
#include "Platform/UI/UIBehaviour.h"

class KivUIComponent : public Platform::UIBehaviour, public OrvaneBridge::IComponentSwitch {
public:
    Platform::Ref<Platform::SceneObject> sceneObject() const override { return gameObject(); }

    // Hooks, in slot order; all empty, ExportData gives "".
    void OnAwake() override {}
    virtual void DrawUI() {}
    std::string ExportData() override { return ""; }
    void ImportData(const std::string& stringData) override {}
    virtual void Initialization() { _isStarted = true; }
    virtual void OnUpdate() {}
    virtual void OnRemoved() {}
    void OnEditorAwake() override {}
    virtual void OnEditorStart() {}
    virtual void OnEditorUpdate() {}

    // Compare with the run-time type's full name ("namespace.class").
    void SetOtherParma(const std::string& target, const std::string& stringData) override;
    void RemoveCall(const std::string& className) override;
    // ComponentSwitch::Finish on this component (its OnAwake).
    void Finish();

    // Redraw in the next frame.
    void SetDirty() { _isDirty = true; }
    bool isDirty() const { return _isDirty; }
    bool isStarted() const { return _isStarted; }
    // False until the first per-frame draw has finished; a DrawUI called directly leaves it.
    bool isDrawUIDone() const { return _isDrawUIDone; }

    bool RunInEditMode() const override { return true; }
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override {}

protected:
    bool _isDirty = false;
    bool _isStarted = false;
    bool _isDrawUIDone = false;
};

ORVANE_REFLECT(KivUIComponent) {
    b.template Base<Platform::UIBehaviour>();
    b.template Interface<OrvaneBridge::IComponentSwitch>();
    b.NoFactory();  // a base for the framework's components
}
