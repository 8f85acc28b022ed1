/*
 * Culls a group's instances against the camera frustum and packs the drawn ones into batches, each
 * holding fixed slot arrays for an instanced draw. Update gives or takes slots and queues changed
 * instances on a dirty list, UpdateDirtyData copies their matrices and properties into the slots,
 * and Render submits the arrays, so Update has to run before Render. An instance is known to its
 * group by GroupID, its index in _objects, and to its batch by _batch and _batchHandle; removals
 * fill the gap with the last entry, so these indices are repaired as entries move. Batches with
 * free slots wait in a ring whose head is filled first.
 */
#include "OrvaneEngine/entities/GeometryInstancingGroup.h"

#include <algorithm>

#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

// ---- batch

void Batch::Init(int index, int floatProCount, int vecProCount, const std::shared_ptr<Platform::Mesh>& mesh,
                 const std::shared_ptr<Platform::Material>& material, int layer, bool bImpostor) {
    _index = index;
    _isVisible = true;
    _drawCount = 0;
    IsImposter = bImpostor;
    _mesh = mesh;
    _material = material;
    _layer = layer;
    // Impostor matrices get a unit diagonal here because RefreshTransformBuffer later hands them
    // only the instance's Center, not a full transform.
    for (auto& m : _drawMatrices) {
        m = Platform::Mat4();
        m(3, 3) = 1;
        if (bImpostor) m(0, 0) = m(1, 1) = m(2, 2) = 1;
    }
    // The outer index is the property and the inner one the slot, so DrawBatch can pass each
    // property as one contiguous array. Negative counts become zero arrays.
    _propertyFloatsBuffer.assign(static_cast<size_t>(std::max(floatProCount, 0)), std::vector<float>(kSlots, 0.f));
    _propertyVectorsBuffer.assign(static_cast<size_t>(std::max(vecProCount, 0)), std::vector<Platform::Vec4>(kSlots));
}

// Links both ways: the slot stores the GroupID, the instance stores the batch and slot. No matrix
// or property is written yet, so the caller must put the instance on the dirty list, as Update
// does with the returned id.
int Batch::AddDrawObject(InstanceObject& obj) {
    if (_drawCount >= kSlots) return -1;  // the group dequeues a full batch: never taken
    const int slot = _drawCount;
    _arrObjects[static_cast<size_t>(slot)] = obj.GroupID;
    obj._batch = this;
    obj._batchHandle = slot;
    // The slot still holds what its last user left, so this asks UpdateDirtyData for a full
    // rewrite instead of only the changed parts.
    obj._batchUpdateFlag = true;
    ++_drawCount;
    return obj.GroupID;
}

// Keeps slots 0 to _drawCount - 1 filled, since a draw takes the first _drawCount entries. With 5
// drawn and slot 1 freed, the id in slot 4 goes to slot 1 and the count becomes 4. Only the id and
// handle move here; the moved instance's data follows through the dirty list, so the caller must
// queue the returned id.
int Batch::RemoveDrawObject(InstanceObject& obj, const DynamicArray<std::shared_ptr<InstanceObject>>& objs) {
    if (obj._batchHandle < 0 || _drawCount == 0) {
        obj._batch = nullptr;
        return -1;
    }
    const int freed = obj._batchHandle, last = _drawCount - 1;
    const int movedId = _arrObjects[static_cast<size_t>(last)];
    obj._batch = nullptr;
    obj._batchHandle = -1;
    --_drawCount;
    if (freed == last || movedId < 0 || movedId >= objs.Count() || !objs[movedId]) return -1;
    InstanceObject& moved = *objs[movedId];
    moved._batchHandle = freed;
    moved._batchUpdateFlag = true;
    _arrObjects[static_cast<size_t>(freed)] = movedId;
    return movedId;
}

void Batch::SetPreZ(bool preZ, const std::shared_ptr<Platform::Material>& matPreZ,
                    const std::shared_ptr<Platform::Material>& matPlantAfterPreZ) {
    _preZ = preZ;
    _matPreZ = matPreZ;
    _matPlantAfterPreZ = matPlantAfterPreZ;
}

