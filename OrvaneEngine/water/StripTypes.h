#pragma once
// Node and sample records of rivers and roads, and a river's live parameters. Declared here so
// the curve and strip builders can read them; the river and road objects grow around them.
#include <cstdint>
#include <memory>
#include <string>

// The road records live with the road object.
#include "OrvaneEngine/water/Road.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Object.h"

namespace OrvaneEngine {

// Road and its node and sample records: Road.h.

class River {
public:
    struct NodeInfo {
        Platform::Vec3 vPos;
        int32_t nSegment = 0;
        float fLWidth = 0;  // factor of the left half-width
        float fRWidth = 0;  // factor of the right half-width
    };
    struct PosInfo {
        Platform::Vec3 vPos;
        float fDis = 0;
        float fLWidth = 0;
        float fRWidth = 0;
    };
    // Defaults of a new river; a river file overwrites them at creation.
    struct RiverPara {
        bool bMeshToTerrain = false;
        bool bCheckByRaycast = false;
        int32_t nCutMesh = 100;
        int32_t nNodeSegments = -1;
        int32_t nOrder = 0;
        bool bRiverWave = true;
        float fWaterSpeed = 0.74f;
        std::shared_ptr<Platform::Material> pMaterial;
        std::string strMaterial = "GameAssets/Materials/River";
        Platform::Color WaterColor{0.1137f, 0.1765f, 0.2824f, 1};
        bool bRiverEdge = true;
        bool bEdgeMeshToTerrain = false;
        std::shared_ptr<Platform::Material> pMatEdge;
        std::string strMatEdge = "GameAssets/Materials/RiverEdge";
        Platform::Vec2 vEdgeUV{1, 1};
        Platform::Vec2 vEdgeUV_Border{1, 1};
        float fWidth = 10;
        float fRandomWidth = 0;
        float fNodeRandomWidth = 0;
        int32_t nSegments = 4;
        bool bUVSwap = false;
        Platform::Vec2 vTiling{1, 1};
        bool bAlphaDis = false;
        Platform::Vec3 vAlphaDis1{0, 0, 1};
        Platform::Vec3 vAlphaDis2{0, 0, 1};
        float fDepth = 1;
        bool bClipRiverBed = true;
        bool bEdgeWidthScaleByNode = false;
        float fEdgeRaise = 0.01f;
        float fEdgeWidth = 2;
    };
};

}  // namespace OrvaneEngine
