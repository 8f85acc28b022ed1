/*
 * Implements a mutable 3D value type with arithmetic, products, projection, distance,
 * interpolation and comparison. Void instance methods change the vector in place, while operators
 * and value-returning methods leave their operands alone. Normalize decides what becomes of very
 * short vectors, and Normalized, Angle and ClampMagnitude inherit that result. SmoothDamp is the
 * one operation that carries state between calls, through the velocity its caller passes in.
 */
#pragma once
// 3D vectors of the core in double (OVVector3d) and float (OVVector3f) precision. Operations
// that only the double form has are constrained to double.
#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Math/OVMathDetail.h"

namespace OrvaneEngineCore {

template <std::floating_point T>
struct OVVector3T {
    T x = 0;
    T y = 0;
    T z = 0;

    // Normalize compares this with a length, while Equals compares equalNum with a squared
    // distance, so the two are not interchangeable.
    static constexpr T kEpsilon = MathDetail::Limits<T>::kEpsilon;
    static constexpr T equalNum = MathDetail::Limits<T>::equalNum;
    static const OVVector3T Zero, One, UnitX, UnitY, UnitZ;

    constexpr OVVector3T() = default;
    constexpr OVVector3T(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
    constexpr OVVector3T(T x_, T y_) : x(x_), y(y_), z(0) {}

    void Set(T x_, T y_, T z_) {
        x = x_;
        y = y_;
        z = z_;
    }
    void Set(const OVVector3T& v)
        requires std::same_as<T, double>
    {
        *this = v;
    }

    T& operator[](int index) {
        switch (index) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            default: throw IndexOutOfRangeException("Invalid Vector3 index!");
        }
    }
    T operator[](int index) const { return const_cast<OVVector3T&>(*this)[index]; }

    T SqrMagnitude() const { return x * x + y * y + z * z; }
    T Magnitude() const { return std::sqrt(x * x + y * y + z * z); }

    // Zero when the length is at most kEpsilon.
    void Normalize() {
        T m = Magnitude();
        // A NaN length also fails this test, so such a vector becomes zero.
        if (m > kEpsilon) {
            x /= m;
            y /= m;
            z /= m;
        } else {
            x = y = z = 0;
        }
    }
    OVVector3T Normalized() const {
        OVVector3T v = *this;
        v.Normalize();
        return v;
    }
    // Negates the components; it does not take reciprocals.
    void Inverse() { x = -x, y = -y, z = -z; }
    OVVector3T Inversed() const { return {-x, -y, -z}; }

    void Add(T ax, T ay, T az)
        requires std::same_as<T, double>
    {
        x += ax, y += ay, z += az;
    }
    void Add(const OVVector3T& v) { x += v.x, y += v.y, z += v.z; }
    void Sub(const OVVector3T& v) { x -= v.x, y -= v.y, z -= v.z; }
    void Mul(const OVVector3T& v) { x *= v.x, y *= v.y, z *= v.z; }
    void Scale(const OVVector3T& v) { x *= v.x, y *= v.y, z *= v.z; }
    void Scale(T s)
        requires std::same_as<T, double>
    {
        x *= s, y *= s, z *= s;
    }

