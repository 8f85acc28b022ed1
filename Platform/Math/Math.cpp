/*
 * Implements the vector, rotation, matrix, curve and colour types as plain value arithmetic; apart
 * from building a curve and adding keys to it, the functions return new values and change nothing.
 * Rotations pass between two forms: RotationMatrix expands a unit quaternion for TRS and
 * eulerAngles, and FromColumns turns three axes back into a quaternion for LookRotation.
 * Degenerate input is mostly answered with a fixed value (zero vector, identity, zero matrix)
 * which later steps test for or can use directly. Curve keys must stay sorted by time, since
 * insertion and evaluation both use binary search.
 */
#include <algorithm>
#include <cmath>

#include "Platform/Math/Color.h"
#include "Platform/Math/Color32.h"
#include "Platform/Math/Curve.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/NumberFormat.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"

namespace Platform {

namespace {
float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// Joins the values as "(a, b, ...)". The braced list in the loop needs all arguments to have one
// type, here float; 1 and 2.5 with two decimals give "(1.00, 2.50)".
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
    // Below the threshold the result is exactly zero, which LookRotation relies on when it
    // compares a squared length with 0.
    return m > 1e-5f ? *this / m : Vec3{};
}
Vec3 Vec3::Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Vec3::Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * Clamp01(t); }
std::string Vec3::ToString() const { return Tuple(2, x, y, z); }

std::string Vec4::ToString() const { return Tuple(2, x, y, z, w); }

std::string Rect::ToString() const {
    return "(x:" + FormatFixed(x, 2) + ", y:" + FormatFixed(y, 2) + ", width:" + FormatFixed(width, 2) +
           ", height:" + FormatFixed(height, 2) + ")";
}

// Rotations

Quat Quat::Normalized() const {
    float m = std::sqrt(Dot(*this, *this));
    // A default Quat is all zeros, so it acts as "no rotation" wherever it is normalised first, as
    // in TRS and operator==.
    if (m < 1e-5f) return identity;
    return {x / m, y / m, z / m, w / m};
}

