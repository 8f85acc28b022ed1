/*
 * Sorts the instances in view into full-mesh batches or impostor batches by their horizontal
 * distance to the render camera, and draws both kinds. AddObject fixes an instance's switch
 * distance and its index but gives it no slot; Update assigns, moves and frees slots and then
 * flushes the changed data, and Render draws what Update left in the batches. Both kinds of batch
 * refer to instances by their index in the one list _objects. ManualRender leaves those slots
 * alone and fills a batch of its own.
 */
#include "OrvaneEngine/entities/ImpostorInstancingGroup.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/entities/EntityManager.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Graphics/LightProbes.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Math/Random.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {
constexpr const char* kMainTex = "_MainTex";
constexpr const char* kSize = "_Size";
constexpr const char* kManualShadowLayer = "InstancingManualShadow";
}  // namespace

ImpostorInstancingGroup::ImpostorInstancingGroup(std::shared_ptr<Platform::Mesh> mesh, std::shared_ptr<Platform::Material> material,
                                                 std::shared_ptr<Platform::Material> impostorMateral,
                                                 std::shared_ptr<Platform::Material> snapshotMateral, int layer,
                                                 std::shared_ptr<Platform::Mesh> impostorMesh)
    : GeometryInstancingGroup(std::move(mesh), std::move(material), layer),
      ImpostorMateral(std::move(impostorMateral)),
      SnapshotMateral(std::move(snapshotMateral)) {
    if (Material) {
        // The copy comes before the instancing flag and the atlas texture are set; done later, it
        // could overwrite them with the values of the mesh material.
        if (ImpostorMateral) ImpostorMateral->CopyPropertiesFromMaterial(*Material);
        if (SnapshotMateral) SnapshotMateral->CopyPropertiesFromMaterial(*Material);
    }
    if (ImpostorMateral) ImpostorMateral->enableInstancing = true;
    // The cell is claimed before the quad is made, because CreateImpostorMesh bakes the cell's
    // position into the texture coordinates.
    _snapshotRT = ImpostorSnapshotAtlas::Instance()->GetSnapshot();
    if (ImpostorMateral && _snapshotRT->atlas) ImpostorMateral->SetTexture(kMainTex, _snapshotRT->atlas->Target);
    RegisterFloatProperty(kSize);
    // A supplied quad knows nothing of the cell, so the material's offset and scale map its
    // coordinates there. The generated quad already has cell coordinates and leaves the material
    // alone, otherwise the mapping would apply twice.
    if (impostorMesh) {
        ImpostorMesh = std::move(impostorMesh);
        if (ImpostorMateral) {
            ImpostorMateral->SetTextureOffset(kMainTex, {_snapshotRT->u, _snapshotRT->v});
            ImpostorMateral->SetTextureScale(kMainTex, {_snapshotRT->size, _snapshotRT->size});
        }
    } else if (Mesh) {
        ImpostorMesh = CreateImpostorMesh(Mesh->bounds());
    }
}

ImpostorInstancingGroup::~ImpostorInstancingGroup() {
    // The base destructor detaches the instances; the impostor batches go with this object.
    GeometryInstancingGroup::ClearObject();
}

void ImpostorInstancingGroup::SphericalHarmonicsL(const Platform::Renderer* render) {
    Platform::SphericalHarmonicsL2 sh;
    Platform::LightProbes::GetInterpolatedProbe(Platform::Vec3(), render, sh);
    auto set = [](const char* name, float x, float y, float z, float w) {
        Platform::Shader::SetGlobalVector(Platform::Shader::PropertyToID(name), Platform::Vec4{x, y, z, w});
    };
    set("ov_SHAr", sh(0, 3), sh(0, 1), sh(0, 2), sh(0, 0));
    set("ov_SHAg", sh(1, 3), sh(1, 1), sh(1, 2), sh(1, 0));
    set("ov_SHAb", sh(2, 3), sh(2, 1), sh(2, 2), sh(2, 0));
    set("ov_SHBr", sh(0, 7), sh(0, 5), sh(0, 6), sh(0, 4));
    set("ov_SHBg", sh(1, 7), sh(1, 5), sh(1, 6), sh(1, 4));
    set("ov_SHBb", sh(2, 7), sh(2, 5), sh(2, 6), sh(2, 4));
    set("ov_SHC", sh(0, 8), sh(1, 8), sh(2, 8), 1);
}

