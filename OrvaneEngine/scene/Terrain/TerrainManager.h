#pragma once
// The terrain layer of one scene. For now only the answers of a scene without terrain (kind -1):
// loads finish at once, nothing streams, heights read LowestY. The block kinds grow here.
#include <cstdint>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/Callbacks.h"
#include "OrvaneEngine/scene/Streaming/ITerrainManager.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

// The fog hook the code delivered at run time fills.
class OVFogManager {
public:
    virtual ~OVFogManager() = default;
    virtual void PauseDrawFog(bool show) = 0;
};

class TerrainManager : public ITerrainManager {
public:
    enum class TerrainType : int32_t { None = -1, TerrainData = 0, Tex = 1, Prefab = 2 };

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
    int32_t GetWaitLoadNum() const { return m_nWaitLoadNum; }
    // Tests stand in for blocks waiting to stream.
    void SetWaitLoadNumForTest(int32_t n) { m_nWaitLoadNum = n; }
    // Answers at once (true when the blocks are in) or calls back with `source` when they are.
    bool PreloadPlace(const Platform::Vec3& position, OrvaneTerrain::CallBack<Platform::Vec3> callBack,
                      const Platform::Vec3& source);
    bool CheckNeedLoad(float x, float y, float z);
    bool PickOn(float x, float y, float z, float& height);
    void SetFogManager(std::shared_ptr<OVFogManager> fogMgr, const std::string& path);
    OVFogManager* GetFogManager() const { return fogManager_.get(); }
    void SetThePlayer(const Platform::Ref<Platform::Transform>& player) { player_ = player; }
    const Platform::Ref<Platform::Transform>& GetThePlayer() const { return player_; }
    // The root object, when one was made (never made here).
    Platform::Ref<Platform::SceneObject> GetRoot() const { return root_; }
    float GetLowestY() const { return _LowestY; }
    TerrainType GetTerrainType() const { return type_; }

    // ITerrainManager
    float GetHeight(float, float) override { return _LowestY; }
    float GetInterpolatedHeight(float, float) override { return _LowestY; }
    bool CheckBlockIsOK(int32_t, int32_t) override { return false; }
    bool CheckBlockIsOK(int64_t) override { return false; }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 0; }
    float GetBlockSize() override { return blockSize_; }
    int32_t GetLoadRange() override { return 0; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 0; }
    int32_t GetBlockNumZ() override { return 0; }
    int32_t GetAllBlockNum() override { return 0; }

private:
    TerrainType type_ = TerrainType::None;
    float _LowestY = 0;
    float blockSize_ = 1000;
    int32_t m_nWaitLoadNum = 0;
    Platform::Ref<Platform::SceneObject> parent_;
    Platform::Ref<Platform::SceneObject> root_;
    Platform::Ref<Platform::Transform> player_;
    std::shared_ptr<OVFogManager> fogManager_;
};

}  // namespace OrvaneEngine