Quat Quat::AngleAxis(float degrees, const Vec3& axis) {
    Vec3 n = axis.Normalized();
    // Half the angle in radians, hence 360 and not 180: 90 degrees about y gives pi / 4 and the
    // quaternion (0, 0.7071, 0, 0.7071).
    double half = static_cast<double>(degrees) * 3.14159265358979323846 / 360.0;
    float s = static_cast<float>(std::sin(half));
    return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

Quat Quat::Slerp(const Quat& a, const Quat& bIn, float t) {
    t = Clamp01(t);
    Quat b = bIn;
    double d = Dot(a, b);
    // b and -b are the same rotation, but a negative dot means b lies on the far side; flipping it
    // makes the blend take the shorter arc.
    if (d < 0) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    double wa, wb;
    // For nearly equal rotations sin(angle) approaches 0 and the division below loses its
    // precision. Linear weights are close enough there, and the final Normalized restores unit
    // length.
    if (d > 0.9995) {
        wa = 1.0 - t;
        wb = t;
    } else {
        double angle = std::acos(std::min(d, 1.0));
        double s = std::sin(angle);
        // The weights need not add up to 1: with d = 0.7071 (rotations 90 degrees apart) and t =
        // 0.5 both are 0.3827 / 0.7071 = 0.5412.
        wa = std::sin((1.0 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    Quat q{static_cast<float>(a.x * wa + b.x * wb), static_cast<float>(a.y * wa + b.y * wb),
           static_cast<float>(a.z * wa + b.z * wb), static_cast<float>(a.w * wa + b.w * wb)};
    return q.Normalized();
}

// Not renormalised: the length of the product is the product of the lengths, so unit inputs stay
// unit only up to rounding.
Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates without building a matrix, as v + 2w(u x v) + 2u x (u x v), which holds only for a unit
// q; nothing is normalised here. For 90 degrees about y and v = (0, 0, 1), t is (1.414, 0, 0) and
// the sum is (1, 0, 0).
Vec3 operator*(const Quat& q, const Vec3& v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = Vec3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vec3::Cross(u, t);
}

bool operator==(const Quat& a, const Quat& b) {
    return std::fabs(Quat::Dot(a.Normalized(), b.Normalized())) > 1.0f - 1e-6f;
}

// eulerAngles takes this product apart again, so a change of order here needs new formulas there.
Quat Quat::Euler(float x, float y, float z) {
    // z first, then x, then y: the product applies its right factor first.
    return AngleAxis(y, Vec3::up) * AngleAxis(x, Vec3::right) * AngleAxis(z, Vec3::forward);
}

namespace {
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

float Wrap360(double degrees) {
    // fmod keeps the sign of its input, so -90 stays -90 here and the next step makes it 270.
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    // Rounding of a tiny negative angle can land on 360 itself.
    return d >= 360.0 ? 0.f : static_cast<float>(d);
}

// Rotation matrix element (row, column) of a unit quaternion.
struct RotationMatrix {
    double m[3][3];
    // The formulas assume unit length, so callers normalise first. For 90 degrees about y the
    // third column becomes (1, 0, 0), the image of the z axis.
    explicit RotationMatrix(const Quat& q) {
        double x = q.x, y = q.y, z = q.z, w = q.w;
        m[0][0] = 1 - 2 * (y * y + z * z), m[0][1] = 2 * (x * y - z * w), m[0][2] = 2 * (x * z + y * w);
        m[1][0] = 2 * (x * y + z * w), m[1][1] = 1 - 2 * (x * x + z * z), m[1][2] = 2 * (y * z - x * w);
        m[2][0] = 2 * (x * z - y * w), m[2][1] = 2 * (y * z + x * w), m[2][2] = 1 - 2 * (x * x + y * y);
    }
};

// The unit quaternion of a rotation matrix given by its three columns.
Quat FromColumns(const Vec3& c0, const Vec3& c1, const Vec3& c2) {
    double m00 = c0.x, m10 = c0.y, m20 = c0.z, m01 = c1.x, m11 = c1.y, m21 = c1.z, m02 = c2.x, m12 = c2.y, m22 = c2.z;
    double trace = m00 + m11 + m22, x, y, z, w;
    // Each branch takes its square root from a component that is large enough to divide by; the
    // others follow from sums or differences of mirrored elements. With 90 degrees about y the
    // trace is 1, s = 2.828, w = s / 4 = 0.7071 and y = 2 / s = 0.7071.
    if (trace > 0) {
        double s = std::sqrt(trace + 1) * 2;
        w = s / 4, x = (m21 - m12) / s, y = (m02 - m20) / s, z = (m10 - m01) / s;
    } else if (m00 > m11 && m00 > m22) {
        // Here s is 4x. A half turn about x has the diagonal (1, -1, -1), so s = 4, x = 1 and w =
        // 0, a case the first branch could not divide by.
        double s = std::sqrt(1 + m00 - m11 - m22) * 2;
        w = (m21 - m12) / s, x = s / 4, y = (m01 + m10) / s, z = (m02 + m20) / s;
    } else if (m11 > m22) {
        double s = std::sqrt(1 + m11 - m00 - m22) * 2;
        w = (m02 - m20) / s, x = (m01 + m10) / s, y = s / 4, z = (m12 + m21) / s;
    } else {
        double s = std::sqrt(1 + m22 - m00 - m11) * 2;
        w = (m10 - m01) / s, x = (m02 + m20) / s, y = (m12 + m21) / s, z = s / 4;
    }
    return Quat{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)}.Normalized();
}
}  // namespace

Vec3 Quat::eulerAngles() const {
    // For R = Ry * Rx * Rz: m12 = -sin x, (m02, m22) ~ (sin y, cos y), (m10, m11) ~ (sin z, cos z).
    RotationMatrix r(Normalized());
    // Rounding can push the element slightly past 1, where asin would return NaN.
    double sx = std::clamp(-r.m[1][2], -1.0, 1.0);
    double ax = std::asin(sx), ay, az;
    // Within about 0.06 degrees of straight up or down, cos x nearly vanishes and with it both
    // arguments of each atan2 in the other branch.
    if (std::fabs(sx) > 0.9999995) {
        // Gimbal lock: only y + z (or y - z) is known; give it all to y.
        ay = std::atan2(-r.m[2][0], r.m[0][0]);
        // Euler(90, 30, 10) thus reads back as about (90, 20, 0), which is the same rotation.
        az = 0;
    } else {
        ay = std::atan2(r.m[0][2], r.m[2][2]);
        az = std::atan2(r.m[1][0], r.m[1][1]);
    }
    return {Wrap360(ax * kDegrees), Wrap360(ay * kDegrees), Wrap360(az * kDegrees)};
}

Quat Quat::LookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = forward.Normalized();
    if (f.SqrMagnitude() == 0) return identity;
    // The order up x forward yields the right axis: y x z = x. The result is zero when up is zero
    // or parallel to f.
    Vec3 r = Vec3::Cross(up, f).Normalized();
    // World up serves as the substitute unless f itself is almost vertical, where that product
    // would vanish too; then world forward is used.
    if (r.SqrMagnitude() == 0) r = Vec3::Cross(std::fabs(f.y) < 0.999f ? Vec3::up : Vec3::forward, f).Normalized();
    if (r.SqrMagnitude() == 0) r = Vec3::right;
    // f x r is the up axis corrected to be perpendicular to both; it needs no normalising because
    // f and r are already unit and perpendicular.
    return FromColumns(r, Vec3::Cross(f, r), f);
}

Quat Quat::Inverse() const {
    float n = Dot(*this, *this);
    if (n == 0) return identity;
    // Dividing by the squared length, not the length, makes this the true inverse for a non-unit
    // quaternion as well: length 2 gives length 1/2.
    return {-x / n, -y / n, -z / n, w / n};
}

std::string Quat::ToString() const { return Tuple(5, x, y, z, w); }

// Matrices

Mat4 Mat4::TRS(const Vec3& position, const Quat& rotation, const Vec3& scale) {
    RotationMatrix r(rotation.Normalized());
    const float s[3] = {scale.x, scale.y, scale.z};
    Mat4 out;
    // Each column is the image of one axis, so multiplying a whole column by its scale applies the
    // scale before the rotation. Scaling rows would apply it afterwards.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) out(row, c) = static_cast<float>(r.m[row][c]) * s[c];
    out(0, 3) = position.x, out(1, 3) = position.y, out(2, 3) = position.z, out(3, 3) = 1;
    return out;
}

Mat4 Mat4::Perspective(float fov, float aspect, float zNear, float zFar) {
    // Cotangent of half the field of view: 1 for 90 degrees.
    const double f = 1.0 / std::tan(static_cast<double>(fov) * 3.14159265358979323846 / 360.0);
    const double n = zNear, fa = zFar;
    Mat4 out;
    out(0, 0) = static_cast<float>(f / aspect);
    out(1, 1) = static_cast<float>(f);
    // These two terms set the depth range after division by w = -z. With near 1 and far 3 they are
    // -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1. Near and far must differ.
    out(2, 2) = static_cast<float>((n + fa) / (n - fa));
    out(2, 3) = static_cast<float>(2 * fa * n / (n - fa));
    out(3, 2) = -1;
    return out;
}

Mat4 Mat4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    const double l = left, r = right, b = bottom, t = top, n = zNear, f = zFar;
    Mat4 out;
    // Scale here and offset below map each range to -1..1: left 0 and right 800 give 0.0025 and
    // -1, so x = 800 lands on 1. Opposite bounds must differ.
    out(0, 0) = static_cast<float>(2 / (r - l));
    out(1, 1) = static_cast<float>(2 / (t - b));
    out(2, 2) = static_cast<float>(2 / (n - f));
    out(0, 3) = static_cast<float>(-(r + l) / (r - l));
    out(1, 3) = static_cast<float>(-(t + b) / (t - b));
    out(2, 3) = static_cast<float>((n + f) / (n - f));
    // w stays 1, so MultiplyPoint does not divide and depth remains linear.
    out(3, 3) = 1;
    return out;
}

Mat4 Mat4::transpose() const {
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out(r, c) = (*this)(c, r);
    return out;
}

Mat4 Mat4::inverse() const {
    // Cofactors in double: the matrices here mix metres with 1e-3 clip scales.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    double inv[16];
    // inv holds the cofactors already transposed, to be divided by the determinant at the end. The
    // index pattern works for row or column storage alike, because inverting a transpose gives the
    // transposed inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses four finished cofactors: the first column of this matrix times the first row of inv.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 out;
    // out is still all zeros here. Only an exact zero counts as singular, so nearly singular
    // matrices are still inverted.
    if (det == 0 || !std::isfinite(det)) return out;
    for (int i = 0; i < 16; ++i) {
        const double v = inv[i] / det;
        // A tiny determinant can overflow the quotient; a fresh zero matrix is returned because
        // out may already be partly filled.
        if (!std::isfinite(v)) return Mat4{};
        out.m[i] = static_cast<float>(v);
    }
    return out;
}

Vec4 operator*(const Mat4& a, const Vec4& v) {
    return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z + a.m[12] * v.w,
            a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z + a.m[13] * v.w,
            a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z + a.m[14] * v.w,
            a.m[3] * v.x + a.m[7] * v.y + a.m[11] * v.z + a.m[15] * v.w};
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 out;
    // Column c of the result is a applied to column c of b, which is why b acts first.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(r, k) * b(k, c);
            out(r, c) = sum;
        }
    return out;
}

