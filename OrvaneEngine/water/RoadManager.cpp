/*
 * Keeps the list of roads and joins their stored records to live roads as terrain blocks stream in
 * and out. Load clears the old state, reads the config, lists its records and indexes them by
 * block id; live roads are made later, when a block arrives or an editor call asks for them. The
 * block handlers turn a block id into road ids and then into list entries. Updates stay off while
 * a config is being read and its materials preloaded, and a generation token makes late results of
 * an earlier load drop out.
 */
#include <algorithm>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/water/Road.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

RoadManager* RoadManager::current = nullptr;
RoadManager::eConfigType RoadManager::ConfigType = RoadManager::eConfigType::json;
bool RoadManager::MeshColliderEnable = false;

// The first manager alive becomes current, and later ones do not displace it. The asset kind is
// registered here so that it is known before ReadConfig can ask for one.
RoadManager::RoadManager() : StripLayerCore("Road") {
    if (!current) current = this;
    RoadConfigAsset::Register();
}

RoadManager::~RoadManager() {
    NewGeneration();
    ClearAllRoad();
    if (current == this) current = nullptr;
}

// --- loading

void RoadManager::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                       OrvaneTerrain::CallBack<> callBack) {
    // Passing false destroys the old roads and empties the list but leaves this manager as
    // current.
    ClearAll(false);
    m_Parent = parent;
    BindWindow([this](Pos2L p) { LoadBlock(p); }, [this](Pos2L p) { UnloadBlock(p); },
               [this](Pos2L p, bool v) { SetBlockVisible(p, v); });
    ReadConfig(strPath, [this, callBack] {
        GetRoot(true);
        if (callBack) callBack();
    });
}

// Starts a load that may finish later. m_bUpdate is false from here until the materials are
// preloaded, so Update streams no blocks in between; the failure paths set it back to true, or
// streaming would stay off.
void RoadManager::ReadConfig(const std::string& strPath, OrvaneTerrain::CallBack<> done) {
    m_strConfigPath = strPath;
    m_bUpdate = false;
    NewGeneration();
    if (!EngineIO::Instance()->HasFile(strPath)) {
        m_bUpdate = true;
        return;
    }
    // The token is taken after NewGeneration, so it belongs to this load. A second ReadConfig or a
    // ClearAll moves the generation on, and the older result is then ignored instead of adding its
    // roads to the newer list.
    auto arrived = [this, alive = Generation(), done](std::shared_ptr<RoadConfig> config) {
        if (!Alive(alive)) return;  // cleared or loaded again meanwhile
        if (!config) {
            m_bUpdate = true;
            return;
        }
        PreLoadMaterials(*config, [this] { m_bUpdate = true; });
        const int32_t ver = config->GetVersionID();
        if (config->Roads)
            for (const auto& record : *config->Roads) AddRoadData(record, ver);
        // Must follow the loop above, because the block map is built from m_listRoad.
        InitBlock();
        // Runs once the roads are listed and does not wait for the material preload.
        if (done) done();
    };
    switch (ConfigType) {
        case eConfigType::asset:
            ResLoad::LoadAssetFromFile<RoadConfigAsset>(strPath, [arrived](std::shared_ptr<RoadConfigAsset> asset) {
                arrived(asset ? asset->config : nullptr);
            });
            break;
        case eConfigType::json:
            ResLoad::LoadJsonFromFile<RoadConfig>(strPath, arrived);
            break;
        default:
            // An unknown type takes the same path as a failed load, so updates are switched on
            // again.
            arrived(nullptr);
            Platform::Log::Error("Load Config type is error:" + strPath);
            break;
    }
}

void RoadManager::PreLoadMaterials(const RoadConfig& config, std::function<void()> completion) {
    // With no road list there is nothing to wait for, but the completion must still run because it
    // is what turns updates back on.
    if (!config.Roads) {
        if (completion) completion();
        return;
    }
    // Holds pointers into the records, not copies of the paths, so the records must stay alive
    // while the list is in use. Null records are skipped.
    std::vector<const std::optional<std::string>*> paths;
    for (const auto& record : *config.Roads)
        if (record) paths.push_back(&record->materialPath);
    PreloadPaths(paths, std::move(completion));
}