// The quad fits in 1 x 1 and shows only the middle part of the cell that the box fills. Extents 2
// x 4 give w = 0.5 and h = 1: a quad 0.5 wide and 1 high, with u from 0.25 to 0.75. Extents 4 x 2
// give h = 0.707: a quad about 0.707 x 0.5, with v from about 0.146 to 0.854. Equal extents, zero
// included, take the whole cell without a division.
std::shared_ptr<Platform::Mesh> ImpostorInstancingGroup::CreateImpostorMesh(const Platform::Bounds& bounds) const {
    const float ex = bounds.extents.x, ey = bounds.extents.y;
    const float w = ex < ey ? ex / ey : 1.f;
    const float h = ex > ey ? std::min(1.f, ey * 1.414f / ex) : 1.f;
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->name = "ImpostorMesh";
    const float hw = w * h / 2, hh = h * h / 2;
    mesh->SetVertices({{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}});
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (ex < ey) u0 = 0.5f - w / 2, u1 = 0.5f + w / 2;
    if (ex > ey) v0 = 0.5f - h / 2, v1 = 0.5f + h / 2;
    const float cu = _snapshotRT ? _snapshotRT->u : 0.f, cv = _snapshotRT ? _snapshotRT->v : 0.f;
    const float size = _snapshotRT ? _snapshotRT->size : 1.f;
    // Maps a position inside the cell to the atlas: with cu = 0.5 and size = 0.25, a = 0.25
    // becomes 0.5625.
    auto cell = [&](float a, float b) { return Platform::Vec2{cu + a * size, cv + b * size}; };
    mesh->SetUVs({cell(u0, v0), cell(u1, v0), cell(u1, v1), cell(u0, v1)});
    // Both triangles wind the same way, so face culling keeps or drops the quad as a whole.
    mesh->SetTriangles({0, 2, 1, 0, 3, 2});
    mesh->RecalculateBounds();
    return mesh;
}

void ImpostorInstancingGroup::ReleaseRT() {
    if (ImpostorMesh) {
        Platform::DestroyAsset(*ImpostorMesh);
        ImpostorMesh = nullptr;
    }
    if (_snapshotRT) {
        // A snapshot task still queued shares this Snapshot. Release clears its atlas pointer, so
        // the late Blit returns early and can't draw into a cell that has a new owner.
        ImpostorSnapshotAtlas::Instance()->Release(_snapshotRT.get());
        _snapshotRT = nullptr;
    }
}

// ---- impostor batches

Batch* ImpostorInstancingGroup::AddBatchImpostor() {
    auto batch = std::make_unique<Batch>();
    // The property counts are fixed here, so float and vector properties have to be registered
    // before the first batch is made.
    batch->Init(_batchesImpostor.Count(), static_cast<int>(FloatPropertyName.size()), static_cast<int>(VectorPropertyName.size()),
                ImpostorMesh, ImpostorMateral, Layer, true);
    // The ring holds plain pointers while _batchesImpostor owns the batches, so the pointer is
    // taken before the move.
    Batch* raw = batch.get();
    _batchesImpostor.Add(std::move(batch));
    _batchesImpostorAvailable.Enqueue(raw);
    return raw;
}

Batch* ImpostorInstancingGroup::GetAvailableBatchImpostor() {
    if (Batch* b = _batchesImpostorAvailable.Front()) return b;
    return AddBatchImpostor();
}

int ImpostorInstancingGroup::AddObjectToBatchImpostor(InstanceObject& obj) {
    Batch* b = GetAvailableBatchImpostor();
    b->AddDrawObject(obj);
    // A full batch must leave the ring, or the next instance would be sent to it. Only the front
    // can be dequeued, hence the check that this batch is the front.
    if (b->DrawCount() >= Batch::kSlots && _batchesImpostorAvailable.Front() == b) _batchesImpostorAvailable.Dequeue();
    return obj.GroupID;
}

int ImpostorInstancingGroup::RemoveObjectFromBatchImpostor(InstanceObject& obj) {
    Batch* b = obj._batch;
    if (!b) return -1;
    const int moved = b->RemoveDrawObject(obj, _objects);
    // Removal has freed a slot, so a batch not flagged as available becomes a candidate again; the
    // check keeps a waiting batch from being queued twice.
    if (!b->_isAvailable) _batchesImpostorAvailable.Enqueue(b);
    return moved;
}

