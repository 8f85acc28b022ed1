#pragma once
// The water and road layers the scene drives: the road and river managers over their block
// windows (a block loads only over a loaded terrain block); the ocean layer keeps its record as
// text and answers picks from its sea levels.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/Streaming/BlockStateUtils.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RoadConfig.h"
#include "OrvaneEngine/water/River.h"
#include "OrvaneEngine/water/RiverConfig.h"
#include "OrvaneEngine/water/StripLayer.h"
#include "Platform/Graphics/Light.h"
#include "Platform/Graphics/Material.h"

namespace OrvaneEngine {

class RiverInfo;


class OceanManager : public IOceanLayer {
public:
    static OceanManager* current;

    OceanManager();
    ~OceanManager() override;

    TerrainUtil* GetTerrainUtil() override { return m_TerrainUtil.get(); }
    void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
              OrvaneTerrain::CallBack<> callBack) override;
    Platform::Ref<Platform::SceneObject> GetRoot(bool bCreate) override;
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam) override;
    bool PickOn(float x, float y, float z, float objectRadius, float& height) override;
    void SetEnvironment(const Environment*) override {}
    void ClearAll(bool bDestroyRoot) override;
    void MakeCurrent() override { current = this; }

    // The sea level of each ocean, in record order.
    std::vector<float> seaLevels;
    const std::string& RecordText() const { return record_; }
    Platform::Vec3 LastCentre() const { return centre_; }

private:
    std::unique_ptr<TerrainUtil> m_TerrainUtil;
    Platform::Ref<Platform::SceneObject> parent_;
    Platform::Ref<Platform::SceneObject> root_;
    std::string record_;
    Platform::Vec3 centre_{0, 0, 0};
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

// The roads of one loaded world: the "RoadConfig" records, one entry per road, the preloaded
// materials, and the block window that creates, shows, hides and destroys the roads as the
// terrain blocks they touch stream in and out. Main thread only.
class RoadManager : public IRoadLayer, public StripLayerCore {
public:
    using eConfigType = StripConfigType;

    static RoadManager* current;
    static eConfigType ConfigType;
    // New road chunks get the tag "Road" and a mesh collider while this is on.
    static bool MeshColliderEnable;

    RoadManager();
    ~RoadManager() override;
    RoadManager(const RoadManager&) = delete;
    RoadManager& operator=(const RoadManager&) = delete;

