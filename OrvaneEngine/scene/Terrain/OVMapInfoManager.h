#pragma once
// The book of one scene's terrain: origin and block width, every tracked block, the per-block
// material lists and the shared layer materials' counts, and a grid of the tracked blocks that
// answers ground heights without a map lookup. Blocks are asked with world positions.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvaneEngine/scene/Streaming/Pos2L.h"
#include "OrvaneEngine/scene/Terrain/TerrainBlock.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Vector.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

// The per-block "_info" record of a height-map terrain. In its ".asset" file the textures are
// resource keys; they are loaded with the record.
class OVMapInfoAsset {
public:
    int32_t Index = 0;
    std::shared_ptr<Platform::Texture2D> OVMaskHeight;
    std::shared_ptr<Platform::Texture2D> mBlendMap;
    std::shared_ptr<Platform::Texture2D> mBlendNormalMap;

    // The record from its JSON: a field of the wrong type, a refused or missing texture key is left
    // empty with one error naming the record and the field.
    static std::shared_ptr<OVMapInfoAsset> FromJson(const Platform::Json& j);
};

class OVMapInfoManager {
public:
    using BlockMap = std::unordered_map<int64_t, std::shared_ptr<TerrainBlock>>;

    OVMapInfoManager();

    float& ApWidth() { return mApWidth; }
    int32_t& MaxMapNum() { return mMaxMapNum; }
    std::unordered_map<int64_t, std::vector<int32_t>>& MMapMaterialInfos() { return mMapMaterialInfos; }
    std::vector<int32_t>& MMatInts() { return mMatInts; }
    std::vector<std::string>& MMatPaths() { return mMatPaths; }
    BlockMap& MCurrentMap() { return mCurrentMap; }
    std::unordered_map<int64_t, std::string>& MMapAssetsInfo() { return mMapAssetsInfo; }
    std::vector<int32_t>& MMatCurrentLoad() { return mMatCurrentLoad; }
    BlockMap& MTerrainMap() { return mTerrainMap; }

    void InitTheMgr(const Platform::Ref<Platform::SceneObject>& obj, float width, int32_t maxMap, int32_t forOneLine);
    Platform::Vec3 GetTerrainPos() const { return mTerrainPos; }
    Pos2L GetTheCurrentMapIndex(const Platform::Vec2& pos) const { return GetTheCurrentMapIndex(pos.x, pos.y); }
    Pos2L GetTheCurrentMapIndex(const Platform::Vec3& pos) const { return GetTheCurrentMapIndex(pos.x, pos.z); }
    Pos2L GetTheCurrentMapIndex(float x, float z) const;

    void UpdateTerrainArr();
    float GetThePosY_Fast(float x, float z) const;
    bool GetThePosY_Fast(float x, float z, float& y) const;
    float GetThePosY(float x, float z) const;
    void Release();

    // The grid's extent and whether one exists (tests and the bench read them).
    bool HasGrid() const { return hasGrid_; }
    int32_t m_arrLeft = 0, m_arrRight = 0, m_arrTop = 0, m_arrBottom = 0;
    // A grid cell, or null outside the grid.
    TerrainBlock* GridCell(int32_t u, int32_t v) const;

    Platform::Vec3 mTerrainPos{0, 0, 0};
    float mApWidth = 0;
    int32_t mMaxMapNum = 0;
    std::unordered_map<int64_t, std::string> mMapAssetsInfo;
    std::unordered_map<int64_t, std::vector<int32_t>> mMapMaterialInfos;
    BlockMap mCurrentMap;
    BlockMap mTerrainMap;
    std::vector<int32_t> mMatInts;
    std::vector<std::string> mMatPaths;  // empty: not loaded
    std::vector<int32_t> mMatCurrentLoad;

private:
    // Column-major cells [u - m_arrLeft][v - m_arrBottom]; the blocks are owned by mTerrainMap.
    std::vector<TerrainBlock*> m_arrTerrain;
    bool hasGrid_ = false;
};

}  // namespace OrvaneEngine
