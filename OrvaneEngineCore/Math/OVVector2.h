/*
 * Provides plane-vector arithmetic as one header-only template whose two public components are its
 * whole state, so lengths and angles are computed afresh on each call. In-place methods such as
 * Normalize return nothing, while their counterparts such as Normalized leave the object alone and
 * return a new value. Comparison comes in two strengths: Equals and == accept a small distance,
 * whereas ExactEquals and GetHashCode work on the exact components.
 */
#pragma once
// 2D vectors of the core in double (OVVector2d) and float (OVVector2f) precision. The float form
// lacks a few operations of the double form; those are constrained to double below.
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "OrvaneEngineCore/Math/OVMathDetail.h"

namespace OrvaneEngineCore {

template <std::floating_point T>
struct OVVector2T {
    T x = 0;
    T y = 0;

    // Compared with a length, in Normalize.
    static constexpr T kEpsilon = MathDetail::Limits<T>::kEpsilon;
    // Compared with a squared distance, so points less than about 1e-05 apart count as equal.
    static constexpr T equalNum = MathDetail::Limits<T>::equalNum;
    // Only declared here, because the type is still incomplete inside its own body; the
    // definitions follow the class.
    static const OVVector2T Zero, One, UnitX, UnitY, Max;

    constexpr OVVector2T() = default;
    constexpr OVVector2T(T x_, T y_) : x(x_), y(y_) {}

    void Set(T x_, T y_) {
        x = x_;
        y = y_;
    }

    T SqrMagnitude() const { return x * x + y * y; }
    T Magnitude() const { return std::sqrt(x * x + y * y); }

    // Zero when the length is at most kEpsilon: short vectors have no direction.
    void Normalize() {
        // The length is taken once, before x changes, because both divisions need the original
        // value: (3, 4) has m = 5 and becomes (0.6, 0.8). A NaN length fails the comparison and
        // also ends as zero.
        T m = Magnitude();
        if (m > kEpsilon) {
            x /= m;
            y /= m;
        } else {
            x = y = 0;
        }
    }
    OVVector2T Normalized() const {
        OVVector2T v = *this;
        v.Normalize();
        return v;
    }
    // Negates the vector; it does not take reciprocals.
    void Inverse() {
        x = -x;
        y = -y;
    }
    OVVector2T Inversed() const { return {-x, -y}; }

    void Add(const OVVector2T& v) { x += v.x, y += v.y; }
    void Add(T ax, T ay) { x += ax, y += ay; }
    void Sub(const OVVector2T& v) { x -= v.x, y -= v.y; }
    void Sub(T sx, T sy) { x -= sx, y -= sy; }
    // The factors are float in both precisions, so double arguments are narrowed before they are
    // applied; the vector overload below keeps them in double.
    void Mul(float mx, float my) { x *= mx, y *= my; }
    void Mul(const OVVector2T& v)
        requires std::same_as<T, double>
    {
        x *= v.x, y *= v.y;
    }

    T Dot(const OVVector2T& v) const { return x * v.x + y * v.y; }

    // Steps `speed` along the direction `angle` (radians); sine and cosine in double.
    void MoveForward(T angle, T speed) {
        // Angle 0 points along +x and a quarter turn along +y. Angle() returns degrees, so its
        // result must be converted to radians before it is passed here.
        x += static_cast<T>(std::cos(static_cast<double>(angle)) * speed);
        y += static_cast<T>(std::sin(static_cast<double>(angle)) * speed);
    }

    T Distance(const OVVector2T& b) const { return (*this - b).Magnitude(); }
    static T Distance(const OVVector2T& a, const OVVector2T& b) { return (a - b).Magnitude(); }
    T DistanceSquared(const OVVector2T& b) const { return (*this - b).SqrMagnitude(); }
    // The float form has only the member version above.
    static T DistanceSquared(const OVVector2T& a, const OVVector2T& b)
        requires std::same_as<T, double>
    {
        return (a - b).SqrMagnitude();
    }

