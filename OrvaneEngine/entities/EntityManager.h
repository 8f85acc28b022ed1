#pragma once
// The entity layer of one scene over the entity streamer `SceneObjManager`. For now the load
// handshake the scene relies on: the block loader and the scan thread's switch grow here.
#include <cstdint>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneScene/SceneObjManager.h"

namespace OrvaneEngine {

class EntityManager : public SceneObjManager, public IEntityLayer {
public:
    // The active scene's entity layer; a new manager takes the slot when it is empty.
    static EntityManager* current;

    EntityManager();
    ~EntityManager() override;

    void SetLoadRange(float fLoadRadius, float fScanRadius, float offsetX, float offsetZ) override {
        SceneObjManager::SetLoadRange(fLoadRadius, fScanRadius, offsetX, offsetZ);
    }
    void SetCenterPos(float posX, float posZ) override { SceneObjManager::SetCenterPos(posX, posZ); }
    void SetMaxInstantiateNum(int32_t nNum) override { SceneObjManager::SetMaxInstantiateNum(nNum); }
    void SetScanRadiusScale(float fScale) override { SceneObjManager::SetScanRadiusScale(fScale); }
    void SetImpostorDistance(float fDis) override { m_fImpostorDistance = fDis; }

    // Without a config the callback runs at once; else it runs from the first step that finds no
    // block waiting.
    void Load(const std::string& strPath, std::shared_ptr<EntityConfig> config,
              const Platform::Ref<Platform::SceneObject>& parent, OrvaneTerrain::CallBack<> callBack) override;
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera) override;
    int32_t GetWaitLoadNum() override { return m_nWaitLoadNum; }
    Platform::Ref<Platform::SceneObject> GetRoot() override { return m_root; }
    void SetActive(bool value) override;
    void SetThread(bool bEnable, OrvaneTerrain::CallBack<> callBack = nullptr) override;
    bool IsThread() const { return m_bThread; }
    // Rebuilds the loaded entities (each of their instances again). For now counted only.
    void Reload() { ++m_nReloads; }
    void ApplyConfigChanged() override;
    void ClearAll(OrvaneTerrain::CallBack<> callBack, bool bDestroyRoot) override;
    void MakeCurrent() override { current = this; }

    // Tests stand in for blocks waiting to load.
    void SetWaitLoadNumForTest(int32_t n) { m_nWaitLoadNum = n; }
    bool active() const { return m_bActive; }
    bool threadEnabled() const { return m_bThread; }
    float impostorDistance() const { return m_fImpostorDistance; }
    const std::string& path() const { return m_strPath; }
    int32_t configApplications() const { return m_nConfigApplied; }
    int32_t reloads() const { return m_nReloads; }

private:
    std::string m_strPath;
    std::shared_ptr<EntityConfig> m_config;
    Platform::Ref<Platform::SceneObject> m_root;
    OrvaneTerrain::CallBack<> m_loadCallBack;
    int32_t m_nWaitLoadNum = 0;
    int32_t m_nConfigApplied = 0;
    int32_t m_nReloads = 0;
    float m_fImpostorDistance = 0;
    bool m_bActive = true;
    bool m_bThread = false;
};

}  // namespace OrvaneEngine