// The handle is used as an index unchecked; RefreshBatchBuffer tests its range before calling this
// and the two property writers.
void Batch::RefreshTransformBuffer(InstanceObject& obj) {
    auto& m = _drawMatrices[static_cast<size_t>(obj._batchHandle)];
    if (IsImposter) GeometryInstancingUtils::ImpostorWorldMatrixCopy(m, obj.Center);
    else GeometryInstancingUtils::WorldMatrixCopy(m, obj.Transform);
}

void Batch::RefreshFloatPropertyBuffer(InstanceObject& obj) {
    const size_t slot = static_cast<size_t>(obj._batchHandle);
    // Value i of an instance belongs to the i-th registered name, and the shorter side sets the
    // limit, so spare values of the instance are ignored.
    const size_t n = std::min(_propertyFloatsBuffer.size(), obj.FloatPropertyValue.size());
    for (size_t i = 0; i < n; ++i) _propertyFloatsBuffer[i][slot] = obj.FloatPropertyValue[i];
}

void Batch::RefreshVectorPropertyBuffer(InstanceObject& obj) {
    const size_t slot = static_cast<size_t>(obj._batchHandle);
    const size_t n = std::min(_propertyVectorsBuffer.size(), obj.VectorPropertyValue.size());
    for (size_t i = 0; i < n; ++i) _propertyVectorsBuffer[i][slot] = obj.VectorPropertyValue[i];
}

void Batch::RefreshBatchBuffer(InstanceObject& obj) {
    if (obj._batchHandle >= 0 && obj._batchHandle < kSlots) {
        if (obj._isNeedUpdateTrans) RefreshTransformBuffer(obj);
        if (obj._isNeedUpdateFloat) RefreshFloatPropertyBuffer(obj);
        if (obj._isNeedUpdateVector) RefreshVectorPropertyBuffer(obj);
    }
    // Cleared even when the slot was out of range; a slot gained later is filled because of
    // _batchUpdateFlag, not these flags.
    obj._isNeedUpdateTrans = obj._isNeedUpdateFloat = obj._isNeedUpdateVector = false;
}

// Draws the first _drawCount slots. The property arrays are handed over at their full kSlots
// length whatever the count, and entries past _drawCount belong to no drawn instance.
void Batch::DrawBatch(int floatProCount, int vecProCount, const std::vector<int>& listFloatProName,
                      const std::vector<int>& listVecProName, bool ShadowCaster) {
    if (!_mesh || !_material) return;  // made before the group had both
    // Emptied first so that a property deregistered since the last draw does not stay in the
    // block.
    _propertyBlocks.Clear();
    // The smallest of the three sizes wins, so neither the id list nor the buffers are read past
    // their end if they differ.
    const size_t floats = std::min({static_cast<size_t>(std::max(floatProCount, 0)), listFloatProName.size(), _propertyFloatsBuffer.size()});
    for (size_t i = 0; i < floats; ++i) _propertyBlocks.SetFloatArray(listFloatProName[i], _propertyFloatsBuffer[i].data(), kSlots);
    const size_t vectors = std::min({static_cast<size_t>(std::max(vecProCount, 0)), listVecProName.size(), _propertyVectorsBuffer.size()});
    for (size_t i = 0; i < vectors; ++i) _propertyBlocks.SetVectorArray(listVecProName[i], _propertyVectorsBuffer[i].data(), kSlots);
    auto draw = [&](const std::shared_ptr<Platform::Material>& material) {
        Platform::Graphics::DrawMeshInstanced(_mesh, 0, material, _drawMatrices.data(), _drawCount, &_propertyBlocks,
                                              Platform::ShadowCastingMode::Off, false, _layer, nullptr);
    };
    // With the pre-pass on, the same slots and properties are drawn twice, _matPreZ first. A
    // shadow caster gets the single draw with the plain material.
    if (_preZ && !ShadowCaster) {
        draw(_matPreZ);
        draw(_matPlantAfterPreZ);
    } else {
        draw(_material);
    }
}

