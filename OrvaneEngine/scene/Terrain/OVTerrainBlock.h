#pragma once
// One height-map block drawn from its height texture: a 33 x 33 vertex grid whose border vertices
// are copied from the neighbours already built, so that no cracks open between blocks, drawn as a
// stack of layer objects (the main layer and one blended layer per further splat layer). The
// registry OVTerrainManager creates and owns the blocks; the height-map block kind feeds them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Streaming/Pos2L.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Terrain.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class OVTerrainManager;
class OVObjSC;  // the editing tools' component; never made in the game

// What the mesh builders sample: every source clamps its coordinates to its last sample, so the
// last row and column of vertices (sampled at Width and Height) read the last samples.
class IHeightSource {
public:
    virtual ~IHeightSource() = default;
    virtual float GetHeight(int x, int y) const = 0;
    float operator()(int x, int y) const { return GetHeight(x, y); }
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// Heights 0..1 in the alpha channel of a texture, y from the bottom row.
class HeightMapSource final : public IHeightSource {
public:
    HeightMapSource(std::shared_ptr<Platform::Texture2D> hightMap, float posY, float heightMax)
        : _hightMap(std::move(hightMap)), _posY(posY), _heightMax(heightMax) {}
    float GetHeight(int x, int y) const override { return _hightMap ? _hightMap->GetPixel(x, y).a : 0.0f; }
    int Width() const override { return _hightMap ? _hightMap->width : 0; }
    int Height() const override { return _hightMap ? _hightMap->height : 0; }
    float PosY() const { return _posY; }
    float HeightMax() const { return _heightMax; }

private:
    std::shared_ptr<Platform::Texture2D> _hightMap;
    float _posY;
    float _heightMax;
};

// The samples of engine terrain data.
class HeightDataSource final : public IHeightSource {
public:
    explicit HeightDataSource(std::shared_ptr<Platform::TerrainData> heightData) : _heightData(std::move(heightData)) {}
    float GetHeight(int x, int y) const override { return _heightData ? _heightData->GetHeight(x, y) : 0.0f; }
    int Width() const override { return _heightData ? _heightData->heightmapResolution() : 0; }
    int Height() const override { return Width(); }

private:
    std::shared_ptr<Platform::TerrainData> _heightData;
};

// A grid of floats, [x][y]; rows shorter than the first read their own last element.
class FloatHeightDataSource final : public IHeightSource {
public:
    explicit FloatHeightDataSource(std::vector<std::vector<float>> heightData) : _heightData(std::move(heightData)) {}
    float GetHeight(int x, int y) const override;
    int Width() const override { return static_cast<int>(_heightData.size()); }
    int Height() const override { return _heightData.empty() ? 0 : static_cast<int>(_heightData[0].size()); }

private:
    std::vector<std::vector<float>> _heightData;
};

class OVTerrainBlock {
public:
    static constexpr int FROMUNITY = 0;
    static constexpr int FROMDATA = 1;
    static constexpr int MAX_MESH_SEGMENT = 32;
    static constexpr int HIGHT_MESH_NUM = 128;
    static constexpr int MAX_MESH_NUM = 1089;
    static constexpr const char* TerrainMainLayerName = "Terrain";
    static constexpr const char* TerrainSubLayerName = "SceneObject";

    enum class BlockSideEnum : int32_t { Left = 0, Right = 1, Up = 2, Down = 3 };

    // Orders two points by y; triangle corners are sorted with it.
    using PointComparison = int (*)(const Platform::Vec2&, const Platform::Vec2&);
    static int TranglePointComparison(const Platform::Vec2& a, const Platform::Vec2& b);
    static const PointComparison _sortComparison;

    // A null registry is logged and leaves the block unusable.
    OVTerrainBlock(OVTerrainManager* manager, int64_t blockIndex, std::shared_ptr<Platform::Shader> mask,
                   std::shared_ptr<Platform::Shader> terrain, std::shared_ptr<Platform::Shader> lod);
    virtual ~OVTerrainBlock() = default;
    OVTerrainBlock(const OVTerrainBlock&) = delete;
    OVTerrainBlock& operator=(const OVTerrainBlock&) = delete;

