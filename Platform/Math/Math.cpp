#include <algorithm>
#include <cmath>

#include "Platform/Math/Color.h"
#include "Platform/Math/NumberFormat.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"

namespace Platform {

namespace {
float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

template <typename... F>
std::string Tuple(int decimals, F... values) {
    std::string out = "(";
    bool first = true;
    for (float v : {values...}) {
        if (!first) out += ", ";
        out += FormatFixed(v, decimals);
        first = false;
    }
    return out + ")";
}
}  // namespace

// Vectors

Vec2 Vec2::Lerp(const Vec2& a, const Vec2& b, float t) { return a + (b - a) * Clamp01(t); }
std::string Vec2::ToString() const { return Tuple(2, x, y); }

Vec3 Vec3::Normalized() const {
    float m = Magnitude();
    return m > 1e-5f ? *this / m : Vec3{};
}
Vec3 Vec3::Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Vec3::Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
std::string Vec3::ToString() const { return Tuple(2, x, y, z); }

std::string Vec4::ToString() const { return Tuple(2, x, y, z, w); }

// Rotations

Quat Quat::Normalized() const {
    float m = std::sqrt(Dot(*this, *this));
    if (m < 1e-5f) return identity;
    return {x / m, y / m, z / m, w / m};
}

Quat Quat::AngleAxis(float degrees, const Vec3& axis) {
    Vec3 n = axis.Normalized();
    double half = static_cast<double>(degrees) * 3.14159265358979323846 / 360.0;
    float s = static_cast<float>(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

Quat Quat::Slerp(const Quat& a, const Quat& bIn, float t) {
    t = Clamp01(t);
    Quat b = bIn;
    double d = Dot(a, b);
    if (d < 0) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    double wa, wb;
    if (d > 0.9995) {
        wa = 1.0 - t;
        wb = t;
    } else {
        double angle = std::acos(std::min(d, 1.0));
        double s = std::sin(angle);
        wa = std::sin((1.0 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    Quat q{static_cast<float>(a.x * wa + b.x * wb), static_cast<float>(a.y * wa + b.y * wb),
           static_cast<float>(a.z * wa + b.z * wb), static_cast<float>(a.w * wa + b.w * wb)};
    return q.Normalized();
}

Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 operator*(const Quat& q, const Vec3& v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = Vec3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vec3::Cross(u, t);
}

bool operator==(const Quat& a, const Quat& b) {
    return std::fabs(Quat::Dot(a.Normalized(), b.Normalized())) > 1.0f - 1e-6f;
}

std::string Quat::ToString() const { return Tuple(5, x, y, z, w); }

// Colours

Color Color::Lerp(const Color& from, const Color& to, float t) { return from + (to - from) * Clamp01(t); }

bool operator==(const Color& p, const Color& q) {
    Color d = p - q;
    return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a < 9.99999944e-11f;
}

std::string Color::ToString() const { return "RGBA" + Tuple(3, r, g, b, a); }

}  // namespace Platform
