/*
 * Fills the river's editing aid from its node list and passes width edits back to it. Init comes
 * first, as it sets the owner, and RiverNode::SetWidth reaches the river through the control's
 * ChangeOneWidth.
 */
#include "OrvaneEngine/water/RiverControl.h"

#include "OrvaneEngine/water/StripControlImpl.h"

namespace OrvaneEngine {

template class StripControl<RiverControl, River, RiverNode>;
template class StripNode<RiverControl>;

void RiverControl::Init(River* river, const SceneRef& parent, float fDepth) {
    m_pRiver = river;
    InitControl(river, parent);
    m_fDepth = fDepth;
    // Set before the nodes are added below; a depth of 1 gives 1.5.
    m_nodeOffect.y = fDepth + 0.5f;
    if (m_pRiver)
        for (const auto& node : m_pRiver->GetNodeList()) AddNode(node);
}

void RiverControl::AddNode(const River::NodeInfo& info) {
    auto node = CreateNode(info.vPos, info.nSegment);
    node->SetWidth(info.fLWidth, info.fRWidth);
    m_listNode.push_back(node);
}

void RiverControl::ChangeOneWidth(const SceneRef& nodeObj, float fLWidth, float fRWidth) {
    const int32_t index = GetNodeIndex(nodeObj);
    // A negative index means the object is no node here, and the change is dropped.
    if (index >= 0 && m_pRiver) m_pRiver->ChangeOneWidth(index, fLWidth, fRWidth);
}

void RiverControl::UpdateLineRender(const std::shared_ptr<River::Samples>& samples) { DrawSamples(samples); }

void RiverControl::SetDepth(float depth) { SetHeightOffset(m_fDepth, depth); }

void RiverNode::SetWidth(float fLWidth, float fRWidth) {
    // Unchanged widths stop here, so the river is not told of them.
    if (fLWidth == m_fLWidth && fRWidth == m_fRWidth) return;
    m_fLWidth = fLWidth;
    m_fRWidth = fRWidth;
    if (auto ctl = m_pCtl.lock()) ctl->ChangeOneWidth(gameObject(), fLWidth, fRWidth);
}

}  // namespace OrvaneEngine
