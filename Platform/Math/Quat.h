#pragma once
// The engine's float rotation. Left-handed, y up, z forward; angles in degrees. The product is
// the Hamilton product (a * b rotates by b first, then by a).
#include <string>

#include "Platform/Math/Vector.h"

namespace Platform {

struct Quat {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quat identity;

    static float Dot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Unit quaternion; the identity when the magnitude is too small to divide by.
    Quat Normalized() const;
    // Rotation by `degrees` about `axis` (normalised here).
    static Quat AngleAxis(float degrees, const Vec3& axis);
    // Spherical blend along the shorter arc, t clamped to 0..1, result normalised.
    static Quat Slerp(const Quat& a, const Quat& b, float t);
    // Rotation by Euler angles in degrees, applied about z, then x, then y.
    static Quat Euler(float x, float y, float z);
    static Quat Euler(const Vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
    // The Euler angles of this rotation, each in [0, 360); at x = ±90 the z angle reads 0.
    Vec3 eulerAngles() const;
    // Rotation whose forward (z) is `forward` and whose up (y) is as near `up` as it can be. A
    // zero forward gives the identity; an up along forward is replaced by a perpendicular axis.
    static Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3::up);
    Quat Inverse() const;

    friend Quat operator*(const Quat& a, const Quat& b);
    friend Vec3 operator*(const Quat& q, const Vec3& v);
    // Same rotation: |dot| of the unit forms above 1 - 1e-6 (q and -q are equal).
    friend bool operator==(const Quat& a, const Quat& b);
    bool ExactEquals(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    // "(x, y, z, w)" with five decimals.
    std::string ToString() const;
};

inline constexpr Quat Quat::identity{0, 0, 0, 1};

}  // namespace Platform
