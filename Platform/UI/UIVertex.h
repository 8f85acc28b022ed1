#pragma once
// One vertex of a UI mesh as layouts and graphics build it.
#include "Platform/Math/Color32.h"
#include "Platform/Math/Vector.h"

namespace Platform {

struct UIVertex {
    Vec3 position;
    Vec3 normal{0, 0, -1};
    Vec4 tangent{1, 0, 0, -1};
    Color8 color{255, 255, 255, 255};
    Vec4 uv0, uv1, uv2, uv3;
};

}  // namespace Platform
