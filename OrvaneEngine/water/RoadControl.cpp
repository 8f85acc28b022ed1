/*
 * Ties the shared strip-editing template to roads: Init binds the road and mirrors its existing
 * nodes as editing nodes, while the small forwarders pass samples and raise changes to the base.
 */
#include "OrvaneEngine/water/RoadControl.h"

#include "OrvaneEngine/water/StripControlImpl.h"

namespace OrvaneEngine {

// Explicit instantiation emits the template members here, where Road and RoadNode are complete.
template class StripControl<RoadControl, Road, RoadNode>;
template class StripNode<RoadControl>;

void RoadControl::Init(Road* road, const SceneRef& parent, float fRaise) {
    m_pRoad = road;
    InitControl(road, parent);
    m_fRaise = fRaise;
    // A raise of 0.01 gives an offset of 0.51.
    m_nodeOffect.y = fRaise + 0.5f;
    if (m_pRoad)
        for (const auto& node : m_pRoad->GetNodeList()) AddNode(node.vPos, node.nSegment);
}

void RoadControl::AddNode(const Platform::Vec3& position, int32_t nSegment) { m_listNode.push_back(CreateNode(position, nSegment)); }

void RoadControl::UpdateLineRender(const Road::Array<Road::PosInfo>& samples) { DrawSamples(samples); }

void RoadControl::SetRaise(float r) { SetHeightOffset(m_fRaise, r); }

void RoadControl::SetOwnerMeshObj(const SceneRef& list) { m_pRoad->m_pMeshObj = list; }

}  // namespace OrvaneEngine
