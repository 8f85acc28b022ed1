#pragma once
// The core's double-precision quaternion (x, y, z, w). Angles are radians. The product is the
// Hamilton product; q * v rotates v by a unit q.
#include <cstdint>

#include "OrvaneEngineCore/Math/OVMatrix.h"
#include "OrvaneEngineCore/Math/OVVector3.h"

namespace OrvaneEngineCore {

struct OVQuaternion {
    double x = 0, y = 0, z = 0, w = 0;

    static constexpr double equalNum = 9.999999e-11;
    static const OVQuaternion Identity, Zero;

    constexpr OVQuaternion() = default;
    constexpr OVQuaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

    void Set(double x_, double y_, double z_, double w_) { *this = {x_, y_, z_, w_}; }

    double SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    double Magnitude() const;
    double Dot(const OVQuaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

    // Unchanged when the squared magnitude is 0.
    void Normalise();
    OVQuaternion Normalised() const;
    void Conjugate() { x = -x, y = -y, z = -z; }
    OVQuaternion Conjugated() const { return {-x, -y, -z, w}; }
    // Unchanged in place, Zero as a copy, when the squared magnitude is 0.
    void Inverse();
    OVQuaternion Inversed() const;
    void Scale(double s) { x *= s, y *= s, z *= s, w *= s; }

    // this = this x q
    void Mul(const OVQuaternion& q);
    OVVector3d Mul(const OVVector3d& v) const;

    // Euler angles and the rotated unit axes (columns of the rotation matrix of a unit q).
    double Roll() const;
    double Pitch() const;
    double Yaw() const;
    OVVector3d AxisX() const;
    OVVector3d AxisY() const;
    OVVector3d AxisZ() const;

    // The axis is used as given (not normalised).
    static OVQuaternion FromAngleAxis(const OVVector3d& axis, double radAngle);
    static void FromAngleAxis(const OVVector3d& axis, double radAngle, OVQuaternion& result);
    static OVQuaternion FromToRotation(const OVVector3d& from, const OVVector3d& to);
    static OVQuaternion FromAxes(const OVVector3d& xaxis, const OVVector3d& yaxis, const OVVector3d& zaxis);
    static OVQuaternion FromRotationMatrix(const OVMatrix4X4& m);
    // Normalised linear blend; frac is not clamped.
    static OVQuaternion Lerp(const OVQuaternion& from, const OVQuaternion& to, double frac, bool isShortest);
    // Spherical blend; near-parallel ends (|dot| >= 0.99999) fall back to the normalised linear
    // blend. frac is not clamped.
    static OVQuaternion Slerp(const OVQuaternion& from, const OVQuaternion& to, double frac, bool isShortest);

    friend OVQuaternion operator*(const OVQuaternion& a, const OVQuaternion& b);
    friend OVVector3d operator*(const OVQuaternion& q, const OVVector3d& v) { return q.Mul(v); }
    friend OVQuaternion operator*(const OVQuaternion& q, double s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
    friend OVQuaternion operator*(double s, const OVQuaternion& q) { return q * s; }
    friend OVQuaternion operator+(const OVQuaternion& a, const OVQuaternion& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend OVQuaternion operator-(const OVQuaternion& a, const OVQuaternion& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    friend OVQuaternion operator-(const OVQuaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

    // Tolerant: squared magnitude of the difference strictly below equalNum.
    friend bool operator==(const OVQuaternion& a, const OVQuaternion& b) { return (a - b).SqrMagnitude() < equalNum; }
    bool ExactEquals(const OVQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    int32_t GetHashCode() const;
};

inline constexpr OVQuaternion OVQuaternion::Identity{0, 0, 0, 1};
inline constexpr OVQuaternion OVQuaternion::Zero{0, 0, 0, 0};

}  // namespace OrvaneEngineCore
