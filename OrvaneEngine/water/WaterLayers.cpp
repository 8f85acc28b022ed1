#include "OrvaneEngine/water/WaterLayers.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/water/RiverConfig.h"
#include "OrvaneEngine/water/RiverInfo.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/TextAsset.h"

namespace OrvaneEngine {

OceanManager* OceanManager::current = nullptr;
RiverManager* RiverManager::current = nullptr;
bool RiverManager::MeshColliderEnable = false;

namespace {

// Reads the record at `path` as text (empty when missing or not text), giving the reference back.
void LoadRecordText(const std::string& path, std::shared_ptr<bool> cancelled,
                    std::function<void(bool, std::string)> then) {
    ResLoad::LoadData(path, [cancelled, then](std::shared_ptr<Platform::Object> obj, std::string name) {
        std::string text;
        auto t = std::dynamic_pointer_cast<Platform::TextAsset>(obj);
        if (t) text = std::string(t->text());
        if (!name.empty()) EngineIO::Instance()->UnLoadAsset(name);
        if (!*cancelled) then(t != nullptr, std::move(text));
    });
}

Platform::Ref<Platform::SceneObject> MakeRoot(const std::string& name, const Platform::Ref<Platform::SceneObject>& parent) {
    auto root = Platform::SceneObject::Create(name);
    if (parent) root->transform()->SetParent(parent->transform(), false);
    return root;
}

}  // namespace

OceanManager::OceanManager() : m_TerrainUtil(std::make_unique<TerrainUtil>()) {
    if (!current) current = this;
}

OceanManager::~OceanManager() {
    *cancelled_ = true;
    if (current == this) current = nullptr;
}

void OceanManager::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                        OrvaneTerrain::CallBack<> callBack) {
    ClearAll(false);
    parent_ = parent;
    LoadRecordText(strPath, cancelled_, [this, callBack](bool, std::string text) {
        record_ = std::move(text);
        if (!root_) root_ = MakeRoot("Ocean", parent_);
        if (callBack) callBack();
    });
}

Platform::Ref<Platform::SceneObject> OceanManager::GetRoot(bool bCreate) {
    if (!root_ && bCreate) root_ = MakeRoot("Ocean", parent_);
    return root_;
}

void OceanManager::Update(float x, float y, float z, const Platform::Ref<Platform::Camera>&) {
    if (seaLevels.empty()) return;
    centre_ = {x, y, z};
}

bool OceanManager::PickOn(float, float y, float, float, float& height) {
    for (float level : seaLevels) {
        if (level >= y) {
            height = level;
            return true;
        }
    }
    height = y;
    return false;
}

void OceanManager::ClearAll(bool bDestroyRoot) {
    *cancelled_ = true;
    cancelled_ = std::make_shared<bool>(false);
    seaLevels.clear();
    record_.clear();
    if (bDestroyRoot) {
        if (root_) Platform::Destroy(root_);
        root_ = {};
        if (current == this) current = nullptr;
    }
}

BlockWaterLayer::BlockWaterLayer(std::string rootName)
    : m_TerrainUtil(std::make_unique<TerrainUtil>()), rootName_(std::move(rootName)) {}

BlockWaterLayer::~BlockWaterLayer() { *cancelled_ = true; }

void BlockWaterLayer::LoadLayer(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                                OrvaneTerrain::CallBack<> callBack) {
    Clear(false);
    parent_ = parent;
    m_BlockStateUtils.Init(m_TerrainUtil->BlockSize, m_TerrainUtil->BlockRect, m_TerrainUtil->LoadRange);
    const Platform::Vec3 origin = m_TerrainUtil->TerrainPos();
    m_BlockStateUtils.SetOffect(-origin.x, -origin.z);
    m_BlockStateUtils.loadBlock = [this](Pos2L p) {
        loads.push_back(p);
        loaded.push_back(p.id);
    };
    m_BlockStateUtils.unloadBlock = [this](Pos2L p) {
        unloads.push_back(p);
        loaded.erase(std::remove(loaded.begin(), loaded.end(), p.id), loaded.end());
    };
    m_BlockStateUtils.setBlockVisible = [](Pos2L, bool) {};
    LoadRecordText(strPath, cancelled_, [this, callBack](bool found, std::string text) {
        record = std::move(text);
        recordLoaded_ = found;
        if (callBack) callBack();
    });
}

