#pragma once
// The camera's ground footprint: where the lines of the view's edges at the near and far clip
// distances meet the ground plane y = 0, as a quad in grid space (world x, z plus the grid
// offset). Blocks are kept when the quad touches them.
//
// A footprint that cannot be formed (an edge line parallel to the ground, as for a camera looking
// straight down or up, a corner that is not finite, a longest side that is not positive and
// finite) is degenerate: it keeps every block, so the window stays full instead of going empty.
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Vector.h"

namespace OrvaneEngine {

class ICheckBlockInCamera {
public:
    virtual ~ICheckBlockInCamera() = default;
    virtual void Update(float offectX, float offectZ, float fAddRange) = 0;
};

class CheckBlockInCamera : public ICheckBlockInCamera {
public:
    Platform::Ref<Platform::Camera> m_Camera;
    Platform::Vec3 m_vPNor{0, 1, 0};  // the ground plane's normal and a point on it
    Platform::Vec3 m_vPPos{0, 0, 0};
    Platform::Vec3 m_vPos1;  // near left
    Platform::Vec3 m_vPos2;  // near right
    Platform::Vec3 m_vPos3;  // far right
    Platform::Vec3 m_vPos4;  // far left
    float m_fRange = 0;      // the longest side, before the growth

    CheckBlockInCamera() = default;
    explicit CheckBlockInCamera(const Platform::Ref<Platform::Camera>& cam) : m_Camera(cam) {}

    void SetCamera(const Platform::Ref<Platform::Camera>& cam) { m_Camera = cam; }
    // Rebuilds the footprint from the camera (nothing without one), offset into grid space and
    // grown by fAddRange outward along the camera's ground axes.
    void Update(float offectX, float offectZ, float fAddRange) override;

    // Whether the block (x, y) of edge fBlockSize, in grid space, touches the footprint: its
    // centre, its corners, or for a footprint smaller than two blocks a grid of sample points.
    bool CheckBlockIn(int32_t x, int32_t y, float fBlockSize) const;
    // The point (x, z) in triangle (1, 2, 3) or (1, 3, 4).
    bool IsInside(float x, float z) const;
    bool IsDegenerate() const { return degenerate_; }

    // The point where the line through `point` along `direct` meets the plane; a direction of
    // length 1e-5 or less counts as zero. A line parallel to the plane has no such point: the
    // result is `point` itself.
    static Platform::Vec3 GetIntersectWithLineAndPlane(const Platform::Vec3& point, const Platform::Vec3& direct,
                                                       const Platform::Vec3& planeNormal,
                                                       const Platform::Vec3& planePoint);
    // On x and z, bounds included; a triangle of zero area holds no point.
    static bool PointInTriangle(const Platform::Vec3& p, const Platform::Vec3& k, const Platform::Vec3& l,
                                const Platform::Vec3& m);

private:
    // False when the line runs parallel to the plane (|dot| below 1e-6).
    static bool Intersect(const Platform::Vec3& point, const Platform::Vec3& direct, const Platform::Vec3& planeNormal,
                          const Platform::Vec3& planePoint, Platform::Vec3& out);

    bool degenerate_ = true;
};

}  // namespace OrvaneEngine
