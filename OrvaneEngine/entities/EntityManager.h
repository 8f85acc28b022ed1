#pragma once
// The entity layer of one scene: the entity streamer `SceneObjManager` with the concrete loader.
// Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneScene/SceneObjManager.h"
#include "Platform/Math/Vector.h"

namespace OrvaneEngine {

class EntityManager : public SceneObjManager, public IEntityLayer {
public:
    using Action = std::function<void()>;

    // The active scene's entity layer; the first manager constructed takes the slot.
    static EntityManager* current;

    EntityManager();
    ~EntityManager() override;

    Platform::Ref<Platform::SceneObject> m_Root;
    std::string m_strPath;
    int32_t miSceneLenth = 0;
    int32_t miSceneWidth = 0;
    int32_t miSceneBlockSize = 0;
    Platform::Vec3 v3OriginalPoint{0, 0, 0};
    std::shared_ptr<VeskEntityResLoader> m_ResLoader;
    float m_fImpostorDistance = 600;
    // One-shot: run when loading completes, before LoadedCallBack.
    Action entityLoaded;
    Action LoadedCallBack;
    bool m_bThreadEnable = true;
    std::shared_ptr<EntityConfig> entityConfig;
    bool m_bActive = true;

    void SetLoadRange(float fLoadRadius, float fScanRadius, float offsetX, float offsetZ) override {
        SceneObjManager::SetLoadRange(fLoadRadius, fScanRadius, offsetX, offsetZ);
    }
    void SetCenterPos(float posX, float posZ) override { SceneObjManager::SetCenterPos(posX, posZ); }
    void SetMaxInstantiateNum(int32_t nNum) override { SceneObjManager::SetMaxInstantiateNum(nNum); }
    void SetScanRadiusScale(float fScale) override { SceneObjManager::SetScanRadiusScale(fScale); }
    void SetImpostorDistance(float fDis) override;

    // Without a config, or with one whose layout cannot be built (one error naming the field), the
    // callback runs at once and nothing is loaded.
    void Load(const std::string& strPath, std::shared_ptr<EntityConfig> config,
              const Platform::Ref<Platform::SceneObject>& parent, OrvaneTerrain::CallBack<> CallBack) override;
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera) override;
    void Update(const Platform::Vec3& vPos, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera) {
        Update(vPos.x, vPos.y, vPos.z, cam, CheckBlockByCamera);
    }
    void ClearAll(OrvaneTerrain::CallBack<> CallBack, bool bDestroyRoot) override;
    void ApplyConfigChanged() override;
    void Reload();
    bool IsThread() const { return m_bThreadEnable; }
    void SetThread(bool bEnable, OrvaneTerrain::CallBack<> CallBack = nullptr) override;
    void SetActive(bool value) override;
    bool FindEntity(const Platform::Vec3& vPos, float fRadius, EntityList& listEntity) {
        return SceneObjManager::FindEntity(vPos.x, vPos.z, fRadius, listEntity);
    }
    std::shared_ptr<OVEntity> FindEntity(const Platform::Ref<Platform::SceneObject>& go);
    Platform::Ref<Platform::SceneObject> GetRoot() override { return m_Root; }
    int32_t GetBlockNum() const { return miSceneWidth; }
    int32_t GetBlockSize() const { return miSceneBlockSize; }
    const std::string& GetConfigPath() const { return m_strPath; }
    int32_t GetWaitLoadNum() override;
    int32_t NewEntityID();
    void MakeCurrent() override { current = this; }

    // Read by tests and tools.
    bool threadEnabled() const { return m_bThreadEnable; }
    float impostorDistance() const { return m_fImpostorDistance; }
    const std::string& path() const { return m_strPath; }
    int32_t reloads() const { return m_nReloads; }

private:
    int32_t m_nReloads = 0;
};

}  // namespace OrvaneEngine
