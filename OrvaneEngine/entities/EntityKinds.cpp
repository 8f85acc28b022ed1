/*
 * Turns a placed record into something drawn, by copying its template or by putting instances into
 * shared groups. Load asks the loader for the template, LoadAssetEnd receives it and runs the
 * callback, and InstantiateObj then builds from the entity's own position, angles and scale. Show
 * and Disable toggle the result, and UnLoad undoes it and gives the template back. nLoaded tracks
 * the request (0 none, 1 waiting, 2 answered) and miState the visibility. Instanced kinds with the
 * same resource path share one group buffer, whose groups are built by the first entity to receive
 * the template.
 */
#include "OrvaneEngine/entities/EntityKinds.h"

#include <cmath>

#include "OrvaneEngine/entities/GPUSkinningAnimator.h"
#include "OrvaneEngine/entities/GPUSkinningInstanceObject.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/entities/ImpostorInstancingGroup.h"
#include "OrvaneEngine/entities/OrvaneEngineUtils.h"
#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {

// The result refers to the caller's buf, so it lasts as long as buf does and the next call with
// the same buf overwrites it.
const std::string& Printable(const std::string& s, std::string& buf) {
    buf = Platform::SafePath::Printable(s);
    return buf;
}

// An instance that is null or has no group is skipped, so callers need not test whether anything
// was instantiated.
void AddTo(const std::shared_ptr<InstanceObject>& inst) {
    if (inst && inst->Group) inst->Group->AddObject(inst);
}

void RemoveFrom(const std::shared_ptr<InstanceObject>& inst) {
    if (inst && inst->Group) inst->Group->RemoveObject(std::span(&inst, 1));
}

// A new box of the group mesh's bounds through the matrix; the instance's centre from it.
void PlaceInstance(InstanceObject& inst, const Platform::Mat4& m) {
    inst.Transform = m;
    Platform::Bounds box;
    // With no group or no mesh the box starts from a default Bounds instead of following a null
    // pointer.
    const Platform::Bounds local = inst.Group && inst.Group->Mesh ? inst.Group->Mesh->bounds() : Platform::Bounds{};
    OrvaneEngineUtils::FastTransform(local, box, m);
    inst.Bounds = std::make_shared<InstanceBounds>(box);
    inst.Center = box.center;
    // Comes last, when the matrix, the box and the centre already describe the same placement.
    inst.ManualUpdateTransform();
}

}  // namespace

// Factories

std::shared_ptr<OVEntity> EntityUtils::CreateEntityByType(uint8_t nType) {
    switch (nType) {
        case 1: return std::make_shared<EntityGPUInstancing>();
        case 2: return std::make_shared<EntityGPUInstancingBillboard>();
        case 3: return std::make_shared<EntityGPUSkinning>();
        default: return std::make_shared<EntitySceneObject>();
    }
}

// Ignores the kind byte: the entity carries the m_nType 0 of its constructor even when the record
// says 1, 2 or 3.
std::shared_ptr<OVEntity> EntityUtils::CreateSceneEntityByType(uint8_t) { return std::make_shared<EntitySceneObject>(); }

Platform::Mat4 EntityUtils::EntityMatrix(const OVEntity& e) {
    return Platform::Mat4::TRS({e.PosX, e.PosY, e.PosZ}, Platform::Quat::Euler(e.EulerAnglesX, e.EulerAnglesY, e.EulerAnglesZ),
                               {e.ScaleX, e.ScaleY, e.ScaleZ});
}

// Shared bounds