    // Direction of the segment from this point to b, in degrees.
    T Angle(const OVVector2T& b) const { return Angle(*this, b); }
    // atan2 covers the full circle, -180 to 180, and coincident points give 0. From (1,1) to (1,3)
    // the offsets are x = 0, y = 2, so the result is 90.
    static T Angle(const OVVector2T& from, const OVVector2T& to) {
        double a = std::atan2(static_cast<double>(to.y - from.y), static_cast<double>(to.x - from.x));
        // The float form narrows the angle first and converts it with float constants, so its low
        // bits can differ from a rounded double result.
        if constexpr (std::same_as<T, double>)
            return a * 180.0 / 3.14159265358979323846;
        else
            return static_cast<float>(a) * 180.0f / 3.1415927f;
    }

    // t is not clamped.
    static OVVector2T Lerp(const OVVector2T& from, const OVVector2T& to, T t) { return from + (to - from) * t; }

    // "SimpleVector2(x, y)", four decimals each.
    std::string ToString() const {
        return "SimpleVector2(" + MathDetail::Component(x, "f4") + ", " + MathDetail::Component(y, "f4") + ")";
    }

    friend OVVector2T operator+(const OVVector2T& a, const OVVector2T& b) { return {a.x + b.x, a.y + b.y}; }
    friend OVVector2T operator-(const OVVector2T& a, const OVVector2T& b) { return {a.x - b.x, a.y - b.y}; }
    friend OVVector2T operator+(const OVVector2T& a, const std::array<T, 2>& b) { return {a.x + b[0], a.y + b[1]}; }
    friend OVVector2T operator-(const OVVector2T& a, const std::array<T, 2>& b) { return {a.x - b[0], a.y - b[1]}; }
    friend OVVector2T operator-(const OVVector2T& a) { return {-a.x, -a.y}; }
    friend OVVector2T operator*(const OVVector2T& a, T s) { return {a.x * s, a.y * s}; }
    friend OVVector2T operator*(T s, const OVVector2T& a) { return {a.x * s, a.y * s}; }
    // A divisor of 0 is not caught; the components become infinite or NaN.
    friend OVVector2T operator/(const OVVector2T& a, T s) { return {a.x / s, a.y / s}; }

    // Tolerant: squared distance strictly below equalNum.
    bool Equals(const OVVector2T& o) const { return (*this - o).SqrMagnitude() < equalNum; }
    // Not transitive: x values 0, 8e-06 and 1.6e-05 match pairwise as neighbours, but the outer
    // two differ. Do not use it as the equality for keyed lookups.
    friend bool operator==(const OVVector2T& a, const OVVector2T& b) { return a.Equals(b); }
    // The untyped comparison: components compared exactly.
    bool ExactEquals(const OVVector2T& o) const { return x == o.x && y == o.y; }
    // Agrees with ExactEquals. The shift on y separates swapped components: in double, (1, 2)
    // hashes to 0x3FF00000 and (2, 1) to 0xBFC00000.
    int32_t GetHashCode() const { return MathDetail::ComponentHash(x) ^ MathDetail::Shl(MathDetail::ComponentHash(y), 2); }
};

// These constants are templates, so several source files can include the definitions without a
// clash, and the constexpr constructor lets them be set before any dynamic initialisation runs.
template <std::floating_point T>
const OVVector2T<T> OVVector2T<T>::Zero{0, 0};
template <std::floating_point T>
const OVVector2T<T> OVVector2T<T>::One{1, 1};
template <std::floating_point T>
const OVVector2T<T> OVVector2T<T>::UnitX{1, 0};
template <std::floating_point T>
const OVVector2T<T> OVVector2T<T>::UnitY{0, 1};
// The largest finite value in both components; its squared length overflows to infinity.
template <std::floating_point T>
const OVVector2T<T> OVVector2T<T>::Max{std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};

using OVVector2d = OVVector2T<double>;
using OVVector2f = OVVector2T<float>;

}  // namespace OrvaneEngineCore