// The removed array must go before the resize. Dropping index 1 of 3 with a new count of 2 leaves
// arrays 0 and 2, and the resize changes nothing; resizing first would have cut off array 2, which
// is still in use.
void Batch::ResizeProperties(int floatProCount, int vecProCount, int removedFloat, int removedVector) {
    if (removedFloat >= 0 && static_cast<size_t>(removedFloat) < _propertyFloatsBuffer.size())
        _propertyFloatsBuffer.erase(_propertyFloatsBuffer.begin() + removedFloat);
    if (removedVector >= 0 && static_cast<size_t>(removedVector) < _propertyVectorsBuffer.size())
        _propertyVectorsBuffer.erase(_propertyVectorsBuffer.begin() + removedVector);
    _propertyFloatsBuffer.resize(static_cast<size_t>(floatProCount), std::vector<float>(kSlots, 0.f));
    _propertyVectorsBuffer.resize(static_cast<size_t>(vecProCount), std::vector<Platform::Vec4>(kSlots));
}

// ---- group

GeometryInstancingGroup::GeometryInstancingGroup(std::shared_ptr<Platform::Mesh> mesh,
                                                 std::shared_ptr<Platform::Material> material, int layer)
    : Mesh(std::move(mesh)), Material(std::move(material)), Layer(layer) {
    // Instancing is switched on in the caller's own material, which is shared and not copied. A
    // group built without a material skips the pre-pass setup as well.
    if (Material) {
        Material->enableInstancing = true;
        InitPreZ(Material);
    }
}

// Inside a destructor the virtual call reaches this class's ClearObject, not an override in a
// derived group.
GeometryInstancingGroup::~GeometryInstancingGroup() {
    // Instances outlive their group: none may keep a batch of it.
    ClearObject();
}

// Sets up the two-draw path for plant shaders, recognised by a part of the shader's name. _preZ is
// set last, once both materials exist, and also stops a second setup. The two materials take the
// source's properties once, at this point.
void GeometryInstancingGroup::InitPreZ(const std::shared_ptr<Platform::Material>& material) {
    const std::string& shaderName = material->shader ? material->shader->name : material->shaderName;
    if (shaderName.find("OrvanePlantsDiffuse") == std::string::npos || _preZ) return;
    auto io = EngineIO::Instance();
    auto preZ = io ? io->ShaderFind("OrvaneEngine/Plant/OrvanePlantsPreZ") : nullptr;
    auto after = io ? io->ShaderFind("OrvaneEngine/Plant/OrvanePlantsDiffuseAfterPreZ") : nullptr;
    if (!preZ || !after) {
        // A pre-pass on no shader would draw nothing useful: the plain material draws instead.
        Platform::Log::Error("GeometryInstancingGroup: no plant pre-pass shader for " + shaderName);
        return;
    }
    _matPreZ = std::make_shared<Platform::Material>(preZ);
    _matPreZ->CopyPropertiesFromMaterial(*material);
    _matPreZ->renderQueue(1900);
    _matPreZ->enableInstancing = true;
    _matPlantAfterPreZ = std::make_shared<Platform::Material>(after);
    _matPlantAfterPreZ->CopyPropertiesFromMaterial(*material);
    _matPlantAfterPreZ->enableInstancing = true;
    _preZ = true;
}

namespace {
// The index found is the common key of a property: the name, its id, each instance's value and
// each batch's array all sit at the same position, so the lists must change together.
int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// Adds a property name and its id; false when the name is there already.
bool AddProperty(std::vector<std::string>& names, std::vector<int>& ids, const std::string& name) {
    // A duplicate is settled before the limit, so registering a known name in a full list returns
    // false and does not throw. The throw comes before either list is touched, which keeps names
    // and ids parallel.
    if (IndexOf(names, name) >= 0) return false;
    if (names.size() >= static_cast<size_t>(GeometryInstancingUtils::MAX_PROPERTY_COUNT))
        throw OrvaneEngineCore::NotSupportedException("Number of Property is [0, 32]");
    names.push_back(name);
    ids.push_back(Platform::Shader::PropertyToID(name));
    return true;
}
}  // namespace

void GeometryInstancingGroup::RegisterFloatProperty(const std::string& name) {
    if (!AddProperty(FloatPropertyName, floatIds_, name)) return;
    // Nothing to resize without batches: AddBatch sizes a new one from the name lists as they are
    // then.
    if (_batches.Count() == 0) return;
    for (int i = 0; i < _batches.Count(); ++i)
        _batches[i]->ResizeProperties(static_cast<int>(FloatPropertyName.size()), static_cast<int>(VectorPropertyName.size()), -1, -1);
    RewriteAll();
}

