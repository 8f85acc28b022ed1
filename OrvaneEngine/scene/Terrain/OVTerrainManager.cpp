/*
 * Holds a terrain's blocks in a map keyed by id, along with the per-layer materials, splat maps,
 * tiling and offsets and the three shaders handed to new blocks. An Init call comes first, since
 * blocks take their shaders from here; the layer slots must then be sized by SetSplatMaterial
 * before single materials can be filled in. Block data creates missing blocks on demand and is
 * forwarded to them. A layer object that has to wait for its material is queued under the material
 * index, and the material's arrival sends it back to its block. Block pointers back to the
 * registry are raw, so the destructor clears them.
 */
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Log;
using Platform::Vec2;

// Static, so it is one value for all registries: the latest Init call decides it.
int OVTerrainManager::bUseGPURender = 1;

namespace {

// Gives null for a missing material, for one without the texture, and for a texture that is not a
// Texture2D.
std::shared_ptr<Platform::Texture2D> SplatMapOf(const std::shared_ptr<Platform::Material>& mat) {
    return mat ? std::dynamic_pointer_cast<Platform::Texture2D>(mat->GetTexture("_SplatMap")) : nullptr;
}

std::string IndexWrong(int i) { return "SplatMap Index is Wrong ! index == " + std::to_string(i); }

// True only for a list that is set and an index within it. The sign is tested before the cast to
// size_t, which would turn -1 into a huge number.
template <typename T>
bool Inside(const std::optional<std::vector<T>>& a, int i) {
    return a && i >= 0 && static_cast<size_t>(i) < a->size();
}

}  // namespace

OVTerrainManager::OVTerrainManager() {
    maBlock.reserve(20);
    materialCreateObjDic.reserve(64);
}

// Blocks are shared, so one may outlive the registry. Its back pointer is cleared unless it
// already names another registry.
OVTerrainManager::~OVTerrainManager() {
    for (auto& [id, block] : maBlock)
        if (block && block->mpTerrainManager == this) block->mpTerrainManager = nullptr;
}

// Makes no blocks, just empty layer slots: five configured materials give null slots 0 to 4, which
// AddCurrentMaterial fills as the materials arrive. Normal maps and offsets stay unset, so their
// getters return null and {0, 0} without logging.
std::shared_ptr<OVTerrainManager> OVTerrainManager::CreateForTerrain(TerrainManager& terrain, const TerrainConfig& config) {
    auto io = EngineIO::Instance();
    auto reg = std::make_shared<OVTerrainManager>();
    reg->Init(config.XBlockNum, config.ZBlockNum, terrain.GetRoot(), io->ShaderFind("OrvaneEngine/Terrain/MaskSplit"),
              io->ShaderFind("OrvaneEngine/Terrain/TerrainSplatMap"),
              io->ShaderFind("OrvaneEngine/Terrain/TerrainSplatLodMap"), 1, config.BlockSize, config.BlendNormalScale, 1);
    reg->SetSplatMaterial(Materials(config.Materials.size()), config.SplatTiling);
    return reg;
}

// The transform is a cached raw pointer into the root, so the two must change together; an empty
// root clears both.
void OVTerrainManager::SetRoot(const Platform::Ref<Platform::SceneObject>& root) {
    mObj = root;
    mObjTransform = root ? root->transform() : nullptr;
}

// Sets the fields and leaves the block map alone; blocks appear later through BlockFor.
void OVTerrainManager::Init(int iTerrainLenth, int iTerrainWidth, const Platform::Ref<Platform::SceneObject>& Root,
                            std::shared_ptr<Platform::Shader> mask, std::shared_ptr<Platform::Shader> terrain,
                            std::shared_ptr<Platform::Shader> lodTerrain, int bGPURender, float iBlockSize,
                            float normalScale, int isplay) {
    bUseGPURender = bGPURender;
    _maskShader = std::move(mask);
    _terrainShader = std::move(terrain);
    _terrainLodShader = std::move(lodTerrain);
    SetRoot(Root);
    miTerrainLenth = iTerrainLenth;
    miTerrainWidth = iTerrainWidth;
    mNormalScale = normalScale;
    miBlockSize = iBlockSize;
    miSumBlockCount = miTerrainLenth * miTerrainWidth;
    IS_PLAYING = isplay != 0;
}

