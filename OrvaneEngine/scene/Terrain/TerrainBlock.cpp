/*
 * Ends a file-less block's load within the call itself and builds flat grid meshes, row by row,
 * with two triangles per cell, refusing bad sizes before anything is allocated.
 */
#include "OrvaneEngine/scene/Terrain/TerrainBlock.h"

#include <cmath>

namespace OrvaneEngine {

// The callback has already run when Load returns, so a caller must have its own bookkeeping ready
// beforehand. _nLoaded is left untouched here.
void TerrainBlock::Load(const std::string&, const Platform::Ref<Platform::SceneObject>&, LoadCallback callBack) {
    if (callBack) callBack(this);
}

std::shared_ptr<Platform::Mesh> BlockByMesh::GenerateMesh(int32_t gridX, int32_t gridY, float sizeX, float sizeY,
                                                          float sizeZ) {
    // 4096 x 4096 cells keeps the vertex count within int32 indices with room to spare.
    constexpr int32_t kMaxGrid = 4096;
    if (gridX <= 0 || gridY <= 0 || gridX > kMaxGrid || gridY > kMaxGrid || !std::isfinite(sizeX) ||
        !std::isfinite(sizeY) || !std::isfinite(sizeZ))
        return nullptr;
    // Vertices per row, one more than the cells because both borders need one: a 16 x 16 grid has
    // c = 17, 289 vertices and 1536 indices.
    const int32_t c = gridX + 1;
    const size_t count = static_cast<size_t>(c) * static_cast<size_t>(gridY + 1);
    std::vector<Platform::Vec3> vertices(count), normals(count, Platform::Vec3{0, 1, 0});
    std::vector<Platform::Vec2> uv(count);
    std::vector<Platform::Vec4> tangents(count, Platform::Vec4{1, 0, 0, -1});
    const float stepX = sizeX / static_cast<float>(gridX);
    const float stepZ = sizeZ / static_cast<float>(gridY);
    for (int32_t i = 0; i <= gridY; ++i) {
        for (int32_t j = 0; j <= gridX; ++j) {
            const size_t n = static_cast<size_t>(i) * static_cast<size_t>(c) + static_cast<size_t>(j);
            vertices[n] = {stepX * static_cast<float>(j), 0.0f * sizeY, stepZ * static_cast<float>(i)};
            uv[n] = {static_cast<float>(j) / static_cast<float>(gridX), static_cast<float>(i) / static_cast<float>(gridY)};
        }
    }
    std::vector<int32_t> triangles;
    triangles.reserve(static_cast<size_t>(gridX) * static_cast<size_t>(gridY) * 6);
    for (int32_t k = 0; k < gridY; ++k) {
        for (int32_t l = 0; l < gridX; ++l) {
            // With gridX = 2, c is 3 and the first cell gives 0,3,1 and 3,4,1. For positive sizes
            // the cross product of the edges then points to +Y like the normals; swapping two
            // indices would flip the face.
            const int32_t a = k * c + l, b = (k + 1) * c + l;
            triangles.insert(triangles.end(), {a, b, a + 1, b, b + 1, a + 1});
        }
    }
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->SetVertices(std::move(vertices));
    mesh->SetUVs(uv);
    mesh->SetNormals(normals);
    mesh->SetTangents(tangents);
    mesh->SetTriangles(triangles);
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace OrvaneEngine
