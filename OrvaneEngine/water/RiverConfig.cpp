/*
 * Turns river file text into RiverConfig records and back, and copies looks or nodes between river
 * records. Read parses the text, takes the river list out of the document, reads what remains as
 * the top-level record, then reads the rivers one at a time. Failures while reading are logged and
 * end in null or in a shorter list, whereas Write lets the serializer's exception reach its
 * caller. A static initializer at the end hands the resource loader a reader for the asset form.
 */
#include "OrvaneEngine/water/RiverConfig.h"

#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "Platform/IO/Resources.h"
#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Reflect::JsonRecord;
using Platform::Reflect::JsonRecordError;

// Leaves nID, strName and the node fields alone, so the target keeps its identity and its course.
// A new look field has to be added here too, or a copy would silently keep the target's old value.
void RiverConfig::RiverData::CopyPara(const RiverData& src) {
    bMeshToTerrain = src.bMeshToTerrain;
    bCheckByRaycast = src.bCheckByRaycast;
    fWidth = src.fWidth;
    fEdgeWidth = src.fEdgeWidth;
    fRandomWidth = src.fRandomWidth;
    fNodeRandomWidth = src.fNodeRandomWidth;
    nSegments = src.nSegments;
    bUVSwap = src.bUVSwap;
    vUVTiling = src.vUVTiling;
    bAlphaDis = src.bAlphaDis;
    vAlphaDis1 = src.vAlphaDis1;
    vAlphaDis2 = src.vAlphaDis2;
    fDepth = src.fDepth;
    fEdgeRaise = src.fEdgeRaise;
    nCutMesh = src.nCutMesh;
    nOrder = src.nOrder;
    materialPath = src.materialPath;
    WaterColor = src.WaterColor;
    fWaterSpeed = src.fWaterSpeed;
    bRiverWave = src.bRiverWave;
    bRiverEdge = src.bRiverEdge;
    bEdgeMeshToTerrain = src.bEdgeMeshToTerrain;
    bClipRiverBed = src.bClipRiverBed;
    bEdgeWidthScaleByNode = src.bEdgeWidthScaleByNode;
    materialEdge = src.materialEdge;
    vEdgeUV = src.vEdgeUV;
    vEdgeUV_Border = src.vEdgeUV_Border;
}

void RiverConfig::RiverData::CopyNode(const RiverData& src) {
    if (src.Nodes) {
        // The list is built aside and moved in at the end, so src may be this very record. Null
        // entries are skipped: a node, null and a node become two nodes.
        std::vector<std::shared_ptr<NodeData>> nodes;
        nodes.reserve(src.Nodes->size());
        for (const auto& n : *src.Nodes)
            if (n) nodes.push_back(std::make_shared<NodeData>(*n));
        Nodes = std::move(nodes);
    }
    NodesByte = src.NodesByte;
    if (src.ByteKey) ByteKey = *src.ByteKey;
    if (src.BlockIndex) BlockIndex = *src.BlockIndex;
}

int32_t RiverConfig::GetVersionID() const {
    // The whole string has to match, so "2" gives 0. An unset optional compares unequal to both
    // literals and falls through.
    if (Version == "2.0") return 2;
    if (Version == "1.0") return 1;
    return 0;
}

namespace RiverFile {

std::shared_ptr<RiverConfig> Read(const std::string& text) {
    // Tested before parsing, so oversized text never costs a parse tree. Text of exactly the cap
    // still passes.
    if (text.size() > ResLoad::kMaxJsonBytes) {
        Platform::Log::Error("RiverConfig: " + std::to_string(text.size()) + " bytes are above the cap of " +
                             std::to_string(ResLoad::kMaxJsonBytes));
        return nullptr;
    }
    // With exceptions switched off, broken text comes back as a discarded value, which the next
    // test catches.
    Platform::Json j = Platform::Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Platform::Log::Error(std::string("RiverConfig: ") + (j.is_discarded() ? "not JSON" : "not a record"));
        return nullptr;
    }
    // Rivers are read one by one, so a bad record costs that river alone.
    Platform::Json rivers;
    if (auto it = j.find("Rivers"); it != j.end()) {
        // Moved instead of copied, then erased, so the top-level read below does not meet the
        // emptied value.
        rivers = std::move(*it);
        j.erase("Rivers");
    }
    std::shared_ptr<RiverConfig> config;
    try {
        config = JsonRecord::Read<RiverConfig>(j, JsonRecord::World());
    } catch (const JsonRecordError& e) {
        Platform::Log::Error(std::string("RiverConfig: ") + e.what());
        return nullptr;
    }
    if (!config) return nullptr;
    // Leaving before the emplace keeps a missing or null list from turning into an empty one.
    if (rivers.is_null()) return config;
    if (!rivers.is_array()) {
        Platform::Log::Error("RiverConfig: Rivers: not a list");
        return config;
    }
    config->Rivers.emplace();
    for (std::size_t i = 0; i < rivers.size(); ++i) {
        const Platform::Json& r = rivers[i];
        const std::string at = "RiverConfig: Rivers[" + std::to_string(i) + "]";
        // Null entries are skipped without an error. Messages use the position in the file, not in
        // the result: from a good, a null, a bad and a good record come two rivers, and the error
        // names Rivers[2].
        if (r.is_null()) continue;
        std::string id;
        if (r.is_object())
            if (auto n = r.find("nID"); n != r.end() && n->is_number_integer()) id = " (river " + n->dump() + ")";
        // The length is checked on the raw JSON, before node objects are built for an overlong
        // list.
        if (r.is_object())
            if (auto n = r.find("Nodes"); n != r.end() && n->is_array() && n->size() > kMaxNodes) {
                Platform::Log::Error(at + id + ": " + std::to_string(n->size()) + " nodes are above the cap of " +
                                     std::to_string(kMaxNodes));
                continue;
            }
        // The try sits inside the loop, so a throw skips this record and the loop goes on.
        try {
            auto data = JsonRecord::Read<RiverConfig::RiverData>(r, JsonRecord::World());
            if (data) config->Rivers->push_back(std::move(data));
        } catch (const JsonRecordError& e) {
            Platform::Log::Error(at + id + ": " + e.what());
        }
    }
    return config;
}

std::string Write(const std::shared_ptr<RiverConfig>& config, int indent) {
    return JsonRecord::Write(config, indent, JsonRecord::World());
}

}  // namespace RiverFile

namespace {
// The value has no use of its own; initializing it is what runs the registration.
[[maybe_unused]] const bool registered = [] {
    Platform::Resources::RegisterRecord<RiverConfigAsset>("RiverConfigAsset", [](const Platform::Json& j) {
        return JsonRecord::Read<RiverConfigAsset>(j, JsonRecord::World());
    });
    return true;
}();
}  // namespace

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::RiverConfig::RiverData::NodeData);
ORVANE_REGISTER(OrvaneEngine::RiverConfig::RiverData);
ORVANE_REGISTER(OrvaneEngine::RiverConfig);
ORVANE_REGISTER(OrvaneEngine::RiverConfigAsset);
