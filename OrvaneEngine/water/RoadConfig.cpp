/*
 * Moves roads between their saved records and the live objects in the scene. A config read from
 * JSON is checked against size caps before it is handed out. RoadInfo then makes the road, applies
 * the look, adds the nodes and builds the line last, so the strips are built from complete data.
 * SaveData goes the other way and writes the nodes in one form, plain or packed. RoadInfo keeps
 * the record beside the road, and its list of terrain blocks decides when the road is shown and
 * when it is destroyed.
 */
#include "OrvaneEngine/water/RoadConfig.h"

#include <cmath>
#include <mutex>

#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/Road.h"
#include "Platform/IO/Resources.h"
#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec2;
using Platform::Vec3;

// --- records

void RoadConfig::RoadData::CopyPara(const RoadData& src) {
    // Copies the look and leaves id, name, nodes and blocks alone, so one road's settings can be
    // put on another. A new look setting also has to be added to ApplyLook and SaveData.
    bMeshToTerrain = src.bMeshToTerrain;
    bCheckByRaycast = src.bCheckByRaycast;
    fWidth = src.fWidth;
    fRandomWidth = src.fRandomWidth;
    nSegments = src.nSegments;
    bSmoothCorner = src.bSmoothCorner;
    nCornerAngle = src.nCornerAngle;
    bUVSwap = src.bUVSwap;
    vUVTiling = src.vUVTiling;
    bNarrowDis = src.bNarrowDis;
    vNarrowDis1 = src.vNarrowDis1;
    vNarrowDis2 = src.vNarrowDis2;
    bAlphaDis = src.bAlphaDis;
    vAlphaDis1 = src.vAlphaDis1;
    vAlphaDis2 = src.vAlphaDis2;
    fRaise = src.fRaise;
    nCutMesh = src.nCutMesh;
    materialPath = src.materialPath;
    RoadColor = src.RoadColor;
    nOrder = src.nOrder;
}

void RoadConfig::RoadData::CopyNode(const RoadData& src) {
    if (src.Nodes) {
        // Makes new node records, so later edits to one road's nodes do not reach the other. Null
        // entries stay null and keep their place.
        std::vector<std::shared_ptr<NodeData>> nodes;
        nodes.reserve(src.Nodes->size());
        for (const auto& n : *src.Nodes) nodes.push_back(n ? std::make_shared<NodeData>(*n) : nullptr);
        Nodes = std::move(nodes);
    }
    NodesByte = src.NodesByte;
    if (src.ByteKey) ByteKey = *src.ByteKey;
    if (src.BlockIndex) BlockIndex = *src.BlockIndex;
}

// Exact text match: "2.0" gives 2, but "2", an unknown text or no version gives 0.
int32_t RoadConfig::GetVersionID() const {
    if (!Version) return 0;
    if (*Version == "2.0") return 2;
    if (*Version == "1.0") return 1;
    return 0;
}

// Stops at the first problem and describes it in why, which may be null. A config without a road
// list passes. The caps bound how much work and memory a record can ask for when its roads are
// built.
bool RoadConfig::Validate(std::string* why) const {
    auto fail = [why](const std::string& text) {
        if (why) *why = "RoadConfig: " + text;
        return false;
    };
    const size_t roads = Roads ? Roads->size() : 0;
    if (roads > kMaxRoads)
        return fail(std::to_string(roads) + " roads are above the cap of " + std::to_string(kMaxRoads));
    const int64_t cap = BezierUtils::MaxSamples;
    for (size_t i = 0; i < roads; ++i) {
        const auto& r = (*Roads)[i];
        if (!r) return fail("Roads[" + std::to_string(i) + "] is null");
        const std::string at = "road " + std::to_string(r->nID);
        // The packed count is worked out from the text's length without decoding it, so an
        // oversized list is refused cheaply.
        const int64_t packed = r->NodesByte ? static_cast<int64_t>(r->NodesByte->size() / PackedNodes::kRoadRecord) : 0;
        const int64_t nodes = static_cast<int64_t>(r->Nodes ? r->Nodes->size() : 0) + packed;
        if (nodes > cap)
            return fail(at + ": " + std::to_string(nodes) + " nodes are above the cap of " + std::to_string(cap));
        // Summed in 64 bits, so many large 32-bit counts cannot wrap below the cap. Null nodes and
        // counts of zero or less add nothing: 10, -1 and 20 make 30. Packed nodes are not
        // included, as their counts are unknown until decoded.
        int64_t samples = 0;
        if (r->Nodes)
            for (const auto& n : *r->Nodes)
                if (n && n->nSegment > 0) samples += n->nSegment;
        if (samples > cap)
            return fail(at + ": " + std::to_string(samples) + " samples are above the cap of " + std::to_string(cap));
        if (r->ByteKey && r->ByteKey->size() > static_cast<size_t>(cap) * PackedNodes::kRoadRecord)
            return fail(at + ": ByteKey is longer than any packed node list");
    }
    return true;
}

