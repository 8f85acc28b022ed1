/*
 * Runs the culling and drawing pass over the registered groups for one camera. BeginPass has to
 * come first, as it sets the frustum planes and the stamp that the groups read while culling;
 * after that the groups update and render, and Count sums their statistics. LateUpdate does this
 * with the render camera, ManualRender with a camera passed in. A group's _Parent marks which
 * manager it belongs to and is set and cleared together with its entry in _groups.
 */
#include "OrvaneEngine/entities/GeometryInstancingManager.h"

#include "OrvaneEngine/entities/GPUSkinningUtils.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

GeometryInstancingManager* GeometryInstancingManager::_instance = nullptr;

namespace {
// A function-local static is built on first use, so it does not depend on the initialisation order
// of globals.
Platform::Ref<GeometryInstancingManager>& Kept() {
    static Platform::Ref<GeometryInstancingManager> kept;
    return kept;
}
}  // namespace

GeometryInstancingManager* GeometryInstancingManager::Instance() {
    auto& kept = Kept();
    if (!kept || kept.get() != _instance) {
        if (_instance && !kept) _instance = nullptr;  // its object went without telling
    }
    if (!_instance) {
        auto object = Platform::SceneObject::Create("GeometryInstancingManager");
        // Without this, loading another scene would destroy the object, and OnDestroy would drop
        // the registered groups.
        Platform::DontDestroyOnLoad(object);
        kept = object->AddComponent<GeometryInstancingManager>();
        _instance = kept.get();
    }
    return _instance;
}

// Groups are shared and can outlive the manager, so their back pointers are cleared to keep them
// from dangling.
GeometryInstancingManager::~GeometryInstancingManager() {
    for (int i = 0; i < _groups.Count(); ++i)
        if (_groups[i] && _groups[i]->_Parent == this) _groups[i]->_Parent = nullptr;
    if (_instance == this) _instance = nullptr;
}

void GeometryInstancingManager::OnDestroy() {
    ClearGroups();
    if (_instance == this) _instance = nullptr;
}

void GeometryInstancingManager::AddGroup(const std::shared_ptr<GeometryInstancingGroup>& group) {
    if (!group) {
        Platform::Log::Error("<GeometryInstancingManager:AddGroup>group is null!");
        return;
    }
    // A group that has a parent, this manager or another, is ignored, so it cannot be listed
    // twice; to move it, remove it first.
    if (group->_Parent) return;
    group->_Parent = this;
    _groups.Add(group);
}

void GeometryInstancingManager::RemoveGroup(const std::shared_ptr<GeometryInstancingGroup>& group) {
    if (!group || group->_Parent != this) return;
    group->_Parent = nullptr;
    for (int i = 0; i < _groups.Count(); ++i)
        if (_groups[i] == group) {
            _groups.QuickRemoveAt(i);
            return;
        }
}

// Groups keep their instances and batches, and with _Parent null they can be added again.
void GeometryInstancingManager::ClearGroups() {
    for (int i = 0; i < _groups.Count(); ++i)
        if (_groups[i]) _groups[i]->_Parent = nullptr;
    _groups.Clear();
}

bool GeometryInstancingManager::CheckGroup(const std::shared_ptr<GeometryInstancingGroup>& group) const {
    if (!group || group->_Parent != this) return false;
    for (int i = 0; i < _groups.Count(); ++i)
        if (_groups[i] == group) return true;
    return false;
}

GeometryInstancingGroup* GeometryInstancingManager::GetGroup(int index) const {
    return index >= 0 && index < _groups.Count() ? _groups[index].get() : nullptr;
}

Platform::Ref<Platform::Camera> GeometryInstancingManager::RenderCamera() const {
    return _renderCamera ? _renderCamera : Platform::Camera::main();
}

// Reaches only the groups registered now; one added later keeps its own flag.
void GeometryInstancingManager::SetVisible(bool bVisible) {
    for (int i = 0; i < _groups.Count(); ++i) _groups[i]->SetVisible(bVisible);
}

void GeometryInstancingManager::ForceUpdateAllGeometryInstancingGroup() {
    for (int i = 0; i < _groups.Count(); ++i) _groups[i]->ForceSnapshotRefresh();
}

bool GeometryInstancingManager::IsObjectActive() const {
    auto object = gameObject();
    return object && object->activeSelf();
}

// Without a camera it returns false and leaves the counts and planes of the last pass untouched.
bool GeometryInstancingManager::BeginPass(const Platform::Ref<Platform::Camera>& camera) {
    Platform::Camera* cam = camera.get();
    if (!cam) return false;
    ObjectCount = VisibleObjectCount = VisibleGroupCount = 0;
    // A new stamp makes the box results of the previous pass stale, so it must change before a
    // group updates.
    UpdateBoundCheckCode();
    GPUSkinningUtils::CalculateFrustumPlanes(CameraPlanes, Platform::Frustum::kPlaneCount,
                                             cam->projectionMatrix() * cam->worldToCameraMatrix());
    hasFrustum_ = true;
    return true;
}

// Hidden groups are not passed in, so their instances are missing from ObjectCount too. Groups of
// 100 and 50 instances with 30 and 0 visible give 150, 30 and 2 groups.
void GeometryInstancingManager::Count(const GeometryInstancingGroup& group) {
    ObjectCount += group.ObjectCount();
    VisibleObjectCount += group.VisibleObjectCount();
    ++VisibleGroupCount;
}

void GeometryInstancingManager::LateUpdate() {
    if (!BeginPass(RenderCamera())) return;
    // Every group culls before the first draw is issued.
    for (int i = 0; i < _groups.Count(); ++i) _groups[i]->Update();
    for (int i = 0; i < _groups.Count(); ++i) {
        GeometryInstancingGroup& g = *_groups[i];
        if (!g.IsVisible()) continue;
        g.Render();
        Count(g);
    }
}

void GeometryInstancingManager::ManualRender(const Platform::Ref<Platform::Camera>& camera, bool ShadowCaster) {
    // Set for the length of the pass, so that RenderCamera() returns this camera to code asking
    // during it.
    _renderCamera = camera;
    const Platform::Ref<Platform::Camera> cam = camera ? camera : Platform::Camera::main();
    if (!BeginPass(cam)) return;
    for (int i = 0; i < _groups.Count(); ++i) {
        GeometryInstancingGroup& g = *_groups[i];
        if (!g.IsVisible()) continue;
        // Unlike in LateUpdate, each group culls and draws before the next one starts.
        g.ManualRender(cam, ShadowCaster);
        Count(g);
    }
    _renderCamera = Platform::Camera::main();
}

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::GeometryInstancingManager);