Vec3 Mat4::MultiplyPoint(const Vec3& p) const {
    Vec3 v = MultiplyPoint3x4(p);
    // The bottom row gives w. It is -z for a perspective matrix, so a point at z = -4 is divided
    // by 4; w = 0 is left undivided to avoid infinities.
    float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    return w == 1 || w == 0 ? v : v / w;
}

Vec3 Mat4::MultiplyPoint3x4(const Vec3& p) const { return MultiplyVector(p) + Vec3{m[12], m[13], m[14]}; }

Vec3 Mat4::MultiplyVector(const Vec3& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

bool operator==(const Mat4& a, const Mat4& b) {
    float sum = 0;
    // Compares the summed squared difference, so the limit (about 1e-5 when rooted) covers all
    // elements together: two elements each off by 1e-5 already fail. A NaN makes a matrix unequal
    // even to itself.
    for (int i = 0; i < 16; ++i) sum += (a.m[i] - b.m[i]) * (a.m[i] - b.m[i]);
    return sum < 9.99999944e-11f;
}

std::string Mat4::ToString() const {
    std::string out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out += FormatFixed((*this)(r, c), 5) + (c < 3 ? "\t" : "\n");
    }
    return out;
}

// Curves

Curve::Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    // The stable sort keeps keys of equal time in the given order, so the last of them sets the
    // value from that time onwards.
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

