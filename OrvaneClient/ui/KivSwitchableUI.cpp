/*
 * Takes a UI unit through its start and its open and closed states. The start finds the UI manager
 * and, if that is not initialised yet, a routine polls it once a frame; initFinish then registers
 * the unit and may open it. Open and Close act only on a started unit in the opposite state, and
 * tell the caller, the unit's own event and the manager's event in that order. CloseCompletion and
 * Announce are helpers for the derived classes.
 */
#include "OrvaneClient/ui/KivSwitchableUI.h"

#include <string>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/UI/CanvasGroup.h"

using namespace Platform;

ORVANE_REGISTER(KivSwitchableUI);

namespace {
// Ends at the manager's start; the manager's death ends it too (the unit then never starts).
Routine WaitForManager(Ref<KivUIManager> manager, Ref<KivSwitchableUI> unit) {
    for (;;) {
        co_await EndOfFrame();
        auto* m = manager.get();
        auto* u = unit.get();
        if (!m || !u) co_return;
        if (m->isInit()) {
            u->initFinish();
            co_return;
        }
    }
}
}  // namespace

Ref<KivSwitchableUI> KivSwitchableUI::SelfUnit() const {
    return Ref<KivSwitchableUI>(std::static_pointer_cast<KivSwitchableUI>(self_.lock()));
}

void KivSwitchableUI::OnAwake() {
    UprefabUnitBase::OnAwake();
    if (!m_onOpen) m_onOpen = std::make_shared<KivSwitchableUIEvent>();
    if (!m_onClose) m_onClose = std::make_shared<KivSwitchableUIEvent>();
}

void KivSwitchableUI::OnEnable() {
    if (_isStarted && !_isOpend && AutoOpenOnEnable) Open(nullptr);
}

void KivSwitchableUI::Initialization() {
    // A manager assigned beforehand is kept; otherwise it is looked up by its object's name.
    // Without one the unit stays unstarted, so Open and Close do nothing.
    if (!_UIManager) {
        auto root = SceneObject::Find(KivUIManager::PrefabName);
        if (root) _UIManager = root->GetComponent<KivUIManager>();
        if (!_UIManager) {
            UiLog::Error("Can not find KivUISystem Main in this scene. init fail .");
            return;
        }
    }
    if (_UIManager->isInit()) {
        initFinish();
        return;
    }
    StartRoutine(WaitForManager(_UIManager, SelfUnit()));
}

void KivSwitchableUI::initFinish() {
    auto self = SelfUnit();
    if (auto* manager = _UIManager.get()) manager->addPageINPool(self);
    // Set before the callbacks and the auto open, since Open returns at once on an unstarted unit.
    _isStarted = true;
    if (onEventInit) onEventInit();
    if (auto* manager = _UIManager.get()) {
        if (manager->onKivSwitchableUIInited()) manager->onKivSwitchableUIInited()->Invoke(self);
    }
    if (AutoOpenOnEnable && self) Open(nullptr);
}

void KivSwitchableUI::Open(CallBack openedDoFunc) {
    if (!_isStarted || _isOpend) return;
    if (_canvasGroup) _canvasGroup->alpha = _orginCGAlpha;
    if (openedDoFunc) openedDoFunc();
    if (m_onOpen) m_onOpen->Invoke(gameObject());
    if (auto* manager = _UIManager.get()) {
        if (manager->onKivSwitchableUIOpen()) manager->onKivSwitchableUIOpen()->Invoke(SelfUnit());
    }
    // Set last, so isOpend still reads false inside the callback and both events.
    _isOpend = true;
}

void KivSwitchableUI::Close(CallBack closedDoFunc) {
    if (!_isStarted || !_isOpend) return;
    if (_canvasGroup) _canvasGroup->alpha = 0;
    if (CloseCallBack) CloseCallBack();
    auto self = SelfUnit();
    if (auto* manager = _UIManager.get()) manager->CloseUI(self);
    if (closedDoFunc) closedDoFunc();
    if (m_onClose) m_onClose->Invoke(gameObject());
    // Fetched again, as the callbacks above may have ended the manager.
    if (auto* manager = _UIManager.get()) {
        if (manager->onKivSwitchableUIClose()) manager->onKivSwitchableUIClose()->Invoke(self);
    }
    _isOpend = false;
}

// Runs the callback while the object still exists, then destroys the unit unless it is static.
void KivSwitchableUI::CloseCompletion(const CallBack& closedDoFunc) {
    if (closedDoFunc) closedDoFunc();
    if (!isStatic) {
        Destroy();
        return;
    }
    // An object already hidden through an inactive parent keeps its own active flag.
    if (auto object = gameObject(); object && object->activeInHierarchy()) object->SetActive(false);
}

void KivSwitchableUI::Announce(bool opened) {
    auto app = OrvaneClient::OVApplication::Instance();
    auto object = gameObject();
    // A unit without an object is announced with an empty name.
    const std::string name = object ? object->name : std::string();
    const char* what = opened ? "OnUIOpened" : "OnUIClosed";
    if (!app || !app->GlobalEvent) {
        UiLog::Debug(std::string(what) + " of " + name + " not sent: no application object");
        return;
    }
    OrvaneEngineCore::MessageArgs payload{static_cast<int32_t>(GetInstanceID()), name, object};
    app->GlobalEvent->SendMessage_Enum(opened ? OrvaneGame::GameEvent::OnUIOpened : OrvaneGame::GameEvent::OnUIClosed, payload);
}

void KivSwitchableUI::OnUnitDestroy() {
    _canvasGroup = {};
    _UIManager = {};
}
