// The road object: nodes, sample line, chunks, draping, material and look settings.
#include <algorithm>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RoadControl.h"
#include "OrvaneEngine/water/RoadMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Renderer.h"

namespace OrvaneEngine {

using Platform::Vec3;

// Added to nOrder to give the material's render queue: order 0 draws at 1950, order 3 at 1953.
int32_t Road::BaseRenderQueue = 1950;

namespace {

// About 1e-10 squared, so a change shorter than roughly 0.00001 counts as none and the setters
// skip their rebuild.
constexpr float kUnchanged = 9.9999994e-11f;  // squared difference below which vectors are equal

bool Moved(const Vec3& a, const Vec3& b) { return (a - b).SqrMagnitude() >= kUnchanged; }
bool Moved(const Platform::Vec2& a, const Platform::Vec2& b) { return (a - b).SqrMagnitude() >= kUnchanged; }
bool Moved(const Platform::Color& a, const Platform::Color& b) {
    const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b, al = a.a - b.a;
    return r * r + g * g + bl * bl + al * al >= kUnchanged;
}

void GiveBack(const std::string& path) { EngineIO::Instance()->UnLoadAsset(path); }

}  // namespace

Road::Road() = default;

// After Destroy the flag is already false, so the body is skipped and no reference is given back
// twice.
Road::~Road() {
    // Gone without Destroy (its tree destroyed): references and copies still go back.
    if (!*m_alive) return;
    *m_alive = false;
    for (auto& chunk : m_listMesh) {
        if (chunk->m_pMesh) Platform::DestroyAsset(*chunk->m_pMesh);
    }
    for (const auto& h : m_held) GiveBack(h.path);
    for (const auto& c : m_copies) Platform::DestroyAsset(*c);
}

// The component is added before Init runs, because Init takes its root from gameObject(). Without
// a parent the object is left unparented.
Platform::Ref<Road> Road::Create(int32_t nID, RoadManager* pManager, const Platform::Ref<Platform::SceneObject>& parent) {
    auto obj = Platform::SceneObject::Create("Road " + std::to_string(nID));
    if (parent) obj->SetParent(parent, true);
    auto road = obj->AddComponent<Road>();
    road->Init(nID, pManager);
    return road;
}

// With a manager the material arrives inside this call. Without one the load may finish later, so
// the strips' parent stays hidden until then.
void Road::Init(int32_t nID, RoadManager* pManager) {
    m_pRoadManager = pManager;
    m_nID = nID;
    m_TerrainUtil = pManager ? pManager->GetTerrainUtil() : nullptr;
    m_pRoot = gameObject();
    m_pMeshObj = Platform::SceneObject::Create("MeshList");
    m_pMeshObj->SetParent(m_pRoot, true);
    if (!m_pPara->pMaterial) {
        m_pMeshObj->SetActive(false);
        LoadMaterial(m_pPara->strMaterial, [this](MaterialPtr m) {
            if (m) SetMaterial(std::move(m));
            // Shown even when the load gave nothing, so a missing material does not hide the road
            // for good.
            if (m_pMeshObj) m_pMeshObj->SetActive(true);
        });
    }
}

// Safe order matters here: DestroyNow(root) ends this component, so no member may be touched after
// it. What is still needed is moved into locals first, and the flag is cleared so the destructor
// does nothing. The scene objects go before their materials are given back or destroyed.
void Road::Destroy() {
    for (auto& chunk : m_listMesh) chunk->Destroy();
    m_listMesh.clear();
    m_Control.reset();
    *m_alive = false;
    // Taken out first: destroying the object destroys this component.
    auto held = std::move(m_held);
    auto copies = std::move(m_copies);
    auto root = m_pRoot;
    m_pMeshObj = {};
    m_pRoot = {};
    if (root) Platform::DestroyNow(root);
    for (const auto& h : held) GiveBack(h.path);
    for (const auto& c : copies) Platform::DestroyAsset(*c);
}

void Road::SetName(const std::string& name) {
    if (m_pRoot) m_pRoot->name = name;
}

std::string Road::GetName() const { return m_pRoot ? m_pRoot->name : std::string(); }

// --- nodes and samples

void Road::AddNode(const Vec3& pos, int32_t nSegment) {
    // pos is in world space and is stored relative to the root, by position alone: with the root
    // at (10, 0, 0), a pos of (12, 0, 5) is kept as (2, 0, 5). Nothing is redrawn; call UpdateLine
    // once after the last node.
    Vec3 p = pos;
    if (m_pRoot) p = p - m_pRoot->transform()->position();
    m_listNode.push_back({p, nSegment});
    if (m_Control) m_Control->AddNode(p, nSegment);
}

// The new node lies halfway between its neighbours, so it needs one on both sides: index 0 and the
// end are refused. Index 2 puts it between nodes 1 and 2 and moves the old node 2 to 3. The caller
// runs UpdateLine.
void Road::InsertNode(int32_t nIndex, int32_t nSegment) {
    if (nIndex <= 0 || size_t(nIndex) >= m_listNode.size()) return;
    const Vec3 mid = (m_listNode[size_t(nIndex - 1)].vPos + m_listNode[size_t(nIndex)].vPos) * 0.5f;
    m_listNode.insert(m_listNode.begin() + nIndex, NodeInfo{mid, nSegment});
    if (m_Control) m_Control->InsertNode(nIndex, nSegment);
}

void Road::RemoveNode(int32_t nIndex) {
    if (nIndex < 0 || size_t(nIndex) >= m_listNode.size()) return;
    m_listNode.erase(m_listNode.begin() + nIndex);
    if (m_Control) m_Control->RemoveNode(nIndex);
}

// Unlike AddNode, this takes pos already relative to the root. Pass bUpdateRender false while
// moving several nodes, then call UpdateLine once.
void Road::ChangeOnePos(int32_t nIndex, const Vec3& pos, bool bUpdateRender) {
    if (nIndex < 0 || size_t(nIndex) >= m_listNode.size()) return;
    if (!Moved(pos, m_listNode[size_t(nIndex)].vPos)) return;
    m_listNode[size_t(nIndex)].vPos = pos;
    if (bUpdateRender) UpdateLine(true);
}

void Road::ChangeOneSegment(int32_t nIndex, int32_t nSegment) {
    if (nIndex < 0 || size_t(nIndex) >= m_listNode.size()) return;
    if (m_listNode[size_t(nIndex)].nSegment == nSegment) return;
    m_listNode[size_t(nIndex)].nSegment = nSegment;
    UpdateLine(true);
}

// The early return compares with the last value set here, not with the nodes' own counts.
void Road::ChangeAllNodeSegments(int32_t n) {
    if (n == m_pPara->nNodeSegments) return;
    m_pPara->nNodeSegments = n;
    for (auto& node : m_listNode) node.nSegment = n;
    if (m_Control) m_Control->ChangeAllNodeSegments(n);
    UpdateLine(true);
}

// Rebuilds the samples from the nodes, then the strips on request, then the control's line. With
// fewer than two nodes there is no line to make and the old samples and strips stay.
void Road::UpdateLine(bool bUpdateMesh) {
    if (m_listNode.size() < 2) return;
    m_BeizerPos = BezierUtils::GetRoadBeizerList(m_listNode);
    if (m_pPara->bSmoothCorner) {
        // Maps the angle from 0..180 to -1..0: 45 gives 0.25 - 1 = -0.75, and 90 gives -0.5. Half
        // the road's width goes along with it, 2.5 for the default 5.
        const float limit = static_cast<float>(m_pPara->nCornerAngle) / 180.0f - 1;
        m_BeizerPos = BezierUtils::SmoothRoadCorner(m_BeizerPos, m_pPara->fWidth * 0.5f, limit);
    }
    if (bUpdateMesh) UpdateMesh();
    if (m_Control) m_Control->UpdateLineRender(m_BeizerPos);
}

// --- chunks

void Road::UpdateMesh() {
    if (m_listNode.size() < 2) return;
    ClearAllMesh();
    if (m_BeizerPos && !m_BeizerPos->empty()) {
        const int64_t n = static_cast<int64_t>(m_BeizerPos->size());
        StripUtils::ForEachChunk(n, m_pPara->nCutMesh, [this](int32_t nStart, int32_t nEnd) { AddMesh(nStart, nEnd); });
    }
    // Comes last, since it works on the chunks just made. It may call UpdateLine, but with false,
    // so the two do not call each other endlessly.
    MeshToTerrain();
}

void Road::AddMesh(int32_t nStart, int32_t nEnd) {
    auto chunk = std::make_unique<RoadMesh>(m_pPara);
    auto obj = chunk->Create(m_pPara->pMaterial, *m_BeizerPos, nStart, nEnd);
    if (obj && m_pMeshObj) obj->SetParent(m_pMeshObj, true);
    // The chunk is kept even if Create gave no object, so users of m_listMesh check the mesh
    // before working on it.
    m_listMesh.push_back(std::move(chunk));
}

std::shared_ptr<Platform::Mesh> Road::GetMesh(int32_t index) const {
    const RoadMesh* chunk = GetRoadMesh(index);
    return chunk ? chunk->GetMesh() : nullptr;
}

const RoadMesh* Road::GetRoadMesh(int32_t index) const {
    if (index < 0 || size_t(index) >= m_listMesh.size()) return nullptr;
    return m_listMesh[size_t(index)].get();
}

// Also removes children of the mesh parent that no chunk in the list owns, such as those under a
// "MeshList" taken over from an existing scene.
void Road::ClearAllMesh() {
    for (auto& chunk : m_listMesh) chunk->Destroy();
    m_listMesh.clear();
    if (!m_pMeshObj) return;
    const auto leftovers = m_pMeshObj->children();  // a copy: destroying edits the list
    for (const auto& child : leftovers) Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(child));
}

