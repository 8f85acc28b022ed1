#include "OrvaneEngine/water/RoadControl.h"

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "Platform/Graphics/Primitives.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"

namespace OrvaneEngine {

using Platform::Vec3;

namespace {

constexpr float kVectorChange = 9.9999994e-11f;

float SqrDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void RoadControl::Init(Road* road, const SceneRef& parent, float fRaise) {
    m_pRoad = road;
    m_TerrainUtil = road ? road->GetTerrainUtil() : nullptr;
    m_pCtlObj = parent ? Platform::SceneObject::Create("RoadControl", parent) : Platform::SceneObject::Create("RoadControl");
    m_pCtlObj->transform()->localPosition = Vec3{0, 0, 0};
    m_lineRender = m_pCtlObj->AddComponent<Platform::LineRenderer>();
    m_lineRender->useWorldSpace = false;
    m_lineRender->startWidth = 0.1f;
    m_lineRender->endWidth = 0.1f;
    m_lineRender->enabled(false);
    if (!m_pMaterial) {
        if (auto shader = EngineIO::Instance()->ShaderFind("Unlit/Color")) {
            m_pMaterial = std::make_shared<Platform::Material>(shader);
            m_pMaterial->SetColor("_Color", Platform::Color{1, 0, 1, 1});
        }
    }
    m_fRaise = fRaise;
    m_nodeOffect.y = fRaise + 0.5f;
    if (m_pRoad)
        for (const auto& node : m_pRoad->GetNodeList()) AddNode(node.vPos, node.nSegment);
}

Platform::Ref<RoadNode> RoadControl::CreateNode(const Vec3& position, int32_t nSegment) {
    auto sphere = Platform::Primitives::Sphere(m_pCtlObj);
    sphere->name = "Node";
    auto* t = sphere->transform();
    t->localPosition = position + m_nodeOffect;
    t->localScale = Vec3{m_fScale, m_fScale, m_fScale};
    if (auto r = sphere->GetComponent<Platform::MeshRenderer>()) r->sharedMaterial = m_pMaterial;
    auto node = sphere->AddComponent<RoadNode>();
    node->Init(shared_from_this(), nSegment, position);
    return node;
}

void RoadControl::AddNode(const Vec3& position, int32_t nSegment) { m_listNode.push_back(CreateNode(position, nSegment)); }

void RoadControl::InsertNode(int32_t index, int32_t nSegment) {
    if (index <= 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    const auto& a = m_listNode[size_t(index - 1)];
    const auto& b = m_listNode[size_t(index)];
    // A node whose sphere is gone counts at the origin until UpdatePosChange removes it.
    const Vec3 pa = a ? a->m_vPos : Vec3{}, pb = b ? b->m_vPos : Vec3{};
    auto node = CreateNode((pa + pb) * 0.5f, nSegment);
    m_listNode.insert(m_listNode.begin() + index, node);
}

void RoadControl::RemoveNode(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    if (auto& node = m_listNode[size_t(index)]) Platform::DestroyNow(node->gameObject());
    m_listNode.erase(m_listNode.begin() + index);
}

Platform::Ref<RoadNode> RoadControl::GetNode(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return {};
    return m_listNode[size_t(index)];
}

int32_t RoadControl::GetNodeIndex(const SceneRef& obj) const {
    if (!obj) return -1;
    for (size_t i = 0; i < m_listNode.size(); ++i)
        if (m_listNode[i] && m_listNode[i]->gameObject() == obj) return static_cast<int32_t>(i);
    return -1;
}

bool RoadControl::CheckPick(const SceneRef& obj) const {
    if (!obj) return false;
    if (obj == m_pCtlObj) return true;
    return GetNodeIndex(obj) >= 0;
}

void RoadControl::SetActive(bool b) {
    if (m_pCtlObj) m_pCtlObj->SetActive(b);
}

void RoadControl::SetPointScale(float s) {
    if (s == m_fScale) return;
    m_fScale = s;
    for (const auto& node : m_listNode)
        if (node) node->transform()->localScale = Vec3{s, s, s};
}

void RoadControl::Rebind(const SceneRef& root) {
    if (!root || !m_pRoad) return;
    if (auto list = root->FindChild("MeshList")) {
        m_pRoad->m_pMeshObj = list;
        if (list->childCount() > 0)
            if (auto r = list->GetChild(0)->GetComponent<Platform::Renderer>()) m_pRoad->SetMaterial(r->sharedMaterial);
    }
    auto old = root->FindChild("RoadControl");
    // This control's own object is never the old one to take apart.
    if (!old || old == m_pCtlObj || !m_listNode.empty()) return;
    std::vector<Vec3> positions;
    for (const auto& child : old->children()) positions.push_back(child->transform()->localPosition - m_nodeOffect);
    Platform::DestroyNow(old);
    for (const auto& p : positions) m_pRoad->AddNode(p, 10);
    m_pRoad->UpdateLine(true);
}

bool RoadControl::UpdatePosChange() {
    if (!m_pRoad) return false;
    bool changed = false;
    for (size_t i = 0; i < m_listNode.size();) {
        const auto& node = m_listNode[i];
        if (!node) {
            const size_t before = m_listNode.size();
            m_pRoad->RemoveNode(static_cast<int32_t>(i));  // removes it here too
            if (m_listNode.size() == before) m_listNode.erase(m_listNode.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            continue;  // the same index holds the next node now
        }
        const Vec3 p = node->transform()->localPosition - m_nodeOffect;
        if (SqrDistance(p, node->m_vPos) >= kVectorChange) {
            node->m_vPos = p;
            m_pRoad->ChangeOnePos(static_cast<int32_t>(i), p, false);
            changed = true;
        }
        ++i;
    }
    if (changed) m_pRoad->UpdateLine(true);
    return changed;
}

void RoadControl::ChangeOneSegment(const SceneRef& nodeObj, int32_t n) {
    const int32_t index = GetNodeIndex(nodeObj);
    if (index >= 0 && m_pRoad) m_pRoad->ChangeOneSegment(index, n);
}

void RoadControl::ChangeAllNodeSegments(int32_t n) {
    for (const auto& node : m_listNode)
        if (node) node->InitSegments(n);
}

void RoadControl::SetRenderLine(bool on) {
    if (!m_lineRender || m_lineRender->enabled() == on) return;
    m_lineRender->enabled(on);
    if (!on || !m_pRoad) return;
    const auto& samples = m_pRoad->GetPosInfo();
    if (samples && !samples->empty() && static_cast<int>(samples->size()) != m_lineRender->positionCount())
        UpdateLineRender(samples);
}

void RoadControl::UpdateLineRender(const Road::Array<Road::PosInfo>& samples) {
    if (!samples || !m_lineRender) return;
    std::vector<Vec3> points;
    points.reserve(samples->size());
    for (const auto& s : *samples) points.push_back(s.vPos + m_nodeOffect);
    m_lineRender->SetPositions(points);
}

void RoadControl::SetRaise(float r) {
    if (r == m_fRaise) return;
    m_fRaise = r;
    m_nodeOffect.y = r + 0.5f;
    for (const auto& node : m_listNode)
        if (node) node->transform()->localPosition = node->m_vPos + m_nodeOffect;
    if (m_listNode.size() > 1 && m_pRoad) UpdateLineRender(m_pRoad->GetPosInfo());
}

void RoadControl::PosToTerrain(bool bCheckByRaycast) {
    if (!m_TerrainUtil || !m_pRoad) return;
    // The spheres sit above their nodes: a downward cast must not land on them.
    std::vector<Platform::Collider*> off;
    if (bCheckByRaycast)
        for (const auto& node : m_listNode)
            if (node)
                for (auto& c : node->gameObject()->GetComponents<Platform::Collider>())
                    if (c->enabled) {
                        c->enabled = false;
                        off.push_back(c.get());
                    }
    for (size_t i = 0; i < m_listNode.size(); ++i) {
        const auto& node = m_listNode[i];
        if (!node) continue;
        Vec3 p = node->m_vPos;
        p.y = m_TerrainUtil->GetPosHeight(p, bCheckByRaycast);
        node->m_vPos = p;
        node->transform()->localPosition = p + m_nodeOffect;
        m_pRoad->ChangeOnePos(static_cast<int32_t>(i), p, false);
    }
    for (auto* c : off) c->enabled = true;
}

void RoadNode::Init(const std::shared_ptr<RoadControl>& control, int32_t nSegments, const Vec3& position) {
    m_pCtl = control;
    m_nSegments = nSegments;
    m_vPos = position;
}

void RoadNode::SetSegments(int32_t n) {
    if (n == m_nSegments) return;
    m_nSegments = n;
    if (auto ctl = m_pCtl.lock()) ctl->ChangeOneSegment(gameObject(), n);
}

}  // namespace OrvaneEngine
