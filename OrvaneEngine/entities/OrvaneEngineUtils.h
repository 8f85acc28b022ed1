#pragma once
// Box helpers of the world's drawn objects: an exact one over the eight corners, an exact one by
// the matrix's signs (no corner transformed), and a fast approximate one for moving objects.
#include "Platform/Graphics/Bounds.h"
#include "Platform/Math/Matrix.h"

namespace OrvaneEngine {

class OrvaneEngineUtils {
public:
    // The box around the eight corners as points; (+x, +y, +z) first, then the others in a fixed
    // order, so equal inputs give bit-equal boxes.
    static Platform::Bounds Transform(const Platform::Bounds& bounds, const Platform::Mat4& matrix) {
        const Platform::Vec3 c = bounds.center, e = bounds.extents;
        Platform::Bounds out{matrix.MultiplyPoint3x4({c.x + e.x, c.y + e.y, c.z + e.z}), {}};
        static constexpr float kSigns[7][3] = {{-1, 1, 1}, {1, -1, 1}, {1, 1, -1}, {-1, -1, 1},
                                               {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1}};
        for (const auto& s : kSigns)
            out.Encapsulate(matrix.MultiplyPoint3x4({c.x + s[0] * e.x, c.y + s[1] * e.y, c.z + s[2] * e.z}));
        return out;
    }

    // The same box as Transform for an affine matrix: per output axis, each term takes the
    // source's low or high side by the sign of its matrix entry.
    static void FastTransform(const Platform::Bounds& src, Platform::Bounds& dst, const Platform::Mat4& matrix) {
        const Platform::Vec3 lo = src.min(), hi = src.max();
        const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        float outLo[3], outHi[3];
        for (int i = 0; i < 3; ++i) {
            float a = matrix(i, 3), b = matrix(i, 3);
            for (int j = 0; j < 3; ++j) {
                const float m = matrix(i, j);
                a += m * (m > 0 ? l[j] : h[j]);
                b += m * (m > 0 ? h[j] : l[j]);
            }
            outLo[i] = a, outHi[i] = b;
        }
        dst.SetMinMax({outLo[0], outLo[1], outLo[2]}, {outHi[0], outHi[1], outHi[2]});
    }

    // dst's centre: src's centre through `matrix` as a point; dst's size: src's size times `scale`
    // component by component. Rotation does not widen the box (exact for unrotated objects).
    static void FastTransformBounds(const Platform::Bounds& src, Platform::Bounds& dst, const Platform::Mat4& matrix,
                                    const Platform::Vec3& scale) {
        dst.center = matrix.MultiplyPoint(src.center);
        dst.extents = {src.extents.x * scale.x, src.extents.y * scale.y, src.extents.z * scale.z};
    }
};

}  // namespace OrvaneEngine
