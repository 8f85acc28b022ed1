#pragma once
// Ray casts against colliders: boxes, spheres and meshes placed by their objects' transforms.
// A cast looks at active, enabled colliders on the masked layers, tests their world bounds first
// and gives the nearest hit; a mesh is hit only on front faces (clockwise seen from the ray).
// Equal distances go to the collider registered first. Main thread only.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Platform/Graphics/Bounds.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Math/Ray.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class Collider;

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    int triangleIndex = -1;  // the mesh triangle hit; -1 for boxes and spheres
};

class Collider : public Component {
public:
    Collider();
    Collider(const Collider& other);
    ~Collider() override;

    bool enabled = true;
    // Its object's layer (0 while on none).
    int layer() const;
    // The box around the collider in world space.
    virtual Bounds bounds() const = 0;
    // The nearest hit of a ray (unit direction) within maxDistance, in world space.
    virtual bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const = 0;

    // Every collider alive, in registration order.
    static const std::vector<Collider*>& All();
};
ORVANE_REFLECT(Collider) {
    b.template Base<Component>();
    b.NoFactory();
    b.Field(ORVANE_F(enabled), Reflect::Saved);
}

class BoxCollider final : public Collider {
public:
    Vec3 center;
    Vec3 size{1, 1, 1};

    Bounds bounds() const override;
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
};
ORVANE_REFLECT(BoxCollider) {
    b.template Base<Collider>();
    b.Field(ORVANE_F(center), Reflect::Saved);
    b.Field(ORVANE_F(size), Reflect::Saved);
}

class SphereCollider final : public Collider {
public:
    Vec3 center;
    float radius = 0.5f;

    Bounds bounds() const override;
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;
};
ORVANE_REFLECT(SphereCollider) {
    b.template Base<Collider>();
    b.Field(ORVANE_F(center), Reflect::Saved);
    b.Field(ORVANE_F(radius), Reflect::Saved);
}

class MeshCollider final : public Collider {
public:
    MeshCollider() = default;
    MeshCollider(const MeshCollider& other) : Collider(other), sharedMesh(other.sharedMesh) {}

    // Cast against; when empty, the shared mesh of the MeshFilter beside it.
    std::shared_ptr<Mesh> sharedMesh;
    std::shared_ptr<Mesh> mesh() const;

    Bounds bounds() const override;
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const override;

    // The bounding-volume tree over a mesh's triangles in its own space.
    struct Tree {
        struct Node {
            Vec3 lo, hi;
            int first = 0, count = 0;  // a leaf's triangles in `order`; count 0: children at first, first + 1
        };
        std::vector<Node> nodes;
        std::vector<int> order;  // triangle numbers
        static Tree Build(const Mesh& mesh);
    };

private:
    const Tree* TreeFor(const Mesh& mesh) const;
    mutable Tree tree_;
    mutable int treeMesh_ = 0;  // instance id of the mesh the tree is of
    mutable int treeVersion_ = -1;
};
ORVANE_REFLECT(MeshCollider) {
    b.template Base<Collider>();
    b.Field(ORVANE_F(sharedMesh), Reflect::Saved);
}

class Physics {
public:
    static constexpr int kAllLayers = -1;

    // False for a zero or non-finite direction, a negative or NaN maxDistance.
    static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = kAllLayers);
    static bool Raycast(const Ray& ray, RaycastHit& hit,
                        float maxDistance = std::numeric_limits<float>::infinity(), int layerMask = kAllLayers);
    // Whether the ray meets the box within [0, maxDistance]; the entry distance (0 inside) in `enter`.
    static bool RayBox(const Vec3& origin, const Vec3& direction, const Vec3& lo, const Vec3& hi,
                       float maxDistance, float& enter);
};

}  // namespace Platform