// With a control, its nodes are put on the ground first and the samples follow. UpdateLine gets
// false because true would rebuild the strips and come back here. The chunks are then draped in
// place, so their vertices no longer match the samples' heights.
void Road::MeshToTerrain() {
    if (!m_pPara->bMeshToTerrain) return;
    if (m_Control) {
        m_Control->PosToTerrain(m_pPara->bCheckByRaycast);
        UpdateLine(false);
    }
    if (!m_TerrainUtil) return;
    for (auto& chunk : m_listMesh) {
        if (!chunk->m_pMesh) continue;
        m_TerrainUtil->MeshToTerrain(chunk->m_pMesh.get(), m_pPara->fRaise, m_pPara->bCheckByRaycast);
        chunk->RefuseMeshCollider();
    }
}

// Sets the nodes' heights but leaves the strips alone. The samples are refreshed here when there
// is a control; otherwise the next UpdateLine picks the heights up.
void Road::NodeToTerrain() {
    if (!m_TerrainUtil) return;
    for (auto& node : m_listNode) node.vPos.y = m_TerrainUtil->GetPosHeight(node.vPos, m_pPara->bCheckByRaycast);
    if (m_Control) {
        m_Control->PosToTerrain(m_pPara->bCheckByRaycast);
        UpdateLine(false);
    }
}

