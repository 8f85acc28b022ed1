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

RoadManager::RoadManager() : m_TerrainUtil(std::make_unique<TerrainUtil>()) {
    if (!current) current = this;
    RoadConfigAsset::Register();
}

RoadManager::~RoadManager() {
    *m_loadAlive = false;
    ClearAllRoad();
    ReleasePreloaded();
    if (current == this) current = nullptr;
}

// Loads still in flight give their reference back when they arrive.
void RoadManager::ReleasePreloaded() {
    // A failed load holds its reference too.
    for (const auto& path : m_arrived) EngineIO::Instance()->UnLoadAsset(path);
    m_arrived.clear();
    m_preLoadMaterials.clear();
}

void RoadManager::NewGeneration() {
    *m_loadAlive = false;
    m_loadAlive = std::make_shared<bool>(true);
}

// --- loading

void RoadManager::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                       OrvaneTerrain::CallBack<> callBack) {
    ClearAll(false);
    m_Parent = parent;
    m_BlockStateUtils.Init(m_TerrainUtil->BlockSize, m_TerrainUtil->BlockRect, m_TerrainUtil->LoadRange);
    const Platform::Vec3 origin = m_TerrainUtil->TerrainPos();
    m_BlockStateUtils.SetOffect(-origin.x, -origin.z);
    m_BlockStateUtils.loadBlock = [this](Pos2L p) { LoadBlock(p); };
    m_BlockStateUtils.unloadBlock = [this](Pos2L p) { UnloadBlock(p); };
    m_BlockStateUtils.setBlockVisible = [this](Pos2L p, bool v) { SetBlockVisible(p, v); };
    ReadConfig(strPath, [this, callBack] {
        GetRoot(true);
        if (callBack) callBack();
    });
}

void RoadManager::ReadConfig(const std::string& strPath, OrvaneTerrain::CallBack<> done) {
    m_strConfigPath = strPath;
    m_bUpdate = false;
    NewGeneration();
    if (!EngineIO::Instance()->HasFile(strPath)) {
        m_bUpdate = true;
        return;
    }
    std::weak_ptr<bool> alive = m_loadAlive;
    auto arrived = [this, alive, done](std::shared_ptr<RoadConfig> config) {
        auto a = alive.lock();
        if (!a || !*a) return;  // cleared or loaded again meanwhile
        if (!config) {
            m_bUpdate = true;
            return;
        }
        PreLoadMaterials(*config, [this] { m_bUpdate = true; });
        const int32_t ver = config->GetVersionID();
        if (config->Roads)
            for (const auto& record : *config->Roads) AddRoadData(record, ver);
        InitBlock();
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
            arrived(nullptr);
            Platform::Log::Error("Load Config type is error:" + strPath);
            break;
    }
}

void RoadManager::PreLoadMaterials(const RoadConfig& config, std::function<void()> completion) {
    if (!config.Roads) {
        if (completion) completion();
        return;
    }
    ReleasePreloaded();
    m_preLoadMaterials.clear();
    // A null or empty path is neither preloaded nor counted.
    for (const auto& record : *config.Roads)
        if (record && record->materialPath && !record->materialPath->empty())
            m_preLoadMaterials.emplace(*record->materialPath, nullptr);
    if (m_preLoadMaterials.empty()) {
        if (completion) completion();
        return;
    }
    auto left = std::make_shared<size_t>(m_preLoadMaterials.size());
    std::weak_ptr<bool> alive = m_loadAlive;
    std::vector<std::string> paths;
    for (const auto& [path, material] : m_preLoadMaterials) paths.push_back(path);
    for (const auto& path : paths) {
        ResLoad::LoadMaterial(path, [this, alive, path, left, completion](std::shared_ptr<Platform::Material> m) {
            auto a = alive.lock();
            if (!a || !*a) {
                // Stale: the reference goes straight back.
                EngineIO::Instance()->UnLoadAsset(path);
                return;
            }
            m_arrived.insert(path);
            m_preLoadMaterials[path] = std::move(m);
            if (--*left == 0 && completion) completion();
        });
    }
}

void RoadManager::AddRoadData(const std::shared_ptr<RoadConfig::RoadData>& data, int32_t nVer) {
    if (!data) return;
    RoadInfo info;
    info.nID = data->nID;
    info.nVer = nVer;
    info.pData = data;
    m_listRoad.push_back(std::move(info));
}

void RoadManager::InitBlock() {
    m_mMapID.clear();
    if (!m_TerrainUtil->IsBlockOK()) return;
    for (const auto& info : m_listRoad) AddToBlock(info);
}

