#pragma once
// The registry of one height-map terrain: block ids to blocks, the root the blocks hang under,
// the three terrain shaders, the scene's layer materials with their splat textures and tiling,
// the uv and index arrays every block shares, the player's block for the mesh levels and the
// block layers waiting for a layer material still loading. All misuse is logged and ignored.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/Streaming/Pos2L.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainBlock.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class TerrainManager;

class OVTerrainManager {
public:
    static constexpr int LOD_SHOWALL = 0;
    static constexpr int LOD_ONLYBLEND = 1;
    static constexpr int LOD_NOTHING = 2;
    static constexpr int MAXSPLAT = 64;
    static constexpr int LAYER_PIXEL_DELTA = 4;
    static constexpr int LAYER_MAX_COUNT = 64;
    static constexpr int MAX_MESH_LOD_LEVEL = 3;

    struct SplatObjInfo {
        int64_t miID = 0;
        int i = 0;
        int iRenderQueue = 0;
        int iRenderIndex = 0;
    };

    using Materials = std::vector<std::shared_ptr<Platform::Material>>;
    using Textures = std::vector<std::shared_ptr<Platform::Texture2D>>;
    using Vec2s = std::vector<Platform::Vec2>;

    OVTerrainManager();
    // Blocks still held elsewhere forget the registry.
    ~OVTerrainManager();
    OVTerrainManager(const OVTerrainManager&) = delete;
    OVTerrainManager& operator=(const OVTerrainManager&) = delete;

    // The terrain layer's set-up of a height-map terrain: a registry initialised from the record
    // with the shaders the engine I/O finds, and one empty layer-material slot per material path.
    static std::shared_ptr<OVTerrainManager> CreateForTerrain(TerrainManager& terrain, const TerrainConfig& config);

    // Set-up. The game's overload, then the editing one (which makes the root "TerrainManager"
    // when none is set and one empty block per linear index).
    void Init(int iTerrainLenth, int iTerrainWidth, const Platform::Ref<Platform::SceneObject>& Root,
              std::shared_ptr<Platform::Shader> mask, std::shared_ptr<Platform::Shader> terrain,
              std::shared_ptr<Platform::Shader> lodTerrain, int bGPURender, float iBlockSize, float normalScale,
              int isplay);
    void Init(int iTerrainLenth, int iTerrainWidth, float iBlockSize, std::shared_ptr<Platform::Shader> mask,
              std::shared_ptr<Platform::Shader> terrain, std::shared_ptr<Platform::Shader> lodTerrain, int bGPURender);
    void InitTheExsitMap(int index);
    void ResetTheMgr(const std::optional<Textures>& splatMaps, const std::optional<Textures>& splatNormalMaps,
                     const Platform::Ref<Platform::SceneObject>& parent, const std::optional<Vec2s>& tiling,
                     const std::optional<Vec2s>& offset);

    // Layer materials and textures (std::nullopt stands for a missing array).
    void SetSplatMaterial(const std::optional<Materials>& materials, const std::optional<Vec2s>& tiling,
                          const std::optional<Vec2s>& offset = std::nullopt);
    void SetSplatMap(const std::optional<Textures>& splatMaps, const std::optional<Textures>& splatNormalMaps,
                     const std::optional<Vec2s>& tiling, const std::optional<Vec2s>& offset = std::nullopt);
    void AddCurrentMaterial(int index, std::shared_ptr<Platform::Material> mat);
    void AddAssetAsyncSplatObj(int materialIndex, const SplatObjInfo& info);
    void RemoveTheIndexMaterial(int index);
    std::shared_ptr<Platform::Texture2D> GetSplatMap(int i) const;
    std::shared_ptr<Platform::Texture2D> GetSplatNormalMap(int i) const;
    Platform::Vec2 GetSplatTiling(int i) const;
    Platform::Vec2 GetSplatOffset(int i) const;
    float GetTheNormalScale() const { return mNormalScale; }

    // Blocks.
    void SetBlockData(int64_t id, std::shared_ptr<Platform::Texture2D> blend,
                      std::shared_ptr<Platform::Texture2D> blendNormal, std::shared_ptr<Platform::Texture2D> mask,
                      const std::vector<int>& splatIndexList, int maxSplatIndex,
                      std::vector<std::vector<bool>> triangles, const std::string& maskAbName);
    void SafeDeleteBlock(int64_t id);
    void SafeDelete();
    void SafeDeleteU3DOBJ();
    // A block id (u in the upper 32 bits), so int callers holding linear indices compile too.
    void UpdateLOD(int64_t index);
    void SetLerpThreshold(float value);
    void UpdateLerp();
    // The block of an id, or null.
    OVTerrainBlock* FindBlock(int64_t id) const;

    // Editing operations, forwarded to the block.
    void CreateBlockWithTerrainData(int index, std::shared_ptr<Platform::TerrainData> data);
    void CreateBlockWithHeightMap(int index, std::shared_ptr<Platform::Texture2D> texture, float posY, float heightMax,
                                  int segments);
    void SetBlockBlendMap(int index, std::shared_ptr<Platform::Texture2D> blend,
                          std::shared_ptr<Platform::Texture2D> blendNormal);
    void SetBlockDetailMaskTexture(int index, std::shared_ptr<Platform::Texture2D> mask);
    void SetBlockLODWithHidden(int index, int level);
    void SetBlockLODWithDestroy(int index, int level);

    // Sizes and properties.
    int GetTerrainLenth();
    int GetTerrainWidth();
    float GetBlockSize() const;
    Platform::Ref<Platform::SceneObject> GetObj() const;
    void SetTerrainSize(int length, int width);
    void SetTerrainLenth(int length);
    void SetTerrainWidth(int width);
    int BlockCount() const { return miSumBlockCount; }
    std::unordered_map<int64_t, std::shared_ptr<OVTerrainBlock>>& ABlock() { return maBlock; }
    std::shared_ptr<Platform::Shader> MaskShader() const;
    std::shared_ptr<Platform::Shader> TerrainShader() const;
    std::shared_ptr<Platform::Shader> TerrainLodShader() const;

    int miTerrainLenth = 100;
    int miTerrainWidth = 100;
    float mNormalScale = 1;
    float miBlockSize = 0;
    int miSumBlockCount = 0;
    float mfLerpThreshold = 0;
    Platform::Ref<Platform::SceneObject> mObj;
    Platform::Transform* mObjTransform = nullptr;
    std::unordered_map<int64_t, std::shared_ptr<OVTerrainBlock>> maBlock;
    std::optional<Textures> maSplatMap;
    std::optional<Textures> maSplatNormalMap;
    std::optional<Vec2s> mav2SplatTiling;
    std::optional<Vec2s> mav2SplatOffset;
    std::optional<Materials> maSplatMaterial;
    std::unordered_map<int, std::vector<SplatObjInfo>> materialCreateObjDic;
    static int bUseGPURender;
    Pos2L CurrentPlayer;
    bool IS_PLAYING = false;
    std::shared_ptr<const std::vector<int>> indices;
    std::shared_ptr<const std::vector<Platform::Vec2>> uv;
    bool HasCreateMap = false;
    std::shared_ptr<Platform::Shader> _maskShader, _terrainShader, _terrainLodShader;

private:
    void SetRoot(const Platform::Ref<Platform::SceneObject>& root);
    // The block of an id, made and registered when missing.
    OVTerrainBlock& BlockFor(int64_t id);
    // True when index is inside both the material and the splat texture arrays; else logged.
    bool MaterialSlotOk(int index, const char* operation) const;
};

}  // namespace OrvaneEngine
