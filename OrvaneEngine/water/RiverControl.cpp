#include "OrvaneEngine/water/RiverControl.h"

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

void RiverControl::Init(River* river, const SceneRef& parent, float fDepth) {
    m_pRiver = river;
    m_TerrainUtil = river ? river->GetTerrainUtil() : nullptr;
    m_pCtlObj = parent ? Platform::SceneObject::Create("RiverControl", parent) : Platform::SceneObject::Create("RiverControl");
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
    m_fDepth = fDepth;
    m_nodeOffect.y = fDepth + 0.5f;
    if (m_pRiver)
        for (const auto& node : m_pRiver->GetNodeList()) AddNode(node);
}

Platform::Ref<RiverNode> RiverControl::CreateNode(const Vec3& position, int32_t nSegment) {
    auto sphere = Platform::Primitives::Sphere(m_pCtlObj);
    sphere->name = "Node";
    auto* t = sphere->transform();
    t->localPosition = position + m_nodeOffect;
    t->localScale = Vec3{m_fScale, m_fScale, m_fScale};
    if (auto r = sphere->GetComponent<Platform::MeshRenderer>()) r->sharedMaterial = m_pMaterial;
    auto node = sphere->AddComponent<RiverNode>();
    node->Init(shared_from_this(), nSegment, position);
    return node;
}

void RiverControl::AddNode(const River::NodeInfo& info) {
    auto node = CreateNode(info.vPos, info.nSegment);
    node->SetWidth(info.fLWidth, info.fRWidth);
    m_listNode.push_back(node);
}