// Unlike the other Init, this one fills the whole grid at once: 4 by 3 makes blocks 0 to 11. The
// shaders must be stored before the loop, because each block receives them in its constructor. The
// normal scale and the playing flag keep their values.
void OVTerrainManager::Init(int iTerrainLenth, int iTerrainWidth, float iBlockSize, std::shared_ptr<Platform::Shader> mask,
                            std::shared_ptr<Platform::Shader> terrain, std::shared_ptr<Platform::Shader> lodTerrain,
                            int bGPURender) {
    bUseGPURender = bGPURender;
    _maskShader = std::move(mask);
    _terrainShader = std::move(terrain);
    _terrainLodShader = std::move(lodTerrain);
    miTerrainLenth = iTerrainLenth;
    miTerrainWidth = iTerrainWidth;
    miBlockSize = iBlockSize;
    miSumBlockCount = miTerrainLenth * miTerrainWidth;
    // A root set earlier is kept.
    if (!mObj) {
        auto root = Platform::SceneObject::Create("TerrainManager");
        root->transform()->position({0, 0, 0});
        SetRoot(root);
    }
    for (int i = 0; i < miSumBlockCount; ++i) InitTheExsitMap(i);
}

// Replaces a block already stored under the index, where BlockFor would keep it.
void OVTerrainManager::InitTheExsitMap(int index) {
    maBlock[index] = std::make_shared<OVTerrainBlock>(this, index, _maskShader, _terrainShader, _terrainLodShader);
}

void OVTerrainManager::ResetTheMgr(const std::optional<Textures>&, const std::optional<Textures>&,
                                   const Platform::Ref<Platform::SceneObject>& parent, const std::optional<Vec2s>&,
                                   const std::optional<Vec2s>&) {
    SetRoot(parent);
}

// The splat maps are read out of the materials, so both lists end up the same length. Null
// materials are logged and change nothing, tiling included. Missing tiling becomes MAXSPLAT zero
// entries, while a missing offset keeps the earlier one.
void OVTerrainManager::SetSplatMaterial(const std::optional<Materials>& materials, const std::optional<Vec2s>& tiling,
                                        const std::optional<Vec2s>& offset) {
    if (!materials) {
        Log::Error("SplaMaterial is Null");
        return;
    }
    maSplatMaterial = *materials;
    Textures maps;
    maps.reserve(materials->size());
    for (const auto& m : *materials) maps.push_back(SplatMapOf(m));
    maSplatMap = std::move(maps);
    mav2SplatTiling = tiling ? *tiling : Vec2s(MAXSPLAT, Vec2(0, 0));
    if (offset) mav2SplatOffset = *offset;
}

// Leaves the materials alone, so the map list may now differ in length from the material list. A
// missing list becomes MAXSPLAT null entries.
void OVTerrainManager::SetSplatMap(const std::optional<Textures>& splatMaps, const std::optional<Textures>& splatNormalMaps,
                                   const std::optional<Vec2s>& tiling, const std::optional<Vec2s>& offset) {
    maSplatMap = splatMaps ? *splatMaps : Textures(MAXSPLAT);
    maSplatNormalMap = splatNormalMaps ? *splatNormalMaps : Textures(MAXSPLAT);
    mav2SplatTiling = tiling ? *tiling : Vec2s(MAXSPLAT, Vec2(0, 0));
    if (offset) mav2SplatOffset = *offset;
}

// Both lists are tested because SetSplatMap can resize one without the other.
bool OVTerrainManager::MaterialSlotOk(int index, const char* operation) const {
    if (Inside(maSplatMaterial, index) && Inside(maSplatMap, index)) return true;
    // The index comes from a delivered material's name: one outside the slots changes nothing.
    Log::Error(std::string(operation) + ": layer material index " + std::to_string(index) + " is outside the " +
               std::to_string(maSplatMaterial ? maSplatMaterial->size() : 0) + " material slots");
    return false;
}

