/*
 * Turns a list of control nodes into a river: UpdateLine samples a curve through the nodes,
 * UpdateMesh cuts the samples into water and edge strips, and MeshToTerrain lays these on the
 * ground when asked. Setters store their value in m_pPara and then run only the stage it affects,
 * from a full resample down to a single material property. Materials come from the manager's
 * preloaded set or, without a manager, from a load that may finish later and whose asset reference
 * is tracked per slot. Copies made for this river alone are kept in m_listCopies and destroyed
 * with it.
 */
#include "OrvaneEngine/water/River.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverControl.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Physics/Physics.h"

namespace OrvaneEngine {

using Platform::Vec3;
using VMU = VectorMathUtils;

// Edges sit in the lower queue and so draw before the water. A river's order is added to both: at
// order 10 its edges reach 2900, the queue of water at order 0.
int32_t River::BaseRenderQueue = 2900;
int32_t River::BaseRenderQueueEdge = 2890;

namespace {

// Compared with a squared distance, so moves shorter than about 0.00001 count as no change. A NaN
// fails the comparison and is treated as unchanged as well.
constexpr float kVectorChange = 9.9999994e-11f;
uint64_t g_distanceCalls = 0;

float Sqr(float v) { return v * v; }
bool Changed(const Vec3& a, const Vec3& b) { return Sqr(a.x - b.x) + Sqr(a.y - b.y) + Sqr(a.z - b.z) >= kVectorChange; }
bool Changed(const Platform::Vec2& a, const Platform::Vec2& b) { return Sqr(a.x - b.x) + Sqr(a.y - b.y) >= kVectorChange; }
bool Changed(const Platform::Color& a, const Platform::Color& b) {
    return Sqr(a.r - b.r) + Sqr(a.g - b.g) + Sqr(a.b - b.b) + Sqr(a.a - b.a) >= kVectorChange;
}

// The river's own colliders (node spheres, water strips) switched off while it casts down onto
// the ground, so no ray lands on the river itself.
class OwnCollidersOff {
public:
    // Only colliders that are enabled now are collected, so the destructor does not switch on one
    // that was already off. The list holds raw pointers: the colliders must outlive this object.
    OwnCollidersOff(const Platform::Ref<Platform::SceneObject>& root, bool active) {
        if (active && root) Collect(*root);
        for (auto* c : off_) c->enabled = false;
    }
    ~OwnCollidersOff() {
        for (auto* c : off_) c->enabled = true;
    }
    OwnCollidersOff(const OwnCollidersOff&) = delete;
    OwnCollidersOff& operator=(const OwnCollidersOff&) = delete;

private:
    void Collect(const Platform::SceneObject& obj) {
        for (const auto& c : obj.components())
            if (auto* col = dynamic_cast<Platform::Collider*>(c.get()); col && col->enabled && !col->IsDestroyed())
                off_.push_back(col);
        for (const auto& child : obj.children()) Collect(*child);
    }
    std::vector<Platform::Collider*> off_;
};

}  // namespace

River::River() = default;

River::~River() {
    GiveBackReferences();
    DestroyCopies();
}

// Runs the same clean-up as the destructor and Destroy. Each helper leaves its flags and lists
// empty, so whichever comes later finds nothing to give back twice.
void River::OnDestroy() {
    GiveBackReferences();
    DestroyCopies();
}

// Goes through the weak self_, so the handle can outlive the river without keeping it alive.
Platform::Ref<River> River::Self() const {
    return Platform::Ref<River>(std::static_pointer_cast<River>(self_.lock()));
}

// ---- life and structure

Platform::Ref<River> River::Create(int32_t id, RiverManager* manager, const SceneRef& parent) {
    auto obj = Platform::SceneObject::Create("River " + std::to_string(id));
    obj->transform()->position(Vec3{0, 0, 0});
    if (parent) obj->SetParent(parent, true);
    auto river = obj->AddComponent<River>();
    river->Init(id, manager);
    return river;
}

void River::Init(int32_t id, RiverManager* manager) {
    m_pRiverManager = manager;
    m_nID = id;
    m_TerrainUtil = manager ? manager->GetTerrainUtil() : nullptr;
    m_pRoot = gameObject();
    if (!m_pRoot) return;
    m_pMeshEdgeObj = Platform::SceneObject::Create("EdgeMeshList", m_pRoot);
    m_pMeshObj = Platform::SceneObject::Create("MeshList", m_pRoot);
    if (!m_pPara->pMatEdge) {
        // Hidden before the load is requested, because with a manager the callback runs inside
        // LoadFor and shows the list again. The list is shown even when no material arrived.
        m_pMeshEdgeObj->SetActive(false);
        LoadFor(Slot::Edge, m_pPara->strMatEdge, [this](const MaterialPtr& m) {
            if (m) SetEdgeMat(m);
            if (m_pMeshEdgeObj) m_pMeshEdgeObj->SetActive(true);
        });
    }
    if (!m_pPara->pMaterial) {
        m_pMeshObj->SetActive(false);
        LoadFor(Slot::Water, m_pPara->strMaterial, [this](const MaterialPtr& m) {
            if (m) SetMaterial(m);
            if (m_pMeshObj) m_pMeshObj->SetActive(true);
        });
    }
}

void River::InitControl(const SceneRef& root) {
    if (root) m_pRoot = root;
    // The control is made once; a later call can only change the root.
    if (m_pRoot && !m_Control) {
        m_Control = std::make_shared<RiverControl>();
        m_Control->Init(this, m_pRoot, m_pPara->fDepth);
    }
}

void River::Destroy() {
    m_pMeshObj = {};
    m_pMeshEdgeObj = {};
    m_Control.reset();
    GiveBackReferences();
    DestroyCopies();
    // The root is copied out first, since destroying it may destroy this river and no member may
    // be touched afterwards.
    SceneRef root = m_pRoot;
    m_pRoot = {};
    // Last: the root holds this component, which may go with it.
    if (root) Platform::DestroyNow(root);
}

void River::SetName(const std::string& name) {
    if (m_pRoot) m_pRoot->name = name;
}

std::string River::GetName() const { return m_pRoot ? m_pRoot->name : std::string(); }

// ---- nodes

void River::AddNode(const Vec3& position, int32_t nSegment, float fLWidth, float fRWidth) {
    const Vec3 origin = m_pRoot ? m_pRoot->transform()->position() : Vec3{};
    NodeInfo info{VMU::Sub(position, origin), nSegment, fLWidth, fRWidth};
    m_listNode.push_back(info);
    if (m_Control) m_Control->AddNode(info);
}

void River::InsertNode(int32_t index, int32_t nSegment, float fLWidth, float fRWidth) {
    // The new node goes halfway between its two neighbours, so the first valid index is 1 and the
    // end is refused. As with adding and removing, the caller resamples.
    if (index <= 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    const Vec3 mid = VMU::Mul(VMU::Add(m_listNode[size_t(index - 1)].vPos, m_listNode[size_t(index)].vPos), 0.5f);
    m_listNode.insert(m_listNode.begin() + index, NodeInfo{mid, nSegment, fLWidth, fRWidth});
    if (m_Control) m_Control->InsertNode(index, nSegment);
}

void River::RemoveNode(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    m_listNode.erase(m_listNode.begin() + index);
    if (m_Control) m_Control->RemoveNode(index);
}

// Unlike AddNode this takes the position as stored, relative to the root. Passing bUpdateRender
// false lets a caller move many nodes and rebuild once.
void River::ChangeOnePos(int32_t index, const Vec3& position, bool bUpdateRender) {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    NodeInfo& node = m_listNode[size_t(index)];
    if (!Changed(node.vPos, position)) return;
    node.vPos = position;
    if (bUpdateRender) UpdateLine(true);
}

void River::ChangeOneSegment(int32_t index, int32_t nSegment) {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    NodeInfo& node = m_listNode[size_t(index)];
    if (node.nSegment == nSegment) return;
    node.nSegment = nSegment;
    UpdateLine(true);
}

void River::ChangeOneWidth(int32_t index, float fLWidth, float fRWidth) {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    NodeInfo& node = m_listNode[size_t(index)];
    if (node.fLWidth == fLWidth && node.fRWidth == fRWidth) return;
    node.fLWidth = fLWidth;
    node.fRWidth = fRWidth;
    UpdateLine(true);
}

void River::ChangeAllNodeSegments(int32_t n) {
    if (n == m_pPara->nNodeSegments) return;
    m_pPara->nNodeSegments = n;
    for (auto& node : m_listNode) node.nSegment = n;
    if (m_Control) m_Control->ChangeAllNodeSegments(n);
    UpdateLine(true);
}

// ---- samples and strips

void River::UpdateLine(bool bUpdateMesh) {
    // One node makes no curve; samples and strips then stay as they are.
    if (m_listNode.size() < 2) return;
    m_BeizerPos = BezierUtils::GetRiverBeizerList(m_listNode, m_pPara->fNodeRandomWidth);
    if (bUpdateMesh) UpdateMesh();
    // Comes after UpdateMesh on purpose: laying the river on the terrain can replace m_BeizerPos,
    // and the control should draw the newest samples.
    if (m_Control) m_Control->UpdateLineRender(m_BeizerPos);
}

// Rebuilds every strip from the current samples without resampling, then lays the new strips on
// the ground, since fresh meshes have lost any earlier fit.
void River::UpdateMesh() {
    if (m_listNode.size() < 2) return;
    ClearAllMesh();
    if (m_BeizerPos && !m_BeizerPos->empty()) {
        const int64_t n = static_cast<int64_t>(m_BeizerPos->size());
        StripUtils::ForEachChunk(n, m_pPara->nCutMesh, [this](int32_t nStart, int32_t nEnd) { AddMesh(nStart, nEnd); });
    }
    MeshToTerrain(-1);
}

void River::AddMesh(int32_t nStart, int32_t nEnd) {
    if (!m_BeizerPos) return;
    if (m_pPara->bRiverEdge && m_pMeshEdgeObj) {
        auto edge = std::make_shared<RiverEdgeMesh>(*m_pPara);
        if (auto obj = edge->Create(m_pPara->pMatEdge, *m_BeizerPos, nStart, nEnd)) obj->SetParent(m_pMeshEdgeObj, true);
        // The strip is listed even when Create returned no object, which is why later steps check
        // GetMesh before using it.
        m_listEdgeMesh.push_back(edge);
    }
    if (m_pMeshObj) {
        auto water = std::make_shared<RiverMesh>(*m_pPara);
        if (auto obj = water->Create(m_pPara->pMaterial, *m_BeizerPos, nStart, nEnd)) obj->SetParent(m_pMeshObj, true);
        m_listMesh.push_back(water);
    }
}

void River::ClearAllMesh() {
    for (auto& m : m_listMesh) m->Destroy();
    for (auto& m : m_listEdgeMesh) m->Destroy();
    m_listMesh.clear();
    m_listEdgeMesh.clear();
    if (!m_pMeshObj) return;
    // The children are copied first, because destroying one changes the list being walked.
    std::vector<SceneRef> left;
    for (const auto& child : m_pMeshObj->children()) left.emplace_back(child);
    for (const auto& child : left)
        if (child) Platform::DestroyNow(child);
}

// Moves the nodes to the ground first when a control exists, then bends the meshes of the strips
// that lie in the given block. The meshes are changed in place, so undoing it takes a rebuild.
void River::MeshToTerrain(int64_t blockId) {
    const RiverPara& p = *m_pPara;
    if ((p.bMeshToTerrain || p.bEdgeMeshToTerrain) && m_Control) {
        m_Control->PosToTerrain(p.bCheckByRaycast);
        // The false matters: with true this would call UpdateMesh, which ends here again, without
        // end.
        UpdateLine(false);
    }
    if (!m_TerrainUtil) return;
    // Laying the water on the ground takes the edge strips along, even when their own flag is off.
    const bool banks = p.bMeshToTerrain || (p.bEdgeMeshToTerrain && p.bRiverEdge);
    if (!banks && !p.bMeshToTerrain) return;
    // Declared at this level so that the colliders stay off through both loops. Without raycasts
    // nothing is collected.
    OwnCollidersOff off(m_pRoot, p.bCheckByRaycast);
    if (banks) {
        for (auto& e : m_listEdgeMesh)
            if (e->GetMesh() && e->CheckInBlock(*m_TerrainUtil, blockId))
                m_TerrainUtil->MeshToTerrain(e->GetMesh().get(), p.fEdgeRaise, p.bCheckByRaycast);
    }
    if (p.bMeshToTerrain) {
        for (auto& m : m_listMesh) {
            if (!m->GetMesh() || !m->CheckInBlock(*m_TerrainUtil, blockId)) continue;
            m_TerrainUtil->MeshToTerrain(m->GetMesh().get(), p.fDepth, p.bCheckByRaycast);
            // Follows the mesh change, so the strip handles its collider with the vertices already
            // moved.
            m->RefuseMeshCollider();
        }
    }
}

std::shared_ptr<Platform::Mesh> River::GetMesh(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_listMesh.size())) return nullptr;
    return m_listMesh[size_t(index)]->GetMesh();
}

