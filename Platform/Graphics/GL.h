#pragma once
// Immediate render state and the debug view's lines.
#include "Platform/Math/Color.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"

namespace Platform {

struct GL {
    // Faces drawn back to front: a mirrored camera turns its triangles' winding round. Each
    // camera pass records the switch as it draws (FramePass::invertCulling).
    static bool invertCulling;

    // Immediate clears and viewport of the current target (Graphics.h), recorded in call order.
    static void Clear(bool clearDepth, bool clearColor, const Color& background);
    // The viewport in pixels of the current target, until the next SetRenderTarget.
    static void Viewport(const Rect& pixels);
    // The projection as the interface applies it: unchanged on OpenGL; elsewhere z maps to 0..1
    // reversed (near 1, far 0), and into textures on a top-origin interface y is flipped.
    static Mat4 GetGPUProjectionMatrix(const Mat4& projection, bool renderIntoTexture);
};

struct Debug {
    // A line in the debug view for the frame being recorded (FrameRecord::debugLines()).
    static void DrawLine(const Vec3& from, const Vec3& to, const Color& color = Color{1, 1, 1, 1});
};

}  // namespace Platform
