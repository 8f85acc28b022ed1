/*
 * Builds flat ocean grids in the xz plane and shows them on scene objects in the "Water" layer. A
 * builder refuses bad sizes with an error and a null mesh, clamps the grid, lays out vertices and
 * lets Build add constant normals and tangents. The circle and trapezoid holders run their builder
 * in Create, while the blocks holder takes a finished mesh; all of them go through CreateObject,
 * which makes the object once and later only swaps its mesh. Position, angles, activity and sea
 * level act on an existing object and are not remembered, so set them after Create.
 */
#include "OrvaneEngine/water/OceanMesh.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Graphics/Renderer.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Mesh;
using Platform::Vec2;
using Platform::Vec3;
using Platform::Vec4;

namespace {

constexpr float kDeg2Rad = 0.017453292f;
// A square inscribed in a circle has the side diameter / kSqrt2: a diameter of 1000 gives about
// 707.1.
constexpr float kSqrt2 = 1.4142135f;

bool Finite(float v) { return std::isfinite(v); }

// True means refused, and the caller returns null. Zero, negative, infinite and NaN values are all
// refused, because a length is used as a divisor or scale.
bool RefuseLength(const char* builder, const char* what, float v) {
    if (Finite(v) && v > 0) return false;
    Platform::Log::Error(std::string(builder) + ": " + what + " " + std::to_string(v) +
                         " must be finite and above 0; no mesh built");
    return true;
}

// Looser than RefuseLength: zero and negative values pass.
bool RefuseFinite(const char* builder, const char* what, float v) {
    if (Finite(v)) return false;
    Platform::Log::Error(std::string(builder) + ": " + what + " is not finite; no mesh built");
    return true;
}

// Makes the count even: 33 becomes 34 and 32 stays. An even count puts a vertex on the middle of
// an arc, at angle 0.
int RaiseOdd(int g) { return (g % 2 != 0) ? g + 1 : g; }

// The standard quad split of a grid of rows x columns quads (rows of columns + 1 vertices).
void QuadSplit(std::vector<int>& tris, int rows, int columns) {
    // Vertices must be stored row by row, x growing along a row and z from row to row; then both
    // triangles of a quad face +y. With 2 columns c is 3, and the quad at row 1, column 1 starts
    // at v = 4 and gives (4, 7, 5) and (7, 8, 5).
    const int c = columns + 1;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const int v = i * c + j;
            tris.insert(tris.end(), {v, v + c, v + 1, v + c, v + c + 1, v + 1});
        }
}

// The surface is flat, so one normal and one tangent serve every vertex. With cross(normal,
// tangent) * w, the w of -1 makes the bitangent +z, the way the second texture coordinate grows.
// An empty uv list leaves the mesh without texture coordinates.
std::shared_ptr<Mesh> Build(std::vector<Vec3>&& vertices, std::vector<Vec2>&& uv, const std::vector<int>& tris) {
    auto mesh = std::make_shared<Mesh>();
    // Taken before the move, after which the vector's size can no longer be relied on.
    const size_t n = vertices.size();
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::vector<Vec3>(n, Vec3{0, 1, 0}));
    mesh->SetTangents(std::vector<Vec4>(n, Vec4{1, 0, 0, -1}));
    if (!uv.empty()) mesh->SetUVs(uv);
    mesh->SetTriangles(tris);
    return mesh;
}

// The operations every holder shares.
Platform::Ref<Platform::SceneObject> CreateObject(Platform::Ref<Platform::SceneObject>& obj,
                                                  const std::shared_ptr<Mesh>& mesh) {
    // Components and layer are set once, so repeated calls keep the object's position, material
    // and active state.
    if (!obj) {
        obj = Platform::SceneObject::Create("Mesh");
        obj->AddComponent<Platform::MeshFilter>();
        obj->AddComponent<Platform::MeshRenderer>();
        obj->layer = Platform::LayerMask::NameToLayer("Water");
    }
    if (auto filter = obj->GetComponent<Platform::MeshFilter>()) filter->sharedMesh = mesh;
    return obj;
}

// The reference is cleared as well, so the next CreateObject makes a new object. The holder's mesh
// and material stay stored.
void DestroyObject(Platform::Ref<Platform::SceneObject>& obj) {
    if (obj) Platform::DestroyNow(obj);
    obj = {};
}

void SetObjectMesh(const Platform::Ref<Platform::SceneObject>& obj, const std::shared_ptr<Mesh>& mesh) {
    if (!obj) return;
    if (auto filter = obj->GetComponent<Platform::MeshFilter>()) filter->sharedMesh = mesh;
}