std::shared_ptr<InstanceBounds> EntitySharedBounds::GetBounds(uint8_t groupID, int32_t range, const MapBlock& block,
                                                              const InstanceBounds& bounds) {
    const Platform::Vec3 c = bounds.BoundingBox.center;
    // Position inside the block, with the fraction cut off: for blockSize 64, u 2 and OffectX 0, a
    // centre at x 150.7 gives 22.7 and so 22.
    const auto cx = static_cast<int32_t>(std::trunc(c.x - static_cast<float>(block.u * block.blockSize) + block.OffectX));
    const auto cz = static_cast<int32_t>(std::trunc(c.z - static_cast<float>(block.v * block.blockSize) + block.OffectZ));
    // Column plus row times blockSize. With range 16, blockSize 64, cx 22 and cz 40 the cell is
    // column 1, row 2, and the key 1 + 2 * 64 = 129. For cx inside the block the column stays
    // below blockSize, so rows do not run into each other. The range must not be 0;
    // MergeSharedBounds returns before this call when it is 0 or less.
    const int32_t key = cx / range + (cz / range) * block.blockSize;
    auto& cells = listBounds[groupID];
    auto it = cells.find(key);
    if (it != cells.end()) {
        // Grows the box in place, so the instances that already hold this pointer see the larger
        // box too.
        it->second->BoundingBox.Encapsulate(bounds.BoundingBox);
        return it->second;
    }
    // A separate object from the instance's own bounds: later growth of the cell must not enlarge
    // the box of the instance that opened it.
    auto shared = std::make_shared<InstanceBounds>(bounds.BoundingBox);
    cells.emplace(key, shared);
    return shared;
}

// Does nothing when the block is gone, the instance has no box yet or merging is off.
// PlaceInstance therefore has to run first, since it makes inst.Bounds.
void MergeSharedBounds(OVEntity& entity, InstanceObject& inst) {
    auto block = entity.blockNode.lock();
    if (!block || !inst.Bounds || entity.mergeBoundingBoxRange <= 0) return;
    if (!block->sharedBounds) block->sharedBounds = std::make_shared<EntitySharedBounds>();
    // The cast is not checked at run time: sharedBounds must hold nothing but the
    // EntitySharedBounds made on the line above.
    auto* shared = static_cast<EntitySharedBounds*>(block->sharedBounds.get());
    inst.SharedBounds = shared->GetBounds(entity.GroupID, entity.mergeBoundingBoxRange, *block, *inst.Bounds);
}

// The loader request, shared by the kinds

void EntityKindBase::Load(EntityResLoader* loader, const EntityCallback& loadAssetEndCallBack) {
    // State and callback are set before the request goes out. ReceiveTemplate accepts an answer
    // only while nLoaded is 1, and the branch without a loader answers inside this very call.
    nLoaded = 1;
    // A loader of another type becomes null here and is treated like no loader. The pointer is not
    // owning, so the loader has to outlive its use in InstantiateObj and ReleaseTemplate.
    m_loader = dynamic_cast<VeskEntityResLoader*>(loader);
    _loadAssetCallBack = loadAssetEndCallBack;
    if (m_loader) {
        m_loader->LoadEntityAsync(std::static_pointer_cast<OVEntity>(shared_from_this()), mszResPath);
    } else {
        // Without a loader the entity still counts as answered: nLoaded becomes 2, the template
        // stays empty and the callback runs.
        LoadAssetEnd(nullptr);
    }
}

// True means that the entity was waiting, not that a template came: nLoaded becomes 2 for a null
// or wrongly typed object as well. Callers that build groups therefore test _resObject too.
bool EntityKindBase::ReceiveTemplate(const Platform::Ref<Platform::Object>& obj) {
    // Drops an answer that arrives after an unload (nLoaded 0) or a second one for the same load
    // (nLoaded 2).
    if (nLoaded != 1) return false;
    nLoaded = 2;
    auto locked = obj.lock();
    auto so = std::dynamic_pointer_cast<Platform::SceneObject>(locked);
    _resObject = so ? Platform::Ref<Platform::SceneObject>(so) : Platform::Ref<Platform::SceneObject>();
    // Only an object of the wrong type is reported here; a null answer passes without a message.
    if (locked && !so) {
        std::string buf;
        Platform::Log::Error("Entity template is not a scene object: " + Printable(mszResPath, buf));
    }
    return true;
}

