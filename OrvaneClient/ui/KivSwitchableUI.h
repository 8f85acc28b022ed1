#pragma once
// A unit that opens and closes, registers in the UI manager's cache when its start completes
// (once the manager has started) and raises the UI-wide events. Pages and windows derive from it.
#include <any>
#include <memory>
#include <vector>

#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneClient/ui/UprefabUnitBase.h"
#include "OrvaneEngineCore/Utils/CallBack.h"
#include "Platform/UI/UiEvent.h"

class KivSwitchableUI : public UprefabUnitBase {
public:
    using CallBack = OrvaneEngineCore::CallBack<>;
    // Raised with the unit's object.
    class KivSwitchableUIEvent : public Platform::UiEvent<const Platform::Ref<Platform::SceneObject>&> {};

    bool isStatic = false;  // a static unit is hidden on close and kept; others are destroyed
    bool AutoOpenOnEnable = false;
    std::vector<std::any> StartArgs;  // for the game code
    Platform::Ref<KivUIManager> _UIManager;
    CallBack CloseCallBack;
    int32_t StateIndex = 0;  // for the game code
    CallBack onEventInit;    // once, when the start completes

    bool isStarted() const { return _isStarted; }
    bool isOpend() const { return _isOpend; }
    const std::shared_ptr<KivSwitchableUIEvent>& onOpen() const { return m_onOpen; }
    void onOpen(std::shared_ptr<KivSwitchableUIEvent> e) { m_onOpen = std::move(e); }
    const std::shared_ptr<KivSwitchableUIEvent>& onClose() const { return m_onClose; }
    void onClose(std::shared_ptr<KivSwitchableUIEvent> e) { m_onClose = std::move(e); }

    void OnAwake() override;
    void OnEnable() override;
    void Initialization() override;
    void OnUnitDestroy() override;
    // Registration, then the start's consequences (pending open, auto open).
    virtual void initFinish();
    // The base steps: alpha, callback, events, state. Nothing unless started and closed / open.
    virtual void Open(CallBack openedDoFunc);
    virtual void Close(CallBack closedDoFunc);

protected:
    Platform::Ref<KivSwitchableUI> SelfUnit() const;
    // Pages and windows after their close transition: the callback, then destroyed or hidden.
    void CloseCompletion(const CallBack& closedDoFunc);
    // OnUIOpened (once, flagged by the caller) or OnUIClosed on the application's message centre.
    void Announce(bool opened);

    bool _isStarted = false;
    bool _isOpend = false;
    std::shared_ptr<KivSwitchableUIEvent> m_onOpen, m_onClose;
};

ORVANE_REFLECT(KivSwitchableUI) {
    b.template Base<UprefabUnitBase>();
    b.Field(ORVANE_F(isStatic), Platform::Reflect::Saved);
    b.Field(ORVANE_F(AutoOpenOnEnable), Platform::Reflect::Saved);
    b.Field(ORVANE_F(StateIndex), Platform::Reflect::Saved);
}
