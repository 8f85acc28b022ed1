#pragma once
// The core's static scalar functions, ground-plane conversions and shape helpers.
#include <concepts>

#include "OrvaneEngineCore/Math/OVVector2.h"
#include "OrvaneEngineCore/Math/OVVector3.h"
#include "OrvaneEngineCore/Shapes/OVAABB.h"

namespace OrvaneEngineCore {

class OVMath {
public:
    // Scalars

    static int Clamp(int v, int min, int max) { return v < min ? min : (v > max ? max : v); }
    static float Clamp(float v, float min, float max) { return v < min ? min : (v > max ? max : v); }
    static double Clamp(double v, double min, double max) { return v < min ? min : (v > max ? max : v); }
    static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
    static double Clamp01(double v) { return Clamp(v, 0.0, 1.0); }
    static double Clamp02(double v) { return Clamp(v, 0.0, 1.0); }
    // t clamped to 0..1.
    static float Lerp(float from, float to, float t) { return (to - from) * Clamp01(t) + from; }
    static double Lerp(double from, double to, double t) { return (to - from) * Clamp01(t) + from; }
    static float Repeat(float t, float length);
    static double Repeat(double t, double length);
    static double Sqrt(double v);
    // Degrees: blends along the shorter way round (350 -> 10 passes 360).
    static float LerpAngle(float a, float b, float t);
    static double LerpAngle(double a, double b, double t);
    static float Distance(float a, float b) { return a > b ? a - b : b - a; }
    static float Ln(float v);
    static double Ln(double v);
    template <typename N>
    static bool IsRange(N value, N min, N max) {
        return min <= value && value <= max;
    }

    // Ground plane: x-z with y up.

    static OVVector2d ToVector2(const OVVector3d& v) { return {v.x, v.z}; }
    static OVVector2f ToVector2(const OVVector3f& v) { return {v.x, v.z}; }
    static void ToVector2(const OVVector3d& v, OVVector2d& result) { result = ToVector2(v); }
    static void ToVector2(const OVVector3f& v, OVVector2f& result) { result = ToVector2(v); }
    static OVVector3d ToVector3(const OVVector2d& v, double y) { return {v.x, y, v.y}; }
    static OVVector3f ToVector3(const OVVector2f& v, float y) { return {v.x, y, v.y}; }

    // Shapes

    static OVAABB2d ToAABB2d(const OVAABB3d& box) { return {box.Min.x, box.Min.z, box.Max.x, box.Max.z}; }
    static bool PointIntersectRect(const OVVector2f& point, float left, float right, float bottom, float top);
    // The circle's bounding square touches or overlaps the rectangle.
    static bool CircleIntersectRect(const OVVector2f& center, float radius, float left, float right, float top, float bottom);
    static bool CircleIntersectRect(const OVVector3d& center, double radius, const OVAABB3d& box, OVVector3d& nearPoint);
    // `box` lies in `target`: Min edges may coincide, Max edges may not.
    static bool CheckAABBInside(const OVAABB2d& target, const OVAABB2d& box);
    static bool CheckAABBInside(double targetMaxX, double targetMaxY, double targetMinX, double targetMinY, double maxX,
                                double maxY, double minX, double minY);
    static bool CheckAABBInside(const OVAABB2d& target, double maxX, double maxY, double minX, double minY);
    static bool CheckAABBInside(const OVAABB2d& target, double x, double y);
    // Boxes that touch are not outside each other.
    static bool CheckAABBOutside(const OVAABB2d& target, const OVAABB2d& box);
    // Segments P1P2 and P3P4; end points count, parallel segments do not meet.
    static bool LineIntersect2D(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                                double& x, double& y);
    // Squared distance in the ground plane; y is ignored.
    static double DistanceP2PSqFast(const OVVector3d& a, const OVVector3d& b) {
        double dx = a.x - b.x, dz = a.z - b.z;
        return dx * dx + dz * dz;
    }
};

}  // namespace OrvaneEngineCore
