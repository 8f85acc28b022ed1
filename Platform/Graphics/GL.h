#pragma once
// Immediate render state and the debug view's lines.
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"

namespace Platform {

struct GL {
    // Faces drawn back to front: a mirrored camera turns its triangles' winding round. Each
    // camera pass records the switch as it draws (FramePass::invertCulling).
    static bool invertCulling;
};

struct Debug {
    // A line in the debug view for the frame being recorded (FrameRecord::debugLines()).
    static void DrawLine(const Vec3& from, const Vec3& to, const Color& color = Color{1, 1, 1, 1});
};

}  // namespace Platform