// Null means the blocks are unknown (no terrain, blocks not ready or no nodes), which SaveData
// stores as no list. Otherwise ids keep the order they were first met: nodes in blocks 7, 7 and 8
// give 7, 8, and the chunks then add to that list.
Road::Array<int64_t> Road::GetBlockIndex() const {
    if (!m_TerrainUtil || !m_TerrainUtil->IsBlockOK() || m_listNode.empty()) return nullptr;
    auto list = std::make_shared<std::vector<int64_t>>();
    for (const auto& node : m_listNode) {
        const int64_t id = m_TerrainUtil->GetTheCurrentMapIndex(node.vPos.x, node.vPos.z);
        if (std::find(list->begin(), list->end(), id) == list->end()) list->push_back(id);
    }
    for (const auto& chunk : m_listMesh) chunk->GetBlockIndex(*list, *m_TerrainUtil);
    return list;
}

bool Road::CheckPick(const Platform::Ref<Platform::SceneObject>& obj) const {
    if (!obj) return false;
    if (obj == m_pRoot || obj == m_pMeshObj) return true;
    for (const auto& chunk : m_listMesh) {
        if (chunk->GetSceneObject() == obj) return true;
    }
    return m_Control && m_Control->CheckPick(obj);
}

// The root has to be settled before the control is made, because Init receives it.
void Road::InitControl(const Platform::Ref<Platform::SceneObject>& pRoot) {
    if (pRoot) m_pRoot = pRoot;
    if (!m_pRoot || m_Control) return;
    m_Control = std::make_shared<RoadControl>();
    m_Control->Init(this, m_pRoot, m_pPara->fRaise);
}

