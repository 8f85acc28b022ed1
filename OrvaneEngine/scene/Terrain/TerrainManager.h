#pragma once
// The terrain layer of one scene: reads the scene's terrain record, makes the root "Terrain", and
// either streams a window of blocks around the centre (BlockStateUtils) or loads every block once.
// At most one waiting block starts and one deferred unload runs a frame, so block building is
// spread over frames. The map information answers heights; other layers ask through
// ITerrainManager. Kind 2 is one prebuilt object with light maps.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/Callbacks.h"
#include "OrvaneEngine/scene/Streaming/BlockStateUtils.h"
#include "OrvaneEngine/scene/Streaming/ITerrainManager.h"
#include "OrvaneEngine/scene/Terrain/OVMapInfoManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainBlock.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/LightmapSettings.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

// The fog hook the code delivered at run time fills. The block is the engine-terrain block
// concerned, null for other kinds.
class OVFogManager {
public:
    virtual ~OVFogManager() = default;
    virtual void EnqueueTheBlock(TerrainBlock* block) = 0;
    virtual void ReleaseTheBlock(TerrainBlock* block) = 0;
    virtual void TerrainLoadFinish() = 0;
    virtual void InitTheFogManager(const std::string& path) = 0;
    virtual void UpdateCurrentFog() = 0;
    virtual void ReleaseTheFog() = 0;
    virtual void PauseDrawFog(bool show) = 0;
};

// The height-map blocks' registry; the height-map block kind defines it.
class OVTerrainManager;

enum class TkMapQuality : int32_t { High = 0, Low = 1 };

class TerrainManager : public ITerrainManager, public ITerrainCollider {
public:
    enum class TerrainType : int32_t { None = -1, TerrainData = 0, Tex = 1, Prefab = 2 };

    struct stWaitLoadInfo {
        std::shared_ptr<TerrainBlock> block;
        std::shared_ptr<AsyncCombiner::AsyncHandle> handle;
    };

    // Makes the block of a kind (null: the kind makes none); by default BlockByTerrain for 0 and
    // BlockByTex for 1. Tests install kinds of their own. Blocks of those two classes get the
    // layer's shared fields and cancel mark whoever made them.
    using BlockFactory = std::function<std::shared_ptr<TerrainBlock>(int32_t kind, const Pos2L& pos)>;
    static void SetBlockFactory(BlockFactory factory);
    // The kind-1 registry's set-up: OVTerrainManager::CreateForTerrain unless replaced (null puts
    // it back).
    using TexRegistrySetup = std::function<std::shared_ptr<OVTerrainManager>(TerrainManager&, const TerrainConfig&)>;
    static void SetTexRegistrySetup(TexRegistrySetup setup);

    // The active scene's terrain; a new manager takes the slot when it is empty.
    static TerrainManager* current;

    TerrainManager();
    ~TerrainManager() override;

    void SetLoadRange(float rangeX, float rangeY, float offsetX, float offsetY, bool bCheckByCamera,
                      bool loadAllTerrainBlock);
    void Load(std::shared_ptr<TerrainConfig> config, const Platform::Ref<Platform::SceneObject>& parent,
              const Platform::Ref<Platform::Transform>& player, const Platform::Ref<Platform::Camera>& cam,
              OrvaneTerrain::CallBack<> callBack);
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam, bool CheckBlockByCamera);
    void ClearAll(bool bDestroyRoot);
    int32_t GetWaitLoadNum() const { return static_cast<int32_t>(listWaitLoad.size()) + m_nWaitLoadNum; }
    // Tests stand in for blocks waiting to stream.
    void SetWaitLoadNumForTest(int32_t n) { m_nWaitLoadNum = n; }
    bool PreloadPlace(const Platform::Vec3& position, OrvaneTerrain::CallBack<Platform::Vec3> callBack,
                      const Platform::Vec3& source);
    bool CheckNeedLoad(float x, float y, float z);
    bool PickOn(float x, float y, float z, float& height);
    void SetFogManager(std::shared_ptr<OVFogManager> fogMgr, const std::string& path);
    OVFogManager* GetFogManager() const { return mapFogManager.get(); }
    void SetThePlayer(const Platform::Ref<Platform::Transform>& player) { this->player = player; }
    const Platform::Ref<Platform::Transform>& GetThePlayer() const { return player; }
    void SetTheGraphicQuality(TkMapQuality q) { quality = q; }
    void SetTheCurrentPlayerPos(OrvaneTerrain::CallBack<> call);
    bool IsTexTerrain() const { return m_MapModel == 1; }
    const std::shared_ptr<OVTerrainManager>& GetTheManager() const { return mManager; }
    std::vector<std::shared_ptr<TerrainBlock>> GetBlockList() const;
    std::shared_ptr<TerrainBlock> GetBlock(const Pos2L& pos) const { return GetBlock(pos.u, pos.v); }
    std::shared_ptr<TerrainBlock> GetBlock(int32_t u, int32_t v) const;
    float GetLowestY() const { return _LowestY; }
    void UpdateTheMapLod();
    void UpdateCurrentPlayerPos();
    void UpdateLod();
    // The root object "Terrain", once a load made it.
    Platform::Ref<Platform::SceneObject> GetRoot() const { return terrainParent; }
    TerrainType GetTerrainType() const { return static_cast<TerrainType>(m_MapModel); }
    OVMapInfoManager* GetMapInfo() const { return mOvMapInfoMgr.get(); }
    BlockStateUtils& GetBlockWindow() { return m_BlockStateUtils; }
    const Pos2L& MOldCheckPos() const { return mOldCheckPos; }
    bool IsOpenCollider() const { return _isOpenCollider; }
    void IsOpenCollider(bool bOpen);
    // One-shot, run at the next load finish.
    OrvaneTerrain::CallBack<> terrainLoaded;
    bool IsInit = false;

    // ITerrainManager
    float GetHeight(float x, float z) override;
    float GetInterpolatedHeight(float x, float z) override { return GetHeight(x, z); }
    bool CheckBlockIsOK(int32_t u, int32_t v) override { return CheckBlockIsOK(Pos2L::PosToID(u, v)); }
    bool CheckBlockIsOK(int64_t blockID) override;
    bool CheckBlockIsOK(float x, float z);
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t u, int32_t v) override;
    std::shared_ptr<Platform::Texture2D> GetHeightMap(const Pos2L& pos) { return GetHeightMap(pos.u, pos.v); }
    float GetMaxHeight() override { return m_MaxHeight; }
    float GetBlockSize() override { return m_BlockSize; }
    int32_t GetLoadRange() override { return m_BlockStateUtils.GetRange(); }
    int32_t GetBlockPosX() override { return m_BlockPosX; }
    int32_t GetBlockPosZ() override { return m_BlockPosZ; }
    int32_t GetBlockNumX() override { return m_BlockNumX; }
    int32_t GetBlockNumZ() override { return m_BlockNumZ; }
    int32_t GetAllBlockNum() override { return m_BlockNumX * m_BlockNumZ; }
    // ITerrainCollider
    bool GetOpenCollider() override { return _isOpenCollider; }
    void SetOpenCollider(bool bOpen) override { IsOpenCollider(bOpen); }

