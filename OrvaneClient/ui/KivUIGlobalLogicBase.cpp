/*
 * Looks up the UI manager through its root object's fixed name at initialization, leaving the
 * reference empty when no root exists, and drops it on destruction.
 */
#include "OrvaneClient/ui/KivUIGlobalLogicBase.h"

#include "OrvaneClient/ui/UiLog.h"

ORVANE_REGISTER(KivUIGlobalLogicBase);

void KivUIGlobalLogicBase::Initialization() {
    ComponentSwitch::Initialization();
    auto root = Platform::SceneObject::Find(KivUIManager::PrefabName);
    if (!root) {
        UiLog::Error("Can not find KivUISystem Main in this scene. init fail .");
        return;
    }
    _UIManager = root->GetComponent<KivUIManager>();
}

void KivUIGlobalLogicBase::OnDestroy() { _UIManager = {}; }