void GeometryInstancingGroup::RegisterVectorProperty(const std::string& name) {
    if (!AddProperty(VectorPropertyName, vectorIds_, name)) return;
    if (_batches.Count() == 0) return;
    for (int i = 0; i < _batches.Count(); ++i)
        _batches[i]->ResizeProperties(static_cast<int>(FloatPropertyName.size()), static_cast<int>(VectorPropertyName.size()), -1, -1);
    RewriteAll();
}

void GeometryInstancingGroup::DeregisterFloatProperty(const std::string& name) {
    const int index = IndexOf(FloatPropertyName, name);
    if (index < 0) return;
    FloatPropertyName.erase(FloatPropertyName.begin() + index);
    floatIds_.erase(floatIds_.begin() + index);
    // Values move down with their names.
    for (int i = 0; i < _objects.Count(); ++i) {
        auto& v = _objects[i]->FloatPropertyValue;
        // The container keeps its length. With index 1, values a, b, c, d become a, c, d, d, and
        // clearing the last gives a, c, d, 0, so a name registered later does not inherit an old
        // value.
        std::move(v.begin() + index + 1, v.end(), v.begin() + index);
        v.back() = 0;
    }
    for (int i = 0; i < _batches.Count(); ++i)
        _batches[i]->ResizeProperties(static_cast<int>(FloatPropertyName.size()), static_cast<int>(VectorPropertyName.size()), index, -1);
    RewriteAll();
}

void GeometryInstancingGroup::DeregisterVectorProperty(const std::string& name) {
    const int index = IndexOf(VectorPropertyName, name);
    if (index < 0) return;
    VectorPropertyName.erase(VectorPropertyName.begin() + index);
    vectorIds_.erase(vectorIds_.begin() + index);
    for (int i = 0; i < _objects.Count(); ++i) {
        auto& v = _objects[i]->VectorPropertyValue;
        // The same shift as for floats, so each remaining vector keeps the position of its name.
        std::move(v.begin() + index + 1, v.end(), v.begin() + index);
        v.back() = Platform::Vec4();
    }
    for (int i = 0; i < _batches.Count(); ++i)
        _batches[i]->ResizeProperties(static_cast<int>(FloatPropertyName.size()), static_cast<int>(VectorPropertyName.size()), -1, index);
    RewriteAll();
}

// Writes no slot itself: the next Update queues the instances that hold slots, and UpdateDirtyData
// copies them.
void GeometryInstancingGroup::RewriteAll() {
    for (int i = 0; i < _objects.Count(); ++i) _objects[i]->UpdateAll();
}

// Only enters the instances in the list; a batch slot is given by the next Update that finds them
// drawn. Null entries and instances already added are skipped. An instance made for another group
// throws, and those before it in the span stay added.
void GeometryInstancingGroup::AddObject(std::span<const std::shared_ptr<InstanceObject>> objs) {
    for (const auto& sp : objs) {
        if (!sp) continue;
        if (sp->Group != this) throw OrvaneEngineCore::NotSupportedException("InstancingObject not match the group.");
        if (sp->GroupID != -1) continue;
        sp->DistanceSqr = 0;
        // Taken before the Add, so the count equals the index the instance is about to get.
        sp->GroupID = _objects.Count();
        _objects.Add(sp);
        if (sp->SharedBounds) ++sp->SharedBounds->SharedCount;
    }
}

namespace {
// Its shared box given back; the box's last user resets it for the next.
void ReleaseSharedBounds(InstanceObject& obj) {
    if (!obj.SharedBounds) return;
    InstanceBounds& box = *obj.SharedBounds;
    // A count already at zero is not lowered again.
    if (box.SharedCount > 0) {
        if (box.SharedCount == 1) box.ResetSharedBounds();
        --box.SharedCount;
    }
    obj._isSharedBoundsVisible = false;
}
}  // namespace

void GeometryInstancingGroup::RemoveObject(std::span<const std::shared_ptr<InstanceObject>> objs) {
    if (_objects.Count() == 0) return;
    RemoveEach(objs);
}