// Gathers the blocks touched by nodes and strips, each node's block once. Callers get null rather
// than an empty list, also when the terrain blocks are not ready.
std::shared_ptr<std::vector<int64_t>> River::GetBlockIndex() const {
    if (!m_TerrainUtil || !m_TerrainUtil->IsBlockOK() || m_listNode.empty()) return nullptr;
    auto list = std::make_shared<std::vector<int64_t>>();
    for (const auto& node : m_listNode) {
        const int64_t id = m_TerrainUtil->GetTheCurrentMapIndex(node.vPos.x, node.vPos.z);
        if (std::find(list->begin(), list->end(), id) == list->end()) list->push_back(id);
    }
    for (const auto& m : m_listMesh) m->GetBlockIndex(*list, *m_TerrainUtil);
    for (const auto& m : m_listEdgeMesh) m->GetBlockIndex(*list, *m_TerrainUtil);
    return list->empty() ? nullptr : list;
}

bool River::CheckPick(const SceneRef& obj) const {
    if (!obj) return false;
    if (obj == m_pRoot || obj == m_pMeshObj || obj == m_pMeshEdgeObj) return true;
    for (const auto& m : m_listMesh)
        if (m->GetSceneObject() == obj) return true;
    return m_Control && m_Control->CheckPick(obj);
}

