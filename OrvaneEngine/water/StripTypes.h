#pragma once
// Node and sample records of rivers and roads, and a river's live parameters. Declared here so
// the curve and strip builders can read them; the river and road objects grow around them.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Graphics/Material.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Object.h"
// The river records live with the river object.
#include "OrvaneEngine/water/River.h"

namespace OrvaneEngine {

class Road {
public:
    struct NodeInfo {
        Platform::Vec3 vPos;   // relative to the road's scene object
        int32_t nSegment = 0;  // samples from this node to the next
    };
    struct PosInfo {
        Platform::Vec3 vPos;
        float fDis = 0;  // along the sample line from the first sample
    };
};

}  // namespace OrvaneEngine