// The splat map is read before the material is moved into its slot; in the other order the pointer
// would already be empty.
void OVTerrainManager::AddCurrentMaterial(int index, std::shared_ptr<Platform::Material> mat) {
    if (!MaterialSlotOk(index, "AddCurrentMaterial")) return;
    (*maSplatMap)[static_cast<size_t>(index)] = SplatMapOf(mat);
    (*maSplatMaterial)[static_cast<size_t>(index)] = std::move(mat);
    const auto waiting = materialCreateObjDic.find(index);
    if (waiting == materialCreateObjDic.end()) return;
    // The list is taken out and its entry erased before any block is called, so a call that queues
    // for the same index starts a new list instead of changing the one being walked.
    const std::vector<SplatObjInfo> infos = std::move(waiting->second);
    materialCreateObjDic.erase(waiting);
    // Entries carry a block id, not a pointer: a block deleted while waiting is simply not found
    // and is skipped.
    for (const SplatObjInfo& info : infos)
        if (OVTerrainBlock* block = FindBlock(info.miID)) block->AddAsyncSplatObj(info.i, info.iRenderQueue, info.iRenderIndex);
}

// Entries run in the order they were queued, and duplicates are kept.
void OVTerrainManager::AddAssetAsyncSplatObj(int materialIndex, const SplatObjInfo& info) {
    auto& list = materialCreateObjDic[materialIndex];
    if (list.empty()) list.reserve(64);
    list.push_back(info);
}

// Empties the slot but keeps the list length, so the same index can be filled again.
void OVTerrainManager::RemoveTheIndexMaterial(int index) {
    if (!MaterialSlotOk(index, "RemoveTheIndexMaterial")) return;
    (*maSplatMaterial)[static_cast<size_t>(index)] = nullptr;
    (*maSplatMap)[static_cast<size_t>(index)] = nullptr;
}

// Null covers three cases told apart in the log: no list, an index outside it, and an empty slot.
std::shared_ptr<Platform::Texture2D> OVTerrainManager::GetSplatMap(int i) const {
    if (!maSplatMap) {
        Log::Error("SplatMap is NULL");
        return nullptr;
    }
    if (!Inside(maSplatMap, i)) {
        Log::Error(IndexWrong(i));
        return nullptr;
    }
    const auto& t = (*maSplatMap)[static_cast<size_t>(i)];
    if (!t) Log::Error("SplatMapWithIndex is NULL");
    return t;
}

// Normal maps are optional: an unset list or an empty slot gives null without logging, and just a
// wrong index is reported.
std::shared_ptr<Platform::Texture2D> OVTerrainManager::GetSplatNormalMap(int i) const {
    if (!maSplatNormalMap) return nullptr;
    if (!Inside(maSplatNormalMap, i)) {
        Log::Error(IndexWrong(i));
        return nullptr;
    }
    return (*maSplatNormalMap)[static_cast<size_t>(i)];
}

// Falls back to {1, 1}, the neutral scale, when no tiling is set or the index is outside the list.
Vec2 OVTerrainManager::GetSplatTiling(int i) const {
    if (!mav2SplatTiling) return {1, 1};
    if (!Inside(mav2SplatTiling, i)) {
        Log::Error(IndexWrong(i));
        return {1, 1};
    }
    return (*mav2SplatTiling)[static_cast<size_t>(i)];
}

Vec2 OVTerrainManager::GetSplatOffset(int i) const {
    if (!mav2SplatOffset) return {0, 0};
    if (!Inside(mav2SplatOffset, i)) {
        Log::Error(IndexWrong(i));
        return {0, 0};
    }
    return (*mav2SplatOffset)[static_cast<size_t>(i)];
}

