/*
 * Projects the camera's view edges onto the ground plane and tells from the resulting quad whether
 * a block touches it. Update turns eight viewport points into four lines, meets each with the
 * plane, shifts the hits into grid space and stores them as corners, with the longest side and the
 * degenerate flag. The block tests read only that stored state, so Update has to run again after
 * the camera moves and before blocks are tested.
 */
#include "OrvaneEngine/scene/Streaming/CheckBlockInCamera.h"

#include <algorithm>
#include <cmath>

namespace OrvaneEngine {

using Platform::Vec3;

namespace {
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vec3 GroundAxis(Vec3 v) {
    v.y = 0;
    return v.Normalized();  // zero at a length of 1e-5 or less
}
}  // namespace

bool CheckBlockInCamera::Intersect(const Vec3& point, const Vec3& direct, const Vec3& planeNormal,
                                   const Vec3& planePoint, Vec3& out) {
    const Vec3 d = direct.Normalized();
    const float along = Vec3::Dot(d, planeNormal);
    // Written as a negated >= so that a NaN dot product also counts as parallel; a plain < would
    // let it through to the division.
    if (!(std::fabs(along) >= 1e-6f)) {
        out = point;
        return false;
    }
    // d has unit length, so the quotient is a signed distance: from y = 10 straight down to the
    // plane y = 0 it is -10 / -1 = 10. A negative distance is accepted, as this is a line and not
    // a ray.
    out = point + d * (Vec3::Dot(planePoint - point, planeNormal) / along);
    return true;
}

Vec3 CheckBlockInCamera::GetIntersectWithLineAndPlane(const Vec3& point, const Vec3& direct, const Vec3& planeNormal,
                                                      const Vec3& planePoint) {
    Vec3 out;
    Intersect(point, direct, planeNormal, planePoint, out);
    return out;
}

void CheckBlockInCamera::Update(float offectX, float offectZ, float fAddRange) {
    Platform::Camera* cam = m_Camera.get();
    if (!cam) return;
    const float n = cam->nearClipPlane, f = cam->farClipPlane;
    // Each corner: the line of one viewport edge, from its top towards its bottom.
    const struct {
        // The corners must go round the quad in this order, because IsInside splits it along the
        // diagonal from corner 1 to corner 3.
        float x, depth;
    } edges[4] = {{0, n}, {1, n}, {1, f}, {0, f}};
    Vec3 viewport[8], world[8];
    for (int i = 0; i < 4; ++i) {
        viewport[2 * i] = {edges[i].x, 1, edges[i].depth};
        viewport[2 * i + 1] = {edges[i].x, 0, edges[i].depth};
    }
    cam->ViewportToWorldPoints(viewport, world, 8);
    Vec3* corners[4] = {&m_vPos1, &m_vPos2, &m_vPos3, &m_vPos4};
    bool ok = true;
    const Vec3 offset{offectX, 0, offectZ};
    for (int i = 0; i < 4; ++i) {
        Vec3 hit;
        // Intersect stands left of && so that it still runs, and fills hit, after an earlier
        // corner has failed.
        ok = Intersect(world[2 * i], world[2 * i + 1] - world[2 * i], m_vPNor, m_vPPos, hit) && ok;
        *corners[i] = hit + offset;
        ok = ok && Finite(*corners[i]);
    }
    m_fRange = 0;
    // std::max keeps its first argument against a NaN, so a NaN side does not show in m_fRange;
    // the Finite test above catches it.
    for (int i = 0; i < 4; ++i) m_fRange = std::max(m_fRange, (*corners[(i + 1) % 4] - *corners[i]).Magnitude());
    if (fAddRange > 0) {
        const Platform::Transform* t = cam->transform();
        const Vec3 fwd = t ? GroundAxis(t->forward()) : Vec3{}, rgt = t ? GroundAxis(t->right()) : Vec3{};
        m_vPos1 = m_vPos1 + (-fwd - rgt) * fAddRange;
        m_vPos2 = m_vPos2 + (-fwd + rgt) * fAddRange;
        m_vPos3 = m_vPos3 + (fwd + rgt) * fAddRange;
        m_vPos4 = m_vPos4 + (fwd - rgt) * fAddRange;
    }
    degenerate_ = !ok || !(m_fRange > 0 && std::isfinite(m_fRange));
}

namespace {
inline bool InTriangle(const Vec3& p, const Vec3& k, const Vec3& l, const Vec3& m) {
    // d is twice the signed area. Its sign cancels in the divisions below, so either winding of
    // the corners works.
    const float d = (l.z - m.z) * (k.x - m.x) + (m.x - l.x) * (k.z - m.z);
    if (d == 0 || !std::isfinite(d)) return false;
    const float a = ((l.z - m.z) * (p.x - m.x) + (m.x - l.x) * (p.z - m.z)) / d;
    const float b = ((m.z - k.z) * (p.x - m.x) + (k.x - m.x) * (p.z - m.z)) / d;
    const float c = 1 - a - b;
    return a >= 0 && a <= 1 && b >= 0 && b <= 1 && c >= 0 && c <= 1;
}
}  // namespace

bool CheckBlockInCamera::PointInTriangle(const Vec3& p, const Vec3& k, const Vec3& l, const Vec3& m) {
    return InTriangle(p, k, l, m);
}

bool CheckBlockInCamera::IsInside(float x, float z) const {
    const Vec3 p{x, 0, z};
    return InTriangle(p, m_vPos1, m_vPos2, m_vPos3) || InTriangle(p, m_vPos1, m_vPos3, m_vPos4);
}

bool CheckBlockInCamera::CheckBlockIn(int32_t x, int32_t y, float fBlockSize) const {
    if (degenerate_ || !(m_fRange > 0 && std::isfinite(m_fRange))) return true;
    const float x0 = static_cast<float>(x) * fBlockSize, z0 = static_cast<float>(y) * fBlockSize;
    // 1LL widens the sum to 64 bits, so the largest int32 index does not overflow.
    const float x1 = static_cast<float>(x + 1LL) * fBlockSize, z1 = static_cast<float>(y + 1LL) * fBlockSize;
    if (IsInside((static_cast<float>(x) + 0.5f) * fBlockSize, (static_cast<float>(y) + 0.5f) * fBlockSize) ||
        IsInside(x0, z0) || IsInside(x1, z0) || IsInside(x1, z1) || IsInside(x0, z1))
        return true;
    if (!(m_fRange < 2 * fBlockSize)) return false;
    // The footprint may lie inside the block: sample it on a grid finer than the footprint.
    const float ratio = 2 * fBlockSize / m_fRange;
    // With a block of 1000 and a longest side of 500 the ratio is 4, giving 12 samples per edge.
    // The cap of 32 limits the grid to 96 x 96 points and keeps the cast in range.
    int k = ratio >= 32 ? 32 : static_cast<int>(ratio);
    if (k < 3) k = 2;
    k *= 3;
    const float step = fBlockSize / static_cast<float>(k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            if (IsInside(x0 + static_cast<float>(i) * step, z0 + static_cast<float>(j) * step)) return true;
    return false;
}

}  // namespace OrvaneEngine