    T Dot(const OVVector3T& b) const { return x * b.x + y * b.y + z * b.z; }
    static T Dot(const OVVector3T& a, const OVVector3T& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

    static OVVector3T Scale(const OVVector3T& a, const OVVector3T& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static void Scale(const OVVector3T& a, const OVVector3T& b, OVVector3T& result) { result = Scale(a, b); }

    static OVVector3T Cross(const OVVector3T& a, const OVVector3T& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // The product is complete before it is assigned, so result may be the same object as a or b.
    static void Cross(const OVVector3T& a, const OVVector3T& b, OVVector3T& result) { result = Cross(a, b); }
    static OVVector3T Cross(T ax, T ay, T az, T bx, T by, T bz)
        requires std::same_as<T, double>
    {
        return Cross({ax, ay, az}, {bx, by, bz});
    }

    // The zero vector when onNormal is the zero vector (its squared length below the smallest
    // positive number).
    static OVVector3T Project(const OVVector3T& v, const OVVector3T& onNormal) {
        T d = Dot(onNormal, onNormal);
        // Squares that underflow count as zero too: a float normal of (1e-30, 0, 0) gives d = 0
        // and is caught before the division.
        if (d < std::numeric_limits<T>::denorm_min()) return Zero;
        // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto
        // (2, 0, 0) gives (2, 0, 0) * 6 / 4 = (3, 0, 0).
        return onNormal * Dot(v, onNormal) / d;
    }
    // Leaves the part of fromThat perpendicular to excludeThis: (3, 4, 0) without (2, 0, 0) is (0,
    // 4, 0). A zero excludeThis removes nothing.
    static OVVector3T Exclude(const OVVector3T& excludeThis, const OVVector3T& fromThat) {
        return fromThat - Project(fromThat, excludeThis);
    }

    // Degrees; the factor is 57.29578 (single-precision in the float form), not 180 / pi.
    static T Angle(const OVVector3T& from, const OVVector3T& to) {
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
        // hence the clamp. A zero vector stays zero when normalized, so its angle to anything
        // finite is about 90.
        T d = std::clamp(Dot(from.Normalized(), to.Normalized()), T(-1), T(1));
        return static_cast<T>(std::acos(static_cast<double>(d)) * static_cast<double>(static_cast<T>(57.29578)));
    }

    T Distance(const OVVector3T& b) const { return (*this - b).Magnitude(); }
    static T Distance(const OVVector3T& a, const OVVector3T& b)
        requires std::same_as<T, float>
    {
        return (a - b).Magnitude();
    }
    T DistanceSquared(const OVVector3T& b) const { return (*this - b).SqrMagnitude(); }

    // std::min keeps its first argument when a comparison fails, so a NaN in b is ignored while a
    // NaN in a stays. Max behaves alike.
    static OVVector3T Min(const OVVector3T& a, const OVVector3T& b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    }
    static OVVector3T Max(const OVVector3T& a, const OVVector3T& b) {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }

    static OVVector3T MoveTowards(const OVVector3T& current, const OVVector3T& target, T maxDistanceDelta) {
        OVVector3T d = target - current;
        T len = d.Magnitude();
        // A step that would reach or pass the target returns it exactly. From (0, 0, 0) to (10, 0,
        // 0) a delta of 3 gives (3, 0, 0). A negative delta moves away, and the zero test then
        // prevents dividing by a zero length.
        if (maxDistanceDelta < len && len != 0) return current + d / len * maxDistanceDelta;
        return target;
    }

    static OVVector3T ClampMagnitude(const OVVector3T& v, T maxLength) {
        // Comparing squares avoids a square root for vectors already short enough: (3, 4, 0) with
        // maxLength 2 has 25 > 4 and becomes (1.2, 1.6, 0).
        if (v.SqrMagnitude() > maxLength * maxLength) return v.Normalized() * maxLength;
        return v;
    }

    // t clamped to 0..1.
    static OVVector3T Lerp(const OVVector3T& from, const OVVector3T& to, T t) {
        t = std::clamp(t, T(0), T(1));
        return from + (to - from) * t;
    }

    // Critically damped approach; never passes the target.
    static OVVector3T SmoothDamp(const OVVector3T& current, const OVVector3T& target, OVVector3T& velocity,
                                 T smoothTime, T maxSpeed, T deltaTime) {
        // The floor keeps omega finite when smoothTime is zero or negative.
        smoothTime = std::max(T(0.0001), smoothTime);
        T omega = T(2) / smoothTime;
        T k = omega * deltaTime;
        // The polynomial approximates exp(k), so decay is close to exp(-k) without calling exp; at
        // k = 1 it is 1 / 2.715.
        T decay = T(1) / (T(1) + k + T(0.48) * k * k + T(0.235) * k * k * k);
        // Limiting the gap to maxSpeed * smoothTime limits the speed; goal then replaces a far
        // target for this step.
        OVVector3T change = ClampMagnitude(current - target, maxSpeed * smoothTime);
        OVVector3T goal = current - change;
        OVVector3T temp = (velocity + change * omega) * deltaTime;
        velocity = (velocity - temp * omega) * decay;
        OVVector3T output = goal + (change + temp) * decay;
        // A positive dot means output lies beyond the real target as seen from current, so it is
        // snapped back.
        if (Dot(target - current, output - target) > 0) {
            output = target;
            // output already equals target here, so the stored velocity becomes zero.
            velocity = (output - target) / deltaTime;
        }
        return output;
    }

    // "(x, y, z)" with each component by `format` ("F2" when none is given).
    std::string ToString(std::string_view format) const {
        return "(" + MathDetail::Component(x, format) + ", " + MathDetail::Component(y, format) + ", " +
               MathDetail::Component(z, format) + ")";
    }
    std::string ToString() const { return ToString("F2"); }

    friend OVVector3T operator+(const OVVector3T& a, const OVVector3T& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend OVVector3T operator-(const OVVector3T& a, const OVVector3T& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend OVVector3T operator+(const OVVector3T& a, T s) { return {a.x + s, a.y + s, a.z + s}; }
    friend OVVector3T operator-(const OVVector3T& a, T s)
        requires std::same_as<T, double>
    {
        return {a.x - s, a.y - s, a.z - s};
    }
    friend OVVector3T operator-(const OVVector3T& a) { return {-a.x, -a.y, -a.z}; }
    friend OVVector3T operator*(const OVVector3T& a, T s) { return {a.x * s, a.y * s, a.z * s}; }
    friend OVVector3T operator*(T s, const OVVector3T& a) { return {a.x * s, a.y * s, a.z * s}; }
    friend OVVector3T operator/(const OVVector3T& a, T s) { return {a.x / s, a.y / s, a.z / s}; }

    // Tolerant: squared distance strictly below equalNum.
    bool Equals(const OVVector3T& o) const { return (*this - o).SqrMagnitude() < equalNum; }
    // A vector holding NaN or infinity is not equal even to itself, because the difference
    // contains NaN.
    friend bool operator==(const OVVector3T& a, const OVVector3T& b) { return a.Equals(b); }
    // The untyped comparison: components compared exactly.
    bool ExactEquals(const OVVector3T& o) const { return x == o.x && y == o.y && z == o.z; }
    int32_t GetHashCode() const {
        using MathDetail::ComponentHash;
        return ComponentHash(x) ^ MathDetail::Shl(ComponentHash(y), 2) ^ (ComponentHash(z) >> 2);
    }
};

// The constants are defined out here because the type is still incomplete inside its own body.
template <std::floating_point T>
const OVVector3T<T> OVVector3T<T>::Zero{0, 0, 0};
template <std::floating_point T>
const OVVector3T<T> OVVector3T<T>::One{1, 1, 1};
template <std::floating_point T>
const OVVector3T<T> OVVector3T<T>::UnitX{1, 0, 0};
template <std::floating_point T>
const OVVector3T<T> OVVector3T<T>::UnitY{0, 1, 0};
template <std::floating_point T>
const OVVector3T<T> OVVector3T<T>::UnitZ{0, 0, 1};

using OVVector3d = OVVector3T<double>;
using OVVector3f = OVVector3T<float>;

}  // namespace OrvaneEngineCore
