#pragma once
// The ocean's flat meshes and the holders that own one scene object each. Every mesh lies in
// y = 0 of its object (the sea level is the object's local y), normal (0, 1, 0), tangent
// (1, 0, 0, -1). Sizes come from the ocean's level records: grids are clamped to
// 1..kMaxGrid with a warning; a length that cannot make a mesh is refused with an error (null
// mesh) and the holder keeps what it had.
#include <memory>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

namespace OceanMesh {
inline constexpr int kMinGrid = 1;
inline constexpr int kMaxGrid = 256;
// The grid within kMinGrid..kMaxGrid (a warning naming the builder when it was outside).
int ClampGrid(int grid, const char* builder);
}  // namespace OceanMesh

// The object, mesh and material every ocean piece holds, and what it does with them.
class OceanMeshHolder {
public:
    Platform::Ref<Platform::SceneObject> m_pObj;
    std::shared_ptr<Platform::Mesh> m_pMesh;
    std::shared_ptr<Platform::Material> m_pMaterial;

    void Destroy();
    void SetMesh(std::shared_ptr<Platform::Mesh> mesh);
    void SetMaterial(std::shared_ptr<Platform::Material> material);
    std::shared_ptr<Platform::Material> GetMaterial() const { return m_pMaterial; }
    void SetActive(bool active);
    void SetPos(float x, float y, float z);
    bool IsVisible() const;
    void SetSeaLevel(float y);
};

// One square tile; the tiled layout shares one mesh among all tiles.
class OceanMeshBlocks : public OceanMeshHolder {
public:
    // m_pMesh is shared, the renderer's.
    int32_t m_BlockX = 0;
    int32_t m_BlockY = 0;

    // Bounds are the renderer's to set.
    Platform::Ref<Platform::SceneObject> Create(std::shared_ptr<Platform::Mesh> mesh);
    void SetBlock(int32_t x, int32_t y) {
        m_BlockX = x;
        m_BlockY = y;
    }

    // Covers [0, size.x] x [0, size.z] from its corner; size.y has no effect.
    static std::shared_ptr<Platform::Mesh> GenerateMesh(int gridX, int gridY, const Platform::Vec3& size);
};

// A disc: a square grid in the middle and four curved fans around it.
class OceanMeshCircle : public OceanMeshHolder {
public:
    float m_fGridSize = 0;  // cell of the middle grid

    Platform::Ref<Platform::SceneObject> Create(int grid, float diameter);

    std::shared_ptr<Platform::Mesh> GenerateMesh(int grid, float diameter);
    std::shared_ptr<Platform::Mesh> GenerateMeshCenter(int grid, float diameter);
    std::shared_ptr<Platform::Mesh> GenerateMeshTop(int grid, float diameter);
};

// A strip from a half circle of diameter xMin, widening to xMax over zLen in three rows.
class OceanMeshCircleTrapezoid : public OceanMeshHolder {
public:
    float m_fSegmentsAngle = 0;  // degrees of one half-circle segment

    Platform::Ref<Platform::SceneObject> Create(int grid, float xMin, float xMax, float zLen);
    void SetAngles(float x, float y, float z);

    std::shared_ptr<Platform::Mesh> GenerateMesh(int grid, float xMin, float xMax, float zLen);
};

// A grid trapezoid whose rows crowd near the origin and spread along the eighth power.
class OceanMeshTrapezoid : public OceanMeshHolder {
public:
    Platform::Ref<Platform::SceneObject> Create(int grid, float xMin, float xMax, float zLen);
    // A zero or non-finite direction (a camera looking straight down) keeps the rotation.
    void SetForward(float x, float y, float z);

    static std::shared_ptr<Platform::Mesh> GenerateMesh(int grid, float xMin, float xMax, float zLen);
};

}  // namespace OrvaneEngine
