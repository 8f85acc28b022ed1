#pragma once
// One loaded world: a behaviour on its own scene object owning the five layer managers. It loads
// them from the scene folder, reports load progress and steps them each frame around a streaming
// centre (the player, else the camera, else the origin). The water and entity managers come from
// the installer hooks of their libraries; without one that layer is skipped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/Callbacks.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Time/WallClock.h"

namespace OrvaneEngine {

class OVScene : public Platform::Behaviour {
public:
    static constexpr const char* m_TerrainConfig = "/OvTerrain";
    static constexpr const char* m_OceanConfig = "/OceanConfig";
    static constexpr const char* m_RoadConfig = "/RoadConfig";
    static constexpr const char* m_RiverConfig = "/RiverConfig";
    static constexpr const char* m_EntityConfig = "/SceneInfoData";

    OVScene();
    ~OVScene() override;

    int64_t sceneID() const { return m_SceneID; }
    void sceneID(int64_t id) { m_SceneID = id; }
    const std::string& path() const { return m_ScenePath; }
    // Tests that need an active scene with a folder but no load.
    void SetPathForTest(std::string scenePath) { m_ScenePath = std::move(scenePath); }
    int32_t buildIndex() const { return m_buildIndex; }
    void buildIndex(int32_t index) { m_buildIndex = index; }
    bool isLoaded() const { return m_nLoaded == 2; }
    bool activeSelf() const { return m_bActive; }

    // Loading
    bool Load(const std::string& szDir, const Platform::Ref<Platform::Transform>& player,
              std::shared_ptr<OVSceneConfig> config, SceneLoadType nType, OrvaneTerrain::CallBack<> CallBack);
    int32_t GetLoadProgress() const { return m_nLoadProgress; }
    void Unload(OrvaneTerrain::CallBack<> CallBack);

    // Centre and camera
    void SetPlayer(const Platform::Ref<Platform::Transform>& player);
    Platform::Ref<Platform::Transform> GetPlayer() const { return m_Player; }
    void SetCamera(const Platform::Ref<Platform::Camera>& cam);
    Platform::Ref<Platform::Camera> GetCamera() const { return m_Camera; }
    Platform::Vec3 GetLoadPos() const { return m_lastPos; }
    Platform::Vec3 GetCenterPos() const;
    std::function<void(Platform::Vec3)> posChanged;

    // Layers
    void SetEnable(bool bEnable, int32_t nType);
    bool GetEnable(int32_t nType) const;
    TerrainManager* GetTerrainManager() const { return m_TerrainManager.get(); }
    IOceanLayer* GetOceanManager() const { return m_OceanManager.get(); }
    IRoadLayer* GetRoadManager() const { return m_RoadManager.get(); }
    IRiverLayer* GetRiverManager() const { return m_RiverManager.get(); }
    IEntityLayer* GetEntityManager() const { return m_EntityManager.get(); }

    // Activity
    void SetActive(bool value);
    void SetActiveObject();

    // Queries and settings
    const OVScenePick& PickOn(float x, float y, float z, float objectRadius);
    bool CheckNeedLoad(float x, float y, float z);
    bool PreloadPlace(float x, float y, float z, SceneLoadType nType, OrvaneTerrain::CallBack<Platform::Vec3> CallBack);
    std::shared_ptr<OVSceneConfig> GetConfig() const { return m_Config; }
    void ApplyConfigChanged();
    void SetScanRadiusScale(float scale);
    float GetScanRadiusScale() const { return m_ScanRadiusScale; }
    void SetEnvironment(const Environment* env);
    void SetFogManager(std::shared_ptr<OVFogManager> fogMgr, const std::string& path);
    void SetFogActive(bool show);

    // The per-frame step (the scene registry runs it for every registered scene, active or not).
    void FrameStep();
    void UpdateLoadProgress();

    // For the registry: 0 not loaded, 1 loading, 2 loaded; a call to run after the running load's
    // own callback; a call made now, or a frame later with loadCallBackByRoutine.
    int32_t loadState() const { return m_nLoaded; }
    void AddLoadCall(OrvaneTerrain::CallBack<> call);
    void CallAfterLoad(OrvaneTerrain::CallBack<> call);

    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    void LoadOther(const std::string& szDir, TerrainManager* terrain, SceneLoadType nType,
                   OrvaneTerrain::CallBack<> CallBack);
    void LoadOver(OrvaneTerrain::CallBack<> CallBack);
    Platform::Vec3 TerrainOffset() const;

    int64_t m_SceneID = -1;
    std::string m_ScenePath;
    int32_t m_nLoaded = 0;
    int32_t m_buildIndex = 0;
    std::unique_ptr<TerrainManager> m_TerrainManager;
    std::unique_ptr<IOceanLayer> m_OceanManager;
    std::unique_ptr<IRoadLayer> m_RoadManager;
    std::unique_ptr<IRiverLayer> m_RiverManager;
    std::unique_ptr<IEntityLayer> m_EntityManager;
    bool m_bEnableTerrain = true, m_bEnableOcean = true, m_bEnableRoad = true, m_bEnableRiver = true,
         m_bEnableEntity = true;
    Platform::Ref<Platform::Transform> m_Player;
    Platform::Ref<Platform::Camera> m_Camera;
    std::shared_ptr<OVSceneConfig> m_Config;
    std::shared_ptr<OVSceneRange> m_LoadRange;
    OVScenePick m_pick;
    bool m_bCheckBlockByCamera = false;
    float m_ScanRadiusScale = 1;
    bool m_bActive = true;
    std::shared_ptr<AsyncCombiner> _asyncCombiner;
    std::unique_ptr<Platform::Stopwatch> m_stopwatch;
    Platform::Vec3 m_lastPos{0, 0, 0};
    int32_t m_nLoadProgress = 0;
    int32_t m_nTerrainMax = 0, m_nEntityMax = 0;
    std::vector<OrvaneTerrain::CallBack<>> m_afterLoad;
};
ORVANE_REFLECT(OVScene) { b.template Base<Platform::Behaviour>(); }

// The name a load-time line shows: the path after its last "/", the whole path when it holds no
// "/" or only one at its start.
std::string SceneLoadName(const std::string& path);

}  // namespace OrvaneEngine