// Creates the block when the id is new or its slot is null. The id is not compared with the
// terrain size. The reference stays valid while the block is held by the map or another owner.
OVTerrainBlock& OVTerrainManager::BlockFor(int64_t id) {
    auto& slot = maBlock[id];
    if (!slot) slot = std::make_shared<OVTerrainBlock>(this, id, MaskShader(), TerrainShader(), TerrainLodShader());
    return *slot;
}

// Looks up without inserting, unlike operator[]. The pointer is borrowed, and null means no block.
OVTerrainBlock* OVTerrainManager::FindBlock(int64_t id) const {
    const auto it = maBlock.find(id);
    return it == maBlock.end() ? nullptr : it->second.get();
}

void OVTerrainManager::SetBlockData(int64_t id, std::shared_ptr<Platform::Texture2D> blend,
                                    std::shared_ptr<Platform::Texture2D> blendNormal,
                                    std::shared_ptr<Platform::Texture2D> mask, const std::vector<int>& splatIndexList,
                                    int maxSplatIndex, std::vector<std::vector<bool>> triangles,
                                    const std::string& maskAbName) {
    BlockFor(id).SetAllData(std::move(blend), std::move(blendNormal), std::move(mask), splatIndexList, maxSplatIndex,
                            std::move(triangles), maskAbName);
}

// The local copy keeps the block alive after the erase, so during its own SafeDelete a lookup by
// id no longer finds it.
void OVTerrainManager::SafeDeleteBlock(int64_t id) {
    const auto it = maBlock.find(id);
    if (it == maBlock.end()) return;
    const auto block = it->second;
    maBlock.erase(it);
    if (block) block->SafeDelete();
}

// The map is cleared after the loop, since erasing inside it would invalidate the iteration.
void OVTerrainManager::SafeDelete() {
    for (auto& [id, block] : maBlock)
        if (block) block->SafeDelete();
    maBlock.clear();
}

// Destroys the splat and normal textures themselves, then the root. With the map list unset,
// MaterialSlotOk refuses every index until SetSplatMaterial or SetSplatMap supplies a list again.
void OVTerrainManager::SafeDeleteU3DOBJ() {
    for (auto* list : {&maSplatMap, &maSplatNormalMap}) {
        if (!*list) continue;
        for (auto& t : **list)
            if (t) Platform::DestroyAsset(*t);
        list->reset();
    }
    if (mObj) Platform::Destroy(mObj);
    // Also drops the cached transform, which would otherwise point into the destroyed root.
    SetRoot({});
    mav2SplatTiling.reset();
    mav2SplatOffset.reset();
}

// A negative index is logged; an index without a block is ignored quietly.
void OVTerrainManager::UpdateLOD(int64_t index) {
    if (index < 0) {
        Log::Error("Index is wrong");
        return;
    }
    if (OVTerrainBlock* block = FindBlock(index)) block->UpdateMeshLod();
}

void OVTerrainManager::SetLerpThreshold(float value) {
    mfLerpThreshold = value;
    UpdateLerp();
}

void OVTerrainManager::UpdateLerp() {
    // The block map always exists here, so the missing-map case has nothing to report.
    for (auto& [id, block] : maBlock)
        if (block) block->UpdateLerp(mfLerpThreshold);
}

namespace {

// Tests the lower bound only. An index past the grid passes: the operations using BlockFor make a
// block for it, those using FindBlock do nothing.
bool IndexOk(int index) {
    if (index >= 0) return true;
    Log::Error("Index is wrong");
    return false;
}

}  // namespace

// The data is checked before BlockFor, so a refused call leaves no empty block behind.
void OVTerrainManager::CreateBlockWithTerrainData(int index, std::shared_ptr<Platform::TerrainData> data) {
    if (!IndexOk(index)) return;
    if (!data) {
        Log::Error("BlockTerrainData is null");
        return;
    }
    BlockFor(index).CreateBlockWithTerrainData(std::move(data));
}

void OVTerrainManager::CreateBlockWithHeightMap(int index, std::shared_ptr<Platform::Texture2D> texture, float posY,
                                                float heightMax, int segments) {
    if (!IndexOk(index)) return;
    if (!texture) {
        Log::Error("HeightMapData is null");
        return;
    }
    BlockFor(index).CreateBlockWithHeightMap(std::move(texture), posY, heightMax, segments);
}