// --- material

void Road::LoadMaterial(const std::string& path, std::function<void(MaterialPtr)> callback) {
    if (m_pRoadManager) {
        if (callback) callback(m_pRoadManager->GetPreLoadMaterials(path));
        return;
    }
    ResLoad::LoadMaterial(path, [this, alive = m_alive, path, callback](MaterialPtr m) {
        if (!*alive) {  // the road is gone: nothing to set
            GiveBack(path);
            return;
        }
        if (callback) callback(m);
        // After the callback, because HoldLoaded keeps the reference only if the callback made
        // this material the current one.
        HoldLoaded(path, m);
    });
}

// Keeps one reference per path and material. Reloading the same path and getting the same material
// adds no second entry: the extra reference goes straight back, as does one for a failed load or a
// material that was not taken.
void Road::HoldLoaded(const std::string& path, const MaterialPtr& material) {
    const bool again = std::any_of(m_held.begin(), m_held.end(),
                                   [&](const Held& h) { return h.path == path && h.material == material; });
    if (!material || material != m_pPara->pMaterial || again) {
        GiveBack(path);
        return;
    }
    m_held.push_back({path, material});
}

void Road::SetMaterial(MaterialPtr material) {
    // A default material is shared through the manager, so the road takes its own copy before
    // UpdateMaterial writes this road's colour, tiling and queue into it.
    if (material && m_pRoadManager && m_pRoadManager->UseInstantiateMaterial() &&
        m_pRoadManager->IsDefaultMaterial(material)) {
        material = std::make_shared<Platform::Material>(*material);
        m_copies.push_back(material);
    }
    if (material == m_pPara->pMaterial) return;
    const MaterialPtr old = m_pPara->pMaterial;
    m_pPara->pMaterial = material;
    // The look is written and the chunks are switched to the new material before the old one is
    // released below, so no renderer is left on a destroyed material.
    UpdateMaterial();
    for (auto& chunk : m_listMesh) chunk->SetMaterial(material);
    // A null material leaves the renderers on the old one: it stays held until Destroy.
    if (!material || !old) return;
    if (auto it = std::find(m_copies.begin(), m_copies.end(), old); it != m_copies.end()) {
        Platform::DestroyAsset(**it);
        m_copies.erase(it);
    }
    // Walks the whole list, since the same material may be held under more than one path.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->material == old) {
            GiveBack(it->path);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}

void Road::UpdateMaterial() {
    const auto& m = m_pPara->pMaterial;
    if (!m) return;
    // Properties are written just where the shader has them, so a custom material without tiling
    // or colour still works.
    if (m->HasProperty("_UVTiling")) m->SetVector("_UVTiling", Platform::Vec4(m_pPara->vTiling.x, m_pPara->vTiling.y, 0, 0));
    if (m->HasProperty("_RoadColor")) m->SetColor("_RoadColor", m_pPara->RoadColor);
    m->renderQueue(m_pPara->nOrder + BaseRenderQueue);
}

void Road::SetMaterialFile(const std::string& path) {
    if (path.empty() || path == m_pPara->strMaterial) return;
    // Stored before the load ends, so GetMaterialFile already returns the new path. If the load
    // fails, the old material stays in use.
    m_pPara->strMaterial = path;
    LoadMaterial(path, [this](MaterialPtr m) {
        if (m) SetMaterial(std::move(m));
    });
}

// Unlike SetMaterialFile, this passes a null result on, so a failed reload clears the current
// material in the record.
void Road::ReLoadMaterial() {
    LoadMaterial(m_pPara->strMaterial, [this](MaterialPtr m) { SetMaterial(std::move(m)); });
}

void Road::SetSortingOrder(int32_t order) {
    if (order == m_pPara->nOrder) return;
    m_pPara->nOrder = order;
    // Gives a shared default material the chance to be replaced by a private copy, so the new
    // queue does not reorder other roads. For a material already in place SetMaterial returns
    // early, which is why the queue is set again below.
    if (order != 0) SetMaterial(m_pPara->pMaterial);
    if (m_pPara->pMaterial) m_pPara->pMaterial->renderQueue(order + BaseRenderQueue);
}

// --- look settings