    // Game path, in the order the height-map block calls it.
    void SetAllData(std::shared_ptr<Platform::Texture2D> blend, std::shared_ptr<Platform::Texture2D> blendNormal,
                    std::shared_ptr<Platform::Texture2D> mask, const std::vector<int>& splatIndexList, int maxSplatIndex,
                    std::vector<std::vector<bool>> triangles, const std::string& maskAbName);
    void SetDetailMaskTexture(std::shared_ptr<Platform::Texture2D> mask, const std::vector<int>& splatIndexList,
                              int maxSplatIndex, const std::string& maskAbName);
    void SetMapInt2w(const Pos2L& pos) { MapInt2W = pos; }
    void CreateBlockWithHightMapInGame(std::shared_ptr<Platform::Texture2D> heightTexture, float posY, float heightMax,
                                       int segments, bool isOpenCollider);
    void SetBlockActive(bool active);
    // Completes a layer whose material arrived after the layer objects were made.
    virtual void AddAsyncSplatObj(int i, int renderQueue, int renderIndex);
    // Re-evaluates the mesh level against the registry's player block.
    virtual void UpdateMeshLod();
    // 999 without an object or mesh, else the Chebyshev block distance to `player` less one (0
    // within one block; not clamped).
    int GetLOD(const Pos2L& player) const;
    // The level of the neighbour on that side; 999 outside the terrain or not registered.
    int GetBoundsLOD(BlockSideEnum side, const Pos2L& player) const;
    void UpdateLerp(float value);
    void SafeDelete();
    std::shared_ptr<Platform::Texture2D> GetThisBlockHeightTex() const { return mHeightMapData; }

    void CreateObj();
    void CreateMeshInGame(int s, float maxHeight, const IHeightSource& source);
    void CreateSplatObj(bool isOpenCollider);
    void CreateAlphaControlTexture(const std::vector<int>& splatIndexList, int maxSplatIndex);
    // The full mesh cut to the triangles carrying `layer`: from the cut-off record when given (a
    // missing entry counts as not carrying it), else by rasterizing each uv triangle over `mask`.
    std::shared_ptr<Platform::Mesh> OptimizationMeshEx(const std::shared_ptr<Platform::Texture2D>& mask, int layer,
                                                       const std::vector<bool>* triangles);
    // A mesh collider on the main layer over the full mesh, added when missing; kept by the block.
    void OpenMainLayerCollider();

    // The rasterizer; static so the world tools compute cut-off records with the same code.
    static bool RasterizeCheck(std::array<Platform::Vec2, 3> uvTriangle, const Platform::Texture2D& mask, int layer);
    static float GetLineSlope(const Platform::Vec2& p1, const Platform::Vec2& p2);
    static Platform::Vec2 GetLineIntersection(const Platform::Vec2& p1, float k1, const Platform::Vec2& p2, float k2);
    static Platform::Vec2 GetNextLineIntersection(const Platform::Vec2& p, float k);
    static bool _checkPixelMask(const Platform::Texture2D& mask, int x, int y, int layer);

    // Editing operations; their bodies belong to the editing tools.
    virtual void CreateBlockWithTerrainData(std::shared_ptr<Platform::TerrainData>) {}
    virtual void CreateBlockWithHeightMap(std::shared_ptr<Platform::Texture2D>, float, float, int) {}
    virtual void SetBlockBlendMap(std::shared_ptr<Platform::Texture2D>, std::shared_ptr<Platform::Texture2D>) {}
    virtual void SetBlockLODWithHidden(int) {}
    virtual void SetBlockLODWithDestroy(int) {}

    // The border row of a block on one side, moved into the coordinates of the neighbour asking;
    // empty (none) for a missing block, one without a mesh or one that offers no border. `len`
    // vertices a side; the block's kept vertices when isDraw, else its mesh's.
    static std::vector<Platform::Vec3> GetBoundsvVectors(const OVTerrainBlock* block, int len, BlockSideEnum sideEnum,
                                                         bool isDraw);
    static bool IsInMap(int u, int v, int n) { return u >= 0 && u < n && v >= 0 && v < n; }
    static Platform::Color PackVectorInColor(const Platform::Vec3& value) {
        return {value.x * 0.5f + 0.5f, value.y * 0.5f + 0.5f, value.z * 0.5f + 0.5f, 1.0f};
    }

