#pragma once
// The road file ("RoadConfig"): the records as the JSON record serializer reads and writes them,
// (packed nodes through the rivers' codec at 16-byte records), and `RoadInfo`, the manager's entry joining
// one record to its live road and the loaded terrain blocks it depends on. Main thread only.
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
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class Road;
class RoadManager;

class RoadConfig {
public:
    class RoadData {
    public:
        class NodeData {
        public:
            Platform::Vec3 vPos{0, 0, 0};
            int32_t nSegment = 0;
        };

        int32_t nID = 0;
        std::optional<std::string> strName;
        bool bMeshToTerrain = false;
        bool bCheckByRaycast = false;
        int32_t nCutMesh = 0;
        float fWidth = 0;
        float fRandomWidth = 0;
        int32_t nSegments = 0;
        bool bSmoothCorner = false;
        int32_t nCornerAngle = 45;
        bool bUVSwap = false;
        Platform::Vec2 vUVTiling{0, 0};
        bool bNarrowDis = false;
        Platform::Vec2 vNarrowDis1{0, 0};
        Platform::Vec2 vNarrowDis2{0, 0};
        bool bAlphaDis = false;
        Platform::Vec3 vAlphaDis1{0, 0, 0};
        Platform::Vec3 vAlphaDis2{0, 0, 0};
        float fRaise = 0;  // hundredths of a world unit
        std::optional<std::string> materialPath;
        Platform::Color RoadColor{1, 1, 1, 1};
        int32_t nOrder = 0;
        std::optional<std::vector<std::shared_ptr<NodeData>>> Nodes;
        // One character per packed byte (codes 0..255), 16-byte records.
        std::optional<std::u16string> NodesByte;
        std::optional<std::vector<int32_t>> ByteKey;
        std::optional<std::vector<int64_t>> BlockIndex;

        // The look and mesh fields of src (not the id, name, nodes or blocks).
        void CopyPara(const RoadData& src);
        // The node fields of src; a null Nodes, ByteKey or BlockIndex keeps this record's field,
        // NodesByte is always taken.
        void CopyNode(const RoadData& src);
    };

    std::optional<std::string> Version = std::string("2.0");
    std::optional<std::vector<std::shared_ptr<RoadData>>> Roads;

    // "2.0" -> 2, "1.0" -> 1, anything else (or none) -> 0.
    int32_t GetVersionID() const;

    // Sizes from the file: more than kMaxRoads roads, or a road whose plain or packed nodes (or
    // their summed segments) exceed the curve sampler's cap, is refused with the road's id.
    static constexpr size_t kMaxRoads = 100000;
    bool Validate(std::string* why = nullptr) const;
};

// The ".asset" form of the file.
class RoadConfigAsset {
public:
    std::shared_ptr<RoadConfig> config;
    // Registers the record kind with the store (once).
    static void Register();
};

// The manager's entry for one road.
class RoadInfo {
public:
    struct BlockState {
        int64_t nBlockID = 0;
        bool bVisible = false;
    };

    int32_t nID = -1;
    int32_t nVer = 2;
    std::shared_ptr<RoadConfig::RoadData> pData;
    Platform::Ref<Road> pRoad;
    std::vector<BlockState> m_listBlock;

    std::string GetName() const;
    Platform::Ref<Road> Create(RoadManager* manager, const Platform::Ref<Platform::SceneObject>& parent);
    // Adds the stored nodes to the live road: the plain ones, then the packed ones. A node whose
    // position is not finite or reaches 1e9 in magnitude is dropped with an error.
    void DealNodeFile();
    void SaveData(bool bSaveBit);
    static std::optional<std::vector<int32_t>> GetSpecialList(const std::u16string& chars, char16_t c);
    int32_t GetBlockIndex(int64_t nBlockID) const;
    void LoadBlock(int64_t nBlockID);
    void SetBlockVisible(int64_t nBlockID, bool bVisible);
    void DestroyBlock(int64_t nBlockID);
    void CopyFrom(const RoadInfo& src);
    void CopyNode(const RoadInfo& src);

private:
    void ApplyLook(bool withName);
};

ORVANE_REFLECT(RoadConfig::RoadData::NodeData) {
    b.Field(ORVANE_F(vPos));
    b.Field(ORVANE_F(nSegment));
}
ORVANE_REFLECT(RoadConfig::RoadData) {
    b.Field(ORVANE_F(nID));
    b.Field(ORVANE_F(strName));
    b.Field(ORVANE_F(bMeshToTerrain));
    b.Field(ORVANE_F(bCheckByRaycast));
    b.Field(ORVANE_F(nCutMesh));
    b.Field(ORVANE_F(fWidth));
    b.Field(ORVANE_F(fRandomWidth));
    b.Field(ORVANE_F(nSegments));
    b.Field(ORVANE_F(bSmoothCorner));
    b.Field(ORVANE_F(nCornerAngle));
    b.Field(ORVANE_F(bUVSwap));
    b.Field(ORVANE_F(vUVTiling));
    b.Field(ORVANE_F(bNarrowDis));
    b.Field(ORVANE_F(vNarrowDis1));
    b.Field(ORVANE_F(vNarrowDis2));
    b.Field(ORVANE_F(bAlphaDis));
    b.Field(ORVANE_F(vAlphaDis1));
    b.Field(ORVANE_F(vAlphaDis2));
    b.Field(ORVANE_F(fRaise));
    b.Field(ORVANE_F(materialPath));
    b.Field(ORVANE_F(RoadColor));
    b.Field(ORVANE_F(nOrder));
    b.Field(ORVANE_F(Nodes));
    b.Field(ORVANE_F(NodesByte));
    b.Field(ORVANE_F(ByteKey));
    b.Field(ORVANE_F(BlockIndex));
}
ORVANE_REFLECT(RoadConfig) {
    b.Field(ORVANE_F(Version));
    b.Field(ORVANE_F(Roads));
}
ORVANE_REFLECT(RoadConfigAsset) { b.Field(ORVANE_F(config)); }

}  // namespace OrvaneEngine