// The order matters. The batch slot is freed while _objects still has its old indices, because
// RemoveDrawObject finds the moved instance by GroupID. Only then does the list shrink and the
// tail get its new id.
void GeometryInstancingGroup::RemoveEach(std::span<const std::shared_ptr<InstanceObject>> objs) {
    for (const auto& sp : objs) {
        if (!sp || sp->Group != this || sp->GroupID < 0) continue;
        InstanceObject& obj = *sp;
        const int id = obj.GroupID;
        if (id >= _objects.Count() || _objects[id].get() != &obj) continue;  // not this group's entry
        // Held as a pointer, not an id, because the list removal below may give this very instance
        // a new GroupID.
        InstanceObject* moved = nullptr;
        if (obj._batch) {
            const int movedId = RemoveFromSlot(obj);
            if (movedId >= 0) moved = _objects[movedId].get();
        }
        // Off the dirty list: its owner may drop it before the next pass.
        if (obj._dirtyFlag)
            for (int i = 0; i < _dirtyCount; ++i) {
                // The entry is nulled in place and the others keep their positions;
                // UpdateDirtyData skips nulls. Entry i lies in chunk i / kDirtyChunk at position i
                // % kDirtyChunk.
                auto& slot = (*_dirtyData[i / kDirtyChunk])[static_cast<size_t>(i % kDirtyChunk)];
                if (slot == &obj) slot = nullptr;
            }
        const int last = _objects.Count() - 1;
        _objects.QuickRemoveAt(id);
        // The last instance has taken the freed index. Removing id 3 of 10 turns id 9 into 3, and
        // its batch slot, which stores the id, must say 3 too, or a later swap in that batch would
        // look up the wrong instance.
        if (id != last) {
            InstanceObject& tail = *_objects[id];
            tail.GroupID = id;
            if (tail._batch && tail._batchHandle >= 0) tail._batch->_arrObjects[static_cast<size_t>(tail._batchHandle)] = id;
        }
        // Its matrix and properties still sit in its old slot, so they have to be copied to the
        // new one.
        if (moved && moved != &obj && !moved->_dirtyFlag) AddDirtyObject(*moved);
        ReleaseSharedBounds(obj);
        // Comes last, since the steps above still read the id, slot and bounds.
        obj.Clear();
    }
}

void GeometryInstancingGroup::ClearObject() {
    // Each instance dropped is detached, so a later RemoveObject skips it and AddObject takes it.
    for (int i = 0; i < _objects.Count(); ++i) {
        InstanceObject& obj = *_objects[i];
        ReleaseSharedBounds(obj);
        obj.Clear();
    }
    _objects.Clear();
    _dirtyData.Clear();
    _dirtyArrCount = 0;
    _dirtyCount = 0;
    _batches.Clear();
    // The ring holds raw pointers to the batches just destroyed, so it has to be emptied with
    // them. Registered property names stay.
    _available.clear();
    _availableHead = _availableCount = 0;
}

// Hiding frees no slots and drops no dirty entries. Update returns at once while hidden, so
// changes made meanwhile are picked up by the first Update after showing again.
void GeometryInstancingGroup::SetVisible(bool bVisible) {
    for (int i = 0; i < _batches.Count(); ++i) _batches[i]->Visible(bVisible);
    _isVisible = bVisible;
}

bool GeometryInstancingGroup::TestVisible(InstanceBounds& box) {
    static const Platform::Plane kNone[Platform::Frustum::kPlaneCount] = {};
    // Reads the static pointer directly instead of calling Instance(), so a visibility test does
    // not create a manager.
    const GeometryInstancingManager* m = _Parent ? _Parent : GeometryInstancingManager::_instance;
    return GeometryInstancingUtils::TestBounds(m && m->hasFrustum() ? m->CameraPlanes : kNone, box.BoundingBox);
}