Platform::Ref<Platform::SceneObject> BlockWaterLayer::Root(bool bCreate) {
    if (!root_ && bCreate) root_ = MakeRoot(rootName_, parent_);
    return root_;
}

void BlockWaterLayer::Step(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam,
                           bool CheckBlockByCamera) {
    if (!recordLoaded_) return;
    m_BlockStateUtils.UpdateBlock(x, y, z, CheckBlockByCamera ? cam : Platform::Ref<Platform::Camera>{},
                                  m_TerrainUtil->TerrainManager());
}

void BlockWaterLayer::Preload(float x, float y, float z) {
    if (m_BlockStateUtils.IsOK()) m_BlockStateUtils.PreloadPlace(x, y, z, m_TerrainUtil->TerrainManager());
}

void BlockWaterLayer::Clear(bool bDestroyRoot) {
    *cancelled_ = true;
    cancelled_ = std::make_shared<bool>(false);
    recordLoaded_ = false;
    record.clear();
    loaded.clear();
    m_BlockStateUtils.Clear();
    if (bDestroyRoot) {
        if (root_) Platform::Destroy(root_);
        root_ = {};
    }
}

RiverManager::RiverManager() : BlockWaterLayerOf("River") {
    if (!current) current = this;
}
RiverManager::~RiverManager() {
    ForgetRivers();
    if (current == this) current = nullptr;
}
void RiverManager::ClearAll(bool bDestroyRoot) {
    ForgetRivers();
    Clear(bDestroyRoot);
    if (bDestroyRoot && current == this) current = nullptr;
}

void RiverManager::ForgetRivers() {
    ClearAllRiver();
    m_listRiver.clear();
    m_mMapID.clear();
    m_pConfig.reset();
}

void RiverManager::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                        OrvaneTerrain::CallBack<> callBack) {
    ForgetRivers();
    m_strConfigPath = strPath;
    LoadLayer(strPath, parent, [this, callBack] {
        if (RecordLoaded()) ReadConfig(record);
        if (callBack) callBack();
    });
    // The window's own bookkeeping first, then the rivers of the block.
    auto load = m_BlockStateUtils.loadBlock;
    auto unload = m_BlockStateUtils.unloadBlock;
    auto visible = m_BlockStateUtils.setBlockVisible;
    m_BlockStateUtils.loadBlock = [this, load](Pos2L p) {
        if (load) load(p);
        LoadBlock(p);
    };
    m_BlockStateUtils.unloadBlock = [this, unload](Pos2L p) {
        if (unload) unload(p);
        UnloadBlock(p);
    };
    m_BlockStateUtils.setBlockVisible = [this, visible](Pos2L p, bool v) {
        if (visible) visible(p, v);
        SetBlockVisible(p, v);
    };
}

void RiverManager::ReadConfig(const std::string& text) {
    ForgetRivers();
    m_pConfig = RiverFile::Read(text);
    if (!m_pConfig) return;
    SunDirection = m_pConfig->SunDirection;
    NorthPoleOffset = m_pConfig->NorthPoleOffset;
    if (m_pConfig->Rivers)
        for (const auto& data : *m_pConfig->Rivers) AddRiverData(data, m_pConfig->GetVersionID());
    InitBlock();
}

void RiverManager::AddRiverData(const std::shared_ptr<RiverConfig::RiverData>& data, int32_t ver) {
    if (!data) return;
    auto info = std::make_shared<RiverInfo>();
    info->nID = data->nID;
    info->nVer = ver;
    info->pData = data;
    m_listRiver.push_back(std::move(info));
}

void RiverManager::InitBlock() {
    m_mMapID.clear();
    if (!m_TerrainUtil->IsBlockOK()) return;
    for (const auto& info : m_listRiver) AddToBlock(*info);
}

