/*
 * Takes a line's stored point to world space, through the transform where needed.
 */
#include "Platform/Graphics/LineRenderer.h"

namespace Platform {

Vec3 LineRenderer::GetWorldPosition(int index) const {
    const Vec3 p = GetPosition(index);
    if (useWorldSpace || !transform()) return p;
    return transform()->TransformPoint(p);
}

}  // namespace Platform
