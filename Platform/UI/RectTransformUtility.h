#pragma once
// Screen points onto UI rectangles.
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Vector.h"
#include "Platform/UI/RectTransform.h"

namespace Platform {

struct RectTransformUtility {
    // The screen point (pixels, origin at the bottom left) on the rectangle's plane, in its local
    // space. Without a camera the point is taken as an overlay canvas's (the screen over the
    // canvas); with one, the camera's ray meets the plane (camera and world canvases). False when
    // the plane is edge-on or behind the camera, or an overlay rectangle is under no canvas.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vec2& screenPoint,
                                                   const Camera* camera, Vec2& localPoint);
};

}  // namespace Platform