// The textures are passed on unchecked, null included.
void OVTerrainManager::SetBlockBlendMap(int index, std::shared_ptr<Platform::Texture2D> blend,
                                        std::shared_ptr<Platform::Texture2D> blendNormal) {
    if (!IndexOk(index)) return;
    BlockFor(index).SetBlockBlendMap(std::move(blend), std::move(blendNormal));
}

// Needs an existing block; a mask alone does not create one.
void OVTerrainManager::SetBlockDetailMaskTexture(int index, std::shared_ptr<Platform::Texture2D> mask) {
    if (!IndexOk(index)) return;
    if (!mask) {
        Log::Error("DetailMaskTexture is null");
        return;
    }
    // Layers derived from the mask itself.
    if (OVTerrainBlock* block = FindBlock(index)) block->SetDetailMaskTexture(std::move(mask), {}, -1, std::string());
}

void OVTerrainManager::SetBlockLODWithHidden(int index, int level) {
    if (!IndexOk(index)) return;
    if (OVTerrainBlock* block = FindBlock(index)) block->SetBlockLODWithHidden(level);
}

void OVTerrainManager::SetBlockLODWithDestroy(int index, int level) {
    if (!IndexOk(index)) return;
    if (OVTerrainBlock* block = FindBlock(index)) block->SetBlockLODWithDestroy(level);
}

// Not const, because a negative length is also stored back as 0: -3 becomes 0 and 0 is returned.
int OVTerrainManager::GetTerrainLenth() {
    if (miTerrainLenth > 0) return miTerrainLenth;
    miTerrainLenth = 0;
    Log::Warning("TerrainLenth is 0");
    return 0;
}

int OVTerrainManager::GetTerrainWidth() {
    if (miTerrainWidth > 0) return miTerrainWidth;
    miTerrainWidth = 0;
    Log::Warning("TerrainWidth is 0");
    return 0;
}

// Warns but returns the stored value unchanged, so -2 comes back as -2.
float OVTerrainManager::GetBlockSize() const {
    if (miBlockSize <= 0) Log::Warning("BlockSize is 0");
    return miBlockSize;
}

Platform::Ref<Platform::SceneObject> OVTerrainManager::GetObj() const {
    if (!mObj) Log::Error("TerrainManager Obj is null");
    return mObj;
}

// Both values are checked before either is written: (10, 0) leaves the old length in place too.
void OVTerrainManager::SetTerrainSize(int length, int width) {
    if (length <= 0 || width <= 0) {
        Log::Error("Can not set less than or equal to 0");
        return;
    }
    miTerrainLenth = length;
    miTerrainWidth = width;
}

void OVTerrainManager::SetTerrainLenth(int length) {
    if (length <= 0) {
        Log::Error("Can not set Less than or equal to 0");
        return;
    }
    miTerrainLenth = length;
}

void OVTerrainManager::SetTerrainWidth(int width) {
    if (width <= 0) {
        Log::Error("Can not set Less than or equal to 0");
        return;
    }
    miTerrainWidth = width;
}

// Logs and still returns null. BlockFor asks for all three shaders, so a missing one is reported
// again for each block it builds.
std::shared_ptr<Platform::Shader> OVTerrainManager::MaskShader() const {
    if (!_maskShader) Log::Error("Terrain/MaskSplit shader is not found  ");
    return _maskShader;
}

std::shared_ptr<Platform::Shader> OVTerrainManager::TerrainShader() const {
    if (!_terrainShader) Log::Error("Terrain/TerrainSplatMap shader is not found  ");
    return _terrainShader;
}

std::shared_ptr<Platform::Shader> OVTerrainManager::TerrainLodShader() const {
    if (!_terrainLodShader) Log::Error("Terrain/TerrainSplatLodMap shader is not found  ");
    return _terrainLodShader;
}

}  // namespace OrvaneEngine
