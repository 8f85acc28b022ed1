/*
 * Builds, combines and blends rotations held as quaternions. Axis triples and matrices both go
 * through FromMatrix, while axis-angle and direction pairs have their own formulas. Rotating a
 * vector, reading angles or axes and Slerp's weights all presume unit length without checking it,
 * so callers normalise first where a value may have drifted.
 */
#include "OrvaneEngineCore/Math/OVQuaternion.h"

#include <cmath>

namespace OrvaneEngineCore {

double OVQuaternion::Magnitude() const { return std::sqrt(SqrMagnitude()); }

void OVQuaternion::Normalise() {
    double sq = SqrMagnitude();
    // Avoids dividing by zero; a zero quaternion stays zero.
    if (sq == 0) return;
    Scale(1.0 / std::sqrt(sq));
}

OVQuaternion OVQuaternion::Normalised() const {
    OVQuaternion q = *this;
    q.Normalise();
    return q;
}

void OVQuaternion::Inverse() {
    // The inverse is the conjugate over the squared length: (0,0,0,2) becomes (0,0,0,0.5). For a
    // unit quaternion this is just the conjugate.
    double sq = SqrMagnitude();
    if (sq == 0) return;
    *this = Conjugated() * (1.0 / sq);
}

OVQuaternion OVQuaternion::Inversed() const {
    if (SqrMagnitude() == 0) return Zero;
    OVQuaternion q = *this;
    q.Inverse();
    return q;
}

// Order matters: a * b applies b's rotation first, then a's.
OVQuaternion operator*(const OVQuaternion& a, const OVQuaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void OVQuaternion::Mul(const OVQuaternion& q) { *this = *this * q; }

// Expands q * v * conjugate(q) into two cross products, which holds only for a unit q.
OVVector3d OVQuaternion::Mul(const OVVector3d& v) const {
    OVVector3d u{x, y, z};
    OVVector3d t = OVVector3d::Cross(u, v);
    return v + t * (2 * w) + OVVector3d::Cross(u, t) * 2.0;
}

// Each angle is read from one rotated axis: Roll from AxisX in the x-y plane, Pitch from AxisY in
// y-z, Yaw from AxisZ in z-x.
double OVQuaternion::Roll() const { return std::atan2(2 * z * w + 2 * x * y, 1 - (2 * y * y + 2 * z * z)); }
double OVQuaternion::Pitch() const { return std::atan2(2 * x * w + 2 * y * z, 1 - (2 * x * x + 2 * z * z)); }
double OVQuaternion::Yaw() const { return std::atan2(2 * x * z + 2 * y * w, 1 - (2 * x * x + 2 * y * y)); }

// For a quarter turn about z, (0, 0, 0.7071, 0.7071), this gives (0, 1, 0).
OVVector3d OVQuaternion::AxisX() const { return {1 - (2 * y * y + 2 * z * z), 2 * z * w + 2 * x * y, 2 * x * z - 2 * y * w}; }
OVVector3d OVQuaternion::AxisY() const { return {2 * x * y - 2 * z * w, 1 - (2 * x * x + 2 * z * z), 2 * y * z + 2 * x * w}; }
OVVector3d OVQuaternion::AxisZ() const { return {2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - (2 * x * x + 2 * y * y)}; }

OVQuaternion OVQuaternion::FromAngleAxis(const OVVector3d& axis, double radAngle) {
    // Half the angle, because rotating a vector applies the quaternion twice. An axis that is not
    // of unit length gives a quaternion that is not either.
    double s = std::sin(radAngle / 2);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radAngle / 2)};
}

void OVQuaternion::FromAngleAxis(const OVVector3d& axis, double radAngle, OVQuaternion& result) {
    result = FromAngleAxis(axis, radAngle);
}

OVQuaternion OVQuaternion::FromToRotation(const OVVector3d& from, const OVVector3d& to) {
    OVVector3d f = from.Normalized();
    OVVector3d t = to.Normalized();
    double d = OVVector3d::Dot(f, t);
    if (d >= 1) return Identity;
    // Near opposite directions the divisor s below approaches 0, so this case must be caught
    // first.
    if (d < -0.999999) {
        // Any axis perpendicular to `from` turns it half way round.
        OVVector3d axis = OVVector3d::Cross(OVVector3d::UnitX, from);
        // The first cross product vanishes when `from` lies along x; y then serves as the helper
        // axis.
        if (axis == OVVector3d::Zero) axis = OVVector3d::Cross(OVVector3d::UnitY, from);
        axis.Normalize();
        return FromAngleAxis(axis, 3.14159265358979323846);
    }
    // s is twice the cosine of the half angle, so s / 2 is w and c / s is the axis times the half
    // angle's sine. From x to y: d = 0, s = 1.414, giving (0, 0, 0.7071, 0.7071).
    double s = std::sqrt((1 + d) * 2);
    OVVector3d c = OVVector3d::Cross(f, t);
    return OVQuaternion(c.x / s, c.y / s, c.z / s, s / 2).Normalised();
}

