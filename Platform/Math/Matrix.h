#pragma once
// The engine's 4x4 float matrix, stored by columns (index row + 4 * column), acting on column
// vectors: M * p transforms p, and A * B applies B first.
#include <string>

#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"

namespace Platform {

struct Mat4 {
    float m[16] = {};

    static const Mat4 identity;

    float operator()(int row, int column) const { return m[row + 4 * column]; }
    float& operator()(int row, int column) { return m[row + 4 * column]; }
    Vec4 GetColumn(int column) const { return {m[4 * column], m[4 * column + 1], m[4 * column + 2], m[4 * column + 3]}; }
    Vec4 GetRow(int row) const { return {m[row], m[row + 4], m[row + 8], m[row + 12]}; }

    // Translation, rotation and scale: scales first, then rotates, then moves.
    static Mat4 TRS(const Vec3& position, const Quat& rotation, const Vec3& scale);

    // Projections in the GL form: left-handed world, camera space looking down -z, clip z from -1
    // (near) to 1 (far), w = -z for the perspective (m32 = -1). `fov` is vertical, in degrees.
    static Mat4 Perspective(float fov, float aspect, float zNear, float zFar);
    static Mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    // The inverse; the zero matrix when this one is singular (or not finite).
    Mat4 inverse() const;
    Mat4 transpose() const;

    friend Mat4 operator*(const Mat4& a, const Mat4& b);
    // A homogeneous vector.
    friend Vec4 operator*(const Mat4& a, const Vec4& v);
    // A point (w = 1), divided by the resulting w when that is not 1.
    Vec3 MultiplyPoint(const Vec3& p) const;
    // A point through the upper 3x4 part only (affine matrices).
    Vec3 MultiplyPoint3x4(const Vec3& p) const;
    // A direction (w = 0).
    Vec3 MultiplyVector(const Vec3& v) const;

    friend bool operator==(const Mat4& a, const Mat4& b);

    // Four rows of four numbers with five decimals, tab-separated, one row a line.
    std::string ToString() const;
};

inline constexpr Mat4 Mat4::identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

}  // namespace Platform