void SetObjectMaterial(const Platform::Ref<Platform::SceneObject>& obj,
                       const std::shared_ptr<Platform::Material>& material) {
    if (!obj) return;
    if (auto r = obj->GetComponent<Platform::MeshRenderer>()) {
        r->sharedMaterial = material;
        // Shadow casting is switched off here and not at creation, so it takes effect with the
        // first material.
        r->shadowCastingMode = Platform::ShadowCastingMode::Off;
    }
}

void SetObjectActive(const Platform::Ref<Platform::SceneObject>& obj, bool active) {
    if (obj) obj->SetActive(active);
}

void SetObjectPos(const Platform::Ref<Platform::SceneObject>& obj, float x, float y, float z) {
    if (obj) obj->transform()->localPosition = {x, y, z};
}

// False also when there is no object or no renderer yet.
bool ObjectVisible(const Platform::Ref<Platform::SceneObject>& obj) {
    if (!obj) return false;
    auto r = obj->GetComponent<Platform::MeshRenderer>();
    return r && r->isVisible();
}

// Changes y alone and keeps x and z; a later SetPos overwrites this level with its own y.
void SetObjectSeaLevel(const Platform::Ref<Platform::SceneObject>& obj, float y) {
    if (obj) obj->transform()->localPosition.y = y;
}

}  // namespace

// An out-of-range grid is built at the nearest limit with a warning, not refused, so the quad
// count can differ from the one asked.
int OceanMesh::ClampGrid(int grid, const char* builder) {
    if (grid >= kMinGrid && grid <= kMaxGrid) return grid;
    const int clamped = grid < kMinGrid ? kMinGrid : kMaxGrid;
    Platform::Log::Warning(std::string(builder) + ": grid " + std::to_string(grid) + " outside " +
                           std::to_string(kMinGrid) + ".." + std::to_string(kMaxGrid) + ", built as " +
                           std::to_string(clamped));
    return clamped;
}

// ---- builders

std::shared_ptr<Mesh> OceanMeshBlocks::GenerateMesh(int gridX, int gridY, const Vec3& size) {
    static constexpr const char* kName = "OceanMeshBlocks.GenerateMesh";
    // size.y is not checked because it is never read: the block lies at y = 0.
    if (RefuseFinite(kName, "size.x", size.x) || RefuseFinite(kName, "size.z", size.z)) return nullptr;
    gridX = OceanMesh::ClampGrid(gridX, kName);
    gridY = OceanMesh::ClampGrid(gridY, kName);
    std::vector<Vec3> v;
    std::vector<Vec2> uv;
    v.reserve(size_t(gridX + 1) * size_t(gridY + 1));
    uv.reserve(v.capacity());
    // The origin is a corner of the block, not its centre. A grid of 32 x 32 gives 33 x 33 = 1089
    // vertices and 6144 indices.
    for (int i = 0; i <= gridY; ++i)
        for (int j = 0; j <= gridX; ++j) {
            const float u = float(j) / float(gridX), w = float(i) / float(gridY);
            v.push_back({size.x * u, 0, size.z * w});
            uv.push_back({u, w});
        }
    std::vector<int> tris;
    tris.reserve(size_t(6) * size_t(gridX) * size_t(gridY));
    QuadSplit(tris, gridY, gridX);
    return Build(std::move(v), std::move(uv), tris);
}

std::shared_ptr<Mesh> OceanMeshCircle::GenerateMeshCenter(int grid, float diameter) {
    static constexpr const char* kName = "OceanMeshCircle.GenerateMeshCenter";
    if (RefuseLength(kName, "diameter", diameter)) return nullptr;
    grid = OceanMesh::ClampGrid(grid, kName);
    const float s = diameter / kSqrt2;
    // Spacing of the vertices, computed from the clamped grid: diameter 1000 and grid 32 give
    // about 22.1. A refused diameter leaves the old value.
    m_fGridSize = s / float(grid);
    std::vector<Vec3> v;
    std::vector<Vec2> uv;
    for (int i = 0; i <= grid; ++i)
        for (int j = 0; j <= grid; ++j) {
            v.push_back({float(j) * s / float(grid) - s / 2, 0, float(i) * s / float(grid) - s / 2});
            uv.push_back({float(j) / float(grid), float(i) / float(grid)});
        }
    std::vector<int> tris;
    QuadSplit(tris, grid, grid);
    return Build(std::move(v), std::move(uv), tris);
}

