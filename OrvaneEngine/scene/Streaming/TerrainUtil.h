#pragma once
// The terrain adapter each water and road layer holds: the scene binds it to its terrain at load
// time, and through it the layer learns the block grid, asks whether blocks are loaded, reads
// ground heights (from height data or by a downward ray), drapes meshes onto the ground and
// fetches block height textures. An unbound adapter answers 0, "not loaded" and no texture.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "OrvaneEngine/scene/Streaming/ITerrainManager.h"
#include "OrvaneEngine/scene/Streaming/OVRectInt.h"
#include "OrvaneEngine/scene/Streaming/Pos2L.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Terrain.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Plane.h"
#include "Platform/Math/Ray.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Object.h"

namespace OrvaneEngine {

class TerrainUtil {
public:
    static float RaycastDistance;     // 2000
    static int32_t RaycastLayerMask;  // 16777215: layers 0 to 23

    float BlockSize = 1000;
    OVRectInt BlockRect;  // valid block indices, inclusive
    int32_t BlockPosX = 0, BlockPosZ = 0, BlockNumX = 0, BlockNumZ = 0;
    int32_t LoadRange = 3;
    float HeightMapScale = 500;
    Platform::Ray ray{{0, 0, 0}, {0, -1, 0}};  // reused by the downward casts

    // The terrain is not owned: the scene that binds it unbinds it (null) before it goes.
    ITerrainManager* TerrainManager() const { return m_ITerrainManager; }
    void TerrainManager(ITerrainManager* value) { m_ITerrainManager = value; }
    ITerrainCollider* TerrainCollider() const { return m_ITerrainCollider; }
    void TerrainCollider(ITerrainCollider* value) { m_ITerrainCollider = value; }
    Platform::Vec3 TerrainPos() const { return m_TerrainPos; }
    void TerrainPos(const Platform::Vec3& value) { m_TerrainPos = value; }

    // Binds both interfaces to `pTerrain` (its collider side when it has one) and the origin;
    // with a terrain, copies its grid, maximum height and window edge.
    void InitTerrainInterface(ITerrainManager* pTerrain, const Platform::Vec3& pos);

    float GetPosHeight(float x, float y, float z, bool bCheckByRaycast);
    float GetPosHeight(const Platform::Vec3& position, bool bCheckByRaycast) {
        return GetPosHeight(position.x, position.y, position.z, bCheckByRaycast);
    }
    // The bound terrain's interpolated height at (x, z); 0 when unbound.
    float GetPosHeight(float x, float y, float z);
    // A ray from (x, y + 1000, z) straight down: the hit's height, 0 without one.
    float GetPosHeightByRaycast(float x, float y, float z);
    // Vertex x and z are world positions. By height data: y = ground + fRaise, bounds recomputed
    // (nothing when unbound). By ray: a hit vertex gets hit height + fRaise, a missed one keeps
    // its y, the bounds are left as they were.
    void MeshToTerrain(Platform::Mesh* pMesh, float fRaise, bool bCheckByRaycast);

    // The active scene's terrain is the height-map kind (1).
    bool isOVTerrain() const;
    bool IsBlockOK() const { return BlockSize > 0 && BlockNumX > 0 && BlockNumZ > 0; }
    bool CheckBlockIsOK(int32_t blockX, int32_t blockY);
    bool CheckBlockIsOK(int64_t blockID);
    // The block id of a world position, each index truncated toward zero and saturated at the
    // int32 range (a NaN index reads 0).
    int64_t GetTheCurrentMapIndex(float x, float z) const;
    float GetBlockSize() const { return BlockSize; }
    float GetHeightMapScale() const { return HeightMapScale; }
    // Block (u, v)'s height texture; none when unbound or outside BlockRect, and an error line
    // when the terrain has none for a block inside it.
    std::shared_ptr<Platform::Texture2D> GetHeightTex(int32_t u, int32_t v);
    void SetOpenCollider(bool bOpen);

    // The engine terrain of the scene object named "Terrain", or none.
    static Platform::Ref<Platform::Terrain> FindTerrain();
    // The engine terrain's interpolated height at (x / width, z / length); 0 without data.
    static float GetPosHeight(const Platform::Terrain* terrain, float x, float y, float z);
    // The point where the ray meets the plane at a distance e >= 0 along it; else false and zero.
    static bool GetRayPlaneIntersection(const Platform::Plane& plane, const Platform::Ray& ray,
                                        Platform::Vec3& intersection);
    static bool GetRayPlaneIntersection(const Platform::Vec3& normal, const Platform::Vec3& planePoint,
                                        const Platform::Ray& ray, Platform::Vec3& intersection);

    // Overrides where isOVTerrain reads the active scene's terrain kind (none installed: its
    // record's TerrainType).
    using ActiveTerrainType = std::function<int32_t()>;
    static void SetActiveTerrainType(ActiveTerrainType query) { activeTerrainType_ = std::move(query); }

private:
    ITerrainManager* m_ITerrainManager = nullptr;
    ITerrainCollider* m_ITerrainCollider = nullptr;
    Platform::Vec3 m_TerrainPos;
    static ActiveTerrainType activeTerrainType_;
};

}  // namespace OrvaneEngine
