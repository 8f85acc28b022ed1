#pragma once
// The river file "RiverConfig": its records as the JSON record serializer reads and writes them
// (world option), the stored-asset form, and the reader that keeps the good rivers of a file
// with bad ones.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngine/water/PackedNodes.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Reflect/Optional.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngine {

struct RiverConfig {
    struct RiverData {
        struct NodeData {
            Platform::Vec3 vPos{0, 0, 0};
            int32_t nSegment = 0;
            float fLWidth = 0;
            float fRWidth = 0;
        };

        int32_t nID = 0;
        std::optional<std::string> strName;
        bool bMeshToTerrain = false;
        bool bCheckByRaycast = false;
        float fWidth = 0;
        float fEdgeWidth = 2;
        float fRandomWidth = 0;
        float fNodeRandomWidth = 0;
        int32_t nSegments = 0;
        bool bUVSwap = false;
        Platform::Vec2 vUVTiling{0, 0};
        bool bAlphaDis = false;
        Platform::Vec3 vAlphaDis1{0, 0, 0};
        Platform::Vec3 vAlphaDis2{0, 0, 0};
        float fDepth = 1;
        float fEdgeRaise = 0.01f;
        int32_t nCutMesh = 0;
        int32_t nOrder = 0;
        std::optional<std::string> materialPath;
        Platform::Color WaterColor{1, 1, 1, 1};
        float fWaterSpeed = 0.74f;
        bool bRiverWave = true;
        bool bRiverEdge = true;
        bool bEdgeMeshToTerrain = false;
        bool bClipRiverBed = true;
        bool bEdgeWidthScaleByNode = false;
        std::optional<std::string> materialEdge;
        Platform::Vec2 vEdgeUV{1, 1};
        Platform::Vec2 vEdgeUV_Border{1, 1};
        std::optional<std::vector<std::shared_ptr<NodeData>>> Nodes;
        std::optional<std::u16string> NodesByte;
        std::optional<std::vector<int32_t>> ByteKey;
        std::optional<std::vector<int64_t>> BlockIndex;

        // Every look and mesh field (bMeshToTerrain .. vEdgeUV_Border).
        void CopyPara(const RiverData& src);
        // Fresh copies of src's node fields and blocks; a null field of src keeps ours (the
        // packed text is always taken).
        void CopyNode(const RiverData& src);
    };

    std::optional<std::string> Version = std::string("2.0");
    float SunDirection = 0;
    float NorthPoleOffset = 0;
    std::optional<std::vector<std::shared_ptr<RiverData>>> Rivers;

    // "2.0" -> 2, "1.0" -> 1, anything else (null too) -> 0.
    int32_t GetVersionID() const;
};

// The stored-asset form of the file (a record asset registered as "RiverConfigAsset").
class RiverConfigAsset {
public:
    std::shared_ptr<RiverConfig> config;
};

namespace RiverFile {
// Most plain nodes a record may list (as for packed ones).
inline constexpr std::size_t kMaxNodes = PackedNodes::kMaxRecords;

// Reads "RiverConfig" text. Text above the JSON record cap, broken JSON or a top level that is no record gives null with one
// error; a river record that cannot be read is left out with an error naming its place (and its
// id when it has one), the others kept. Plain node lists above kMaxNodes are dropped likewise.
std::shared_ptr<RiverConfig> Read(const std::string& text);
// The file's text (world option). Throws Platform::Reflect::JsonRecordError for a value JSON
// cannot hold.
std::string Write(const std::shared_ptr<RiverConfig>& config, int indent = 2);
}  // namespace RiverFile

ORVANE_REFLECT(RiverConfig::RiverData::NodeData) {
    b.Field(ORVANE_F(vPos));
    b.Field(ORVANE_F(nSegment));
    b.Field(ORVANE_F(fLWidth));
    b.Field(ORVANE_F(fRWidth));
}

ORVANE_REFLECT(RiverConfig::RiverData) {
    b.Field(ORVANE_F(nID));
    b.Field(ORVANE_F(strName));
    b.Field(ORVANE_F(bMeshToTerrain));
    b.Field(ORVANE_F(bCheckByRaycast));
    b.Field(ORVANE_F(fWidth));
    b.Field(ORVANE_F(fEdgeWidth));
    b.Field(ORVANE_F(fRandomWidth));
    b.Field(ORVANE_F(fNodeRandomWidth));
    b.Field(ORVANE_F(nSegments));
    b.Field(ORVANE_F(bUVSwap));
    b.Field(ORVANE_F(vUVTiling));
    b.Field(ORVANE_F(bAlphaDis));
    b.Field(ORVANE_F(vAlphaDis1));
    b.Field(ORVANE_F(vAlphaDis2));
    b.Field(ORVANE_F(fDepth));
    b.Field(ORVANE_F(fEdgeRaise));
    b.Field(ORVANE_F(nCutMesh));
    b.Field(ORVANE_F(nOrder));
    b.Field(ORVANE_F(materialPath));
    b.Field(ORVANE_F(WaterColor));
    b.Field(ORVANE_F(fWaterSpeed));
    b.Field(ORVANE_F(bRiverWave));
    b.Field(ORVANE_F(bRiverEdge));
    b.Field(ORVANE_F(bEdgeMeshToTerrain));
    b.Field(ORVANE_F(bClipRiverBed));
    b.Field(ORVANE_F(bEdgeWidthScaleByNode));
    b.Field(ORVANE_F(materialEdge));
    b.Field(ORVANE_F(vEdgeUV));
    b.Field(ORVANE_F(vEdgeUV_Border));
    b.Field(ORVANE_F(Nodes));
    b.Field(ORVANE_F(NodesByte));
    b.Field(ORVANE_F(ByteKey));
    b.Field(ORVANE_F(BlockIndex));
}

ORVANE_REFLECT(RiverConfig) {
    b.Field(ORVANE_F(Version));
    b.Field(ORVANE_F(SunDirection));
    b.Field(ORVANE_F(NorthPoleOffset));
    b.Field(ORVANE_F(Rivers));
}

ORVANE_REFLECT(RiverConfigAsset) { b.Field(ORVANE_F(config)); }

}  // namespace OrvaneEngine