void RiverManager::AddToBlock(const RiverInfo& info) {
    if (!info.pData || !info.pData->BlockIndex) return;
    for (int64_t block : *info.pData->BlockIndex) {
        auto& ids = m_mMapID[block];
        if (std::find(ids.begin(), ids.end(), info.nID) == ids.end()) ids.push_back(info.nID);
    }
}

void RiverManager::LoadBlock(const Pos2L& pos) {
    auto it = m_mMapID.find(pos.id);
    if (it == m_mMapID.end()) return;
    const std::vector<int32_t> ids = it->second;
    for (int32_t id : ids)
        if (auto info = FindRiverInfo(id)) {
            info->Create(this, GetRoot(true));
            info->LoadBlock(pos.id);
        }
}

void RiverManager::UnloadBlock(const Pos2L& pos) {
    auto it = m_mMapID.find(pos.id);
    if (it == m_mMapID.end()) return;
    const std::vector<int32_t> ids = it->second;
    for (int32_t id : ids)
        if (auto info = FindRiverInfo(id)) info->DestroyBlock(pos.id);
}

void RiverManager::SetBlockVisible(const Pos2L& pos, bool visible) {
    auto it = m_mMapID.find(pos.id);
    if (it == m_mMapID.end()) return;
    const std::vector<int32_t> ids = it->second;
    for (int32_t id : ids)
        if (auto info = FindRiverInfo(id)) info->SetBlockVisible(pos.id, visible);
}

bool RiverManager::PickOn(float x, float y, float z, float objectRadius, float& height) {
    height = y;
    for (const auto& info : m_listRiver)
        if (info->pRiver && info->pRiver->CheckOnRiver(Platform::Vec3(x, y, z), objectRadius)) return true;
    return false;
}

void RiverManager::Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam,
                          bool CheckBlockByCamera) {
    if (!RecordLoaded()) return;
    UpdateLightDir();
    Step(x, y, z, cam, CheckBlockByCamera);
}

Platform::Ref<Platform::Light> RiverManager::MainLight() {
    if (!_mainLight) {
        auto lights = Platform::Light::GetLights(Platform::LightType::Directional, 0);
        if (!lights.empty()) _mainLight = lights.front();
    }
    return _mainLight;
}

void RiverManager::UpdateLightDir() {
    const auto light = MainLight();
    if (!light) return;
    using Platform::Vec3;
    auto normalize = [](const Vec3& v) {
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return len <= 1e-5f ? Vec3(0, 0, 0) : Vec3(v.x / len, v.y / len, v.z / len);
    };
    const Vec3 up(0, 1, 0);
    Vec3 d = -light->transform()->forward();
    const Vec3 off = d - up;
    if (off.x * off.x + off.y * off.y + off.z * off.z < 9.9999994e-11f) d.x = 0.0001f;
    const float a = SunDirection * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    d = Vec3(d.x * c + d.z * s, d.y, -d.x * s + d.z * c);
    const Vec3 h = normalize(Vec3(d.x, 0, d.z));
    if (NorthPoleOffset > 0) d = d + (up - d) * std::min(NorthPoleOffset, 1.0f);
    else d = d + (h - d) * std::min(-NorthPoleOffset, 1.0f);
    d = normalize(d);
    static const int id = Platform::Shader::PropertyToID("g_RiverLightDir");
    Platform::Shader::SetGlobalVector(id, Platform::Vec4(d.x, d.y, d.z, 0));
}

Platform::Ref<River> RiverManager::GetRiver(int32_t index) const {
    auto info = GetRiverInfo(index);
    return info ? info->pRiver : Platform::Ref<River>{};
}

std::shared_ptr<RiverInfo> RiverManager::GetRiverInfo(int32_t index) const {
    if (index < 0 || index >= GetRiverNum()) return nullptr;
    return m_listRiver[static_cast<size_t>(index)];
}

std::shared_ptr<RiverConfig::RiverData> RiverManager::GetRiverData(int32_t index) const {
    auto info = GetRiverInfo(index);
    return info ? info->pData : nullptr;
}

std::shared_ptr<RiverInfo> RiverManager::FindRiverInfo(int32_t id) const {
    for (const auto& info : m_listRiver)
        if (info->nID == id) return info;
    return nullptr;
}