std::shared_ptr<Mesh> OceanMeshCircle::GenerateMeshTop(int grid, float diameter) {
    static constexpr const char* kName = "OceanMeshCircle.GenerateMeshTop";
    if (RefuseLength(kName, "diameter", diameter)) return nullptr;
    const int g = RaiseOdd(OceanMesh::ClampGrid(grid, kName));
    const float s = diameter / kSqrt2, r = diameter / 2;
    std::vector<Vec3> v;
    // Vertices alternate between the square's edge (even index) and the arc (odd index). The arc
    // runs from -45 to 45 degrees, so at both ends the two points coincide and the cap closes on
    // the square's corners.
    for (int i = 0; i <= g; ++i) {
        v.push_back({s * float(i) / float(g) - s / 2, 0, s / 2});
        const float theta = (90.0f / float(g) * float(i) - 45.0f) * kDeg2Rad;
        v.push_back({r * std::sin(theta), 0, r * std::cos(theta)});
    }
    std::vector<int> tris;
    // Two triangles per step between edge and arc. The first and the last of the strip have no
    // area, since their edge and arc points coincide there.
    for (int i = 0; i < g; ++i) tris.insert(tris.end(), {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 2, 2 * i + 1, 2 * i + 3});
    return Build(std::move(v), {}, tris);
}

std::shared_ptr<Mesh> OceanMeshCircle::GenerateMesh(int grid, float diameter) {
    static constexpr const char* kName = "OceanMeshCircle.GenerateMesh";
    if (RefuseLength(kName, "diameter", diameter)) return nullptr;
    // Clamped here first, so an out-of-range grid warns once under this name and the two calls
    // below find it in range.
    grid = OceanMesh::ClampGrid(grid, kName);
    auto center = GenerateMeshCenter(grid, diameter);
    auto top = GenerateMeshTop(grid, diameter);
    // The cap is built once, for the +z side, and turned about y for the other three sides.
    auto turned = [&](float degrees) {
        return Platform::CombineInstance{top, Platform::Mat4::TRS(Vec3{}, Platform::Quat::Euler(0, degrees, 0), {1, 1, 1})};
    };
    auto mesh = std::make_shared<Mesh>();
    mesh->CombineMeshes({{center, Platform::Mat4::identity}, {top, Platform::Mat4::identity}, turned(-90), turned(90), turned(180)});
    return mesh;
}

std::shared_ptr<Mesh> OceanMeshCircleTrapezoid::GenerateMesh(int grid, float xMin, float xMax, float zLen) {
    static constexpr const char* kName = "OceanMeshCircleTrapezoid.GenerateMesh";
    if (RefuseFinite(kName, "xMin", xMin) || RefuseFinite(kName, "xMax", xMax) || RefuseLength(kName, "zLen", zLen))
        return nullptr;
    const int g = RaiseOdd(OceanMesh::ClampGrid(grid, kName));
    // Twice g segments over the half circle: grid 32 gives n = 64 and a segment angle of 2.8125
    // degrees.
    const int n = 2 * g;
    m_fSegmentsAngle = 180.0f / float(n);
    std::vector<Vec3> v;
    v.reserve(size_t(4) * size_t(n + 1));
    const float r0 = xMin / 2;
    // Row 0 is a half circle of diameter xMin bulging towards +z; its ends lie at x = -r0 and r0.
    // The three rows after it are straight and have the same n + 1 vertices, which QuadSplit
    // needs.
    for (int j = 0; j <= n; ++j) {
        const float phi = (180.0f / float(n) * float(j) - 90.0f) * kDeg2Rad;
        v.push_back({r0 * std::sin(phi), 0, r0 * std::cos(phi)});
    }
    for (int r = 1; r <= 3; ++r) {
        // The width grows linearly with z. With xMin 500, xMax 12000, zLen 5000 and n 64, row 1
        // lies at 1666.7, well above its floor of 15.6, and is 4333.3 wide.
        const float z = std::max(float(r) * zLen / 3.0f, 2.0f * xMin * float(r) / float(n));
        const float w = xMin + (xMax - xMin) * z / zLen;
        for (int j = 0; j <= n; ++j) v.push_back({w * float(j) / float(n) - w / 2, 0, z});
    }
    std::vector<int> tris;
    QuadSplit(tris, 3, n);
    return Build(std::move(v), {}, tris);
}