// Lists a record without creating its road: pRoad stays empty until Create is called. The entry
// shares the record with the config, so a change made through one is seen through the other.
void RoadManager::AddRoadData(const std::shared_ptr<RoadConfig::RoadData>& data, int32_t nVer) {
    if (!data) return;
    RoadInfo info;
    info.nID = data->nID;
    info.nVer = nVer;
    info.pData = data;
    m_listRoad.push_back(std::move(info));
}

// Rebuilds the block map from nothing, so calling it again leaves no stale ids. When the terrain
// blocks are not ready the map stays empty.
void RoadManager::InitBlock() {
    m_mMapID.clear();
    if (!m_TerrainUtil->IsBlockOK()) return;
    for (const auto& info : m_listRoad) AddToBlock(info);
}

void RoadManager::AddToBlock(const RoadInfo& info) {
    if (info.pData) AddBlockIDs(info.nID, info.pData->BlockIndex);
}

// --- streaming

void RoadManager::LoadBlock(Pos2L pos) {
    for (int32_t id : IdsAt(pos.id)) {
        RoadInfo* info = FindRoadInfo(id);
        // RemoveRoad takes the entry out of the list but not its id out of the block map, so an id
        // found here may have no entry.
        if (!info) continue;
        // A road lying over several blocks is reached once for each of them, so this can run on an
        // entry that already has its road. Create comes first so that LoadBlock has a road to work
        // with.
        info->Create(this, m_Root);
        info->LoadBlock(pos.id);
    }
}

void RoadManager::UnloadBlock(Pos2L pos) {
    for (int32_t id : IdsAt(pos.id))
        if (RoadInfo* info = FindRoadInfo(id)) info->DestroyBlock(pos.id);
}

void RoadManager::SetBlockVisible(Pos2L pos, bool visible) {
    for (int32_t id : IdsAt(pos.id))
        if (RoadInfo* info = FindRoadInfo(id)) info->SetBlockVisible(pos.id, visible);
}

void RoadManager::Update(const Platform::Vec3& position, const Platform::Ref<Platform::Camera>& cam,
                         bool CheckBlockByCamera) {
    if (!m_bUpdate) return;
    // An empty camera reference is passed when the camera check is not wanted.
    m_BlockStateUtils.UpdateBlock(position, CheckBlockByCamera ? cam : Platform::Ref<Platform::Camera>{},
                                  m_TerrainUtil->TerrainManager());
}

void RoadManager::PreloadPlace(const Platform::Vec3& position) {
    if (m_BlockStateUtils.IsOK())
        m_BlockStateUtils.PreloadPlace(position.x, position.y, position.z, m_TerrainUtil->TerrainManager());
}

// Clears the manager for reuse or for good. The generation moves on first so that a pending load
// cannot refill the list, and the live roads are destroyed while the list still refers to them.
// Only bDestroyRoot gives up the role of current manager.
void RoadManager::ClearAll(bool bDestroyRoot) {
    NewGeneration();
    ClearAllRoad();
    m_listRoad.clear();
    ClearLayer(bDestroyRoot);
    if (bDestroyRoot && current == this) current = nullptr;
}

Platform::Ref<Platform::SceneObject> RoadManager::GetRoot(bool bCreate) { return Root(bCreate); }

// --- materials

void RoadManager::UseInstantiateMaterial(bool value) {
    if (value == m_UseInstantiateMaterial) return;
    // Stored before the reloads, so code that asks the manager during ReLoadMaterial sees the new
    // value.
    m_UseInstantiateMaterial = value;
    for (auto& info : m_listRoad)
        if (info.pRoad) info.pRoad->ReLoadMaterial();
}

// --- editing and queries

Platform::Ref<Road> RoadManager::GetRoad(int32_t i) const {
    // The argument is a position in the list, not a road id. Positions shift when a road is
    // removed.
    if (i < 0 || i >= GetRoadNum()) return {};
    return m_listRoad[static_cast<size_t>(i)].pRoad;
}

RoadInfo* RoadManager::GetRoadInfo(int32_t i) {
    if (i < 0 || i >= GetRoadNum()) return nullptr;
    return &m_listRoad[static_cast<size_t>(i)];
}

