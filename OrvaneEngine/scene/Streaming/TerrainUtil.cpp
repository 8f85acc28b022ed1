/*
 * Answers a layer's questions about the ground from the bound terrain's height data, from a
 * downward ray or from an engine terrain. InitTerrainInterface has to run first for the bound
 * queries: it copies the grid values once, and block lookups then use those copies, while heights,
 * load checks and textures are asked of the terrain on each call. The raycasts share the member
 * ray and overwrite only its origin, so its direction must stay downward.
 */
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/OVScene.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

float TerrainUtil::RaycastDistance = 2000;
int32_t TerrainUtil::RaycastLayerMask = 16777215;
TerrainUtil::ActiveTerrainType TerrainUtil::activeTerrainType_;

// The grid values are a snapshot, so a terrain whose grid changes has to be bound again. Binding
// null clears both interfaces and sets the origin but keeps the previous grid values, so BlockRect
// alone does not tell whether a terrain is bound.
void TerrainUtil::InitTerrainInterface(ITerrainManager* pTerrain, const Platform::Vec3& pos) {
    m_ITerrainManager = pTerrain;
    // The two interfaces are unrelated types, so only a run-time cast can find the collider side;
    // it gives null for a terrain without one, and SetOpenCollider then does nothing.
    m_ITerrainCollider = dynamic_cast<ITerrainCollider*>(pTerrain);
    m_TerrainPos = pos;
    if (!pTerrain) return;
    BlockSize = pTerrain->GetBlockSize();
    BlockPosX = pTerrain->GetBlockPosX();
    BlockPosZ = pTerrain->GetBlockPosZ();
    BlockNumX = pTerrain->GetBlockNumX();
    BlockNumZ = pTerrain->GetBlockNumZ();
    // Width and height one less than the counts: the inclusive bounds are the first and last block.
    BlockRect = OVRectInt(BlockPosX, BlockPosZ, static_cast<int32_t>(std::max<int64_t>(int64_t{BlockNumX} - 1, INT32_MIN)),
                          static_cast<int32_t>(std::max<int64_t>(int64_t{BlockNumZ} - 1, INT32_MIN)));
    HeightMapScale = pTerrain->GetMaxHeight();
    LoadRange = pTerrain->GetLoadRange();
}

float TerrainUtil::GetPosHeight(float x, float y, float z, bool bCheckByRaycast) {
    return bCheckByRaycast ? GetPosHeightByRaycast(x, y, z) : GetPosHeight(x, y, z);
}

float TerrainUtil::GetPosHeight(float x, float /*y*/, float z) {
    return m_ITerrainManager ? m_ITerrainManager->GetInterpolatedHeight(x, z) : 0;
}

// With the default distance of 2000 the ray covers y + 1000 down to y - 1000. The hit may be any
// collider in the masked layers, and a miss returns 0, which a caller cannot tell from ground at
// height 0.
float TerrainUtil::GetPosHeightByRaycast(float x, float y, float z) {
    ray.origin = {x, y + 1000, z};
    Platform::RaycastHit hit;
    if (Platform::Physics::Raycast(ray, hit, RaycastDistance, RaycastLayerMask)) return hit.point.y;
    return 0;
}

void TerrainUtil::MeshToTerrain(Platform::Mesh* pMesh, float fRaise, bool bCheckByRaycast) {
    if (!pMesh) return;
    if (bCheckByRaycast) {
        std::vector<Platform::Vec3> vertices = pMesh->vertices();
        Platform::RaycastHit hit;
        for (auto& v : vertices) {
            // The start includes fRaise, which shifts the covered span: a vertex at y = 0 with
            // fRaise = 5 is cast from 1005 down to -995, and a hit at 20 puts it at 25.
            ray.origin = {v.x, v.y + fRaise + 1000, v.z};
            if (Platform::Physics::Raycast(ray, hit, RaycastDistance, RaycastLayerMask)) v.y = hit.point.y + fRaise;
        }
        pMesh->SetVertices(std::move(vertices));
        return;
    }
    ITerrainManager* terrain = m_ITerrainManager;
    if (!terrain) return;
    std::vector<Platform::Vec3> vertices = pMesh->vertices();
    // An empty mesh has to leave here, because the bounds below start from vertices[0].
    if (vertices.empty()) {
        pMesh->SetVertices(std::move(vertices));
        pMesh->RecalculateBounds();
        return;
    }
    // The bounds are gathered on the way: the same box RecalculateBounds makes, in one pass.
    float lx = vertices[0].x, lz = vertices[0].z, hx = lx, hz = lz;
    // The y bounds start at the infinities because no height has been sampled yet. A NaN height
    // fails both comparisons below and leaves them unchanged, so they stay infinite when every
    // height is NaN.
    float ly = std::numeric_limits<float>::infinity(), hy = -ly;
    for (auto& v : vertices) {
        v.y = terrain->GetInterpolatedHeight(v.x, v.z) + fRaise;
        lx = v.x < lx ? v.x : lx;
        hx = v.x > hx ? v.x : hx;
        lz = v.z < lz ? v.z : lz;
        hz = v.z > hz ? v.z : hz;
        ly = v.y < ly ? v.y : ly;
        hy = v.y > hy ? v.y : hy;
    }
    pMesh->SetVertices(std::move(vertices));
    const Platform::Vec3 lo{lx, ly, lz}, hi{hx, hy, hz};
    if (std::isfinite(ly) && std::isfinite(hy)) {
        // Passed as centre and half size: heights from 10 to 30 give a centre of 20 and a half
        // size of 10.
        pMesh->bounds({(lo + hi) * 0.5f, (hi - lo) * 0.5f});
    } else {
        pMesh->RecalculateBounds();  // a NaN height: the plain pass decides as it always does
    }
}

