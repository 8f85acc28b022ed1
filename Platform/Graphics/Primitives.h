#pragma once
// Ready-made objects of the editing aids: a sphere or a quad with its renderer and collider.
#include <memory>

#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class Primitives {
public:
    // A unit-diameter UV sphere (radius 0.5, centred), `rings` bands from pole to pole and
    // `segments` around; at least 2 and 3.
    static std::shared_ptr<Mesh> SphereMesh(int rings = 8, int segments = 16);
    // An object "Sphere" (a root of the active scene, or under `parent`) with a MeshFilter holding
    // a sphere mesh, a MeshRenderer without material and a SphereCollider of radius 0.5.
    static Ref<SceneObject> Sphere(const Ref<SceneObject>& parent = {});
    // A unit quad in the x-y plane, centred, its front towards -z.
    static std::shared_ptr<Mesh> QuadMesh();
    // An object "Quad" with a MeshFilter holding a quad mesh, a MeshRenderer without material and
    // a MeshCollider on that mesh.
    static Ref<SceneObject> Quad(const Ref<SceneObject>& parent = {});
};

}  // namespace Platform