void RiverControl::InsertNode(int32_t index, int32_t nSegment) {
    if (index <= 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    const auto& a = m_listNode[size_t(index - 1)];
    const auto& b = m_listNode[size_t(index)];
    // A node whose sphere is gone counts at the origin until UpdatePosChange removes it.
    const Vec3 pa = a ? a->m_vPos : Vec3{}, pb = b ? b->m_vPos : Vec3{};
    auto node = CreateNode((pa + pb) * 0.5f, nSegment);
    m_listNode.insert(m_listNode.begin() + index, node);
}

void RiverControl::RemoveNode(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    if (auto& node = m_listNode[size_t(index)]) Platform::DestroyNow(node->gameObject());
    m_listNode.erase(m_listNode.begin() + index);
}

Platform::Ref<RiverNode> RiverControl::GetNode(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return {};
    return m_listNode[size_t(index)];
}

int32_t RiverControl::GetNodeIndex(const SceneRef& obj) const {
    if (!obj) return -1;
    for (size_t i = 0; i < m_listNode.size(); ++i)
        if (m_listNode[i] && m_listNode[i]->gameObject() == obj) return static_cast<int32_t>(i);
    return -1;
}

bool RiverControl::CheckPick(const SceneRef& obj) const {
    if (!obj) return false;
    if (obj == m_pCtlObj) return true;
    return GetNodeIndex(obj) >= 0;
}

void RiverControl::SetActive(bool b) {
    if (m_pCtlObj) m_pCtlObj->SetActive(b);
}

void RiverControl::SetPointScale(float s) {
    if (s == m_fScale) return;
    m_fScale = s;
    for (const auto& node : m_listNode)
        if (node) node->transform()->localScale = Vec3{s, s, s};
}

void RiverControl::Rebind(const SceneRef& root) {
    if (!root || !m_pRiver) return;
    if (auto list = root->FindChild("MeshList")) {
        m_pRiver->m_pMeshObj = list;
        if (list->childCount() > 0)
            if (auto r = list->GetChild(0)->GetComponent<Platform::Renderer>()) m_pRiver->SetMaterial(r->sharedMaterial);
    }
    auto old = root->FindChild("RiverControl");
    // This control's own object is never the old one to take apart.
    if (!old || old == m_pCtlObj || !m_listNode.empty()) return;
    std::vector<Vec3> positions;
    for (const auto& child : old->children()) positions.push_back(child->transform()->localPosition - m_nodeOffect);
    Platform::DestroyNow(old);
    for (const auto& p : positions) m_pRiver->AddNode(p, 10, 1, 1);
    m_pRiver->UpdateLine(true);
}

bool RiverControl::UpdatePosChange() {
    if (!m_pRiver) return false;
    bool changed = false;
    for (size_t i = 0; i < m_listNode.size();) {
        const auto& node = m_listNode[i];
        if (!node) {
            const size_t before = m_listNode.size();
            m_pRiver->RemoveNode(static_cast<int32_t>(i));  // removes it here too
            if (m_listNode.size() == before) m_listNode.erase(m_listNode.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            continue;  // the same index holds the next node now
        }
        const Vec3 p = node->transform()->localPosition - m_nodeOffect;
        if (SqrDistance(p, node->m_vPos) >= kVectorChange) {
            node->m_vPos = p;
            m_pRiver->ChangeOnePos(static_cast<int32_t>(i), p, false);
            changed = true;
        }
        ++i;
    }
    if (changed) m_pRiver->UpdateLine(true);
    return changed;
}

void RiverControl::ChangeOneSegment(const SceneRef& nodeObj, int32_t n) {
    const int32_t index = GetNodeIndex(nodeObj);
    if (index >= 0 && m_pRiver) m_pRiver->ChangeOneSegment(index, n);
}

void RiverControl::ChangeOneWidth(const SceneRef& nodeObj, float fLWidth, float fRWidth) {
    const int32_t index = GetNodeIndex(nodeObj);
    if (index >= 0 && m_pRiver) m_pRiver->ChangeOneWidth(index, fLWidth, fRWidth);
}

void RiverControl::ChangeAllNodeSegments(int32_t n) {
    for (const auto& node : m_listNode)
        if (node) node->InitSegments(n);
}

void RiverControl::SetRenderLine(bool on) {
    if (!m_lineRender || m_lineRender->enabled() == on) return;
    m_lineRender->enabled(on);
    if (!on || !m_pRiver) return;
    const auto& samples = m_pRiver->GetPosInfo();
    if (samples && !samples->empty() && static_cast<int>(samples->size()) != m_lineRender->positionCount())
        UpdateLineRender(samples);
}

void RiverControl::UpdateLineRender(const std::shared_ptr<River::Samples>& samples) {
    if (!samples || !m_lineRender) return;
    std::vector<Vec3> points;
    points.reserve(samples->size());
    for (const auto& s : *samples) points.push_back(s.vPos + m_nodeOffect);
    m_lineRender->SetPositions(points);
}

void RiverControl::SetDepth(float depth) {
    if (depth == m_fDepth) return;
    m_fDepth = depth;
    m_nodeOffect.y = depth + 0.5f;
    for (const auto& node : m_listNode)
        if (node) node->transform()->localPosition = node->m_vPos + m_nodeOffect;
    if (m_listNode.size() > 1 && m_pRiver) UpdateLineRender(m_pRiver->GetPosInfo());
}

void RiverControl::PosToTerrain(bool bCheckByRaycast) {
    if (!m_TerrainUtil || !m_pRiver) return;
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
        m_pRiver->ChangeOnePos(static_cast<int32_t>(i), p, false);
    }
    for (auto* c : off) c->enabled = true;
}

void RiverNode::Init(const std::shared_ptr<RiverControl>& control, int32_t nSegments, const Vec3& position) {
    m_pCtl = control;
    m_nSegments = nSegments;
    m_vPos = position;
}

void RiverNode::SetSegments(int32_t n) {
    if (n == m_nSegments) return;
    m_nSegments = n;
    if (auto ctl = m_pCtl.lock()) ctl->ChangeOneSegment(gameObject(), n);
}

void RiverNode::SetWidth(float fLWidth, float fRWidth) {
    if (fLWidth == m_fLWidth && fRWidth == m_fRWidth) return;
    m_fLWidth = fLWidth;
    m_fRWidth = fRWidth;
    if (auto ctl = m_pCtl.lock()) ctl->ChangeOneWidth(gameObject(), fLWidth, fRWidth);
}

}  // namespace OrvaneEngine
