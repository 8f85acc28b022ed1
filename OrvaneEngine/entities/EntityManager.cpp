#include "OrvaneEngine/entities/EntityManager.h"


namespace OrvaneEngine {

EntityManager* EntityManager::current = nullptr;

EntityManager::EntityManager() {
    if (!current) current = this;
}

EntityManager::~EntityManager() {
    if (current == this) current = nullptr;
}

void EntityManager::Load(const std::string& strPath, std::shared_ptr<EntityConfig> config,
                         const Platform::Ref<Platform::SceneObject>& parent, OrvaneTerrain::CallBack<> callBack) {
    ClearAll(nullptr, false);
    if (!config) {
        if (callBack) callBack();
        return;
    }
    m_strPath = strPath;
    m_config = std::move(config);
    if (!m_root) m_root = Platform::SceneObject::Create("Entity", parent);
    m_loadCallBack = std::move(callBack);
}

void EntityManager::Update(float x, float, float z, const Platform::Ref<Platform::Camera>&, bool) {
    SetCenterPos(x, z);
    if (m_loadCallBack && m_nWaitLoadNum <= 0) {
        auto call = std::move(m_loadCallBack);
        m_loadCallBack = nullptr;
        call();
    }
}

void EntityManager::SetActive(bool value) {
    if (m_bActive == value) return;
    // The scan thread and the loader's instancing groups follow this once they exist.
    m_bActive = value;
}

void EntityManager::SetThread(bool bEnable, OrvaneTerrain::CallBack<> callBack) {
    // No scan thread yet: the switch is a flag and the callback answers at once.
    m_bThread = bEnable;
    if (callBack) callBack();
}

void EntityManager::ApplyConfigChanged() {
    if (m_config) ++m_nConfigApplied;
}

void EntityManager::ClearAll(OrvaneTerrain::CallBack<> callBack, bool bDestroyRoot) {
    if (bDestroyRoot && current == this) current = nullptr;
    m_loadCallBack = nullptr;
    m_nWaitLoadNum = 0;
    m_config = nullptr;
    if (bDestroyRoot && m_root) {
        Platform::Destroy(m_root);
        m_root = nullptr;
    }
    if (callBack) callBack();
}

}  // namespace OrvaneEngine
