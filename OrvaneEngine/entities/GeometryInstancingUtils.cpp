/*
 * Merges the boxes of a set of instances into one, runs and counts the frustum test of the
 * per-frame pass, and builds a group from a scene object. A shared box belongs on the instances
 * before they join a group, because ImpostorInstancingGroup counts the users of a shared box only
 * in AddObject.
 */
#include "OrvaneEngine/entities/GeometryInstancingUtils.h"

#include "OrvaneEngine/entities/GeometryInstancingGroup.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Math/Frustum.h"

namespace OrvaneEngine {

namespace {
uint64_t g_frustumTests = 0;

template <typename P>
void ShareBounds(std::span<const P> objs) {
    std::shared_ptr<InstanceBounds> shared;
    int boxed = 0;
    for (const auto& o : objs)
        if (o && o->Bounds) ++boxed;
    // Fewer than two own boxes leave every SharedBounds as it was, an earlier shared box included.
    if (boxed < 2) return;
    for (const auto& o : objs) {
        if (!o || !o->Bounds) continue;
        // The first box seeds the union, as a default one could pull in the origin. Spans 0 to 2
        // and 5 to 6 on x give 0 to 6.
        if (!shared) shared = std::make_shared<InstanceBounds>(o->Bounds->BoundingBox);
        else shared->BoundingBox.Encapsulate(o->Bounds->BoundingBox);
    }
    for (const auto& o : objs)
        if (o && o->Bounds) o->SharedBounds = shared;
}
}  // namespace

bool GeometryInstancingUtils::TestBounds(const Platform::Plane* planes, const Platform::Bounds& box) {
    ++g_frustumTests;
    // A NaN distance fails every "outside" comparison: the box stays in.
    return Platform::Frustum::TestPlanesAABB(planes, box);
}

uint64_t GeometryInstancingUtils::frustumTests() { return g_frustumTests; }

std::shared_ptr<GeometryInstancingGroup> GeometryInstancingUtils::CreateGroupByObj(const Platform::Ref<Platform::SceneObject>& obj) {
    if (!obj) return nullptr;
    auto renderer = obj->GetComponent<Platform::MeshRenderer>();
    if (!renderer) renderer = obj->GetComponentInChildren<Platform::MeshRenderer>(true);
    auto filter = obj->GetComponent<Platform::MeshFilter>();
    if (!filter) filter = obj->GetComponentInChildren<Platform::MeshFilter>(true);
    if (!renderer || !filter) return nullptr;
    return std::make_shared<GeometryInstancingGroup>(filter->sharedMesh, renderer->sharedMaterial, obj->layer);
}

void GeometryInstancingUtils::SetSharedBounds(std::span<const std::shared_ptr<InstanceObject>> objs) { ShareBounds(objs); }
void GeometryInstancingUtils::SetSharedBounds(std::span<const std::shared_ptr<DynamicInstanceObject>> objs) { ShareBounds(objs); }

}  // namespace OrvaneEngine
