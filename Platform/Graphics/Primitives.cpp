/*
 * Builds sphere and quad meshes from scratch and wraps them in scene objects with a filter, a
 * renderer and a matching collider. The object makers call the mesh makers, so each call yields a
 * new mesh that no other object shares. Vertices are set before triangles because the mesh checks
 * the indices against them, and bounds are computed last.
 */
#include "Platform/Graphics/Primitives.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"

namespace Platform {

std::shared_ptr<Mesh> Primitives::SphereMesh(int rings, int segments) {
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    std::vector<Vec3> vertices, normals;
    std::vector<Vec2> uv;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings;  // from the top pole down
        // Both loops include their end. The last column repeats the first one's positions with u =
        // 1 instead of 0, so the texture does not run backwards across the seam. The default 8 x
        // 16 sphere has 9 * 17 = 153 vertices.
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2 * pi * s / segments;
            const Vec3 n{static_cast<float>(std::sin(theta) * std::cos(phi)), static_cast<float>(std::cos(theta)),
                         static_cast<float>(std::sin(theta) * std::sin(phi))};
            normals.push_back(n);
            vertices.push_back(n * 0.5f);
            uv.emplace_back(static_cast<float>(s) / segments, 1 - static_cast<float>(r) / rings);
        }
    }
    // Clockwise seen from outside: the front faces of the collider and the camera loop.
    std::vector<int> triangles;
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const int a = r * row + s, b = a + row;
            // With 16 segments the first cell has a = 0 and b = 17, giving triangles 0, 1, 17 and
            // 1, 18, 17. In the pole bands one triangle of each pair has no area.
            triangles.insert(triangles.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Sphere";
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(normals);
    mesh->SetUVs(uv);
    mesh->SetTriangles(triangles);
    mesh->RecalculateBounds();
    return mesh;
}

Ref<SceneObject> Primitives::Sphere(const Ref<SceneObject>& parent) {
    auto obj = parent ? SceneObject::Create("Sphere", parent) : SceneObject::Create("Sphere");
    obj->AddComponent<MeshFilter>()->sharedMesh = SphereMesh();
    obj->AddComponent<MeshRenderer>();
    obj->AddComponent<SphereCollider>()->radius = 0.5f;
    return obj;
}

std::shared_ptr<Mesh> Primitives::QuadMesh() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Quad";
    mesh->SetVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}});
    mesh->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    mesh->SetUVs({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // From -z, with x to the right and y up, 0, 3, 1 runs bottom left, top right, bottom right:
    // clockwise, as front faces are.
    mesh->SetTriangles({0, 3, 1, 3, 0, 2});
    mesh->RecalculateBounds();
    return mesh;
}

Ref<SceneObject> Primitives::Quad(const Ref<SceneObject>& parent) {
    auto obj = parent ? SceneObject::Create("Quad", parent) : SceneObject::Create("Quad");
    auto mesh = QuadMesh();
    obj->AddComponent<MeshFilter>()->sharedMesh = mesh;
    obj->AddComponent<MeshRenderer>();
    obj->AddComponent<MeshCollider>()->sharedMesh = mesh;
    return obj;
}

}  // namespace Platform