// One culling pass: each instance has its transform updated, its box tested, and its slot given,
// kept or taken away. Data is copied only after the loop.
void GeometryInstancingGroup::Update() {
    if (!_isVisible) return;
    const GeometryInstancingManager* m = _Parent ? _Parent : GeometryInstancingManager::_instance;
    const uint32_t stamp = m ? m->BoundCheckCode : 0;  // 0: no pass, every box is tested
    _visibleObjectCount = _objects.Count();
    // Takes the ids returned by the slot operations, where -1 means that no instance moved. The
    // flag check keeps an instance from being queued twice.
    auto markDirty = [&](int id) {
        if (id < 0 || id >= _objects.Count()) return;
        InstanceObject& o = *_objects[id];
        if (!o._dirtyFlag) AddDirtyObject(o);
    };
    const int n = _objects.Count();
    for (int i = 0; i < n; ++i) {
        InstanceObject& obj = *_objects[i];
        // Runs before the box test and the need-update check, so whatever it changes counts in
        // this same pass.
        obj.UpdateTransform();
        // The slot follows the state (box in view and switched on) rather than its change: a
        // newcomer to a box already in view, or an instance that lost its slot, is drawn.
        bool now = true;
        if (obj.SharedBounds) {
            InstanceBounds& box = *obj.SharedBounds;
            // The first user of a box in a pass tests it and stamps the result; the others reuse
            // it. With 50 instances on one box that is one frustum test and 49 reads, and the
            // stamp comes from the manager, so it holds across its groups too.
            if (stamp != 0 && box.CheckCode == stamp) {
                now = box.IsVisible;
            } else {
                now = TestVisible(box);
                box.IsVisible = now;
                box.CheckCode = stamp;
            }
            obj._isSharedBoundsVisible = now;
        } else if (obj.Bounds) {
            InstanceBounds& box = *obj.Bounds;
            if (stamp != 0 && box.CheckCode == stamp) {
                now = box.IsVisible;
            } else {
                now = TestVisible(box);
                box.IsVisible = now;
                box.CheckCode = stamp;
            }
        }
        const bool drawn = now && obj._isVisible;
        if (!drawn) --_visibleObjectCount;
        if (drawn) {
            if (obj._batchHandle < 0) markDirty(AddObjectToBatch(obj));
            else if (obj.IsNeedUpdateData() && !obj._dirtyFlag) AddDirtyObject(obj);
        } else if (obj._batch) {
            // The id here is not obj's own but that of the instance moved into the freed slot,
            // whose data must now be rewritten there.
            markDirty(RemoveObjectFromBatch(obj));
        }
        obj._isVisiblePre = obj._isVisible;
    }
    // Left until the loop is done because later instances can still swap slots; copying earlier
    // could fill a slot that then changes hands.
    UpdateDirtyData();
}

void GeometryInstancingGroup::Render() {
    if (!Mesh || !Material) return;
    const int floats = static_cast<int>(FloatPropertyName.size()), vectors = static_cast<int>(VectorPropertyName.size());
    for (int i = 0; i < _batches.Count(); ++i) {
        Batch& b = *_batches[i];
        // Emptied batches stay in the list for reuse and are passed over here.
        if (b.DrawCount() > 0 && b.Visible()) b.DrawBatch(floats, vectors, floatIds_, vectorIds_, false);
    }
}

// The batch copies the group's current mesh, material and layer, so replacing those on the group
// later does not change batches already made.
Batch* GeometryInstancingGroup::AddBatch() {
    auto batch = std::make_unique<Batch>();
    batch->Init(_batches.Count(), static_cast<int>(FloatPropertyName.size()), static_cast<int>(VectorPropertyName.size()), Mesh,
                Material, Layer, false);
    batch->SetPreZ(_preZ, _matPreZ, _matPlantAfterPreZ);
    // Taken before the move empties the unique_ptr. The batch itself stays at its address, so the
    // ring may keep this pointer.
    Batch* raw = batch.get();
    _batches.Add(std::move(batch));
    EnqueueAvailable(raw);
    return raw;
}

Batch* GeometryInstancingGroup::GetAvailableBatch() {
    if (_availableCount > 0) return _available[_availableHead];
    return AddBatch();
}

int GeometryInstancingGroup::AddObjectToBatch(InstanceObject& obj) {
    Batch* b = GetAvailableBatch();
    b->AddDrawObject(obj);
    // A batch leaves the ring the moment its last slot is taken, so the head has at least one free
    // slot for the next instance.
    if (b->DrawCount() >= Batch::kSlots && _availableCount > 0 && _available[_availableHead] == b) DequeueAvailable();
    return obj.GroupID;
}