int ImpostorInstancingGroup::RemoveFromSlot(InstanceObject& obj) {
    // The kind that holds it: equal to the one its distances name except exactly at the distance.
    if (obj._batch && obj._batch->IsImposter) return RemoveObjectFromBatchImpostor(obj);
    return RemoveObjectFromBatch(obj);
}

// DistanceSqr must be current when this is called; Update refreshes it just before. An instance
// exactly at its switch distance goes to the full mesh.
int ImpostorInstancingGroup::AddByDistance(InstanceObject& obj) {
    return obj.DistanceSqr > obj.ImpostorDistanceSqr ? AddObjectToBatchImpostor(obj) : AddObjectToBatch(obj);
}

void ImpostorInstancingGroup::MarkDirty(int id) {
    // Absorbs the -1 that a removal returns for an instance without a batch, so callers can pass
    // the result on unchecked.
    if (id < 0 || id >= _objects.Count()) return;
    InstanceObject& o = *_objects[id];
    if (!o._dirtyFlag) AddDirtyObject(o);
}

void ImpostorInstancingGroup::MoveKind(InstanceObject& obj) {
    // Read before the removal, which may clear the batch pointer that tells the current kind.
    const bool toImpostor = !(obj._batch && obj._batch->IsImposter);
    MarkDirty(RemoveFromSlot(obj));
    MarkDirty(toImpostor ? AddObjectToBatchImpostor(obj) : AddObjectToBatch(obj));
}

bool ImpostorInstancingGroup::CheckImpostor(InstanceObject& obj, const Platform::Vec3& cameraPos) {
    const float limit = obj.ImpostorDistanceSqr;
    // Kept because DistanceSqr is overwritten below, whatever the result.
    const float before = obj.DistanceSqr;
    const float now = GeometryInstancingUtils::DistanceSquareXZ(obj.Transform, cameraPos);
    obj.DistanceSqr = now;
    // Comparing with the kind that holds the instance also works after a stop exactly at the
    // limit. With before = limit and now = limit + 1 the last line gives false, while a mesh batch
    // here gives true.
    if (obj._batch) return obj._batch->IsImposter ? now < limit : now > limit;
    return (before > limit && now < limit) || (before < limit && now > limit);
}

bool ImpostorInstancingGroup::CheckImpostorShared(const Platform::Bounds& bounds, const Platform::Vec3& cameraPos) const {
    // 1.1 is the upper end of the factor drawn in AddObject, so at an unchanged scale no instance
    // has a longer switch distance. A distance of 600 gives 660, compared as 435600.
    const float d = ImpostorDistance() * 1.1f;
    return GeometryInstancingUtils::DistanceSquareXZ(bounds, cameraPos) > d * d;
}

// ---- distance scale

void ImpostorInstancingGroup::SetImpostorDistanceScale(float scale, bool bChangeNow) {
    // A negative scale would square to a positive switch distance, and NaN would make every
    // distance comparison false. Zero is accepted.
    if (!std::isfinite(scale) || scale < 0) {
        Platform::Log::Warning("ImpostorInstancingGroup: distance scale refused: " + std::to_string(scale));
        return;
    }
    // An unchanged scale returns even with bChangeNow set, so it can't be used to force a reload.
    if (scale == _distanceScale) return;
    _distanceScale = scale;
    if (!bChangeNow) return;
    EntityManager* manager = EntityManager::current;
    // While a reload is pending a further call only stores its scale, so reloads don't pile up.
    if (!manager || _LoadChangeState) return;
    _LoadChangeState = true;
    // Read before the thread is stopped, so the callback restores the earlier state and doesn't
    // start a thread that wasn't running.
    const bool wasThread = manager->IsThread();
    manager->SetThread(false, [manager, wasThread] {
        manager->Reload();
        manager->SetThread(wasThread, nullptr);
        _LoadChangeState = false;
    });
}

// ---- the group's operations