void RoadConfigAsset::Register() {
    static std::once_flag once;
    // Repeated calls register the reader once.
    std::call_once(once, [] {
        Platform::Resources::RegisterRecord<RoadConfigAsset>("RoadConfigAsset", [](const Platform::Json& j) {
            auto asset = Platform::Reflect::JsonRecord::Read<RoadConfigAsset>(j, Platform::Reflect::JsonRecord::World());
            std::string why;
            // A config over a cap leaves the reader as an exception, so it never reaches RoadInfo
            // through this path.
            if (asset && asset->config && !asset->config->Validate(&why)) throw std::runtime_error(why);
            return asset;
        });
    });
}

// --- the entry

namespace {
// NaN, infinity and values of 1e9 or more on any axis are refused.
bool Usable(const Vec3& p) {
    auto ok = [](float v) { return std::isfinite(v) && std::fabs(v) < 1e9f; };
    return ok(p.x) && ok(p.y) && ok(p.z);
}
bool NearZero(const Vec2& v) { return v.x * v.x + v.y * v.y < 9.9999994e-11f; }
}  // namespace

std::string RoadInfo::GetName() const {
    // The live road comes first, since it may have been renamed after the record was read.
    if (pRoad) return pRoad->GetName();
    if (pData && pData->strName) return *pData->strName;
    return std::string();
}

// Needs both pRoad and pData; callers check. In Create it runs before any node exists, so the
// setters store their values and have no strips to rebuild. On a live road each changed setting
// can cause its own rebuild.
void RoadInfo::ApplyLook(bool withName) {
    const auto& d = *pData;
    Road& r = *pRoad;
    if (withName) r.SetName(d.strName.value_or(std::string()));
    r.SetMeshToTerrain(d.bMeshToTerrain);
    r.SetCheckByRaycast(d.bCheckByRaycast);
    r.SetWidth(d.fWidth);
    r.SetRandomWidth(d.fRandomWidth);
    r.SetSegments(d.nSegments);
    r.SetSmoothCorner(d.bSmoothCorner, d.nCornerAngle);
    r.SetUVSwap(d.bUVSwap);
    r.SetUVTiling(d.vUVTiling);
    r.SetNarrowDis(d.bNarrowDis, d.vNarrowDis1, d.vNarrowDis2);
    r.SetAlphaDis(d.bAlphaDis, d.vAlphaDis1, d.vAlphaDis2);
    // The record keeps the raise in hundredths: 1 becomes 0.01 here, and SaveData multiplies by
    // 100 to get 1 back.
    r.SetRaise(d.fRaise * 0.01f);
    r.SetCutMesh(d.nCutMesh);
    r.SetRoadColor(d.RoadColor);
    // A null or empty path loads nothing: the road stays without a material.
    r.SetMaterialFile(d.materialPath.value_or(std::string()));
    // After the material, so a material set at once gets the queue here. One that loads later
    // takes it from the stored order in UpdateMaterial.
    r.SetSortingOrder(d.nOrder);
}

