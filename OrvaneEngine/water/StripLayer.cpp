/*
 * Holds the bookkeeping that strip managers build on: which strips touch which terrain block, and
 * which materials were loaded ahead for them. Asynchronous loads are tied to a shared flag;
 * NewGeneration or destruction turns it false, and an arrival that finds it so returns its asset
 * without touching the object. The paths in m_arrived are the references still owed back, and
 * ReleasePreloaded settles them.
 */
#include "OrvaneEngine/water/StripLayer.h"

#include <algorithm>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

StripLayerCore::StripLayerCore(std::string rootName)
    : m_TerrainUtil(std::make_unique<TerrainUtil>()), m_rootName(std::move(rootName)) {}

// The flag goes down first because pending load callbacks hold a plain this pointer and test the
// flag before using it.
StripLayerCore::~StripLayerCore() {
    *m_loadAlive = false;
    ReleasePreloaded();
}

std::shared_ptr<Platform::Material> StripLayerCore::GetPreLoadMaterials(const std::string& path) const {
    auto it = m_preLoadMaterials.find(path);
    return it == m_preLoadMaterials.end() ? nullptr : it->second;
}

// Compares pointers, so a copy of a preloaded material does not count as one.
bool StripLayerCore::IsDefaultMaterial(const std::shared_ptr<Platform::Material>& material) const {
    if (!material) return false;
    for (const auto& [path, m] : m_preLoadMaterials)
        if (m == material) return true;
    return false;
}

Platform::Ref<Platform::SceneObject> StripLayerCore::Root(bool bCreate) {
    if (!m_Root && bCreate) {
        m_Root = Platform::SceneObject::Create(m_rootName);
        if (m_Parent) m_Root->transform()->SetParent(m_Parent->transform(), false);
    }
    return m_Root;
}

void StripLayerCore::BindWindow(std::function<void(Pos2L)> load, std::function<void(Pos2L)> unload,
                                std::function<void(Pos2L, bool)> visible) {
    m_BlockStateUtils.Init(m_TerrainUtil->BlockSize, m_TerrainUtil->BlockRect, m_TerrainUtil->LoadRange);
    const Platform::Vec3 origin = m_TerrainUtil->TerrainPos();
    m_BlockStateUtils.SetOffect(-origin.x, -origin.z);
    m_BlockStateUtils.loadBlock = std::move(load);
    m_BlockStateUtils.unloadBlock = std::move(unload);
    m_BlockStateUtils.setBlockVisible = std::move(visible);
}

// A strip that lists block 7 twice is entered there once; otherwise block callbacks would handle
// it twice.
void StripLayerCore::AddBlockIDs(int32_t id, const std::optional<std::vector<int64_t>>& blockIndex) {
    if (!blockIndex) return;
    for (int64_t block : *blockIndex) {
        auto& ids = m_mMapID[block];
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
}

std::vector<int32_t> StripLayerCore::IdsAt(int64_t block) const {
    auto it = m_mMapID.find(block);
    return it == m_mMapID.end() ? std::vector<int32_t>{} : it->second;
}

void StripLayerCore::NewGeneration() {
    *m_loadAlive = false;
    m_loadAlive = std::make_shared<bool>(true);
}

// An expired flag and one set to false both mean the generation is over.
bool StripLayerCore::Alive(const std::weak_ptr<bool>& generation) {
    auto a = generation.lock();
    return a && *a;
}

// Arrivals are bound to the generation current at the call, so NewGeneration has to come before
// this, not after.
void StripLayerCore::PreloadPaths(const std::vector<const std::optional<std::string>*>& paths,
                                  std::function<void()> completion) {
    ReleasePreloaded();
    for (const auto* path : paths)
        if (path && *path && !(*path)->empty()) m_preLoadMaterials.emplace(**path, nullptr);
    if (m_preLoadMaterials.empty()) {
        if (completion) completion();
        return;
    }
    // The full count is set before the first load starts, so an early answer cannot finish the
    // batch. With two paths it goes 2, 1, 0 and completion runs at 0.
    auto left = std::make_shared<size_t>(m_preLoadMaterials.size());
    std::weak_ptr<bool> alive = m_loadAlive;
    // The paths are copied so that the loop does not walk the map while a callback may be changing
    // it.
    std::vector<std::string> keys;
    for (const auto& [path, material] : m_preLoadMaterials) keys.push_back(path);
    for (const auto& path : keys) {
        ResLoad::LoadMaterial(path, [this, alive, path, left, completion](std::shared_ptr<Platform::Material> m) {
            if (!Alive(alive)) {
                EngineIO::Instance()->UnLoadAsset(path);
                return;
            }
            // Noted even when the material is null, since a failed load counts as an answer and
            // holds a reference too.
            m_arrived.insert(path);
            m_preLoadMaterials[path] = std::move(m);
            if (--*left == 0 && completion) completion();
        });
    }
}

void StripLayerCore::ReleasePreloaded() {
    // Loads still in flight give their reference back when they arrive (stale by then).
    for (const auto& path : m_arrived) EngineIO::Instance()->UnLoadAsset(path);
    m_arrived.clear();
    m_preLoadMaterials.clear();
}

void StripLayerCore::ClearLayer(bool bDestroyRoot) {
    m_mMapID.clear();
    m_BlockStateUtils.Clear();
    if (bDestroyRoot) {
        if (m_Root) Platform::Destroy(m_Root);
        m_Root = {};
    }
    // Comes last, and callers destroy their strips before ClearLayer, so the materials outlive
    // their users.
    ReleasePreloaded();
}

bool StripLayerCore::RefuseSave(const std::string& who, const std::string& strPath) {
    Platform::Log::Error(who + ".SaveConfig: the player writes no world files; " + strPath + " left as it was");
    return false;
}

}  // namespace OrvaneEngine
