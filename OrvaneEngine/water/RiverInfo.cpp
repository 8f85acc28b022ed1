/*
 * Moves one river between its file record and its live object, and keeps that object for as long
 * as terrain blocks need it. Create builds the river from pData, applies the look and then adds
 * the nodes; SaveData goes the other way. LoadBlock, SetBlockVisible and DestroyBlock share
 * m_listBlock, which decides whether the object is shown and when it is destroyed. The copy
 * methods change the record first and then pass the result to the live river.
 */
#include "OrvaneEngine/water/RiverInfo.h"

#include <cmath>

#include "OrvaneEngine/water/PackedNodes.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {
namespace {

// Compares the squared distance with about 1e-10, so vectors less than about 1e-5 apart count as
// equal.
bool SameVec2(const Platform::Vec2& a, const Platform::Vec2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 9.9999994e-11f;
}

// Positions must be finite and below the limit in magnitude, so a coordinate of exactly 1e9 is
// refused. Widths need only be finite.
bool Sound(const Platform::Vec3& p, float l, float r) {
    for (float v : {p.x, p.y, p.z})
        if (!std::isfinite(v) || std::fabs(v) >= RiverInfo::kMaxCoordinate) return false;
    return std::isfinite(l) && std::isfinite(r);
}

}  // namespace

std::string RiverInfo::GetName() const {
    // The live river's name wins over the record's, which may be older.
    if (pRiver) return pRiver->GetName();
    if (pData && pData->strName) return *pData->strName;
    return {};
}

// Needs a non-null pData; the callers make sure of it.
void RiverInfo::ApplyLook(River& river) {
    const auto& d = *pData;
    river.SetMeshToTerrain(d.bMeshToTerrain);
    river.SetCheckByRaycast(d.bCheckByRaycast);
    river.SetWidth(d.fWidth);
    river.SetRandomWidth(d.fRandomWidth);
    river.SetNodeRandomWidth(d.fNodeRandomWidth);
    river.SetSegments(d.nSegments);
    river.SetUVSwap(d.bUVSwap);
    river.SetUVTiling(d.vUVTiling);
    river.SetAlphaDis(d.bAlphaDis, d.vAlphaDis1, d.vAlphaDis2);
    river.SetDepth(d.fDepth);
    river.SetCutMesh(d.nCutMesh);
    river.SetSortingOrder(d.nOrder);
    river.SetWaterColor(d.WaterColor);
    river.SetMaterialFile(d.materialPath.value_or(std::string()));
    river.SetWaterSpeed(d.fWaterSpeed);
    river.SetRiverWave(d.bRiverWave);
    river.SetRiverEdge(d.bRiverEdge);
    river.SetEdgeMeshToTerrain(d.bEdgeMeshToTerrain);
    river.SetClipRiverBed(d.bClipRiverBed);
    river.SetEdgeWidthScaleByNode(d.bEdgeWidthScaleByNode);
    river.SetEdgeRaise(d.fEdgeRaise);
    river.SetEdgeWidth(d.fEdgeWidth);
    river.SetEdgeMatFile(d.materialEdge.value_or(std::string()));
    river.SetEdgeUV(d.vEdgeUV);
    river.SetEdgeUV_Border(d.vEdgeUV_Border);
}

Platform::Ref<River> RiverInfo::Create(RiverManager* manager, const Platform::Ref<Platform::SceneObject>& parent) {
    // An existing river is returned as it is, without applying the record again.
    if (pRiver) return pRiver;
    if (!pData) pData = std::make_shared<RiverConfig::RiverData>();
    auto& d = *pData;
    // A tiling of zero, which is the record's default, is replaced in the record itself, so
    // ApplyLook below sees 1, 1.
    if (SameVec2(d.vUVTiling, Platform::Vec2(0, 0))) d.vUVTiling = Platform::Vec2(1, 1);
    // Version 1 files switched fades on by their distances alone.
    if (nVer == 1 && (d.vAlphaDis1.x > 0 || d.vAlphaDis1.y > 0 || d.vAlphaDis2.x > 0 || d.vAlphaDis2.y > 0))
        d.bAlphaDis = true;
    pRiver = River::Create(nID, manager, parent);
    if (!pRiver) return pRiver;
    // A null name keeps the river's own ("River " + id).
    if (d.strName) pRiver->SetName(*d.strName);
    ApplyLook(*pRiver);
    DealNodeFile();
    // Called once the look and the nodes are both in place.
    pRiver->UpdateLine(true);
    return pRiver;
}