namespace {
// R[row][column] of a rotation matrix to a quaternion; the trace is summed by the caller.
OVQuaternion FromMatrix(const double R[3][3], double trace) {
    OVQuaternion q;
    // For a rotation matrix, trace + 1 equals 4w², so a positive trace keeps the root and the
    // division well away from 0.
    if (trace > 0) {
        double r = std::sqrt(trace + 1);
        q.w = r / 2;
        r = 0.5 / r;
        q.x = (R[2][1] - R[1][2]) * r;
        q.y = (R[0][2] - R[2][0]) * r;
        q.z = (R[1][0] - R[0][1]) * r;
        return q;
    }
    static constexpr int next[3] = {1, 2, 0};
    // Otherwise the largest diagonal element picks the component to solve first, again keeping the
    // root large. A half turn about x has diagonal (1, -1, -1): i = 0, r = 2, and q is (1, 0, 0,
    // 0).
    int i = 0;
    if (R[1][1] > R[0][0]) i = 1;
    if (R[2][2] > R[i][i]) i = 2;
    // i, j, k must stay in cyclic order; swapping j and k would flip the sign of w.
    int j = next[i];
    int k = next[j];
    double r = std::sqrt(R[i][i] - R[j][j] - R[k][k] + 1);
    double* c[3] = {&q.x, &q.y, &q.z};
    *c[i] = r / 2;
    r = 0.5 / r;
    q.w = (R[k][j] - R[j][k]) * r;
    *c[j] = (R[j][i] + R[i][j]) * r;
    *c[k] = (R[k][i] + R[i][k]) * r;
    return q;
}
}  // namespace

OVQuaternion OVQuaternion::FromAxes(const OVVector3d& xa, const OVVector3d& ya, const OVVector3d& za) {
    // The axes become the matrix columns, matching what AxisX, AxisY and AxisZ return.
    const double R[3][3] = {{xa.x, ya.x, za.x}, {xa.y, ya.y, za.y}, {xa.z, ya.z, za.z}};
    return FromMatrix(R, R[0][0] + R[1][1] + R[2][2]);
}

OVQuaternion OVQuaternion::FromRotationMatrix(const OVMatrix4X4& m) {
    const double R[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    // Summed in float before widening, so its low bits can differ from a sum of the doubles in R.
    float trace = m.m00 + m.m11 + m.m22;
    return FromMatrix(R, trace);
}

OVQuaternion OVQuaternion::Lerp(const OVQuaternion& from, const OVQuaternion& to, double frac, bool isShortest) {
    // q and -q are the same rotation; a negative dot means -to is the nearer of the two.
    OVQuaternion step = (isShortest && from.Dot(to) < 0) ? -to - from : to - from;
    return (from + step * frac).Normalised();
}

OVQuaternion OVQuaternion::Slerp(const OVQuaternion& from, const OVQuaternion& to, double frac, bool isShortest) {
    double dot = from.Dot(to);
    OVQuaternion end = to;
    if (dot < 0 && isShortest) {
        dot = -dot;
        end = -to;
    }
    // fabs also catches ends near -1 when isShortest is false, where s would be close to 0 too.
    if (std::fabs(dot) >= 0.99999) return (end * frac + from * (1 - frac)).Normalised();
    double s = std::sqrt(1 - dot * dot);
    double angle = std::atan2(s, dot);
    // With dot = 0 and frac = 0.5 the angle is a quarter turn and both weights are 0.7071. The
    // result is not normalised again.
    return from * (std::sin((1 - frac) * angle) / s) + end * (std::sin(frac * angle) / s);
}

int32_t OVQuaternion::GetHashCode() const {
    using MathDetail::ComponentHash;
    // Hashes exact components, so it pairs with ExactEquals, not with the tolerant ==. The
    // differing shifts make component order count.
    return ComponentHash(x) ^ MathDetail::Shl(ComponentHash(y), 2) ^ (ComponentHash(z) >> 2) ^ (ComponentHash(w) >> 1);
}

}  // namespace OrvaneEngineCore
