/*
 * Keeps the terrain's block book and answers ground heights from it. A world position becomes a
 * block index in GetTheCurrentMapIndex, which leads to a block through the grid or mTerrainMap,
 * and the block computes the height. The grid holds raw pointers into mTerrainMap, so
 * UpdateTerrainArr has to run after that map changes and before the next fast lookup. The file
 * also turns the per-block JSON records into OVMapInfoAsset.
 */
#include "OrvaneEngine/scene/Terrain/OVMapInfoManager.h"

#include <algorithm>

#include "Platform/IO/Resources.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {

std::shared_ptr<Platform::Texture2D> TextureField(const Platform::Json& j, const char* field) {
    const auto it = j.find(field);
    // An absent or null field is a valid empty texture and is not logged; only a wrong type or a
    // failed load is.
    if (it == j.end() || it->is_null()) return nullptr;
    const std::string where = std::string("OVMapInfoAsset: ") + field + ": ";
    if (!it->is_string()) {
        Platform::Log::Error(where + "not a texture key");
        return nullptr;
    }
    const std::string key = it->get<std::string>();
    auto tex = std::dynamic_pointer_cast<Platform::Texture2D>(Platform::Resources::Load(key));
    if (!tex) Platform::Log::Error(where + "no texture at '" + key + "'");
    return tex;
}

}  // namespace

std::shared_ptr<OVMapInfoAsset> OVMapInfoAsset::FromJson(const Platform::Json& j) {
    auto asset = std::make_shared<OVMapInfoAsset>();
    if (!j.is_object()) {
        Platform::Log::Error("OVMapInfoAsset: the record is not an object");
        // The result is never null, so a bad record shows up as empty fields; BlockByTex refuses
        // one without OVMaskHeight.
        return asset;
    }
    if (const auto it = j.find("Index"); it != j.end()) {
        // Read as 64 bits and then range-checked, so 3000000000 is reported and Index stays 0
        // instead of wrapping to a negative number.
        if (it->is_number_integer() && it->get<int64_t>() >= INT32_MIN && it->get<int64_t>() <= INT32_MAX)
            asset->Index = static_cast<int32_t>(it->get<int64_t>());
        else
            Platform::Log::Error("OVMapInfoAsset: Index: not an int32");
    }
    asset->OVMaskHeight = TextureField(j, "OVMaskHeight");
    asset->mBlendMap = TextureField(j, "mBlendMap");
    asset->mBlendNormalMap = TextureField(j, "mBlendNormalMap");
    return asset;
}

OVMapInfoManager::OVMapInfoManager() {
    // Room for 20 entries avoids early rehashing; it is not a limit.
    mMapAssetsInfo.reserve(20);
    mMapMaterialInfos.reserve(20);
    mCurrentMap.reserve(20);
    mTerrainMap.reserve(20);
}

void OVMapInfoManager::InitTheMgr(const Platform::Ref<Platform::SceneObject>& obj, float width, int32_t maxMap,
                                  int32_t /*forOneLine*/) {
    // The position is copied once, so moving the object later does not move the terrain's origin.
    // Without an object the origin is zero.
    mTerrainPos = obj ? obj->transform()->position() : Platform::Vec3{0, 0, 0};
    mApWidth = width;
    mMaxMapNum = maxMap;
}

Pos2L OVMapInfoManager::GetTheCurrentMapIndex(float x, float z) const {
    // Distance from the origin in block widths: with origin 10 and width 64, x = 340 gives 330 /
    // 64 = 5.16 before conversion. The width is the divisor, so InitTheMgr must have set it.
    return {Pos2L::TruncSaturate((x - mTerrainPos.x) / mApWidth), Pos2L::TruncSaturate((z - mTerrainPos.z) / mApWidth)};
}