// Adds the plain nodes first and the packed ones after them, so a record holding both forms yields
// both sets in that order.
void RiverInfo::DealNodeFile() {
    if (!pRiver || !pData) return;
    size_t dropped = 0;
    // Both forms pass through this one filter, and the shared count lets a single log line report
    // the drops.
    auto add = [&](const Platform::Vec3& p, int32_t seg, float l, float r) {
        if (!Sound(p, l, r)) {
            ++dropped;
            return;
        }
        pRiver->AddNode(p, seg, l, r);
    };
    if (pData->Nodes)
        for (const auto& n : *pData->Nodes)
            if (n) add(n->vPos, n->nSegment, n->fLWidth, n->fRWidth);
    std::string why;
    auto packed = PackedNodes::Read(pData->NodesByte, pData->ByteKey, PackedNodes::kRiverRecord, &why);
    // A refusal costs the packed nodes alone; plain nodes added above stay in the river.
    if (!packed) Platform::Log::Error("River " + std::to_string(nID) + ": packed nodes refused: " + why);
    else
        for (const auto& n : *packed) add(n.vPos, n.nSegment, n.fLWidth, n.fRWidth);
    if (dropped)
        Platform::Log::Error("River " + std::to_string(nID) + ": " + std::to_string(dropped) +
                             " nodes dropped (not finite, or a coordinate of 1e9 or more)");
}

// Writes the live river into the record. bSaveBit chooses packed text with its key over a plain
// node list.
void RiverInfo::SaveData(bool bSaveBit) {
    if (!pRiver) return;
    if (!pData) pData = std::make_shared<RiverConfig::RiverData>();
    River& r = *pRiver;
    auto& d = *pData;
    d.nID = r.GetID();
    d.strName = r.GetName();
    d.bMeshToTerrain = r.GetMeshToTerrain();
    d.bCheckByRaycast = r.GetCheckByRaycast();
    d.fWidth = r.GetWidth();
    d.fRandomWidth = r.GetRandomWidth();
    d.fNodeRandomWidth = r.GetNodeRandomWidth();
    d.nSegments = r.GetSegments();
    d.bUVSwap = r.GetUVSwap();
    d.vUVTiling = r.GetUVTiling();
    d.bAlphaDis = r.Parameter().bAlphaDis;
    d.vAlphaDis1 = r.Parameter().vAlphaDis1;
    d.vAlphaDis2 = r.Parameter().vAlphaDis2;
    d.fDepth = r.GetDepth();
    d.nCutMesh = r.GetCutMesh();
    d.nOrder = r.GetSortingOrder();
    d.materialPath = r.GetMaterialFile();
    d.WaterColor = r.GetWaterColor();
    d.fWaterSpeed = r.GetWaterSpeed();
    d.bRiverWave = r.GetRiverWave();
    d.bRiverEdge = r.GetRiverEdge();
    d.bEdgeMeshToTerrain = r.GetEdgeMeshToTerrain();
    d.bClipRiverBed = r.GetClipRiverBed();
    d.bEdgeWidthScaleByNode = r.GetEdgeWidthScaleByNode();
    d.fEdgeRaise = r.GetEdgeRaise();
    d.fEdgeWidth = r.GetEdgeWidth();
    d.materialEdge = r.GetEdgeMatFile();
    d.vEdgeUV = r.GetEdgeUV();
    d.vEdgeUV_Border = r.GetEdgeUV_Border();
    const auto& nodes = r.GetNodeList();
    // A river without nodes leaves the record's node data and blocks as they were; just the look
    // has been updated by now.
    if (nodes.empty()) return;
    // Both node forms are cleared before one is written. Otherwise a leftover packed text would be
    // loaded next to the new plain list, and DealNodeFile would add both.
    d.Nodes.reset();
    d.NodesByte.reset();
    d.ByteKey.reset();
    d.BlockIndex.reset();
    if (auto blocks = r.GetBlockIndex()) d.BlockIndex = *blocks;
    if (bSaveBit) {
        std::vector<PackedNodes::Node> packed;
        packed.reserve(nodes.size());
        for (const auto& n : nodes) packed.push_back({n.vPos, n.nSegment, n.fLWidth, n.fRWidth});
        auto p = PackedNodes::Write(packed, PackedNodes::kRiverRecord);
        d.NodesByte = std::move(p.text);
        d.ByteKey = std::move(p.byteKey);
    } else {
        auto& list = d.Nodes.emplace();
        list.reserve(nodes.size());
        for (const auto& n : nodes)
            list.push_back(std::make_shared<RiverConfig::RiverData::NodeData>(
                RiverConfig::RiverData::NodeData{n.vPos, n.nSegment, n.fLWidth, n.fRWidth}));
    }
}

