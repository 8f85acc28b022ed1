#pragma once
// The engine's float vectors. Convention for the whole engine layer: left-handed, y up, z forward,
// angles in degrees. Equality is tolerant (squared distance below 1e-10), as the renderer's
// callers expect when they compare positions; `ExactEquals` compares bits of the components.
#include <cmath>
#include <string>

namespace Platform {

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    static float Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
    // t clamped to 0..1.
    static Vec2 Lerp(const Vec2& a, const Vec2& b, float t);

    friend Vec2 operator+(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator-(const Vec2& a) { return {-a.x, -a.y}; }
    friend Vec2 operator*(const Vec2& a, float s) { return {a.x * s, a.y * s}; }
    friend Vec2 operator*(float s, const Vec2& a) { return a * s; }
    friend Vec2 operator/(const Vec2& a, float s) { return {a.x / s, a.y / s}; }
    friend bool operator==(const Vec2& a, const Vec2& b) { return (a - b).SqrMagnitude() < 9.99999944e-11f; }
    bool ExactEquals(const Vec2& o) const { return x == o.x && y == o.y; }

    // "(x, y)" with two decimals.
    std::string ToString() const;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static const Vec3 zero, one, up, forward, right;

    float SqrMagnitude() const { return x * x + y * y + z * z; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Zero below a length of 1e-5.
    Vec3 Normalized() const;
    static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Left-handed: Cross(right, up) = forward.
    static Vec3 Cross(const Vec3& a, const Vec3& b);
    // t clamped to 0..1.
    static Vec3 Lerp(const Vec3& a, const Vec3& b, float t);

    friend Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
    friend Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vec3 operator*(float s, const Vec3& a) { return a * s; }
    friend Vec3 operator/(const Vec3& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    friend bool operator==(const Vec3& a, const Vec3& b) { return (a - b).SqrMagnitude() < 9.99999944e-11f; }
    bool ExactEquals(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }

    // "(x, y, z)" with two decimals.
    std::string ToString() const;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    friend Vec4 operator+(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    friend Vec4 operator-(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    friend Vec4 operator*(const Vec4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
    float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    friend bool operator==(const Vec4& a, const Vec4& b) { return (a - b).SqrMagnitude() < 9.99999944e-11f; }

    // "(x, y, z, w)" with two decimals.
    std::string ToString() const;
};

inline constexpr Vec3 Vec3::zero{0, 0, 0};
inline constexpr Vec3 Vec3::one{1, 1, 1};
inline constexpr Vec3 Vec3::up{0, 1, 0};
inline constexpr Vec3 Vec3::forward{0, 0, 1};
inline constexpr Vec3 Vec3::right{1, 0, 0};

}  // namespace Platform