void OVMapInfoManager::UpdateTerrainArr() {
    if (mTerrainMap.empty()) {
        std::vector<TerrainBlock*>().swap(m_arrTerrain);
        hasGrid_ = false;
        return;
    }
    // Bounds from the blocks themselves: starting at 0 and the column count would span the gap
    // to index 0 for a world far from it.
    const Pos2L& first = mTerrainMap.begin()->second->_pos;
    // 64-bit bounds keep the differences and the + 1 below from overflowing int32 at extreme
    // indices.
    int64_t minU = first.u, maxU = first.u, minV = first.v, maxV = first.v;
    for (const auto& [id, block] : mTerrainMap) {
        minU = std::min<int64_t>(minU, block->_pos.u);
        maxU = std::max<int64_t>(maxU, block->_pos.u);
        minV = std::min<int64_t>(minV, block->_pos.v);
        maxV = std::max<int64_t>(maxV, block->_pos.v);
    }
    const int64_t width = maxU - minU + 1, height = maxV - minV + 1;
    // Only the size is compared, so a grid that merely moved keeps its storage and is refilled.
    if (!hasGrid_ || width != static_cast<int64_t>(m_arrRight) - m_arrLeft ||
        height != static_cast<int64_t>(m_arrTop) - m_arrBottom) {
        m_arrTerrain.assign(static_cast<size_t>(width * height), nullptr);
        hasGrid_ = true;
    } else {
        // Old pointers are wiped, since their blocks may have left the map and been destroyed.
        std::fill(m_arrTerrain.begin(), m_arrTerrain.end(), nullptr);
    }
    m_arrLeft = static_cast<int32_t>(minU);
    // Right and top are exclusive. Blocks with u 100..102 and v 7..8 give right 103, top 9 and 3 x
    // 2 cells; block (101, 8) lands in cell 1 * 2 + 1 = 3.
    m_arrRight = static_cast<int32_t>(maxU + 1);
    m_arrTop = static_cast<int32_t>(maxV + 1);
    m_arrBottom = static_cast<int32_t>(minV);
    for (const auto& [id, block] : mTerrainMap)
        m_arrTerrain[static_cast<size_t>((block->_pos.u - minU) * height + (block->_pos.v - minV))] = block.get();
}

TerrainBlock* OVMapInfoManager::GridCell(int32_t u, int32_t v) const {
    // Inside the extent the result can still be null, where the rectangle around the blocks has a
    // gap.
    if (!hasGrid_ || u < m_arrLeft || u >= m_arrRight || v < m_arrBottom || v >= m_arrTop) return nullptr;
    const int64_t height = static_cast<int64_t>(m_arrTop) - m_arrBottom;
    return m_arrTerrain[static_cast<size_t>((static_cast<int64_t>(u) - m_arrLeft) * height + (v - m_arrBottom))];
}

bool OVMapInfoManager::GetThePosY_Fast(float x, float z, float& y) const {
    // Set before any test, so y is 0 whenever the result is false. True only says that a block is
    // tracked there; a BlockByTex not yet built also answers 0.
    y = 0;
    if (!hasGrid_) return false;
    const Pos2L index = GetTheCurrentMapIndex(x, z);
    TerrainBlock* block = GridCell(index.u, index.v);
    if (!block) return false;
    y = block->GetInterpolatedHeight(x, z);
    return true;
}

// A missing block and ground at height 0 look the same here; use the bool overload to tell them
// apart.
float OVMapInfoManager::GetThePosY_Fast(float x, float z) const {
    float y = 0;
    GetThePosY_Fast(x, z, y);
    return y;
}

float OVMapInfoManager::GetThePosY(float x, float z) const {
    // Goes to the map itself, so the answer does not depend on the grid being up to date.
    const auto it = mTerrainMap.find(GetTheCurrentMapIndex(x, z).id);
    return it == mTerrainMap.end() ? 0.0f : it->second->GetInterpolatedHeight(x, z);
}

void OVMapInfoManager::Release() {
    // Blocks unload first, while the counts and names are still in the book: BlockByTex::UnLoad
    // reads them to give its materials and record back.
    for (auto& [id, block] : mTerrainMap) block->UnLoad();
    mTerrainMap.clear();
    // Swapping with a temporary also frees the storage, which clear alone may keep.
    BlockMap().swap(mTerrainMap);
    BlockMap().swap(mCurrentMap);
    std::unordered_map<int64_t, std::string>().swap(mMapAssetsInfo);
    std::unordered_map<int64_t, std::vector<int32_t>>().swap(mMapMaterialInfos);
    std::vector<int32_t>().swap(mMatInts);
    std::vector<std::string>().swap(mMatPaths);
    std::vector<int32_t>().swap(mMatCurrentLoad);
    std::vector<TerrainBlock*>().swap(m_arrTerrain);
    // The cells pointed at blocks just released; with the flag down, lookups return before
    // touching the grid.
    hasGrid_ = false;
}

namespace {
// The variable exists only for its initializer, which registers FromJson under the record's type
// name during static initialization.
[[maybe_unused]] const bool registered = [] {
    Platform::Resources::RegisterRecord<OVMapInfoAsset>("OVMapInfoAsset", &OVMapInfoAsset::FromJson);
    return true;
}();
}  // namespace

}  // namespace OrvaneEngine