bool TerrainUtil::isOVTerrain() const {
    const auto scene = OVSceneManager::GetActiveScene();
    if (!scene) return false;
    // An installed query decides alone and the scene's record is not read, but it is asked only
    // while a scene is active.
    if (activeTerrainType_) return activeTerrainType_() == 1;
    const auto config = scene->GetConfig();
    return config && config->terrainInfo && config->terrainInfo->TerrainType == 1;
}

bool TerrainUtil::CheckBlockIsOK(int32_t blockX, int32_t blockY) {
    return m_ITerrainManager && m_ITerrainManager->CheckBlockIsOK(blockX, blockY);
}

bool TerrainUtil::CheckBlockIsOK(int64_t blockID) { return m_ITerrainManager && m_ITerrainManager->CheckBlockIsOK(blockID); }

// With BlockSize 1000 and the origin at zero, the position (2500, 1200) is column 2, row 1, whose
// id is 2 * 2^32 + 1 = 8589934593.
int64_t TerrainUtil::GetTheCurrentMapIndex(float x, float z) const {
    const int32_t column = Pos2L::TruncSaturate((x - m_TerrainPos.x) / BlockSize);
    const int32_t row = Pos2L::TruncSaturate((z - m_TerrainPos.z) / BlockSize);
    return Pos2L::PosToID(column, row);
}

std::shared_ptr<Platform::Texture2D> TerrainUtil::GetHeightTex(int32_t u, int32_t v) {
    // Testing the rectangle first keeps positions beyond the grid's edge from being logged as
    // missing textures.
    if (!m_ITerrainManager || !BlockRect.Contains(u, v)) return nullptr;
    auto tex = m_ITerrainManager->GetHeightMap(u, v);
    if (!tex) Platform::Log::Error("Ocean: Height Tex is null(" + std::to_string(u) + "," + std::to_string(v) + ")");
    return tex;
}

void TerrainUtil::SetOpenCollider(bool bOpen) {
    if (m_ITerrainCollider) m_ITerrainCollider->SetOpenCollider(bOpen);
}

Platform::Ref<Platform::Terrain> TerrainUtil::FindTerrain() {
    auto o = Platform::SceneObject::Find("Terrain");
    return o ? o->GetComponent<Platform::Terrain>() : nullptr;
}

// The terrain's own position is not applied: x and z count from its corner and the height from its
// base. On a terrain 500 wide, x = 125 is sampled at 0.25.
float TerrainUtil::GetPosHeight(const Platform::Terrain* terrain, float x, float /*y*/, float z) {
    if (!terrain || !terrain->terrainData) return 0;
    const Platform::Vec3 size = terrain->terrainData->size();
    // The negated comparisons reject NaN sizes as well as zero and negative ones, before the
    // divisions.
    if (!(size.x > 0) || !(size.z > 0)) return 0;
    return terrain->terrainData->GetInterpolatedHeight(x / size.x, z / size.z);
}

bool TerrainUtil::GetRayPlaneIntersection(const Platform::Plane& plane, const Platform::Ray& ray,
                                          Platform::Vec3& intersection) {
    float e = 0;
    if (plane.Raycast(ray, e) && e >= 0) {
        const Platform::Vec3& d = ray.direction;
        const float len = std::sqrt(Platform::Vec3::Dot(d, d));
        // e is applied as a distance, so the direction is first brought to unit length: from y =
        // 10 along (0, -2, 0), e = 10 ends at y = 0 and not at -10. A direction too short to
        // normalise yields the origin.
        const Platform::Vec3 unit = len > 1e-5f ? d * (1 / len) : Platform::Vec3{};
        intersection = ray.origin + unit * e;
        return true;
    }
    intersection = {};
    return false;
}

bool TerrainUtil::GetRayPlaneIntersection(const Platform::Vec3& normal, const Platform::Vec3& planePoint,
                                          const Platform::Ray& ray, Platform::Vec3& intersection) {
    return GetRayPlaneIntersection(Platform::Plane(normal, planePoint), ray, intersection);
}

}  // namespace OrvaneEngine