void RoadManager::AddToBlock(const RoadInfo& info) {
    if (!info.pData || !info.pData->BlockIndex) return;
    for (int64_t block : *info.pData->BlockIndex) {
        auto& ids = m_mMapID[block];
        if (std::find(ids.begin(), ids.end(), info.nID) == ids.end()) ids.push_back(info.nID);
    }
}

// --- streaming

void RoadManager::LoadBlock(Pos2L pos) {
    auto it = m_mMapID.find(pos.id);
    if (it == m_mMapID.end()) return;
    const std::vector<int32_t> ids = it->second;
    for (int32_t id : ids) {
        RoadInfo* info = FindRoadInfo(id);
        if (!info) continue;
        info->Create(this, m_Root);
        info->LoadBlock(pos.id);
    }
}

void RoadManager::UnloadBlock(Pos2L pos) {
    auto it = m_mMapID.find(pos.id);
    if (it == m_mMapID.end()) return;
    for (int32_t id : it->second)
        if (RoadInfo* info = FindRoadInfo(id)) info->DestroyBlock(pos.id);
}

void RoadManager::SetBlockVisible(Pos2L pos, bool visible) {
    auto it = m_mMapID.find(pos.id);
    if (it == m_mMapID.end()) return;
    for (int32_t id : it->second)
        if (RoadInfo* info = FindRoadInfo(id)) info->SetBlockVisible(pos.id, visible);
}

void RoadManager::Update(const Platform::Vec3& position, const Platform::Ref<Platform::Camera>& cam,
                         bool CheckBlockByCamera) {
    if (!m_bUpdate) return;
    m_BlockStateUtils.UpdateBlock(position, CheckBlockByCamera ? cam : Platform::Ref<Platform::Camera>{},
                                  m_TerrainUtil->TerrainManager());
}

void RoadManager::PreloadPlace(const Platform::Vec3& position) {
    if (m_BlockStateUtils.IsOK())
        m_BlockStateUtils.PreloadPlace(position.x, position.y, position.z, m_TerrainUtil->TerrainManager());
}

void RoadManager::ClearAll(bool bDestroyRoot) {
    NewGeneration();
    ClearAllRoad();
    m_listRoad.clear();
    m_mMapID.clear();
    m_BlockStateUtils.Clear();
    if (bDestroyRoot) {
        if (m_Root) Platform::Destroy(m_Root);
        m_Root = {};
        if (current == this) current = nullptr;
    }
    ReleasePreloaded();
    m_preLoadMaterials.clear();
}

Platform::Ref<Platform::SceneObject> RoadManager::GetRoot(bool bCreate) {
    if (!m_Root && bCreate) {
        m_Root = Platform::SceneObject::Create("Road");
        if (m_Parent) m_Root->transform()->SetParent(m_Parent->transform(), false);
    }
    return m_Root;
}

// --- materials

std::shared_ptr<Platform::Material> RoadManager::GetPreLoadMaterials(const std::string& path) const {
    auto it = m_preLoadMaterials.find(path);
    return it == m_preLoadMaterials.end() ? nullptr : it->second;
}

bool RoadManager::IsDefaultMaterial(const std::shared_ptr<Platform::Material>& material) const {
    if (!material) return false;
    for (const auto& [path, m] : m_preLoadMaterials)
        if (m == material) return true;
    return false;
}

void RoadManager::UseInstantiateMaterial(bool value) {
    if (value == m_UseInstantiateMaterial) return;
    m_UseInstantiateMaterial = value;
    for (auto& info : m_listRoad)
        if (info.pRoad) info.pRoad->ReLoadMaterial();
}

// --- editing and queries

Platform::Ref<Road> RoadManager::GetRoad(int32_t i) const {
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

RoadInfo* RoadManager::FindRoadInfo(int32_t id) {
    for (auto& info : m_listRoad)
        if (info.nID == id) return &info;
    return nullptr;
}

int32_t RoadManager::GetRoadIndex(const Platform::Ref<Road>& road) const {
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
    if (m_listRoad.empty()) return;
    std::vector<std::shared_ptr<RoadConfig::RoadData>> records;
    for (auto& info : m_listRoad) {
        info.SaveData(bSaveBit);
        records.push_back(info.pData);
    }
    config.Roads = std::move(records);
}

bool RoadManager::SaveConfig(const std::string& strPath, bool bSaveBit) {
    RoadConfig config;
    SaveDataToConfig(config, bSaveBit);
    if (ConfigType != eConfigType::json) return false;
    Platform::Log::Error("RoadManager.SaveConfig: the player writes no world files; " + strPath + " left as it was");
    return false;
}

void RoadManager::ClearAllRoad() {
    for (auto& info : m_listRoad) {
        if (info.pRoad) info.pRoad->Destroy();
        info.pRoad = {};
    }
}

}  // namespace OrvaneEngine
