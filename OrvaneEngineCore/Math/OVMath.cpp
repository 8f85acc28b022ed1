/*
 * Holds the out-of-line scalar functions and the overlap tests for rectangles, boxes, circles and
 * segments. Float and double overloads share one template, so both precisions follow the same
 * steps, and two of the box containment overloads unpack their boxes into the one that takes eight
 * numbers. Nothing here keeps state; extra results such as the nearest point or the crossing point
 * leave through reference parameters.
 */
#include "OrvaneEngineCore/Math/OVMath.h"

#include <cmath>

namespace OrvaneEngineCore {

namespace {
template <typename F>
F RepeatOf(F t, F length) {
    // floor rounds down, so negative input wraps upward: t = -20 with length 360 gives
    // floor(-0.06) = -1 and a result of 340. A length of 0 yields NaN.
    return t - std::floor(t / length) * length;
}
template <typename F>
F LerpAngleOf(F a, F b, F t) {
    // Wraps the difference into one turn, then takes the short side: 350 to 10 gives -340, wrapped
    // to 20, so t = 0.5 returns 360. The result is not wrapped back, and a gap of exactly 180 runs
    // upward.
    F d = RepeatOf<F>(b - a, F(360));
    if (d > F(180)) d -= F(360);
    return a + d * OVMath::Clamp01(t);
}
}  // namespace

float OVMath::Repeat(float t, float length) { return RepeatOf(t, length); }
double OVMath::Repeat(double t, double length) { return RepeatOf(t, length); }
double OVMath::Sqrt(double v) { return std::sqrt(v); }
float OVMath::LerpAngle(float a, float b, float t) { return LerpAngleOf(a, b, t); }
double OVMath::LerpAngle(double a, double b, double t) { return LerpAngleOf(a, b, t); }
// The divisor is the logarithm of e, about 1, so this is the natural logarithm: 0 gives minus
// infinity and a negative value NaN.
float OVMath::Ln(float v) { return static_cast<float>(std::log(static_cast<double>(v)) / std::log(2.718281828459045)); }
double OVMath::Ln(double v) { return std::log(v) / std::log(2.718281828459045); }

bool OVMath::PointIntersectRect(const OVVector2f& p, float left, float right, float bottom, float top) {
    // All four edges count as inside. The order here is bottom, top, while the circle overload
    // below takes top before bottom.
    return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top;
}

bool OVMath::CircleIntersectRect(const OVVector2f& c, float radius, float left, float right, float top, float bottom) {
    return !(c.x + radius < left || right < c.x - radius || c.y + radius < bottom || top < c.y - radius);
}

bool OVMath::CircleIntersectRect(const OVVector3d& c, double radius, const OVAABB3d& box, OVVector3d& nearPoint) {
    auto clampTo = [](double v, double lo, double hi) { return std::fmax(lo, std::fmin(v, hi)); };
    // Clamping the centre to the box gives the box's closest point, which is the centre itself
    // when that lies inside. It is written even when the test then fails.
    nearPoint = {clampTo(c.x, box.Min.x, box.Max.x), clampTo(c.y, box.Min.y, box.Max.y), clampTo(c.z, box.Min.z, box.Max.z)};
    return radius >= nearPoint.Distance(c);
}

bool OVMath::CheckAABBInside(double tMaxX, double tMaxY, double tMinX, double tMinY, double maxX, double maxY,
                             double minX, double minY) {
    // A box is therefore not inside an identical one. Maximums precede minimums in the argument
    // list.
    return tMinX <= minX && tMinY <= minY && tMaxX > maxX && tMaxY > maxY;
}

bool OVMath::CheckAABBInside(const OVAABB2d& t, const OVAABB2d& box) {
    return CheckAABBInside(t.Max.x, t.Max.y, t.Min.x, t.Min.y, box.Max.x, box.Max.y, box.Min.x, box.Min.y);
}

bool OVMath::CheckAABBInside(const OVAABB2d& t, double maxX, double maxY, double minX, double minY) {
    return CheckAABBInside(t.Max.x, t.Max.y, t.Min.x, t.Min.y, maxX, maxY, minX, minY);
}

bool OVMath::CheckAABBInside(const OVAABB2d& t, double x, double y) {
    // Half-open on both axes, so neighbouring boxes never share a point: x = 10 belongs to 10..20,
    // not to 0..10.
    return t.Min.x <= x && x < t.Max.x && t.Min.y <= y && y < t.Max.y;
}

bool OVMath::CheckAABBOutside(const OVAABB2d& t, const OVAABB2d& box) {
    return t.Min.x > box.Max.x || t.Min.y > box.Max.y || t.Max.x < box.Min.x || t.Max.y < box.Min.y;
}

bool OVMath::LineIntersect2D(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                             double& x, double& y) {
    // Cleared first, so each false return leaves 0, 0 in the outputs.
    x = y = 0;
    // Cross product of the two directions; it is also 0 when either segment has no length.
    double denominator = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
    if (std::abs(denominator) < 1e-05) return false;
    // ua is the fraction along P1P2 and ub the fraction along P3P4; both must lie in 0..1. For
    // (0,0)-(2,2) and (0,2)-(2,0) the denominator is -8, ua and ub are 0.5, and the point is
    // (1,1).
    double ua = ((y1 - y3) * (x4 - x3) - (x1 - x3) * (y4 - y3)) / denominator;
    if (ua > 1 || ua < 0) return false;
    double ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / denominator;
    if (ub > 1 || ub < 0) return false;
    x = x1 + (x2 - x1) * ua;
    y = y1 + (y2 - y1) * ua;
    return true;
}

}  // namespace OrvaneEngineCore