    std::vector<Platform::Color> InitColor;
    int64_t miID = 0;
    int miDataSource = -1;
    float miSize = 0;
    int miSplatMapCount = 0;
    int miMaxUseSplatIndex = 0;
    int miCurLOD = 0;
    int miLeftLOD = 0, miUpLOD = 0, miRightLOD = 0, miDownLOD = 0;
    int miCurSegment = MAX_MESH_SEGMENT;
    int mbUpdate = 1;
    int bMeshOptimization = 1;
    int bUseMaterial = 1;
    OVTerrainManager* mpTerrainManager = nullptr;
    Platform::Ref<Platform::SceneObject> mTerrainObj;
    Platform::Ref<Platform::SceneObject> mObj;
    Platform::Transform* mObjTransform = nullptr;
    std::shared_ptr<Platform::TerrainData> mBlockTerrainData;
    std::shared_ptr<Platform::Mesh> mMesh;
    std::shared_ptr<Platform::Mesh> mDrawMesh;
    std::vector<std::shared_ptr<Platform::Mesh>> maSplatMesh;
    std::vector<int> maSplatMapIndex;  // 64 slots once the layers are known
    std::vector<Platform::Ref<Platform::SceneObject>> mapSplatObj;
    std::shared_ptr<Platform::Texture2D> mBlendMap, mBlendNormalMap;
    std::shared_ptr<Platform::Texture2D> mHeightMapData;
    std::shared_ptr<Platform::Texture2D> mDetailMaskMap;
    std::string maskAbName;
    std::vector<std::shared_ptr<Platform::Texture>> maGPUAlphaControlTexture;  // render textures
    std::vector<std::shared_ptr<Platform::Material>> maGPUAlphaControlMaterial;
    std::vector<std::shared_ptr<Platform::Texture2D>> maCPUAlphaControlTexture;
    std::vector<Platform::Vec3> mv3aLeftVertices, mv3aRightVertices, mv3aUpVertices, mv3aDownVertices;
    std::vector<std::vector<bool>> mTriangles;
    Platform::Vec3 zero{0, 0, 0};
    std::shared_ptr<OVObjSC> OV;
    bool isDrawing = false;
    Platform::Ref<Platform::MeshCollider> MeshCollider;
    std::shared_ptr<Platform::Material> mLodMaterial;
    std::shared_ptr<Platform::Material> mOriginalMat;
    Pos2L MapInt2W;
    // Scratch of the coarse-mesh builds: sized on first use, so an editing terrain of thousands of
    // empty blocks takes no memory for them.
    std::vector<int> _iaLodMeshPolys;
    std::vector<Platform::Vec3> lodVertices;
    std::vector<Platform::Vec2> lodUvList;
    std::vector<int> lodTriangle;
    Platform::Ref<Platform::MeshFilter> firstMesh;
    Platform::Ref<Platform::MeshRenderer> firstRender;
    std::vector<Platform::Vec3> vertices;
    std::shared_ptr<const std::vector<Platform::Vec2>> uv;  // shared by every block of the registry
    std::shared_ptr<const std::vector<int>> indices;        // shared by every block of the registry
    std::vector<int> lodCompareDic;
    std::vector<bool> useVertices;
    std::shared_ptr<Platform::Shader> _maskShader, _terrainShader, _terrainLodShader;
    std::vector<Platform::Vec3> displayVertices, drawVertices;

private:
    void ReleaseMask();
    // Dropped by SafeDelete: texture-task completions still queued find it gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    int _pendingMaskTasks = 0;
    std::vector<int> _lodUsed;  // the coarse build's vertices before compaction
    std::vector<uint32_t> _lodStamp;
    uint32_t _lodGeneration = 0;
    bool _maskHeld = false;  // the mask asset's reference not yet given back
};

}  // namespace OrvaneEngine