// shared_from_this needs the entity to be owned by a shared_ptr, as the factories above create it.
void EntityKindBase::Answer() {
    if (_loadAssetCallBack) _loadAssetCallBack(std::static_pointer_cast<OVEntity>(shared_from_this()));
}

void EntityKindBase::ReleaseTemplate() {
    if (m_loader && !mszResPath.empty()) {
        // The scanner zeroes nLoaded before the release reaches the main thread, so the loader's
        // own sets decide what this entity awaits or holds (each call is a no-op otherwise). A
        // failed load is held as well and given back the same way.
        m_loader->CancelEntityLoad(this, mszResPath);
        m_loader->ReleaseEntityAsset(this, mszResPath);
    }
    _resObject = nullptr;
    nLoaded = 0;
    // With NONE neither the Show nor the Disable guard matches, so the first call of either after
    // a reload takes effect.
    miState = NONE;
}

// Kind 0

void EntitySceneObject::Show() {
    // The state changes only when there is a copy to switch. A Show before InstantiateObj is not
    // recorded as SHOWED, so a later one still works.
    if (miState != SHOWED && _rootObject) {
        _rootObject->SetActive(true);
        miState = SHOWED;
    }
}

void EntitySceneObject::Disable() {
    if (miState != HIED && _rootObject) {
        _rootObject->SetActive(false);
        miState = HIED;
    }
}

void EntitySceneObject::LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) {
    // The result is not needed, as this kind has no groups to build; the callback runs either way.
    ReceiveTemplate(obj);
    Answer();
}

void EntitySceneObject::InstantiateObj() {
    // A second answer for one load places no second copy.
    if (nLoaded == 0 || !_resObject || _rootObject) return;
    auto block = blockNode.lock();
    // If the block has expired, the copy is made with a null parent.
    Platform::Ref<Platform::SceneObject> parent = block ? block->sceneObject : nullptr;
    _rootObject = Platform::Instantiate(_resObject, parent);
    if (!_rootObject) return;
    _rootObject->name = std::to_string(ID);
    // Must be cached before UpdateTransform, which returns at once while _rootTransform is null.
    _rootTransform = _rootObject->transform();
    UpdateTransform();
    if (m_loader) _rootObject->layer = m_loader->GetLayerByConfig(GroupID, _rootObject->layer);
}

// Destroys the copy before giving back the template it was made from. The raw transform pointer is
// cleared with it, since it belongs to the destroyed object.
void EntitySceneObject::UnLoad() {
    if (_rootObject) Platform::Destroy(_rootObject);
    _rootObject = nullptr;
    _rootTransform = nullptr;
    ReleaseTemplate();
}

// Position and rotation are set in world space but the scale is local, so a scaled parent still
// affects the final size.
void EntitySceneObject::UpdateTransform() {
    if (!_rootObject || !_rootTransform) return;
    _rootTransform->position({PosX, PosY, PosZ});
    _rootTransform->localScale = {ScaleX, ScaleY, ScaleZ};
    _rootTransform->rotation(Platform::Quat::Euler(EulerAnglesX, EulerAnglesY, EulerAnglesZ));
}

// Reverse of UpdateTransform. The angles pass through a quaternion, so they may come back as
// different numbers for the same rotation.
void EntitySceneObject::SyncData() {
    if (!_rootObject || !_rootTransform) return;
    const auto p = _rootTransform->position();
    const auto e = _rootTransform->rotation().eulerAngles();
    const auto s = _rootTransform->localScale;
    PosX = p.x, PosY = p.y, PosZ = p.z;
    EulerAnglesX = e.x, EulerAnglesY = e.y, EulerAnglesZ = e.z;
    ScaleX = s.x, ScaleY = s.y, ScaleZ = s.z;
}

// Kinds 1 and 2

