#pragma once
// What the road and river managers share: the block window bound to the terrain grid, the root
// object, the block map, the materials preloaded by path and the load generation that makes
// arrivals for an older load (or one cleared meanwhile) change nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Streaming/BlockStateUtils.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

// The form of a road or river file: a stored record asset, JSON text, or svg (not read).
enum class StripConfigType { asset = 0, json = 1, svg = 2 };

class StripLayerCore {
public:
    explicit StripLayerCore(std::string rootName);
    virtual ~StripLayerCore();
    StripLayerCore(const StripLayerCore&) = delete;
    StripLayerCore& operator=(const StripLayerCore&) = delete;

    // The preloaded material of the path, null when the path was not preloaded or its load failed.
    std::shared_ptr<Platform::Material> GetPreLoadMaterials(const std::string& path) const;
    bool IsDefaultMaterial(const std::shared_ptr<Platform::Material>& material) const;
    bool UseInstantiateMaterial() const { return m_UseInstantiateMaterial; }
    const std::string& GetConfigPath() const { return m_strConfigPath; }
    BlockStateUtils& GetBlockStateUtils() { return m_BlockStateUtils; }

    std::string m_strConfigPath;
    Platform::Ref<Platform::SceneObject> m_Root;
    Platform::Ref<Platform::SceneObject> m_Parent;
    // Terrain block id -> the ids of the strips whose BlockIndex holds it (file order, no repeats).
    std::map<int64_t, std::vector<int32_t>> m_mMapID;
    std::unique_ptr<TerrainUtil> m_TerrainUtil;
    BlockStateUtils m_BlockStateUtils;
    // Material asset path -> the preloaded material (null while loading or when its load failed).
    std::map<std::string, std::shared_ptr<Platform::Material>> m_preLoadMaterials;
    CheckDefaultValue DefaultValue;
    bool m_bUpdate = false;
    bool m_UseInstantiateMaterial = true;

protected:
    // The root, made under m_Parent (world position kept) when missing and bCreate.
    Platform::Ref<Platform::SceneObject> Root(bool bCreate);
    // Binds the window to the terrain grid (origin negated) with the manager's three callbacks.
    void BindWindow(std::function<void(Pos2L)> load, std::function<void(Pos2L)> unload,
                    std::function<void(Pos2L, bool)> visible);
    // Enters id under each block of blockIndex.
    void AddBlockIDs(int32_t id, const std::optional<std::vector<int64_t>>& blockIndex);
    // The ids listed for a block (a copy: callbacks may change the map), empty when none.
    std::vector<int32_t> IdsAt(int64_t block) const;

    // Starts a new load generation; arrivals for the older one are stale from now on.
    void NewGeneration();
    // False once the generation it was taken from has ended.
    std::weak_ptr<bool> Generation() const { return m_loadAlive; }
    static bool Alive(const std::weak_ptr<bool>& generation);

    // Releases the earlier preload, then loads each distinct path (null and empty ones skipped,
    // in the map's order); completion runs after the last arrival, at once with no path. A stale
    // arrival gives its reference back at once.
    void PreloadPaths(const std::vector<const std::optional<std::string>*>& paths, std::function<void()> completion);
    // Gives back every preloaded reference (failed loads hold one too) and empties the map.
    void ReleasePreloaded();

    // Clearing after the strips went: block map, window, the root (at frame end) with
    // bDestroyRoot, then the preloaded materials. Readiness is kept.
    void ClearLayer(bool bDestroyRoot);

    // The player has no writer for world files: logs and answers false.
    static bool RefuseSave(const std::string& who, const std::string& strPath);

private:
    std::string m_rootName;
    std::shared_ptr<bool> m_loadAlive = std::make_shared<bool>(true);
    // Paths whose load answered: each holds a reference to give back.
    std::set<std::string> m_arrived;
};

}  // namespace OrvaneEngine