Curve Curve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    // Equal times would divide by zero. The shared slope turns Evaluate's cubic into a straight
    // line: (0, 0) to (2, 10) has slope 5.
    float slope = timeEnd == timeStart ? 0 : (valueEnd - valueStart) / (timeEnd - timeStart);
    return Curve({{timeStart, valueStart, 0, slope}, {timeEnd, valueEnd, slope, 0}});
}

int Curve::AddKey(const Keyframe& key) {
    // upper_bound places the new key after existing ones of the same time, in line with the
    // constructor's stable order.
    auto at = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    // Taken before the insertion, which may reallocate and invalidate the iterator.
    const auto index = at - keys_.begin();
    keys_.insert(at, key);
    return static_cast<int>(index);
}

float Curve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    const float first = keys_.front().time, span = keys_.back().time - first;
    const bool loop = (time < first && preWrapMode == WrapMode::Loop) ||
                      (time > keys_.back().time && postWrapMode == WrapMode::Loop);
    // Brings the time back into the key range. With keys from 0 to 2, 5 becomes 1, while -0.5
    // stays negative after fmod and gains one span to become 1.5.
    if (loop && span > 0 && std::isfinite(time)) {
        time = first + std::fmod(time - first, span);
        if (time < first) time += span;
    }
    // Written as a negation so that a NaN time also reads the first key.
    if (!(time > keys_.front().time)) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The time now lies strictly between the end keys, so the search finds neither the first key
    // nor the end, and next - 1 is valid.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    // Cubic Hermite blend over u in 0..1. Tangents are slopes per unit of time, so they are scaled
    // by dt. With flat tangents and values 0 and 1, u = 0.25 gives 0.15625.
    float u = (time - a.time) / dt, u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * dt * a.outTangent + (-2 * u3 + 3 * u2) * b.value +
           (u3 - u2) * dt * b.inTangent;
}

// Colours

Color Color::linear() const {
    // Decodes sRGB: a straight segment near black, which also keeps negative input out of pow, and
    // a power curve above it. 0.5 becomes about 0.214; alpha is not encoded and passes unchanged.
    auto channel = [](float c) {
        if (c <= 0.04045f) return c / 12.92f;
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return {channel(r), channel(g), channel(b), a};
}

Color Color::Lerp(const Color& from, const Color& to, float t) { return from + (to - from) * Clamp01(t); }

Color32 Color32::From(const Color& c) {
    auto byte = [](float v) {
        // The negated test sends NaN to 0 along with negatives; converting NaN to an integer is
        // undefined.
        if (!(v > 0)) {
            return uint8_t{0};
        }
        // The cap at 1 keeps bright values at 255 instead of overflowing the byte. In the default
        // rounding mode ties go to even: 0.5 gives 127.5 and then 128.
        return static_cast<uint8_t>(std::nearbyint(std::min(v, 1.0f) * 255.0f));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

bool operator==(const Color& p, const Color& q) {
    // Alpha counts like the other channels, under the same tolerance as for matrices.
    Color d = p - q;
    return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a < 9.99999944e-11f;
}

std::string Color::ToString() const { return "RGBA" + Tuple(3, r, g, b, a); }

}  // namespace Platform
