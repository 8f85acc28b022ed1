/*
 * Gives the pointer events empty bodies, so a subclass overrides just those it handles.
 * KivUIManager::Start takes the first component on its own root that implements
 * IKivUILogicInterface as the hook, so an instance must sit on that root to be found there, or be
 * handed to the manager through its KivUIInterfaceLogic setter.
 */
#pragma once
// An empty global pointer-logic hook for the game code to derive from; it finds the UI manager on
// the root when it starts.
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/ui/IKivUILogicInterface.h"
#include "OrvaneClient/ui/KivUIManager.h"

class KivUIGlobalLogicBase : public OrvaneClient::ComponentSwitch, public IKivUILogicInterface {
public:
    // Empty until Initialization has found the root, and again after OnDestroy; a subclass that
    // overrides Initialization must call this one to have it filled.
    const Platform::Ref<KivUIManager>& UIManager() const { return _UIManager; }

    void Initialization() override;
    void Receive_Click(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void Receive_LongPress(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void Receive_Down(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void Receive_Up(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void Receive_Over(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void Receive_Out(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void Receive_Drag(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void Receive_Swing(const Platform::Ref<Platform::SceneObject>& go, const Platform::PointerEventData& eventData) override {}
    void OnDestroy() override;

private:
    Platform::Ref<KivUIManager> _UIManager;
};

ORVANE_REFLECT(KivUIGlobalLogicBase) {
    b.template Base<OrvaneClient::ComponentSwitch>();
}