int GeometryInstancingGroup::RemoveObjectFromBatch(InstanceObject& obj) {
    // Saved first, because RemoveDrawObject clears obj._batch.
    Batch* b = obj._batch;
    if (!b) return -1;
    const int moved = b->RemoveDrawObject(obj, _objects);
    // A batch that was full has left the ring and rejoins it at the tail now that a slot is free.
    // A partly filled one is still queued, and the flag prevents a second entry.
    if (!b->_isAvailable) EnqueueAvailable(b);
    return moved;
}

void BatchRing::Enqueue(Batch* b) {
    // Growing must straighten the ring, because positions are taken modulo the size. With 4
    // entries and the head at 3, the order 3, 0, 1, 2 becomes 0 to 3 of 8 and the new batch lands
    // at 4.
    if (count_ == buf_.size()) {
        std::vector<Batch*> grown(std::max<size_t>(4, buf_.size() * 2));
        for (size_t i = 0; i < count_; ++i) grown[i] = buf_[(head_ + i) % buf_.size()];
        buf_ = std::move(grown);
        head_ = 0;
    }
    buf_[(head_ + count_) % buf_.size()] = b;
    ++count_;
    b->_isAvailable = true;
}

void BatchRing::Dequeue() {
    if (count_ == 0) return;
    // The flag is cleared before the head moves on, while head_ still names the batch that is
    // leaving.
    buf_[head_]->_isAvailable = false;
    head_ = (head_ + 1) % buf_.size();
    --count_;
}

// The batch must not be queued already: callers test _isAvailable or pass a new one. The first
// call grows the storage from 0 to 4; after that it doubles when full.
void GeometryInstancingGroup::EnqueueAvailable(Batch* b) {
    if (_availableCount == _available.size()) {
        std::vector<Batch*> grown(std::max<size_t>(4, _available.size() * 2));
        for (size_t i = 0; i < _availableCount; ++i) grown[i] = _available[(_availableHead + i) % _available.size()];
        _available = std::move(grown);
        _availableHead = 0;
    }
    _available[(_availableHead + _availableCount) % _available.size()] = b;
    ++_availableCount;
    b->_isAvailable = true;
}

// Needs a non-empty ring, which the caller checks; there is no test here.
void GeometryInstancingGroup::DequeueAvailable() {
    _available[_availableHead]->_isAvailable = false;
    _availableHead = (_availableHead + 1) % _available.size();
    --_availableCount;
}

// The caller must have seen _dirtyFlag unset, or the instance would be listed twice. Chunks are
// kept between passes, so one is allocated only when the list outgrows all earlier ones.
void GeometryInstancingGroup::AddDirtyObject(InstanceObject& obj) {
    const int chunk = _dirtyCount / kDirtyChunk;
    if (chunk >= _dirtyData.Count()) {
        _dirtyData.Add(std::make_unique<DirtyChunk>());
        ++_dirtyArrCount;
    }
    (*_dirtyData[chunk])[static_cast<size_t>(_dirtyCount % kDirtyChunk)] = &obj;
    obj._dirtyFlag = true;
    ++_dirtyCount;
}

void GeometryInstancingGroup::UpdateDirtyData() {
    if (_dirtyCount == 0) return;
    for (int i = 0; i < _dirtyCount; ++i) {
        InstanceObject* obj = (*_dirtyData[i / kDirtyChunk])[static_cast<size_t>(i % kDirtyChunk)];
        if (!obj) continue;  // removed from the group meanwhile
        // An instance queued early in a pass can lose its slot later in it; nothing is copied
        // then, but its flags are still cleared so it can be queued again.
        if (obj->_batch && obj->_batchHandle >= 0) {
            if (obj->_batchUpdateFlag) obj->UpdateAll();
            obj->_batch->RefreshBatchBuffer(*obj);
        }
        obj->_dirtyFlag = false;
        obj->_batchUpdateFlag = false;
    }
    // Only the count is reset; the chunks stay for the next pass.
    _dirtyCount = 0;
}

// Culls and draws in one go, using the frustum planes the manager has set just before calling
// this.
void GeometryInstancingGroup::ManualRender(const Platform::Ref<Platform::Camera>&, bool) {
    Update();
    Render();
}

// An index holds only until the next removal, when the last instance may take over a freed one.
// Out of range gives null.
InstanceObject* GeometryInstancingGroup::GetObject(int index) const {
    return index >= 0 && index < _objects.Count() ? _objects[index].get() : nullptr;
}

}  // namespace OrvaneEngine