// Measures in the xz plane only, so height never counts towards being on the river. Each call is
// counted for FastDistanceCalls.
float River::FastDistance(const Vec3& a, const Vec3& b) {
    ++g_distanceCalls;
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

uint64_t River::FastDistanceCalls() { return g_distanceCalls; }

// Finds the nearest sample, decides which bank the position is closer to, and compares the
// distance with that side's half width. The height of the position is ignored.
bool River::CheckOnRiver(const Vec3& position, float objectRadius) const {
    if (!m_BeizerPos || m_BeizerPos->size() < 2) return false;
    const Samples& s = *m_BeizerPos;
    const float h = m_pPara->fWidth * 0.5f;
    float best = 999999;
    int64_t found = -1;
    for (size_t i = 0; i < s.size();) {
        const float d = FastDistance(position, s[i].vPos);
        // Samples more than ten river widths away are passed in steps of 11: at width 4 that means
        // beyond 40 units. This holds only while the ten samples skipped span clearly less than
        // that distance.
        if (d > 20 * h) {
            i += 11;
            continue;
        }
        if (d < best) {
            best = d;
            found = static_cast<int64_t>(i);
        }
        ++i;
    }
    if (found < 0) return false;
    const PosInfo& b = s[size_t(found)];
    // Only nine tenths of each half counts as river. At width 10 and factor 1 that is 4.5; an
    // object of radius 1 shrinks it to 3.5, while one of radius 2 leaves it at 4.5, because 4 * 2
    // is not below 4.5.
    float L = h * b.fLWidth * 0.9f, R = h * b.fRWidth * 0.9f;
    if (objectRadius > 0.01f) {
        if (4 * objectRadius < L) L -= objectRadius;
        if (4 * objectRadius < R) R -= objectRadius;
    }
    Vec3 dir = GetDirByIndex(static_cast<int32_t>(found));
    // Flattened before normalizing, so on a steep stretch the side vector keeps its full length in
    // the plane.
    dir.y = 0;
    dir = VMU::Normalize(dir);
    // A quarter turn of the flow direction: flowing along (0, 0, 1), the left bank lies towards
    // (-1, 0, 0).
    const Vec3 side{-dir.z, 0, dir.x};
    const Vec3 left = VMU::Add(b.vPos, VMU::Mul(side, L)), right = VMU::Sub(b.vPos, VMU::Mul(side, R));
    if (FastDistance(position, left) < FastDistance(position, right)) return best < L;
    return best < R;
}

// The direction towards the next sample; the last sample has none and uses the step that leads to
// it. Gives zero when there is no such sample.
Vec3 River::GetDirByIndex(int32_t index) const {
    if (!m_BeizerPos || m_BeizerPos->size() < 2) return {};
    const Samples& s = *m_BeizerPos;
    const int64_t n = static_cast<int64_t>(s.size());
    if (index < 0 || index >= n) return {};  // no sample there
    if (index == 0) return VMU::Normalize(VMU::Sub(s[1].vPos, s[0].vPos));
    if (index == n - 1) return VMU::Normalize(VMU::Sub(s[size_t(index)].vPos, s[size_t(index - 1)].vPos));
    return VMU::Normalize(VMU::Sub(s[size_t(index + 1)].vPos, s[size_t(index)].vPos));
}

// ---- materials

void River::LoadMaterial(const std::string& path, MaterialCallback callback) {
    // Preloaded materials belong to the manager: the callback runs before this returns, and no
    // asset reference is taken.
    if (m_pRiverManager) {
        if (callback) callback(m_pRiverManager->GetPreLoadMaterials(path));
        return;
    }
    // The callback may come after the river is gone: it holds a handle, not the river.
    ResLoad::LoadMaterial(path, [self = Self(), path, callback](std::shared_ptr<Platform::Material> m) {
        // The river went away while loading, so no slot will ever own this reference and it is
        // given back here.
        if (!self) {
            EngineIO::Instance()->UnLoadAsset(path);
            return;
        }
        if (callback) callback(m);
    });
}

void River::LoadFor(Slot slot, const std::string& path, MaterialCallback apply) {
    // Fixed when the load is requested, so the answer is settled by the same rule under which the
    // asset was asked for.
    const bool counted = m_pRiverManager == nullptr;
    LoadMaterial(path, [this, slot, path, counted, apply = std::move(apply)](const MaterialPtr& m) {
        // The material is applied first, because SettleReference judges by what the slot holds
        // afterwards. The captured this is used only once LoadMaterial has found the river still
        // alive.
        apply(m);
        if (counted) SettleReference(slot, path, m);
    });
}

// Keeps at most one counted reference per slot. If the slot held A and B arrives and is taken, A
// is given back and B is recorded; reloading the same path gives back the old count and keeps the
// new one. The comparison with the slot works because without a manager Private returns the
// material itself, not a copy.
void River::SettleReference(Slot slot, const std::string& path, const MaterialPtr& arrived) {
    std::string& held = slot == Slot::Water ? m_heldWater : m_heldEdge;
    bool& holding = slot == Slot::Water ? m_bHeldWater : m_bHeldEdge;
    const MaterialPtr& current = slot == Slot::Water ? m_pPara->pMaterial : m_pPara->pMatEdge;
    if (arrived && current == arrived) {
        // The arrival replaced what the slot held: the old reference goes back, the new stays.
        if (holding) EngineIO::Instance()->UnLoadAsset(held);
        holding = true;
        held = path;
        return;
    }
    // Not in use: back at once. A slot emptied by the arrival gives back what it held.
    EngineIO::Instance()->UnLoadAsset(path);
    // Only ReLoadMaterial passes a null on to the slot; the other loads ignore it, so their slot
    // keeps its material and its reference.
    if (!arrived && !current && holding) {
        EngineIO::Instance()->UnLoadAsset(held);
        holding = false;
        held.clear();
    }
}

void River::GiveBackReferences() {
    if (m_bHeldWater) EngineIO::Instance()->UnLoadAsset(m_heldWater);
    if (m_bHeldEdge) EngineIO::Instance()->UnLoadAsset(m_heldEdge);
    m_bHeldWater = m_bHeldEdge = false;
    m_heldWater.clear();
    m_heldEdge.clear();
}

// Copies a material only when the manager asks for it and it is one of the manager's defaults, so
// that this river's colour or queue does not spread to others drawing with the same one. The copy
// is listed because the river has to destroy it.
River::MaterialPtr River::Private(MaterialPtr material) {
    if (!material || !m_pRiverManager || !m_pRiverManager->UseInstantiateMaterial() ||
        !m_pRiverManager->IsDefaultMaterial(material))
        return material;
    auto copy = std::make_shared<Platform::Material>(*material);
    m_listCopies.push_back(copy);
    return copy;
}

// Must be called after the slot has its new material, since a copy still in either slot is kept.
// Materials not found in m_listCopies belong to others and are left alone.
void River::DropCopy(const MaterialPtr& replaced) {
    if (!replaced || replaced == m_pPara->pMaterial || replaced == m_pPara->pMatEdge) return;
    auto it = std::find(m_listCopies.begin(), m_listCopies.end(), replaced);
    if (it == m_listCopies.end()) return;
    Platform::DestroyAsset(**it);
    m_listCopies.erase(it);
}

void River::DestroyCopies() {
    for (auto& copy : m_listCopies) Platform::DestroyAsset(*copy);
    m_listCopies.clear();
}

void River::SetMaterial(MaterialPtr material) {
    // Before the comparison, because the slot holds the private copy. Setting a shared default
    // again therefore makes a fresh copy and replaces the previous one.
    material = Private(std::move(material));
    if (material == m_pPara->pMaterial) return;
    MaterialPtr old = std::move(m_pPara->pMaterial);
    m_pPara->pMaterial = material;
    // The parameters are written before the strips receive the material, so they never draw with
    // another river's values.
    UpdateMaterial();
    for (auto& m : m_listMesh) m->SetMaterial(material);
    // A strip keeps its old material when given none, so a copy goes only once replaced.
    if (material) DropCopy(old);
}

void River::SetEdgeMat(MaterialPtr material) {
    material = Private(std::move(material));
    if (material == m_pPara->pMatEdge) return;
    MaterialPtr old = std::move(m_pPara->pMatEdge);
    m_pPara->pMatEdge = material;
    UpdateMaterial();
    for (auto& m : m_listEdgeMesh) m->SetMaterial(material);
    if (material) DropCopy(old);
}

void River::SetMaterialFile(const std::string& path) {
    if (path.empty() || path == m_pPara->strMaterial) return;
    // Stored before the load ends, so asking for the same path again does not start a second load.
    // If the load fails, the old material stays.
    m_pPara->strMaterial = path;
    LoadFor(Slot::Water, path, [this](const MaterialPtr& m) {
        if (m) SetMaterial(m);
    });
}

void River::SetEdgeMatFile(const std::string& path) {
    if (path.empty() || path == m_pPara->strMatEdge) return;
    m_pPara->strMatEdge = path;
    LoadFor(Slot::Edge, path, [this](const MaterialPtr& m) {
        if (m) SetEdgeMat(m);
    });
}

// Passes a null on as well, unlike the file setters: a failed reload empties the slot, and
// SettleReference then gives back what it held.
void River::ReLoadMaterial() {
    LoadFor(Slot::Water, m_pPara->strMaterial, [this](const MaterialPtr& m) { SetMaterial(m); });
    LoadFor(Slot::Edge, m_pPara->strMatEdge, [this](const MaterialPtr& m) { SetEdgeMat(m); });
}

void River::UpdateMaterial() {
    const RiverPara& p = *m_pPara;
    const Platform::Vec4 tiling{p.vTiling.x, p.vTiling.y, 0, 0};
    if (const auto& m = p.pMaterial) {
        switchKeyword(m, "RIVER_WAVE_ON", p.bRiverWave);
        // Properties are written only if the shader has them, since river materials need not all
        // use the same shader.
        if (m->HasProperty("_UVTiling")) m->SetVector("_UVTiling", tiling);
        if (m->HasProperty("_WaterSpeed")) m->SetFloat("_WaterSpeed", p.fWaterSpeed);
        if (m->HasProperty("_WaterColor")) m->SetColor("_WaterColor", p.WaterColor);
        m->renderQueue(p.nOrder + BaseRenderQueue);
    }
    if (p.bRiverEdge && p.pMatEdge) {
        const auto& m = p.pMatEdge;
        if (m->HasProperty("_UVTiling")) m->SetVector("_UVTiling", tiling);
        if (m->HasProperty("_EdgeTex")) m->SetTextureScale("_EdgeTex", p.vEdgeUV);
        if (m->HasProperty("_BorderTrans")) m->SetTextureScale("_BorderTrans", p.vEdgeUV_Border);
        m->renderQueue(p.nOrder + BaseRenderQueueEdge);
    }
}

void River::SetSortingOrder(int32_t n) {
    if (n == m_pPara->nOrder) return;
    m_pPara->nOrder = n;
    if (n != 0) {
        // A river still drawing with a shared preloaded material takes its copy first.
        SetMaterial(m_pPara->pMaterial);
        SetEdgeMat(m_pPara->pMatEdge);
    }
    // Needed in addition to the calls above: SetMaterial returns early when the river already has
    // its own material, and UpdateMaterial skips the edge while edges are off.
    if (m_pPara->pMaterial) m_pPara->pMaterial->renderQueue(n + BaseRenderQueue);
    if (m_pPara->pMatEdge) m_pPara->pMatEdge->renderQueue(n + BaseRenderQueueEdge);
}

void River::switchKeyword(const MaterialPtr& material, const std::string& keyword1, const std::string& keyword2,
                          bool on) {
    if (!material) return;
    material->EnableKeyword(on ? keyword1 : keyword2);
    material->DisableKeyword(on ? keyword2 : keyword1);
}

void River::switchKeyword(const MaterialPtr& material, const std::string& keyword, bool on) {
    if (!material) return;
    if (on) {
        material->EnableKeyword(keyword);
    } else {
        material->DisableKeyword(keyword);
    }
}

// ---- parameters

void River::SetMeshToTerrain(bool b) {
    // Switching on bends the existing strips in place; switching off must rebuild, because the
    // unbent vertices are not kept.
    if (b == m_pPara->bMeshToTerrain) return;
    m_pPara->bMeshToTerrain = b;
    if (b) {
        MeshToTerrain(-1);
    } else {
        UpdateMesh();
    }
}

void River::SetEdgeMeshToTerrain(bool b) {
    if (b == m_pPara->bEdgeMeshToTerrain) return;
    m_pPara->bEdgeMeshToTerrain = b;
    if (b) {
        MeshToTerrain(-1);
    } else {
        UpdateMesh();
    }
}

void River::SetCheckByRaycast(bool b) {
    if (b == m_pPara->bCheckByRaycast) return;
    m_pPara->bCheckByRaycast = b;
    // Strips already laid down are fitted again with the other way of finding the ground.
    MeshToTerrain(-1);
}

// Generates a setter that ignores an equal value, so a repeated call costs no rebuild. The field
// is stored before the action, which reads it through m_pPara; the action may also use v.
#define ORVANE_RIVER_SETTER(Name, field, Type, action) \
    void River::Name(Type v) {                          \
        if (v == m_pPara->field) return;                \
        m_pPara->field = v;                             \
        action;                                         \
    }

// Values that shape the strips rebuild them from the present samples. The node random width feeds
// the sampling itself and so needs UpdateLine, while the wave only flips a shader keyword.
ORVANE_RIVER_SETTER(SetClipRiverBed, bClipRiverBed, bool, UpdateMesh())
ORVANE_RIVER_SETTER(SetEdgeWidthScaleByNode, bEdgeWidthScaleByNode, bool, UpdateMesh())
ORVANE_RIVER_SETTER(SetRiverEdge, bRiverEdge, bool, UpdateMesh())
ORVANE_RIVER_SETTER(SetUVSwap, bUVSwap, bool, UpdateMesh())
ORVANE_RIVER_SETTER(SetWidth, fWidth, float, UpdateMesh())
ORVANE_RIVER_SETTER(SetEdgeWidth, fEdgeWidth, float, UpdateMesh())
ORVANE_RIVER_SETTER(SetRandomWidth, fRandomWidth, float, UpdateMesh())
ORVANE_RIVER_SETTER(SetEdgeRaise, fEdgeRaise, float, UpdateMesh())
ORVANE_RIVER_SETTER(SetSegments, nSegments, int32_t, UpdateMesh())
ORVANE_RIVER_SETTER(SetNodeRandomWidth, fNodeRandomWidth, float, UpdateLine(true))
ORVANE_RIVER_SETTER(SetRiverWave, bRiverWave, bool, switchKeyword(m_pPara->pMaterial, "RIVER_WAVE_ON", v))

#undef ORVANE_RIVER_SETTER

void River::SetCutMesh(int32_t n) {
    // Raised before the comparison, so setting 3 while the value is 10 changes nothing. Zero and
    // negative values pass unchanged.
    if (n >= 1 && n <= 9) n = 10;
    if (n == m_pPara->nCutMesh) return;
    m_pPara->nCutMesh = n;
    UpdateMesh();
}

// The strips are rebuilt with the new depth first, then the control, which was given the old depth
// at Init, is told.
void River::SetDepth(float f) {
    if (f == m_pPara->fDepth) return;
    m_pPara->fDepth = f;
    UpdateMesh();
    if (m_Control) m_Control->SetDepth(f);
}

void River::SetUVTiling(const Platform::Vec2& v) {
    if (!Changed(v, m_pPara->vTiling)) return;
    m_pPara->vTiling = v;
    const Platform::Vec4 tiling{v.x, v.y, 0, 0};
    if (m_pPara->pMaterial) m_pPara->pMaterial->SetVector("_UVTiling", tiling);
    if (m_pPara->pMatEdge) m_pPara->pMatEdge->SetVector("_UVTiling", tiling);
}

// The value is kept even when no material has arrived; UpdateMaterial applies it once SetMaterial
// runs. The colour and edge scale setters rely on the same.
void River::SetWaterSpeed(float f) {
    if (f == m_pPara->fWaterSpeed) return;
    m_pPara->fWaterSpeed = f;
    if (m_pPara->pMaterial) m_pPara->pMaterial->SetFloat("_WaterSpeed", f);
}

void River::SetWaterColor(const Platform::Color& c) {
    if (!Changed(c, m_pPara->WaterColor)) return;
    m_pPara->WaterColor = c;
    if (m_pPara->pMaterial) m_pPara->pMaterial->SetColor("_WaterColor", c);
}

void River::SetEdgeUV(const Platform::Vec2& v) {
    if (!Changed(v, m_pPara->vEdgeUV)) return;
    m_pPara->vEdgeUV = v;
    if (m_pPara->pMatEdge) m_pPara->pMatEdge->SetTextureScale("_EdgeTex", v);
}

void River::SetEdgeUV_Border(const Platform::Vec2& v) {
    if (!Changed(v, m_pPara->vEdgeUV_Border)) return;
    m_pPara->vEdgeUV_Border = v;
    if (m_pPara->pMatEdge) m_pPara->pMatEdge->SetTextureScale("_BorderTrans", v);
}

void River::SetAlphaDis(bool on, const Vec3& start, const Vec3& end) {
    RiverPara& p = *m_pPara;
    // Both points count even while the fade is off, so new ones are stored for later.
    if (on == p.bAlphaDis && !Changed(start, p.vAlphaDis1) && !Changed(end, p.vAlphaDis2)) return;
    p.bAlphaDis = on;
    p.vAlphaDis1 = start;
    p.vAlphaDis2 = end;
    // Stands in when the river has not been sampled, so the strips still get a valid reference.
    static const Samples none;
    const Samples& s = m_BeizerPos ? *m_BeizerPos : none;
    if (on) {
        for (auto& m : m_listEdgeMesh) m->UpdateAlpha(s, start, end);
        for (auto& m : m_listMesh) m->UpdateAlpha(s, start, end);
    } else {
        // Switching off writes full opacity, which replaces the values UpdateAlpha left behind.
        for (auto& m : m_listEdgeMesh) m->SetAlpha(1);
        for (auto& m : m_listMesh) m->SetAlpha(1);
    }
}

}  // namespace OrvaneEngine
