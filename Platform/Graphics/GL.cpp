#include "Platform/Graphics/GL.h"

#include "Platform/Graphics/FrameRecord.h"

namespace Platform {

bool GL::invertCulling = false;

void Debug::DrawLine(const Vec3& from, const Vec3& to, const Color& color) {
    GraphicsDevice::writable().AddDebugLine({from, to, color});
}

}  // namespace Platform
