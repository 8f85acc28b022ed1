#pragma once
// The height-map block: cut-off data ("_bt"), layer mask ("_mk") and block information ("_info")
// read in turn, then an OVTerrainBlock built in the registry; the scene's layer materials are
// loaded once per slot and given back when their last block leaves. Heights come from the exact
// triangle of the built mesh. Every reference a load takes is given back when its load ends or
// at UnLoad, and completions after UnLoad or the layer's ClearAll touch nothing shared.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Terrain/OVMapInfoManager.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainBlock.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"

namespace OrvaneEngine {

class BlockByTex : public TerrainBlock {
public:
    static constexpr const char* TdMapInfo = "_info";
    static constexpr const char* Basic = "/Basic";
    static constexpr const char* HighQuality = "/HighQuality";
    static constexpr const char* LowQuality = "/LowQuality";
    static constexpr const char* TdMapMask = "_mk";
    static constexpr const char* TdLowMapMask = "_lowmk";
    static constexpr const char* TdMapBytes = "_bt";
    static constexpr const char* TdLowMapBytes = "_lowbt";
    static constexpr int viewMeshNumber = 32;
    static constexpr char CHAR[1] = {'_'};

    struct MapCutOffInfo {
        std::vector<std::vector<bool>> triangles;
        uint8_t maxIndexSplat = 0;
    };

    ~BlockByTex() override;

    void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
              LoadCallback callBack) override;
    void UnLoad() override;
    float GetInterpolatedHeight(float x, float z) override;
    void SetVisible(bool bVisible) override;

    // The material slot of a delivered material's name: split at '_', empty pieces dropped, the
    // last piece as a decimal number; -1 when it is none.
    static int ParseMaterialIndex(const std::string& name);

    std::string strResPath;
    std::weak_ptr<OVTerrainManager> mManager;
    OVMapInfoManager* mOvMapInfoMgr = nullptr;
    std::vector<std::string> mMatPaths;
    float mMaxHeight = 500;
    TkMapQuality quality = TkMapQuality::High;
    Platform::Vec3 mTerrainPos{0, 0, 0};
    std::vector<Platform::Vec3> vertices;
    std::optional<MapCutOffInfo> _MapCutOffInfo;
    std::array<Platform::Vec3, 3> line{};
    // The terrain layer's cancel mark (set on ClearAll); empty for a block standing alone.
    std::shared_ptr<bool> mLayerCancelled;

private:
    bool Gone(const std::shared_ptr<bool>& gone) const;
    void End();
    bool InitTheBoolses(const std::vector<uint8_t>& bytes);
    void LoadTexture();
    void LoadCurrentTdMap(std::shared_ptr<Platform::Texture2D> mask, const std::string& maskName);
    void LoadTheMapAsyc(const std::string& path, const Pos2L& pos, std::shared_ptr<Platform::Texture2D> mask,
                        const std::string& maskName);
    void UpdateCurrentMaterial(int64_t id);
    void ReleaseTheAsset(int64_t id);
    int32_t Slots() const;

    std::string resPath_;
    LoadCallback callBack_;
    std::vector<int32_t> pendingLayers_;  // the "_bt" layer list until its counts are taken
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

}  // namespace OrvaneEngine