std::optional<std::vector<int32_t>> RiverInfo::GetSpecialList(const std::u16string& chars, char16_t c) {
    return PackedNodes::SpecialList(chars, c);
}

// Gives the position in m_listBlock, or -1 for an unknown block. The position goes stale once
// DestroyBlock erases an earlier entry.
int32_t RiverInfo::GetBlockIndex(int64_t id) const {
    for (size_t i = 0; i < m_listBlock.size(); ++i)
        if (m_listBlock[i].nBlockID == id) return static_cast<int32_t>(i);
    return -1;
}

void RiverInfo::LoadBlock(int64_t id) {
    if (!pRiver) return;
    // A block already listed is merely shown again, which avoids a second entry and another
    // MeshToTerrain call.
    if (GetBlockIndex(id) >= 0) {
        SetBlockVisible(id, true);
        return;
    }
    m_listBlock.push_back({id, true});
    pRiver->MeshToTerrain(id);
    if (auto obj = pRiver->GetSceneObject()) obj->SetActive(true);
}

// The object stays active while at least one listed block is visible. With blocks 4 and 7 visible,
// hiding 4 changes nothing on screen, and hiding 7 as well switches the object off. The entry is
// updated even when there is no live river.
void RiverInfo::SetBlockVisible(int64_t id, bool visible) {
    if (int32_t i = GetBlockIndex(id); i >= 0) m_listBlock[static_cast<size_t>(i)].bVisible = visible;
    if (!pRiver) return;
    bool any = false;
    for (const auto& b : m_listBlock) any = any || b.bVisible;
    if (auto obj = pRiver->GetSceneObject()) obj->SetActive(any);
}

void RiverInfo::DestroyBlock(int64_t id) {
    if (!pRiver) return;
    if (int32_t i = GetBlockIndex(id); i >= 0) m_listBlock.erase(m_listBlock.begin() + i);
    // The river goes with its last block. Clearing pRiver lets a later Create build a new one from
    // pData, which is kept.
    if (m_listBlock.empty()) {
        pRiver->Destroy();
        pRiver = {};
    }
}

void RiverInfo::CopyFrom(const RiverInfo& src) {
    if (!src.pData) return;
    if (!pData) pData = std::make_shared<RiverConfig::RiverData>();
    // The record comes first because ApplyLook reads from pData. Without a live river the new look
    // waits there for Create.
    pData->CopyPara(*src.pData);
    if (pRiver) ApplyLook(*pRiver);
}

void RiverInfo::CopyNode(const RiverInfo& src) {
    // Unlike CopyFrom, this does nothing without a live river, not even to the record.
    if (!pRiver || !src.pData) return;
    if (!pData) pData = std::make_shared<RiverConfig::RiverData>();
    pData->CopyNode(*src.pData);
    DealNodeFile();
    pRiver->UpdateLine(true);
}

}  // namespace OrvaneEngine
