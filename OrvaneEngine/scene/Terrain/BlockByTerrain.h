#pragma once
// The engine-terrain block: one ready-made terrain object per block ("TD_u_v_d"), optionally
// preceded by a flat low-detail placeholder that hides once the block has loaded.
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Terrain/TerrainBlock.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Terrain.h"

namespace OrvaneEngine {

class BlockByTerrain : public TerrainBlock {
public:
    ~BlockByTerrain() override;

    void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
              LoadCallback callBack) override;
    void UnLoad() override;
    float GetInterpolatedHeight(float x, float z) override;
    std::shared_ptr<Platform::Texture2D> GetHeightMap() override;
    void SetVisible(bool bVisible) override;

    // Only when no placeholder exists: S + "_mesh" at height 216, no shadows, a box collider.
    void InitLodMesh(std::shared_ptr<Platform::Mesh> mesh, std::shared_ptr<Platform::Material> material,
                     const Platform::Ref<Platform::SceneObject>& parent);
    void DestroyLodMesh();

    Platform::Ref<Platform::SceneObject> Obj;
    Platform::Ref<Platform::Terrain> terr;
    std::shared_ptr<Platform::TerrainData> asset;
    std::string strResPath;
    Platform::Ref<Platform::SceneObject> m_LodMesh;
    // The terrain layer's cancel mark (set on ClearAll); empty for a block standing alone.
    std::shared_ptr<bool> mLayerCancelled;

private:
    // Set by UnLoad and on destruction: a load still in flight gives back what it receives.
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

}  // namespace OrvaneEngine
