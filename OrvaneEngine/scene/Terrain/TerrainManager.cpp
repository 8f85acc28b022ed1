#include "OrvaneEngine/scene/Terrain/TerrainManager.h"

namespace OrvaneEngine {

TerrainManager* TerrainManager::current = nullptr;

TerrainManager::TerrainManager() {
    if (!current) current = this;
}

TerrainManager::~TerrainManager() {
    if (current == this) current = nullptr;
}

void TerrainManager::SetLoadRange(float, float, float, float, bool, bool) {}

void TerrainManager::Load(std::shared_ptr<TerrainConfig> config, const Platform::Ref<Platform::SceneObject>& parent,
                          const Platform::Ref<Platform::Transform>& player, const Platform::Ref<Platform::Camera>&,
                          OrvaneTerrain::CallBack<> callBack) {
    m_nWaitLoadNum = 0;
    parent_ = parent;
    if (config) {
        _LowestY = config->LowestY;
        blockSize_ = config->BlockSize;
    }
    if (player) player_ = player;
    // No block kind streams yet: the terrain reports done at once.
    if (callBack) callBack();
}

void TerrainManager::Update(float, float, float, const Platform::Ref<Platform::Camera>&, bool) {}

void TerrainManager::ClearAll(bool bDestroyRoot) {
    m_nWaitLoadNum = 0;
    if (bDestroyRoot && root_) Platform::Destroy(root_);
}

bool TerrainManager::PreloadPlace(const Platform::Vec3&, OrvaneTerrain::CallBack<Platform::Vec3> callBack,
                                  const Platform::Vec3& source) {
    if (callBack) callBack(source);
    return false;
}

bool TerrainManager::CheckNeedLoad(float, float, float) { return false; }

bool TerrainManager::PickOn(float, float, float, float& height) {
    height = _LowestY;
    return false;
}

void TerrainManager::SetFogManager(std::shared_ptr<OVFogManager> fogMgr, const std::string&) {
    fogManager_ = std::move(fogMgr);
}

}  // namespace OrvaneEngine
