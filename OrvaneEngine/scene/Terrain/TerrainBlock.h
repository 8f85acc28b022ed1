#pragma once
// One streamed square of ground. The base answers as a block without files: its load ends at once,
// heights read 0. The kinds (engine terrain, height map) override the loading and the heights;
// heights are asked with world positions and answered as world heights.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Streaming/Pos2L.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class TerrainBlock {
public:
    using LoadCallback = std::function<void(TerrainBlock*)>;

    virtual ~TerrainBlock() = default;

    virtual void Init(const Pos2L& pos, float blockWidth) {
        _pos = pos;
        _blockWidth = blockWidth;
    }
    virtual void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                      LoadCallback callBack);
    virtual void UnLoad() {}
    virtual void Save(const std::string&) {}
    virtual void UpdateLod(const Platform::Vec3&) {}
    virtual float GetHeight(float, float) { return 0; }
    virtual float GetInterpolatedHeight(float, float) { return 0; }
    virtual std::shared_ptr<Platform::Texture2D> GetHeightMap() { return nullptr; }
    virtual void SetVisible(bool bVisible) { _bVisible = bVisible; }
    virtual bool IsVisible() { return _bVisible; }

    bool IsLoaded() const { return _nLoaded == 2; }

    Pos2L _pos;
    float _blockWidth = 1000;
    int32_t _nLoaded = 0;  // 0 not loaded, 1 loading, 2 load ended
    bool _bVisible = true;
};

class BlockByMesh : public TerrainBlock {
public:
    // A flat grid of (gridX + 1) x (gridY + 1) vertices over sizeX by sizeZ, facing up; sizeY only
    // scales the zero height. Null for a grid with no cell or a non-finite size.
    static std::shared_ptr<Platform::Mesh> GenerateMesh(int32_t gridX, int32_t gridY, float sizeX, float sizeY,
                                                        float sizeZ);
};

}  // namespace OrvaneEngine