void EntityGPUInstancing::Show() {
    // InstantiateObj already adds the instances and sets SHOWED; this test keeps a following Show
    // from adding them to their groups a second time.
    if (miState == SHOWED || !_instancingGroupBuffer) return;
    AddTo(baseObjInst);
    if (childObjInstList)
        for (const auto& c : *childObjInstList) AddTo(c);
    miState = SHOWED;
}

// Takes the instances out of their groups but keeps them, so UpdateTransform can still move them
// while hidden and Show only has to add them again.
void EntityGPUInstancing::Disable() {
    if (miState == HIED || !_instancingGroupBuffer) return;
    RemoveFrom(baseObjInst);
    if (childObjInstList)
        for (const auto& c : *childObjInstList) RemoveFrom(c);
    miState = HIED;
}

void EntityGPUInstancing::LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) {
    if (ReceiveTemplate(obj) && _resObject && m_loader) {
        _instancingGroupBuffer = m_loader->GetInstancingGroup(mszResPath);
        if (!_instancingGroupBuffer->Inited) {
            // Set before building and whatever the walk finds, so later entities of this path
            // reuse the buffer and a template without meshes is not walked again.
            _instancingGroupBuffer->Inited = true;
            BuildGroups(*_resObject.get(), Platform::Mat4::identity, true);
        }
    }
    Answer();
}

// Walks the template depth first, carrying the matrix relative to the root. Without rotation or
// scaling, a child at (1,0,0) with its own child at (0,2,0) gives (1,0,0) for the first and
// (1,2,0) for the second.
void EntityGPUInstancing::BuildGroups(const Platform::SceneObject& obj, const Platform::Mat4& parent, bool isBase) {
    const auto* t = obj.transform();
    const Platform::Mat4 m = parent * Platform::Mat4::TRS(t->localPosition, t->localRotation, t->localScale);
    auto filter = obj.GetComponent<Platform::MeshFilter>();
    auto renderer = obj.GetComponent<Platform::MeshRenderer>();
    // A node lacking a mesh or material makes no group, but its children are still visited and its
    // matrix still counts for them.
    if (filter && filter->sharedMesh && renderer && renderer->sharedMaterial) {
        // Uses the GroupID of the entity that builds the groups; other entities of the same path
        // share the resulting layer.
        const int layer = m_loader->GetLayerByConfig(GroupID, obj.layer);
        auto group = MakeGroup(filter->sharedMesh, renderer->sharedMaterial, layer, *renderer.get());
        if (isBase) {
            _instancingGroupBuffer->baseGroup = group;
        } else {
            _instancingGroupBuffer->addOneChildGroup(group, m);
        }
        GeometryInstancingManager::Instance()->AddGroup(group);
    }
    // The template root's own transform is not applied: the entity's transform places it.
    for (int i = 0; i < obj.childCount(); ++i)
        if (auto child = obj.GetChild(i)) BuildGroups(*child.get(), isBase ? Platform::Mat4::identity : m, false);
}

// The renderer goes unused here; the parameter exists for the impostor override, which reads
// lighting data from it.
std::shared_ptr<GeometryInstancingGroup> EntityGPUInstancing::MakeGroup(const std::shared_ptr<Platform::Mesh>& mesh,
                                                                        const std::shared_ptr<Platform::Material>& material,
                                                                        int layer, const Platform::MeshRenderer&) {
    return std::make_shared<GeometryInstancingGroup>(mesh, material, layer);
}