    // --- what the scene calls
    TerrainUtil* GetTerrainUtil() override { return m_TerrainUtil.get(); }
    void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
              OrvaneTerrain::CallBack<> callBack) override;
    void Update(const Platform::Vec3& position, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera);
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera) override {
        Update(Platform::Vec3(x, y, z), cam, CheckBlockByCamera);
    }
    void PreloadPlace(const Platform::Vec3& position);
    void PreloadPlace(float x, float y, float z) override { PreloadPlace(Platform::Vec3(x, y, z)); }
    void ClearAll(bool bDestroyRoot) override;
    Platform::Ref<Platform::SceneObject> GetRoot(bool bCreate) override;
    void MakeCurrent() override { current = this; }

    // --- reading
    // The reading step of Load alone: no clearing, no binding; `done` runs after the entries.
    void ReadConfig(const std::string& strPath, OrvaneTerrain::CallBack<> done);
    void PreLoadMaterials(const RoadConfig& config, std::function<void()> completion);
    void AddRoadData(const std::shared_ptr<RoadConfig::RoadData>& data, int32_t nVer);
    void InitBlock();
    void AddToBlock(const RoadInfo& info);
    // The block window's callbacks.
    void LoadBlock(Pos2L pos);
    void UnloadBlock(Pos2L pos);
    void SetBlockVisible(Pos2L pos, bool visible);

    // --- what the roads ask (GetPreLoadMaterials, IsDefaultMaterial: the shared layer)
    using StripLayerCore::UseInstantiateMaterial;
    // On a change every live road reloads its material.
    void UseInstantiateMaterial(bool value);

    // --- editing and queries
    int32_t GetRoadNum() const { return static_cast<int32_t>(m_listRoad.size()); }
    Platform::Ref<Road> GetRoad(int32_t i) const;
    RoadInfo* GetRoadInfo(int32_t i);
    std::shared_ptr<RoadConfig::RoadData> GetRoadData(int32_t i) const;
    RoadInfo* FindRoadInfo(int32_t id);
    int32_t GetRoadIndex(const Platform::Ref<Road>& road) const;
    Platform::Ref<Road> PickRoad(const Platform::Ref<Platform::SceneObject>& obj) const;
    int32_t GetNewID() const;
    Platform::Ref<Road> NewRoad(const Platform::Ref<Platform::SceneObject>& parent);
    void RemoveRoad(const Platform::Ref<Road>& road);
    Platform::Ref<Road> CreateRoadByID(int32_t id, const Platform::Ref<Platform::SceneObject>& parent);
    void CreateAllRoad(const Platform::Ref<Platform::SceneObject>& parent);
    void SaveOneRoadData(int32_t id, bool bSaveBit);
    void SaveDataToConfig(RoadConfig& config, bool bSaveBit);
    // Refreshes the records; the player has no writer for the file, so this logs and answers false.
    bool SaveConfig(const std::string& strPath, bool bSaveBit);
    void CopyRoadAttribute(RoadInfo& dest, const RoadInfo& src) { dest.CopyFrom(src); }
    // Destroys every live road; entries, block lists and maps stay.
    void ClearAllRoad();

    std::vector<RoadInfo> m_listRoad;
};

// The rivers of one loaded world: the "RiverConfig" records, one entry per river, the preloaded
// water and bank materials, the river light direction, and the block window that creates, shows,
// hides and destroys the rivers as the terrain blocks they touch stream in and out. Main thread only.
class RiverManager : public IRiverLayer, public StripLayerCore {
public:
    using eConfigType = StripConfigType;

    static RiverManager* current;
    static eConfigType ConfigType;
    // New water strips get the tag "River" and a mesh collider.
    static bool MeshColliderEnable;
    RiverManager();
    ~RiverManager() override;