void ImpostorInstancingGroup::AddObject(std::span<const std::shared_ptr<InstanceObject>> objs) {
    for (const auto& sp : objs) {
        if (!sp) continue;
        // Thrown in the middle of the span: the instances before this one stay added.
        if (sp->Group != this) throw OrvaneEngineCore::NotSupportedException("InstancingObject not match the group.");
        // An instance already in the group is skipped, so a duplicate in the span is added once.
        if (sp->GroupID != -1) continue;
        if (sp->Bounds) {
            const Platform::Vec3& e = sp->Bounds->BoundingBox.extents;
            // Extents 2, 3, 1 give a size of 6. Depth is ignored, as it is in CreateImpostorMesh.
            sp->SetPropertyFloat(kSize, 2 * std::max(e.x, e.y));
        }
        // The factor runs from 0.9 to 1.1, so instances at the same distance don't all switch in
        // the same frame. At a distance of 600 the switch lies between 540 and 660.
        const float d = ImpostorDistance() * (0.9f + 0.2f * Platform::Random::value());
        sp->ImpostorDistanceSqr = d * d;
        // The ID is the instance's index in _objects, so it is read before the list grows.
        // MarkDirty and the batches look instances up by it.
        sp->GroupID = _objects.Count();
        _objects.Add(sp);
        if (sp->SharedBounds) ++sp->SharedBounds->SharedCount;
    }
}

void ImpostorInstancingGroup::RemoveObject(std::span<const std::shared_ptr<InstanceObject>> objs) { RemoveEach(objs); }

void ImpostorInstancingGroup::ClearObject() {
    // Instances are detached while their batches still exist. The ring is emptied as well, since
    // its pointers would otherwise outlive the batches.
    GeometryInstancingGroup::ClearObject();
    _batchesImpostor.Clear();
    _batchesImpostorAvailable.Clear();
}

void ImpostorInstancingGroup::SetVisible(bool bVisible) {
    GeometryInstancingGroup::SetVisible(bVisible);
    for (int i = 0; i < _batchesImpostor.Count(); ++i) _batchesImpostor[i]->Visible(bVisible);
}

void ImpostorInstancingGroup::Update() {
    if (!_isVisible) return;
    GeometryInstancingManager* m = _Parent ? _Parent : GeometryInstancingManager::_instance;
    const Platform::Ref<Platform::Camera> camera = m ? m->RenderCamera() : Platform::Ref<Platform::Camera>();
    // Without a manager the camera is null too, so this return also protects the use of m below.
    if (!camera) return;
    const Platform::Vec3 cameraPos = camera->transform()->position();
    const uint32_t stamp = m->BoundCheckCode;
    _visibleObjectCount = _objects.Count();
    if (_isSnapshotRefresh) {
        // This only queues the snapshot. ImpostorSnapshotUtils draws it after its own camera has
        // rendered, so the cell keeps its old content until then.
        ImpostorSnapshotUtils::Instance()->Process(_snapshotRT, Mesh, SnapshotMateral);
        _isSnapshotRefresh = false;
    }
    const float shared = ImpostorDistance() * 1.1f, sharedSqr = shared * shared;
    const int n = _objects.Count();
    for (int i = 0; i < n; ++i) {
        InstanceObject& obj = *_objects[i];
        obj.UpdateTransform();
        bool now = true, farCell = false;
        if (obj.SharedBounds) {
            InstanceBounds& box = *obj.SharedBounds;
            // The stamp makes the first instance of a box do the work for all who share it: 100
            // instances with one box cost one frustum test per pass. Stamp 0 means no pass has
            // run, so nothing is reused.
            if (stamp == 0 || box.CheckCode != stamp) {
                box.IsVisible = TestVisible(box);
                box.ImpostorStatus = GeometryInstancingUtils::DistanceSquareXZ(box.BoundingBox, cameraPos) > sharedSqr;
                box.CheckCode = stamp;
            }
            now = box.IsVisible;
            farCell = box.ImpostorStatus;
            obj._isSharedBoundsVisible = now;
        } else if (obj.Bounds) {
            InstanceBounds& box = *obj.Bounds;
            if (stamp == 0 || box.CheckCode != stamp) {
                box.IsVisible = TestVisible(box);
                box.CheckCode = stamp;
            }
            now = box.IsVisible;
        }
        // As in the base group the slot follows the state (box in view and switched on), so a
        // newcomer to a box already in view, or an instance that lost its slot, is drawn.
        const bool drawn = now && obj._isVisible;
        if (drawn) {
            if (obj._batchHandle < 0) {
                // AddByDistance decides by DistanceSqr, which may be stale after time spent out of
                // view.
                obj.DistanceSqr = GeometryInstancingUtils::DistanceSquareXZ(obj.Transform, cameraPos);
                MarkDirty(AddByDistance(obj));
            } else if (!farCell && CheckImpostor(obj, cameraPos)) {
                MoveKind(obj);
            } else if (obj.IsNeedUpdateData() && !obj._dirtyFlag) {
                AddDirtyObject(obj);
            }
        } else {
            --_visibleObjectCount;
            // The slot is freed at once, and the instance moved into the gap is marked dirty so
            // that its data is written to its new place.
            if (obj._batch) MarkDirty(RemoveFromSlot(obj));
        }
        obj._isVisiblePre = obj._isVisible;
    }
    // Flushed after the loop, because a move or a removal can mark an instance that the loop has
    // already passed.
    UpdateDirtyData();
}

