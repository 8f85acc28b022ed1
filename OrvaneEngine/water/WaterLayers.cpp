#include "OrvaneEngine/water/WaterLayers.h"

#include <algorithm>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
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
    if (current == this) current = nullptr;
}
void RiverManager::ClearAll(bool bDestroyRoot) {
    Clear(bDestroyRoot);
    if (bDestroyRoot && current == this) current = nullptr;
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