std::shared_ptr<Mesh> OceanMeshTrapezoid::GenerateMesh(int grid, float xMin, float xMax, float zLen) {
    static constexpr const char* kName = "OceanMeshTrapezoid.GenerateMesh";
    if (RefuseFinite(kName, "xMin", xMin) || RefuseFinite(kName, "xMax", xMax) || RefuseLength(kName, "zLen", zLen))
        return nullptr;
    grid = OceanMesh::ClampGrid(grid, kName);
    std::vector<Vec3> v;
    std::vector<Vec2> uv;
    for (int i = 0; i <= grid; ++i) {
        const float t = float(i) / float(grid);
        // The eighth power packs rows near the narrow side, and the floor keeps them from
        // collapsing onto z = 0. With xMin 500, zLen 5000 and grid 32, the power gives only 19.5
        // at t = 0.5 and the floor 500 wins; from row 26 the power takes over, and the last row
        // reaches 5000.
        const float z = std::max(zLen * std::pow(t, 8.0f), 2.0f * xMin * t);
        const float w = xMin + (xMax - xMin) * z / zLen;
        for (int j = 0; j <= grid; ++j) {
            v.push_back({w * float(j) / float(grid) - w / 2, 0, z});
            uv.push_back({float(j) / float(grid), t});
        }
    }
    std::vector<int> tris;
    QuadSplit(tris, grid, grid);
    return Build(std::move(v), std::move(uv), tris);
}

// ---- holders

void OceanMeshHolder::Destroy() { DestroyObject(m_pObj); }

// Null is accepted and passed on to the object, unlike in SetMaterial.
void OceanMeshHolder::SetMesh(std::shared_ptr<Mesh> mesh) {
    m_pMesh = std::move(mesh);
    SetObjectMesh(m_pObj, m_pMesh);
}

// Null is ignored and the old material stays. Without an object the material is only stored, and
// Create does not apply it, so call this again after Create.
void OceanMeshHolder::SetMaterial(std::shared_ptr<Platform::Material> material) {
    if (!material) return;
    m_pMaterial = std::move(material);
    SetObjectMaterial(m_pObj, m_pMaterial);
}

void OceanMeshHolder::SetActive(bool active) { SetObjectActive(m_pObj, active); }
void OceanMeshHolder::SetPos(float x, float y, float z) { SetObjectPos(m_pObj, x, y, z); }
bool OceanMeshHolder::IsVisible() const { return ObjectVisible(m_pObj); }
void OceanMeshHolder::SetSeaLevel(float y) { SetObjectSeaLevel(m_pObj, y); }

// Unlike the other Create methods this neither builds a mesh nor recomputes its bounds, so one
// mesh can serve several blocks.
Platform::Ref<Platform::SceneObject> OceanMeshBlocks::Create(std::shared_ptr<Mesh> mesh) {
    m_pMesh = std::move(mesh);
    return CreateObject(m_pObj, m_pMesh);
}

Platform::Ref<Platform::SceneObject> OceanMeshCircle::Create(int grid, float diameter) {
    // Bounds and m_pMesh change only after a successful build. If the very first build is refused,
    // the returned reference is empty.
    auto mesh = GenerateMesh(grid, diameter);
    if (!mesh) return m_pObj;  // refused: the old mesh stays
    mesh->RecalculateBounds();
    m_pMesh = std::move(mesh);
    return CreateObject(m_pObj, m_pMesh);
}

Platform::Ref<Platform::SceneObject> OceanMeshCircleTrapezoid::Create(int grid, float xMin, float xMax, float zLen) {
    auto mesh = GenerateMesh(grid, xMin, xMax, zLen);
    if (!mesh) return m_pObj;
    mesh->RecalculateBounds();
    m_pMesh = std::move(mesh);
    return CreateObject(m_pObj, m_pMesh);
}

void OceanMeshCircleTrapezoid::SetAngles(float x, float y, float z) {
    if (m_pObj) m_pObj->transform()->localEulerAngles({x, y, z});
}

Platform::Ref<Platform::SceneObject> OceanMeshTrapezoid::Create(int grid, float xMin, float xMax, float zLen) {
    auto mesh = GenerateMesh(grid, xMin, xMax, zLen);
    if (!mesh) return m_pObj;
    mesh->RecalculateBounds();
    m_pMesh = std::move(mesh);
    return CreateObject(m_pObj, m_pMesh);
}

void OceanMeshTrapezoid::SetForward(float x, float y, float z) {
    if (!m_pObj) return;
    const Vec3 d{x, y, z};
    // A direction that is not finite or is nearly zero cannot define a rotation, so the object
    // keeps its present one. The mesh widens or narrows along +z, the axis LookRotation turns
    // towards d.
    if (!Finite(x) || !Finite(y) || !Finite(z) || d.Magnitude() <= 1e-5f) return;
    m_pObj->transform()->rotation(Platform::Quat::LookRotation(d));
}

}  // namespace OrvaneEngine