std::shared_ptr<GeometryInstancingGroup> EntityGPUInstancingBillboard::MakeGroup(
    const std::shared_ptr<Platform::Mesh>& mesh, const std::shared_ptr<Platform::Material>& material, int layer,
    const Platform::MeshRenderer& renderer) {
    // Case-sensitive search in the template's shader name: any name containing "Grass" takes the
    // grass shader pair, and everything else takes the tree snapshot with the general impostor.
    const bool grass = material->shaderName.find("Grass") != std::string::npos;
    auto io = EngineIO::Instance();
    auto snapshot = std::make_shared<Platform::Material>(
        io->ShaderFind(grass ? "OrvaneEngine/Impostor/GrassSnapshot" : "OrvaneEngine/Impostor/TreesSnapshot"));
    auto impostor = std::make_shared<Platform::Material>(
        io->ShaderFind(grass ? "OrvaneEngine/Impostor/GrassImpostor" : "OrvaneEngine/Impostor/Impostor"));
    auto group = std::make_shared<ImpostorInstancingGroup>(mesh, material, impostor, snapshot, layer, nullptr);
    group->SphericalHarmonicsL(&renderer);
    group->ImpostorDistance(m_loader->GetImpostorDistance(GroupID));
    return group;
}

std::shared_ptr<InstanceObject> EntityGPUInstancing::MakeInstance(const std::shared_ptr<GeometryInstancingGroup>& group,
                                                                  const Platform::Mat4& m) {
    auto inst = _instancingGroupBuffer->CreateObject(group);
    PlaceInstance(*inst, m);
    // PlaceInstance leaves SharedBounds alone and MergeSharedBounds may return without setting it,
    // so a pooled instance would otherwise keep the box of its former block.
    inst->SharedBounds = nullptr;
    if (mergeBoundingBoxRange > 0) MergeSharedBounds(*this, *inst);
    // Added last, so the group receives an instance whose matrix and boxes are complete.
    group->AddObject(inst);
    return inst;
}

void EntityGPUInstancing::InstantiateObj() {
    if (nLoaded == 0 || !_instancingGroupBuffer || !_instancingGroupBuffer->Inited) return;
    const Platform::Mat4 M = EntityUtils::EntityMatrix(*this);
    // The tests on baseObjInst and childObjInstList keep a repeated call from making a second set
    // of instances.
    if (_instancingGroupBuffer->baseGroup && !baseObjInst) baseObjInst = MakeInstance(_instancingGroupBuffer->baseGroup, M);
    if (_instancingGroupBuffer->childGroupDataList && !childObjInstList) {
        childObjInstList = std::make_unique<std::vector<std::shared_ptr<InstanceObject>>>();
        // Instances are pushed in the order of childGroupDataList; UpdateTransform pairs the two
        // lists by index and depends on it.
        for (const auto& c : *_instancingGroupBuffer->childGroupDataList)
            childObjInstList->push_back(MakeInstance(c.childGroup, M * c.localTransM));
    }
    // MakeInstance has already put the instances into their groups, so the state has to say so.
    miState = SHOWED;
}

void EntityGPUInstancing::UnLoad() {
    if (_instancingGroupBuffer) {
        // Pooled base first, then children in order: the next entity takes them back in that order.
        if (baseObjInst) {
            // Out of the drawing group first, then into the pool, so a pooled instance is no
            // longer a member of any group it was shown in.
            RemoveFrom(baseObjInst);
            _instancingGroupBuffer->RemoveObject(baseObjInst);
        }
        if (childObjInstList) {
            for (const auto& c : *childObjInstList) {
                RemoveFrom(c);
                _instancingGroupBuffer->RemoveObject(c);
            }
        }
    }
    baseObjInst = nullptr;
    childObjInstList.reset();
    _instancingGroupBuffer = nullptr;
    ReleaseTemplate();
}

void EntityGPUInstancing::UpdateTransform() {
    const Platform::Mat4 M = EntityUtils::EntityMatrix(*this);
    if (baseObjInst) PlaceInstance(*baseObjInst, M);
    if (childObjInstList && _instancingGroupBuffer && _instancingGroupBuffer->childGroupDataList) {
        const auto& data = *_instancingGroupBuffer->childGroupDataList;
        // Both sizes limit the loop, so the index stays valid in the instance list and in the
        // group data alike.
        for (size_t i = 0; i < childObjInstList->size() && i < data.size(); ++i)
            if ((*childObjInstList)[i]) PlaceInstance(*(*childObjInstList)[i], M * data[i].localTransM);
    }
}