private:
    void Init(const Platform::Ref<Platform::SceneObject>& root, const Platform::Ref<Platform::Transform>& player,
              const Platform::Ref<Platform::Camera>& cam, const TerrainConfig& config, TkMapQuality q);
    void PreloadLodMesh(const TerrainConfig& config, OrvaneTerrain::CallBack<> then);
    void LoadTarrain(const Platform::Ref<Platform::Camera>& cam, const TerrainConfig& config);
    void LoadTheLocalMap(const TerrainConfig& config);
    void LoadByPlayerPos(const Platform::Ref<Platform::Camera>& cam);
    void CreateWorldMap(const TerrainConfig& config);
    void CreateThePrefabScenes();
    void LoadLightmaps(std::shared_ptr<bool> cancelled);
    void LoadBlock(const Pos2L& pos);
    std::shared_ptr<TerrainBlock> CreateBlock(const Pos2L& pos);
    void UnloadBlock(const Pos2L& pos);
    void SetBlockVisible(const Pos2L& pos, bool visible);
    void LoadTheTerrainData(const std::shared_ptr<TerrainBlock>& block,
                            std::shared_ptr<AsyncCombiner::AsyncHandle> handle);
    void LoadFinish();
    Pos2L PlayerBlock() const;

    std::shared_ptr<OVFogManager> mapFogManager;
    Platform::Ref<Platform::SceneObject> terrainParent;
    Platform::Ref<Platform::Transform> player;
    Pos2L mOldCheckPos;
    Platform::Vec3 vPlayerPos{0, 0, 0};
    std::shared_ptr<OVTerrainManager> mManager;
    std::unique_ptr<OVMapInfoManager> mOvMapInfoMgr;
    bool mIsLocal = false;
    TkMapQuality quality = TkMapQuality::High;
    int32_t m_MapModel = 0;
    float m_BlockSize = 1000;
    float m_MaxHeight = 500;
    int32_t m_BlockPosX = 0, m_BlockPosZ = 0, m_BlockNumX = 0, m_BlockNumZ = 0;
    std::vector<std::string> mMatPaths;
    std::string mResPath;
    bool _isOpenCollider = true;
    float _LowestY = 0;
    std::vector<Platform::LightmapData> m_mapdL;
    Platform::Vec2 m_TerrainRange{2000, 2000};
    Platform::Vec2 m_TerrainOffset{0, 0};
    bool m_bCheckBlockByCamera = false;
    BlockStateUtils m_BlockStateUtils;
    OrvaneTerrain::CallBack<> m_CallBackLoaded;
    OrvaneTerrain::CallBack<Platform::Vec3> m_CallBackPreload;
    Platform::Vec3 m_vPosPreload{0, 0, 0};
    std::shared_ptr<AsyncCombiner> _asyncCombiner;
    OrvaneTerrain::CallBack<> CamerPosMoveCall;
    Platform::Ref<Platform::SceneObject> m_LoadMeshRoot;
    std::shared_ptr<Platform::Mesh> m_LodMesh;
    std::shared_ptr<Platform::Material> m_LodMeshMaterial;
    std::string m_strLoadMeshMatPath;
    // Insertion-ordered: the window issues its loads nearest first.
    std::vector<std::pair<int64_t, stWaitLoadInfo>> listWaitLoad;
    std::list<std::shared_ptr<TerrainBlock>> m_listUnload;
    int32_t m_nWaitLoadNum = 0;
    std::vector<int64_t> currentOrder_;      // all-blocks mode: the current map in creation order
    std::vector<std::string> prefabAssets_;  // kind 2: names to give back
    // Set by ClearAll: a load completing afterwards gives back what it received and ends.
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

}  // namespace OrvaneEngine
