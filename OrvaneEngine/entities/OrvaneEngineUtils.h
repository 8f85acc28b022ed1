#pragma once
// Box helpers of the world's drawn objects.
#include "Platform/Graphics/Bounds.h"
#include "Platform/Math/Matrix.h"

namespace OrvaneEngine {

class OrvaneEngineUtils {
public:
    // dst's centre: src's centre through `matrix` as a point; dst's size: src's size times `scale`
    // component by component. Rotation does not widen the box (exact for unrotated objects).
    static void FastTransformBounds(const Platform::Bounds& src, Platform::Bounds& dst, const Platform::Mat4& matrix,
                                    const Platform::Vec3& scale) {
        dst.center = matrix.MultiplyPoint(src.center);
        dst.extents = {src.extents.x * scale.x, src.extents.y * scale.y, src.extents.z * scale.z};
    }
};

}  // namespace OrvaneEngine