int32_t RiverManager::GetRiverIndex(const Platform::Ref<River>& river) const {
    if (!river) return -1;
    for (size_t i = 0; i < m_listRiver.size(); ++i)
        if (m_listRiver[i]->pRiver == river) return static_cast<int32_t>(i);
    return -1;
}

Platform::Ref<River> RiverManager::PickRiver(const Platform::Ref<Platform::SceneObject>& obj) const {
    for (const auto& info : m_listRiver)
        if (info->pRiver && info->pRiver->CheckPick(obj)) return info->pRiver;
    return {};
}

int32_t RiverManager::GetNewID() const {
    int32_t id = 0;
    for (const auto& info : m_listRiver) id = std::max(id, info->nID);
    return id + 1;
}

void RiverManager::RemoveRiver(const Platform::Ref<River>& river) {
    const int32_t i = GetRiverIndex(river);
    if (i >= 0) m_listRiver.erase(m_listRiver.begin() + i);
}

void RiverManager::CreateRiverByID(int32_t id, const Platform::Ref<Platform::SceneObject>& parent) {
    if (auto info = FindRiverInfo(id)) info->Create(this, parent);
}

void RiverManager::CreateAllRiver(const Platform::Ref<Platform::SceneObject>& parent) {
    for (const auto& info : m_listRiver) info->Create(this, parent);
}

Platform::Ref<River> RiverManager::NewRiver(const Platform::Ref<Platform::SceneObject>& parent) {
    auto info = std::make_shared<RiverInfo>();
    info->nID = GetNewID();
    info->pRiver = River::Create(info->nID, this, parent);
    info->SaveData(true);
    m_listRiver.push_back(info);
    return info->pRiver;
}

void RiverManager::SaveRiverData(bool bSaveBit) {
    for (const auto& info : m_listRiver) info->SaveData(bSaveBit);
}

void RiverManager::SaveOneRiverData(int32_t id, bool bSaveBit) {
    if (auto info = FindRiverInfo(id)) info->SaveData(bSaveBit);
}

void RiverManager::SaveDataToConfig(RiverConfig& config, bool bSaveBit) {
    if (m_listRiver.empty()) return;
    SaveRiverData(bSaveBit);
    auto& rivers = config.Rivers.emplace();
    for (const auto& info : m_listRiver) rivers.push_back(info->pData);
}

void RiverManager::ClearAllRiver() {
    for (const auto& info : m_listRiver)
        if (info->pRiver) {
            info->pRiver->Destroy();
            info->pRiver = {};
        }
}

std::shared_ptr<Platform::Material> RiverManager::GetPreLoadMaterials(const std::string& path) const {
    auto it = m_dicPreLoadMaterial.find(path);
    return it == m_dicPreLoadMaterial.end() ? nullptr : it->second;
}

bool RiverManager::IsDefaultMaterial(const std::shared_ptr<Platform::Material>& material) const {
    if (!material) return false;
    for (const auto& [path, m] : m_dicPreLoadMaterial)
        if (m == material) return true;
    return false;
}

std::vector<Lake>& Lake::lakes() {
    static std::vector<Lake> list;
    return list;
}

bool Lake::PickOn(float x, float y, float z, float objectRadius, float& height) {
    height = y;
    for (const Lake& l : lakes())
        if (x >= l.minX - objectRadius && x <= l.maxX + objectRadius && z >= l.minZ - objectRadius &&
            z <= l.maxZ + objectRadius)
            return true;
    return false;
}

namespace Water {
void Install() {
    auto& hooks = SceneLayers::Hooks();
    hooks.makeOcean = [] { return std::make_unique<OceanManager>(); };
    hooks.makeRoad = [] { return std::make_unique<RoadManager>(); };
    hooks.makeRiver = [] { return std::make_unique<RiverManager>(); };
    hooks.lakePickOn = &Lake::PickOn;
}
void Uninstall() {
    auto& hooks = SceneLayers::Hooks();
    hooks.makeOcean = nullptr;
    hooks.makeRoad = nullptr;
    hooks.makeRiver = nullptr;
    hooks.lakePickOn = nullptr;
}
}  // namespace Water

}  // namespace OrvaneEngine