void Road::SetMeshToTerrain(bool b) {
    if (b == m_pPara->bMeshToTerrain) return;
    m_pPara->bMeshToTerrain = b;
    // Turning draping on can reuse the chunks. Turning it off needs a rebuild, because draping
    // overwrote the heights that came from the samples.
    if (b) {
        MeshToTerrain();
    } else {
        UpdateMesh();
    }
}

void Road::SetCheckByRaycast(bool b) {
    if (b == m_pPara->bCheckByRaycast) return;
    m_pPara->bCheckByRaycast = b;
    // Does nothing while draping is off; the flag is then just stored for later.
    MeshToTerrain();
}

void Road::SetWidth(float f) {
    if (f == m_pPara->fWidth) return;
    m_pPara->fWidth = f;
    UpdateMesh();
}

void Road::SetRandomWidth(float f) {
    if (f == m_pPara->fRandomWidth) return;
    m_pPara->fRandomWidth = f;
    UpdateMesh();
}

void Road::SetSegments(int32_t n) {
    if (n == m_pPara->nSegments) return;
    m_pPara->nSegments = n;
    UpdateMesh();
}

void Road::SetSmoothCorner(bool b, int32_t nAngle) {
    if (b == m_pPara->bSmoothCorner && nAngle == m_pPara->nCornerAngle) return;
    m_pPara->bSmoothCorner = b;
    m_pPara->nCornerAngle = nAngle;
    // Corner smoothing changes the samples themselves, so rebuilding the strips alone would not be
    // enough.
    UpdateLine(true);
}

void Road::SetUVSwap(bool b) {
    if (b == m_pPara->bUVSwap) return;
    m_pPara->bUVSwap = b;
    UpdateMesh();
}

// Tiling lives in the material, not in the vertices, so no strip is rebuilt.
void Road::SetUVTiling(const Platform::Vec2& v) {
    if (!Moved(v, m_pPara->vTiling)) return;
    m_pPara->vTiling = v;
    if (m_pPara->pMaterial) m_pPara->pMaterial->SetVector("_UVTiling", Platform::Vec4(v.x, v.y, 0, 0));
}

void Road::SetNarrowDis(bool b, const Platform::Vec2& start, const Platform::Vec2& end) {
    if (b == m_pPara->bNarrowDis && !Moved(start, m_pPara->vNarrowDis1) && !Moved(end, m_pPara->vNarrowDis2)) return;
    m_pPara->bNarrowDis = b;
    m_pPara->vNarrowDis1 = start;
    m_pPara->vNarrowDis2 = end;
    UpdateMesh();
}

// The fade is kept in the vertex alpha, so existing chunks are updated in place. Switching it off
// writes alpha 1 everywhere. Before any chunk exists the values are just stored.
void Road::SetAlphaDis(bool b, const Vec3& start, const Vec3& end) {
    if (b == m_pPara->bAlphaDis && !Moved(start, m_pPara->vAlphaDis1) && !Moved(end, m_pPara->vAlphaDis2)) return;
    m_pPara->bAlphaDis = b;
    m_pPara->vAlphaDis1 = start;
    m_pPara->vAlphaDis2 = end;
    for (auto& chunk : m_listMesh) {
        if (!b) {
            chunk->SetAlpha(1);
        } else if (m_BeizerPos) {
            chunk->UpdateAlpha(*m_BeizerPos, start, end);
        }
    }
}

void Road::SetRaise(float f) {
    if (f == m_pPara->fRaise) return;
    m_pPara->fRaise = f;
    UpdateMesh();
    if (m_Control) m_Control->SetRaise(f);
}

void Road::SetCutMesh(int32_t n) {
    // Chunk sizes 1 to 9 become 10, while 0 and negative values pass unchanged. Done before the
    // comparison, so asking for 3 when the size is already 10 rebuilds nothing.
    if (n >= 1 && n < 10) n = 10;
    if (n == m_pPara->nCutMesh) return;
    m_pPara->nCutMesh = n;
    UpdateMesh();
}

void Road::SetRoadColor(const Platform::Color& c) {
    if (!Moved(c, m_pPara->RoadColor)) return;
    m_pPara->RoadColor = c;
    if (m_pPara->pMaterial) m_pPara->pMaterial->SetColor("_RoadColor", c);
}

}  // namespace OrvaneEngine