std::shared_ptr<RoadConfig::RoadData> RoadManager::GetRoadData(int32_t i) const {
    if (i < 0 || i >= GetRoadNum()) return nullptr;
    return m_listRoad[static_cast<size_t>(i)].pData;
}

// Linear search; with duplicate ids the first entry wins. The pointer leads into the vector, so
// adding or removing roads can invalidate it and it should not be kept.
RoadInfo* RoadManager::FindRoadInfo(int32_t id) {
    for (auto& info : m_listRoad)
        if (info.nID == id) return &info;
    return nullptr;
}

int32_t RoadManager::GetRoadIndex(const Platform::Ref<Road>& road) const {
    // Without this test an empty reference would be searched for in vain; entries with no live
    // road are skipped below for a similar reason.
    if (!road) return -1;
    for (size_t i = 0; i < m_listRoad.size(); ++i)
        if (m_listRoad[i].pRoad && m_listRoad[i].pRoad.get() == road.get()) return static_cast<int32_t>(i);
    return -1;
}

Platform::Ref<Road> RoadManager::PickRoad(const Platform::Ref<Platform::SceneObject>& obj) const {
    for (const auto& info : m_listRoad)
        if (info.pRoad && info.pRoad->CheckPick(obj)) return info.pRoad;
    return {};
}

// One above the highest listed id: ids 3 and 7 give 8, and an empty list gives 1. Removing the
// road with the highest id makes that id available again.
int32_t RoadManager::GetNewID() const {
    int32_t top = 0;
    for (const auto& info : m_listRoad) top = std::max(top, info.nID);
    return top + 1;
}

Platform::Ref<Road> RoadManager::NewRoad(const Platform::Ref<Platform::SceneObject>& parent) {
    RoadInfo info;
    info.nID = GetNewID();
    info.pRoad = Road::Create(info.nID, this, parent);
    info.SaveData(true);
    m_listRoad.push_back(std::move(info));
    return m_listRoad.back().pRoad;
}

void RoadManager::RemoveRoad(const Platform::Ref<Road>& road) {
    const int32_t i = GetRoadIndex(road);
    // Erasing moves the later entries down by one. Destroy is not called on the road here.
    if (i >= 0) m_listRoad.erase(m_listRoad.begin() + i);
}

Platform::Ref<Road> RoadManager::CreateRoadByID(int32_t id, const Platform::Ref<Platform::SceneObject>& parent) {
    RoadInfo* info = FindRoadInfo(id);
    return info ? info->Create(this, parent) : Platform::Ref<Road>{};
}

void RoadManager::CreateAllRoad(const Platform::Ref<Platform::SceneObject>& parent) {
    for (auto& info : m_listRoad) info.Create(this, parent);
}

void RoadManager::SaveOneRoadData(int32_t id, bool bSaveBit) {
    if (RoadInfo* info = FindRoadInfo(id)) info->SaveData(bSaveBit);
}

void RoadManager::SaveDataToConfig(RoadConfig& config, bool bSaveBit) {
    // An empty list leaves config.Roads as the caller had it, rather than replacing it with an
    // empty list.
    if (m_listRoad.empty()) return;
    std::vector<std::shared_ptr<RoadConfig::RoadData>> records;
    for (auto& info : m_listRoad) {
        info.SaveData(bSaveBit);
        // Read after SaveData, so the config receives the record as just saved. It is shared with
        // the entry, not copied.
        records.push_back(info.pData);
    }
    config.Roads = std::move(records);
}

bool RoadManager::SaveConfig(const std::string& strPath, bool bSaveBit) {
    RoadConfig config;
    SaveDataToConfig(config, bSaveBit);
    if (ConfigType != eConfigType::json) return false;
    return RefuseSave("RoadManager", strPath);
}

// Destroys the live roads but keeps the entries and their records, so Create can build the roads
// again. The reference is emptied so that later pRoad tests do not find a destroyed road.
void RoadManager::ClearAllRoad() {
    for (auto& info : m_listRoad) {
        if (info.pRoad) info.pRoad->Destroy();
        info.pRoad = {};
    }
}

}  // namespace OrvaneEngine