void ImpostorInstancingGroup::Render() {
    GeometryInstancingGroup::Render();
    // Without a quad or impostor material only the full-mesh batches are drawn, for instance after
    // ReleaseRT.
    if (!ImpostorMateral || !ImpostorMesh) return;
    const int floats = static_cast<int>(FloatPropertyName.size()), vectors = static_cast<int>(VectorPropertyName.size());
    for (int i = 0; i < _batchesImpostor.Count(); ++i) {
        Batch& b = *_batchesImpostor[i];
        if (b.IsBatchVisible()) b.DrawBatch(floats, vectors, floatIds_, vectorIds_, false);
    }
}

// Draws as full meshes the switched-on instances that hold no mesh slot, whether far away or out
// of view. They pass through one reused batch, which is drawn and emptied each time it fills up.
void ImpostorInstancingGroup::ManualRender(const Platform::Ref<Platform::Camera>&, bool ShadowCaster) {
    if (!_isVisible) return;
    const int floats = static_cast<int>(FloatPropertyName.size()), vectors = static_cast<int>(VectorPropertyName.size());
    // Made on first use and then kept, so a missing layer is reported once per group and the
    // group's own layer serves in its place.
    if (!batchManual) {
        int layer = Platform::LayerMask::NameToLayer(kManualShadowLayer);
        if (layer < 0) {
            Platform::Log::Error("InstancingManualShadow Layer is undefine!");
            layer = Layer;
        }
        batchManual = std::make_unique<Batch>();
        batchManual->Init(_batches.Count(), floats, vectors, Mesh, Material, layer, false);
        batchManual->SetPreZ(_preZ, _matPreZ, _matPlantAfterPreZ);
    }
    Batch& b = *batchManual;
    const GeometryInstancingManager* m = _Parent ? _Parent : GeometryInstancingManager::_instance;
    // Gives TestBounds a full set of planes to read when no pass has taken a frustum yet.
    static const Platform::Plane kNone[Platform::Frustum::kPlaneCount] = {};
    const Platform::Plane* planes = m && m->hasFrustum() ? m->CameraPlanes : kNone;
    for (int i = 0; i < _objects.Count(); ++i) {
        InstanceObject& obj = *_objects[i];
        if (!obj._isVisible) continue;
        // Near instances in view are drawn as meshes by the frame's ordinary draws already.
        if (obj._batch && !obj._batch->IsImposter) continue;
        // Only an instance's own box is tested; one that has just a shared box, or none, is drawn
        // untested.
        if (obj.Bounds && !GeometryInstancingUtils::TestBounds(planes, obj.Bounds->BoundingBox)) continue;
        // The slot is written directly, without AddDrawObject, so the instance's own batch and
        // handle stay as Update set them.
        const int slot = b._drawCount;
        b._arrObjects[static_cast<size_t>(slot)] = obj.GroupID;
        GeometryInstancingUtils::WorldMatrixCopy(b._drawMatrices[static_cast<size_t>(slot)], obj.Transform);
        if (++b._drawCount >= Batch::kSlots) {
            b.DrawBatch(floats, vectors, floatIds_, vectorIds_, ShadowCaster);
            b._drawCount = 0;
        }
    }
    // Draws the rest. With two and a half times kSlots instances the loop draws twice and this
    // line draws the remaining half.
    if (b.IsBatchVisible()) b.DrawBatch(floats, vectors, floatIds_, vectorIds_, ShadowCaster);
    b._drawCount = 0;
}

}  // namespace OrvaneEngine