    // --- what the scene calls
    TerrainUtil* GetTerrainUtil() override { return m_TerrainUtil.get(); }
    // Clears, binds the block window and reads the file; the root is made once it has arrived.
    void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
              OrvaneTerrain::CallBack<> callBack) override;
    // True when a live river holds the point; height is the input height either way.
    bool PickOn(const Platform::Vec3& position, float objectRadius, float& height);
    bool PickOn(float x, float y, float z, float objectRadius, float& height) override {
        return PickOn(Platform::Vec3(x, y, z), objectRadius, height);
    }
    // Once ready: the river light direction, then the block window.
    void Update(const Platform::Vec3& position, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera);
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera) override {
        Update(Platform::Vec3(x, y, z), cam, CheckBlockByCamera);
    }
    void PreloadPlace(const Platform::Vec3& position);
    void PreloadPlace(float x, float y, float z) override { PreloadPlace(Platform::Vec3(x, y, z)); }
    // With RiverEnable: the light angles and the water colour from the environment's tracks, into
    // every record and live river (its water material through SetEnvToMaterial).
    void SetEnvironment(const Environment* env) override;
    // The environment's ten river properties on a water material (nothing without RiverEnable).
    static void SetEnvToMaterial(const std::shared_ptr<Platform::Material>& material, const Environment* env);
    void ClearAll(bool bDestroyRoot) override;
    Platform::Ref<Platform::SceneObject> GetRoot(bool bCreate) override { return Root(bCreate); }
    void MakeCurrent() override { current = this; }

    // "g_RiverLightDir" from MainLight, turned by SunDirection and tilted by NorthPoleOffset.
    void UpdateLightDir();
    // The set light; when none is set or it is gone, the first directional light of layer 0.
    Platform::Ref<Platform::Light> MainLight();
    void MainLight(const Platform::Ref<Platform::Light>& light) { _mainLight = light; }
    Platform::Ref<Platform::Light> _mainLight;

    // --- reading
    // The reading step of Load alone: no clearing, no binding; `done` runs after the entries.
    void ReadConfig(const std::string& strPath, OrvaneTerrain::CallBack<> done);
    // The file in the form of ConfigType; null when missing, unreadable or of the svg form.
    void LoadConfigFile(const std::string& strPath, std::function<void(std::shared_ptr<RiverConfig>)> arrived);
    // The entries of the file's JSON text alone (a broken text gives none): what a json arrival
    // does before the materials are preloaded.
    void ReadConfigText(const std::string& text);
    // Each record's materialPath, then its materialEdge; ready (completion) after the last arrival.
    void PreLoadMaterials(const RiverConfig& config, std::function<void()> completion);

    // --- what the rivers ask (GetPreLoadMaterials, IsDefaultMaterial: the shared layer)
    using StripLayerCore::UseInstantiateMaterial;
    // On a change every live river reloads its materials.
    void UseInstantiateMaterial(bool value);

    // The river file's entries (file order, editor-made ones appended).
    std::vector<std::shared_ptr<RiverInfo>> m_listRiver;
    float SunDirection = 0;
    float NorthPoleOffset = 0;
    void AddRiverData(const std::shared_ptr<RiverConfig::RiverData>& data, int32_t ver);
    void InitBlock();
    void AddToBlock(const RiverInfo& info);
    int32_t GetRiverNum() const { return static_cast<int32_t>(m_listRiver.size()); }
    Platform::Ref<River> GetRiver(int32_t index) const;
    std::shared_ptr<RiverInfo> GetRiverInfo(int32_t index) const;
    std::shared_ptr<RiverConfig::RiverData> GetRiverData(int32_t index) const;
    std::shared_ptr<RiverInfo> FindRiverInfo(int32_t id) const;
    int32_t GetRiverIndex(const Platform::Ref<River>& river) const;
    Platform::Ref<River> PickRiver(const Platform::Ref<Platform::SceneObject>& obj) const;
    // One above the highest id, 1 with none (or all 0 or less).
    int32_t GetNewID() const;
    void RemoveRiver(const Platform::Ref<River>& river);
    void CreateRiverByID(int32_t id, const Platform::Ref<Platform::SceneObject>& parent);
    void CreateAllRiver(const Platform::Ref<Platform::SceneObject>& parent);
    // Destroys every live river; entries, block lists and the map stay.
    void ClearAllRiver();
    // A new entry with a new river under parent, its record filled from the river; not in the
    // block map.
    Platform::Ref<River> NewRiver(const Platform::Ref<Platform::SceneObject>& parent);
    void SaveRiverData(bool bSaveBit);
    void SaveOneRiverData(int32_t id, bool bSaveBit);
    // With at least one entry: saves them all, then config.Rivers = their records in order.
    void SaveDataToConfig(RiverConfig& config, bool bSaveBit);
    // Refreshes the records into a "2.0" file with the light angles; the player has no writer
    // for the file, so this logs and answers false.
    bool SaveConfig(const std::string& strPath, bool bSaveBit);

    // The block window's callbacks.
    void LoadBlock(const Pos2L& pos);
    void UnloadBlock(const Pos2L& pos);
    void SetBlockVisible(const Pos2L& pos, bool visible);

private:
    void ForgetRivers();
};

// A lake: a sea level over a rectangle of the ground (x, z).
class Lake {
public:
    float level = 0;
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;

    static std::vector<Lake>& lakes();
    // True when a lake holds the point (grown by the object's radius); height = y either way.
    static bool PickOn(float x, float y, float z, float objectRadius, float& height);
};

namespace Water {
// Fills the scene's ocean, road, river and lake hooks.
void Install();
void Uninstall();
}  // namespace Water

}  // namespace OrvaneEngine
