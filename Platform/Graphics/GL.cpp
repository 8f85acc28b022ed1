/*
 * Hands debug lines to the frame being recorded and holds the culling switch, which is off at
 * start.
 */
#include "Platform/Graphics/GL.h"

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Skybox.h"

namespace Platform {

ORVANE_REGISTER(Skybox);
ORVANE_REGISTER(FlareLayer);

bool GL::invertCulling = false;

void Debug::DrawLine(const Vec3& from, const Vec3& to, const Color& color) {
    GraphicsDevice::writable().AddDebugLine({from, to, color});
}

}  // namespace Platform
