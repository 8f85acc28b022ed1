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
// The river records live with the river object.
#include "OrvaneEngine/water/River.h"

namespace OrvaneEngine {

// Road and its node and sample records: Road.h.

}  // namespace OrvaneEngine