// Kind 3

void EntityGPUSkinning::Show() {
    if (miState == SHOWED || !_instancingGroupBuffer) return;
    AddTo(baseObjInst);
    miState = SHOWED;
}

void EntityGPUSkinning::Disable() {
    if (miState == HIED || !_instancingGroupBuffer) return;
    RemoveFrom(baseObjInst);
    miState = HIED;
}

void EntityGPUSkinning::LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) {
    if (ReceiveTemplate(obj) && _resObject && m_loader) {
        _instancingGroupBuffer = m_loader->GetInstancingGroup(mszResPath);
        if (!_instancingGroupBuffer->Inited) {
            _instancingGroupBuffer->Inited = true;
            auto animator = _resObject->GetComponentInChildren<GPUSkinningAnimator>(true);
            // Inited is already true here, so the message comes from the first entity of this path
            // and is not repeated by the others.
            if (!animator) {
                std::string buf;
                Platform::Log::Error("EntityGPUSkinning has no GPUSkinningAnimator: " + Printable(mszResPath, buf));
            } else if (auto group = GPUSkinningInstanceObject::CreateGpuSkinningGroup(animator->gameObject())) {
                group->Layer = m_loader->GetLayerByConfig(GroupID, _resObject->layer);
                _instancingGroupBuffer->baseGroup = group;
                GeometryInstancingManager::Instance()->AddGroup(group);
            }
        }
    }
    Answer();
}

void EntityGPUSkinning::InstantiateObj() {
    if (nLoaded == 0 || !_resObject || baseObjInst) return;
    auto animator = _resObject->GetComponentInChildren<GPUSkinningAnimator>(true);
    if (!animator) return;
    if (_instancingGroupBuffer && _instancingGroupBuffer->Inited) {
        // The bounds come from a mesh filter on the template root itself, while the animator may
        // sit on a child. Without that filter no instance is made.
        auto filter = _resObject->GetComponent<Platform::MeshFilter>();
        if (_instancingGroupBuffer->baseGroup && filter && filter->sharedMesh) {
            // Never pooled: a new instance each time.
            auto inst = std::make_shared<GPUSkinningInstanceObject>(_instancingGroupBuffer->baseGroup, animator->AnimClips);
            inst->LocalBounds(filter->sharedMesh->bounds());
            inst->Position({PosX, PosY, PosZ});
            inst->Rotation(Platform::Quat::Euler(EulerAnglesX, EulerAnglesY, EulerAnglesZ));
            inst->Scale({ScaleX, ScaleY, ScaleZ});
            // Follows the setters, so that the Transform, Bounds and Center it assigns are written
            // after anything they changed. The merge below then reads this box.
            PlaceInstance(*inst, EntityUtils::EntityMatrix(*this));
            baseObjInst = inst;
            if (mergeBoundingBoxRange > 0) MergeSharedBounds(*this, *inst);
            _instancingGroupBuffer->baseGroup->AddObject(baseObjInst);
        }
        // Also reached when no instance was made; Show and Disable then meet a null baseObjInst,
        // which AddTo and RemoveFrom skip.
        miState = SHOWED;
    }
}

void EntityGPUSkinning::UnLoad() {
    // Kind 3 takes a new instance every time, so nothing is pooled.
    RemoveFrom(baseObjInst);
    baseObjInst = nullptr;
    _instancingGroupBuffer = nullptr;
    ReleaseTemplate();
}

void EntityGPUSkinning::UpdateTransform() {
    // Before InstantiateObj there is nothing to move, and the changed fields are picked up when
    // the instance is made.
    if (baseObjInst) PlaceInstance(*baseObjInst, EntityUtils::EntityMatrix(*this));
}

}  // namespace OrvaneEngine