Platform::Ref<Road> RoadInfo::Create(RoadManager* manager, const Platform::Ref<Platform::SceneObject>& parent) {
    // A second call returns the same road without applying the record again.
    if (pRoad) return pRoad;
    if (!pData) pData = std::make_shared<RoadConfig::RoadData>();
    // A tiling of zero would stretch one texel over the road, so it is read as unset and becomes
    // (1, 1).
    if (NearZero(pData->vUVTiling)) pData->vUVTiling = Vec2(1, 1);
    // In version 1 records a positive fade distance is enough to switch the fade on: a start of
    // (5, 0, 1) sets bAlphaDis. The z values are not tested. The flag is written into the record,
    // so a copy of it carries the flag too.
    if (nVer == 1 && (pData->vAlphaDis1.x > 0 || pData->vAlphaDis1.y > 0 || pData->vAlphaDis2.x > 0 ||
                      pData->vAlphaDis2.y > 0))
        pData->bAlphaDis = true;
    pRoad = Road::Create(nID, manager, parent);
    ApplyLook(true);
    DealNodeFile();
    pRoad->UpdateLine(true);
    return pRoad;
}

// Appends the plain nodes, then the packed ones, to what the road already has. The line is not
// rebuilt here; callers run UpdateLine afterwards.
void RoadInfo::DealNodeFile() {
    if (!pRoad || !pData) return;
    const std::string at = "RoadConfig: road " + std::to_string(nID);
    auto add = [&](const Vec3& p, int32_t seg, size_t index, const char* form) {
        // A bad node is logged and left out, and the rest of the road is still built.
        if (!Usable(p)) {
            Platform::Log::Error(at + ": " + form + " node " + std::to_string(index) +
                                 " is not finite or beyond 1e9; dropped");
            return;
        }
        pRoad->AddNode(p, seg);
    };
    if (pData->Nodes)
        for (size_t i = 0; i < pData->Nodes->size(); ++i)
            if (const auto& n = (*pData->Nodes)[i]) add(n->vPos, n->nSegment, i, "plain");
    std::string why;
    const auto packed = PackedNodes::Read(pData->NodesByte, pData->ByteKey, PackedNodes::kRoadRecord, &why);
    // If the packed list is refused, the plain nodes added above stay.
    if (!packed) {
        Platform::Log::Error(at + ": packed nodes refused: " + why);
        return;
    }
    for (size_t i = 0; i < packed->size(); ++i) add((*packed)[i].vPos, (*packed)[i].nSegment, i, "packed");
}

void RoadInfo::SaveData(bool bSaveBit) {
    if (!pRoad) return;
    if (!pData) pData = std::make_shared<RoadConfig::RoadData>();
    auto& d = *pData;
    Road& r = *pRoad;
    const auto& para = r.Parameter();
    d.nID = r.GetID();
    d.strName = r.GetName();
    d.bMeshToTerrain = r.GetMeshToTerrain();
    d.bCheckByRaycast = r.GetCheckByRaycast();
    d.fWidth = r.GetWidth();
    d.fRandomWidth = r.GetRandomWidth();
    d.nSegments = r.GetSegments();
    d.bSmoothCorner = para.bSmoothCorner;
    d.nCornerAngle = para.nCornerAngle;
    d.bUVSwap = r.GetUVSwap();
    d.vUVTiling = r.GetUVTiling();
    d.bNarrowDis = para.bNarrowDis;
    d.vNarrowDis1 = para.vNarrowDis1;
    d.vNarrowDis2 = para.vNarrowDis2;
    d.bAlphaDis = para.bAlphaDis;
    d.vAlphaDis1 = para.vAlphaDis1;
    d.vAlphaDis2 = para.vAlphaDis2;
    d.fRaise = r.GetRaise() * 100.f;
    d.nCutMesh = r.GetCutMesh();
    d.materialPath = r.GetMaterialFile();
    d.RoadColor = r.GetRoadColor();
    d.nOrder = r.GetSortingOrder();
    const auto& nodes = r.GetNodeList();
    // The settings above are saved even for a road without nodes; the stored node lists are then
    // left as they are.
    if (nodes.empty()) return;
    // All node forms are cleared before one is written. DealNodeFile reads both forms, so leaving
    // the other in place would load the nodes twice.
    d.Nodes.reset();
    d.NodesByte.reset();
    d.ByteKey.reset();
    auto blocks = r.GetBlockIndex();
    if (blocks)
        d.BlockIndex = *blocks;
    else
        d.BlockIndex.reset();
    if (bSaveBit) {
        std::vector<PackedNodes::Node> packed;
        packed.reserve(nodes.size());
        // Roads have no values for the last two fields, so they are zero.
        for (const auto& n : nodes) packed.push_back({n.vPos, n.nSegment, 0, 0});
        auto p = PackedNodes::Write(packed, PackedNodes::kRoadRecord);
        d.NodesByte = std::move(p.text);
        // The text and its byteKey come from one Write and must be stored together, since Read
        // takes both.
        d.ByteKey = std::move(p.byteKey);
    } else {
        std::vector<std::shared_ptr<RoadConfig::RoadData::NodeData>> plain;
        plain.reserve(nodes.size());
        for (const auto& n : nodes) {
            auto p = std::make_shared<RoadConfig::RoadData::NodeData>();
            p->vPos = n.vPos;
            p->nSegment = n.nSegment;
            plain.push_back(std::move(p));
        }
        d.Nodes = std::move(plain);
    }
}

