/*
 * Keeps a row of movable spheres in step with the nodes of the strip they edit. A sphere stands at
 * its node's position plus m_nodeOffect, while m_vPos holds the position without it, so code that
 * places a sphere adds the offset and code that reads one subtracts it. UpdatePosChange finds
 * moved or vanished spheres and passes them to the owner by index, which means m_listNode and the
 * owner's nodes must stay in the same order. Segment edits start at a node and pass through the
 * control to the owner.
 */
#pragma once
// Member definitions of StripControl and StripNode; included only by the source files that
// instantiate them (RiverControl.cpp, RoadControl.cpp).
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/StripControl.h"
#include "Platform/Graphics/Primitives.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"

namespace OrvaneEngine {

namespace strip_detail {

// Compared with a squared distance, so a node counts as moved from about 0.00001 units on.
constexpr float kVectorChange = 9.9999994e-11f;

inline float SqrDistance(const Platform::Vec3& a, const Platform::Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace strip_detail

template <class D, class O, class N>
void StripControl<D, O, N>::InitControl(O* owner, const SceneRef& parent) {
    using Platform::Vec3;
    m_TerrainUtil = owner ? owner->GetTerrainUtil() : nullptr;
    m_pCtlObj = parent ? Platform::SceneObject::Create(D::kObjectName, parent) : Platform::SceneObject::Create(D::kObjectName);
    m_pCtlObj->transform()->localPosition = Vec3{0, 0, 0};
    m_lineRender = m_pCtlObj->template AddComponent<Platform::LineRenderer>();
    // The points are local to the control object, so the line follows when that object moves.
    m_lineRender->useWorldSpace = false;
    m_lineRender->startWidth = 0.1f;
    m_lineRender->endWidth = 0.1f;
    m_lineRender->enabled(false);
    // A material that is already set is kept. When the shader is not found m_pMaterial stays null,
    // and CreateNode assigns that null to its spheres.
    if (!m_pMaterial) {
        if (auto shader = EngineIO::Instance()->ShaderFind("Unlit/Color")) {
            m_pMaterial = std::make_shared<Platform::Material>(shader);
            m_pMaterial->SetColor("_Color", Platform::Color{1, 0, 1, 1});
        }
    }
}

// The node is returned but not entered in m_listNode; that is left to the caller, as in
// InsertNode. shared_from_this needs the control to be held by a shared_ptr already. With the
// default offset, a position at height 2 puts the sphere at 2.5 while the node keeps 2.
template <class D, class O, class N>
Platform::Ref<N> StripControl<D, O, N>::CreateNode(const Platform::Vec3& position, int32_t nSegment) {
    auto sphere = Platform::Primitives::Sphere(m_pCtlObj);
    sphere->name = "Node";
    auto* t = sphere->transform();
    t->localPosition = position + m_nodeOffect;
    t->localScale = Platform::Vec3{m_fScale, m_fScale, m_fScale};
    if (auto r = sphere->template GetComponent<Platform::MeshRenderer>()) r->sharedMaterial = m_pMaterial;
    auto node = sphere->template AddComponent<N>();
    node->Init(this->shared_from_this(), nSegment, position);
    return node;
}

// Works only between two existing nodes, so index 0 and the list's size are ignored. With nodes at
// x 0 and x 10, index 1 makes a node at x 5 and the old node 1 becomes node 2.
template <class D, class O, class N>
void StripControl<D, O, N>::InsertNode(int32_t index, int32_t nSegment) {
    using Platform::Vec3;
    if (index <= 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    const auto& a = m_listNode[size_t(index - 1)];
    const auto& b = m_listNode[size_t(index)];
    // A node whose sphere is gone counts at the origin until UpdatePosChange removes it.
    const Vec3 pa = a ? a->m_vPos : Vec3{}, pb = b ? b->m_vPos : Vec3{};
    auto node = CreateNode((pa + pb) * 0.5f, nSegment);
    m_listNode.insert(m_listNode.begin() + index, node);
}

// An entry whose sphere is already gone is still erased. Only this list changes; the owner is not
// told.
template <class D, class O, class N>
void StripControl<D, O, N>::RemoveNode(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return;
    if (auto& node = m_listNode[size_t(index)]) Platform::DestroyNow(node->gameObject());
    m_listNode.erase(m_listNode.begin() + index);
}

template <class D, class O, class N>
Platform::Ref<N> StripControl<D, O, N>::GetNode(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_listNode.size())) return {};
    return m_listNode[size_t(index)];
}

// Entries without a sphere are passed over but still counted, so the result stays a true position
// in the list.
template <class D, class O, class N>
int32_t StripControl<D, O, N>::GetNodeIndex(const SceneRef& obj) const {
    if (!obj) return -1;
    for (size_t i = 0; i < m_listNode.size(); ++i)
        if (m_listNode[i] && m_listNode[i]->gameObject() == obj) return static_cast<int32_t>(i);
    return -1;
}

template <class D, class O, class N>
bool StripControl<D, O, N>::CheckPick(const SceneRef& obj) const {
    if (!obj) return false;
    if (obj == m_pCtlObj) return true;
    return GetNodeIndex(obj) >= 0;
}

template <class D, class O, class N>
void StripControl<D, O, N>::SetActive(bool b) {
    if (m_pCtlObj) m_pCtlObj->SetActive(b);
}

// The scale is kept as well as applied, because CreateNode reads it for nodes made later.
template <class D, class O, class N>
void StripControl<D, O, N>::SetPointScale(float s) {
    if (s == m_fScale) return;
    m_fScale = s;
    for (const auto& node : m_listNode)
        if (node) node->transform()->localScale = Platform::Vec3{s, s, s};
}

// Takes over what already hangs under root: the mesh list with the material of its first child,
// then the nodes of an earlier control object. Nodes are rebuilt only while this control has none,
// so a second call cannot double them.
template <class D, class O, class N>
void StripControl<D, O, N>::Rebind(const SceneRef& root) {
    O* owner = StripOwnerOf();
    if (!root || !owner) return;
    if (auto list = root->FindChild("MeshList")) {
        Self().SetOwnerMeshObj(list);
        if (list->childCount() > 0)
            if (auto r = list->GetChild(0)->template GetComponent<Platform::Renderer>()) owner->SetMaterial(r->sharedMaterial);
    }
    auto old = root->FindChild(D::kObjectName);
    // This control's own object is never the old one to take apart.
    if (!old || old == m_pCtlObj || !m_listNode.empty()) return;
    std::vector<Platform::Vec3> positions;
    // The positions are read out before DestroyNow, which takes the children with it. The offset
    // must equal the one the old spheres were placed with, or the rebuilt nodes shift in height.
    for (const auto& child : old->children()) positions.push_back(child->transform()->localPosition - m_nodeOffect);
    Platform::DestroyNow(old);
    for (const auto& p : positions) Self().AddDefaultOwnerNode(p);
    owner->UpdateLine(true);
}

// Meant to be called repeatedly. However many nodes moved or vanished, the owner's UpdateLine runs
// once, after the loop, and the result tells whether it ran.
template <class D, class O, class N>
bool StripControl<D, O, N>::UpdatePosChange() {
    O* owner = StripOwnerOf();
    if (!owner) return false;
    bool changed = false;
    for (size_t i = 0; i < m_listNode.size();) {
        const auto& node = m_listNode[i];
        if (!node) {
            const size_t before = m_listNode.size();
            owner->RemoveNode(static_cast<int32_t>(i));  // removes it here too
            // Erasing here when the owner left the list as it was makes the list shrink on each
            // pass, so the loop cannot hang on a dead entry.
            if (m_listNode.size() == before) m_listNode.erase(m_listNode.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            continue;  // the same index holds the next node now
        }
        const Platform::Vec3 p = node->transform()->localPosition - m_nodeOffect;
        if (strip_detail::SqrDistance(p, node->m_vPos) >= strip_detail::kVectorChange) {
            node->m_vPos = p;
            owner->ChangeOnePos(static_cast<int32_t>(i), p, false);
            changed = true;
        }
        ++i;
    }
    if (changed) owner->UpdateLine(true);
    return changed;
}

template <class D, class O, class N>
void StripControl<D, O, N>::ChangeOneSegment(const SceneRef& nodeObj, int32_t n) {
    const int32_t index = GetNodeIndex(nodeObj);
    O* owner = StripOwnerOf();
    if (index >= 0 && owner) owner->ChangeOneSegment(index, n);
}

// Uses InitSegments so that the nodes do not each report back to the owner.
template <class D, class O, class N>
void StripControl<D, O, N>::ChangeAllNodeSegments(int32_t n) {
    for (const auto& node : m_listNode)
        if (node) node->InitSegments(n);
}

template <class D, class O, class N>
void StripControl<D, O, N>::SetRenderLine(bool on) {
    if (!m_lineRender || m_lineRender->enabled() == on) return;
    m_lineRender->enabled(on);
    O* owner = StripOwnerOf();
    if (!on || !owner) return;
    // Turning the line on refills it only when the number of samples differs from the number of
    // points it holds. UpdateLineRender has to come from the derived control.
    const auto& samples = owner->GetPosInfo();
    if (samples && !samples->empty() && static_cast<int>(samples->size()) != m_lineRender->positionCount())
        Self().UpdateLineRender(samples);
}

template <class D, class O, class N>
template <class SamplesPtr>
void StripControl<D, O, N>::DrawSamples(const SamplesPtr& samples) {
    if (!samples || !m_lineRender) return;
    std::vector<Platform::Vec3> points;
    points.reserve(samples->size());
    // Raised by the same offset as the spheres, so the line runs at their height.
    for (const auto& s : *samples) points.push_back(s.vPos + m_nodeOffect);
    m_lineRender->SetPositions(points);
}

// An offset of 1 gives a node offset of 1.5. The spheres are moved at once while m_vPos stays;
// otherwise the next UpdatePosChange would take the new offset for a move of the nodes.
template <class D, class O, class N>
void StripControl<D, O, N>::SetHeightOffset(float& field, float offset) {
    if (offset == field) return;
    field = offset;
    m_nodeOffect.y = offset + 0.5f;
    for (const auto& node : m_listNode)
        if (node) node->transform()->localPosition = node->m_vPos + m_nodeOffect;
    O* owner = StripOwnerOf();
    if (m_listNode.size() > 1 && owner) Self().UpdateLineRender(owner->GetPosInfo());
}

template <class D, class O, class N>
void StripControl<D, O, N>::PosToTerrain(bool bCheckByRaycast) {
    O* owner = StripOwnerOf();
    if (!m_TerrainUtil || !owner) return;
    // The spheres sit above their nodes: a downward cast must not land on them.
    std::vector<Platform::Collider*> off;
    if (bCheckByRaycast)
        for (const auto& node : m_listNode)
            if (node)
                for (auto& c : node->gameObject()->template GetComponents<Platform::Collider>())
                    if (c->enabled) {
                        // Only colliders that were enabled are noted, so the loop at the end does
                        // not switch on one that was off before.
                        c->enabled = false;
                        off.push_back(c.get());
                    }
    for (size_t i = 0; i < m_listNode.size(); ++i) {
        const auto& node = m_listNode[i];
        if (!node) continue;
        Platform::Vec3 p = node->m_vPos;
        p.y = m_TerrainUtil->GetPosHeight(p, bCheckByRaycast);
        // Node and sphere are changed together, so a later UpdatePosChange sees no difference and
        // does not report this move again.
        node->m_vPos = p;
        node->transform()->localPosition = p + m_nodeOffect;
        owner->ChangeOnePos(static_cast<int32_t>(i), p, false);
    }
    for (auto* c : off) c->enabled = true;
}

template <class C>
void StripNode<C>::Init(const std::shared_ptr<C>& control, int32_t nSegments, const Platform::Vec3& position) {
    // Held weakly because the control's list refers to the nodes.
    m_pCtl = control;
    m_nSegments = nSegments;
    m_vPos = position;
}

// The count is stored before the control is told, so a call coming back with the same number ends
// at the first test. With the control gone the node still keeps its new count.
template <class C>
void StripNode<C>::SetSegments(int32_t n) {
    if (n == m_nSegments) return;
    m_nSegments = n;
    if (auto ctl = m_pCtl.lock()) ctl->ChangeOneSegment(gameObject(), n);
}

}  // namespace OrvaneEngine