std::optional<std::vector<int32_t>> RoadInfo::GetSpecialList(const std::u16string& chars, char16_t c) {
    return PackedNodes::SpecialList(chars, c);
}

int32_t RoadInfo::GetBlockIndex(int64_t nBlockID) const {
    for (size_t i = 0; i < m_listBlock.size(); ++i)
        if (m_listBlock[i].nBlockID == nBlockID) return static_cast<int32_t>(i);
    return -1;
}

// A known block is just made visible again. For a new one the road is draped again, as its terrain
// may now be there to lie on.
void RoadInfo::LoadBlock(int64_t nBlockID) {
    if (!pRoad) return;
    if (GetBlockIndex(nBlockID) >= 0) {
        SetBlockVisible(nBlockID, true);
        return;
    }
    m_listBlock.push_back({nBlockID, true});
    pRoad->MeshToTerrain();
    if (auto obj = pRoad->GetSceneObject()) obj->SetActive(true);
}

// The road is one object across all its blocks, so it stays active while at least one is visible:
// with block 3 hidden and block 4 visible it is shown. An unknown id changes no entry.
void RoadInfo::SetBlockVisible(int64_t nBlockID, bool bVisible) {
    const int32_t i = GetBlockIndex(nBlockID);
    if (i >= 0) m_listBlock[static_cast<size_t>(i)].bVisible = bVisible;
    if (!pRoad) return;
    bool any = false;
    for (const auto& b : m_listBlock) any = any || b.bVisible;
    if (auto obj = pRoad->GetSceneObject()) obj->SetActive(any);
}

void RoadInfo::DestroyBlock(int64_t nBlockID) {
    if (!pRoad) return;
    const int32_t i = GetBlockIndex(nBlockID);
    if (i >= 0) m_listBlock.erase(m_listBlock.begin() + i);
    // With no block left the road is destroyed and the handle cleared, so Create makes a new one
    // instead of returning the old. The record stays for that.
    if (m_listBlock.empty()) {
        pRoad->Destroy();
        pRoad = {};
    }
}

// Takes over the look, not the nodes, and updates a live road at once. The name is kept.
void RoadInfo::CopyFrom(const RoadInfo& src) {
    if (!src.pData) return;
    if (!pData) pData = std::make_shared<RoadConfig::RoadData>();
    pData->CopyPara(*src.pData);
    if (pRoad) ApplyLook(false);
}

// Unlike CopyFrom, this needs a live road, because the nodes are added to it straight away and the
// line is rebuilt once at the end.
void RoadInfo::CopyNode(const RoadInfo& src) {
    if (!pRoad || !src.pData) return;
    if (!pData) pData = std::make_shared<RoadConfig::RoadData>();
    pData->CopyNode(*src.pData);
    DealNodeFile();
    pRoad->UpdateLine(true);
}

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::RoadConfig::RoadData::NodeData);
ORVANE_REGISTER(OrvaneEngine::RoadConfig::RoadData);
ORVANE_REGISTER(OrvaneEngine::RoadConfig);
ORVANE_REGISTER(OrvaneEngine::RoadConfigAsset);
