/*
 * Pins the numeric behaviour of the vector, matrix, quaternion and scalar helpers, above all where
 * they change course: near-zero lengths, tolerant equality, clamping, rounding and opposite
 * directions. Outside the Eigen test, expected values are worked out by hand or by a formula
 * beside the check. The last test draws random rotations instead and holds the quaternion code
 * against Eigen when its header is found. Each test builds its own values, so the tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Math/OVMath.h"
#include "OrvaneEngineCore/Math/OVMatrix.h"
#include "OrvaneEngineCore/Math/OVQuaternion.h"
#include "OrvaneEngineCore/Math/OVVector2.h"
#include "OrvaneEngineCore/Math/OVVector3.h"
#include "tests/support/Peers.h"

#if __has_include(<eigen3/Eigen/Geometry>)
#include <eigen3/Eigen/Geometry>
// Selects which of the two AgreesWithEigen definitions below is compiled, so the test name exists
// with or without the header.
#define ORVANE_HAVE_EIGEN 1
#endif

using namespace OrvaneEngineCore;

namespace {
constexpr double kPi = 3.14159265358979323846;

// The tolerance applies to each component by itself, not to the distance between the vectors. The
// default leaves room for rounding in double arithmetic; a result that passed through float would
// need a wider one.
void ExpectVec(const OVVector3d& v, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}
}  // namespace

TEST(CoreMathVector, NormalisationAndEqualityBoundaries) {
    struct Row {
        OVVector2d in;
        OVVector2d out;
    };
    // The cut-off for a usable length is 1e-5, and the boundary itself still counts as zero: 5e-6
    // and 1e-5 give the zero vector, while 2e-5 is already scaled up to length 1.
    for (const Row& r : {Row{{3, 4}, {0.6, 0.8}}, Row{{0.000005, 0}, {0, 0}}, Row{{1e-05, 0}, {0, 0}},
                         Row{{2e-05, 0}, {1, 0}}, Row{{0, 0}, {0, 0}}}) {
        OVVector2d n = r.in.Normalized();
        // Zero results pass the exact comparison; 0.6 and 0.8 may be off in the last bit, which
        // the 1e-15 allowance covers.
        EXPECT_TRUE(n.ExactEquals(r.out) || (std::abs(n.x - r.out.x) < 1e-15 && std::abs(n.y - r.out.y) < 1e-15))
            << r.in.ToString();
    }
    EXPECT_TRUE(OVVector3d(1e-05, 0, 0).Normalized().ExactEquals(OVVector3d::Zero));
    EXPECT_TRUE(OVVector3f(3, 0, 4).Normalized() == OVVector3f(0.6f, 0, 0.8f));

    // 1e-6 apart: squared distance 1e-12, equal; 1e-5 apart: 1e-10 is not below 9.999999e-11.
    EXPECT_TRUE(OVVector2d(1, 2) == OVVector2d(1 + 1e-6, 2));
    EXPECT_FALSE(OVVector2d(1, 2) == OVVector2d(1 + 1e-5, 2));
    EXPECT_TRUE(OVVector3d(1, 2, 3) == OVVector3d(1, 2, 3 + 1e-6));
    EXPECT_TRUE(OVVector3d(0, 0, 0) != OVVector3d(0, 0, 1e-5));
    EXPECT_TRUE(OVVector3f(1, 2, 3) == OVVector3f(1, 2, 3.000001f));
    // The same pair one step apart by 1e-6 would pass ==, so code that needs bitwise-like equality
    // has to call ExactEquals.
    EXPECT_FALSE(OVVector3d(1, 2, 3).ExactEquals(OVVector3d(1, 2, 3 + 1e-6)));
    EXPECT_TRUE(OVQuaternion(0, 0, 0, 1) == OVQuaternion(1e-6, 0, 0, 1));
    // The dot product of these two is exactly 1, so an equality built on the dot would call them
    // equal. The check holds only if the component differences are compared.
    EXPECT_FALSE(OVQuaternion(0, 0, 0, 1) == OVQuaternion(1e-5, 0, 0, 1));
}

TEST(CoreMathVector, AnglesLerpsAndSteps) {
    // The two-dimensional Angle takes two points and gives the direction from the first to the
    // second in degrees, counted from the x axis: straight up is 90, straight left is 180.
    EXPECT_DOUBLE_EQ(OVVector2d::Angle({0, 0}, {0, 1}), 90);
    EXPECT_DOUBLE_EQ(OVVector2d::Angle({0, 0}, {-1, 0}), 180);
    EXPECT_FLOAT_EQ(OVVector2f(0, 0).Angle({0, 1}), 90.0f);
    // The degree factor is the rounded 57.29578, so a right angle comes out near 90.00000076 and
    // not 90. The expected value uses the same factor, and the check that it exceeds 90 keeps that
    // visible.
    double right = kPi / 2 * 57.29578;
    EXPECT_DOUBLE_EQ(OVVector3d::Angle(OVVector3d::UnitX, OVVector3d::UnitY), right);
    EXPECT_GT(right, 90.0);
    // A zero vector has no direction; the result is then the right angle, as for a dot product of
    // 0, and not NaN.
    EXPECT_DOUBLE_EQ(OVVector3d::Angle({5, 1, 2}, OVVector3d::Zero), right);
    // The long constant is 57.29578 rounded to float and written out as a double, so the product
    // is made in double and narrowed once at the end.
    EXPECT_FLOAT_EQ(OVVector3f::Angle(OVVector3f::UnitX, OVVector3f::UnitY), static_cast<float>(kPi / 2 * 57.295780181884766));

    OVVector3d from(1, 2, 3), to(3, 2, 1);
    // The Vector3 Lerp clamps its factor to 1, so 2 lands on the end point. The Vector2 one on the
    // next line extrapolates: 1 + 1 x 2 = 3 and 1 + 2 x 2 = 5.
    EXPECT_TRUE(OVVector3d::Lerp(from, to, 2).ExactEquals(to));
    EXPECT_TRUE(OVVector2d::Lerp({1, 1}, {2, 3}, 2).ExactEquals(OVVector2d(3, 5)));
    EXPECT_TRUE(OVVector3d::MoveTowards(from, to, 100).ExactEquals(to));
    ExpectVec(OVVector3d::MoveTowards({0, 0, 0}, {10, 0, 0}, 4), 4, 0, 0);
    EXPECT_TRUE(OVVector3d::Project({1, 2, 3}, OVVector3d::Zero).ExactEquals(OVVector3d::Zero));
    // The direction to remove comes first and the vector second: taking the y part out of (1, 2,
    // 3) leaves (1, 0, 3).
    ExpectVec(OVVector3d::Exclude({0, 1, 0}, {1, 2, 3}), 1, 0, 3);
    ExpectVec(OVVector3d::ClampMagnitude({3, 0, 4}, 1), 0.6, 0, 0.8);
    ExpectVec(OVVector3d::Cross(OVVector3d::UnitX, OVVector3d::UnitY), 0, 0, 1);

    // The angle moves by the shorter way and the result is not wrapped: 350 to 10 is a step of
    // +20, so halfway is 360 and not 0. The reverse pair steps by -20 and gives 10 - 10 = 0.
    EXPECT_FLOAT_EQ(OVMath::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
    EXPECT_DOUBLE_EQ(OVMath::LerpAngle(10.0, 350.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(OVMath::Repeat(-1.0, 360.0), 359.0);
    EXPECT_DOUBLE_EQ(OVMath::Lerp(0.0, 10.0, 2.0), 10.0);
    EXPECT_NEAR(OVMath::Ln(2.718281828459045), 1.0, 1e-15);
    // The extra argument becomes y, and the second component of the flat vector becomes z.
    // ToVector2 drops y again.
    EXPECT_TRUE(OVMath::ToVector3(OVVector2d(1, 2), 5).ExactEquals(OVVector3d(1, 5, 2)));
    EXPECT_TRUE(OVMath::ToVector2(OVVector3f(1, 5, 2)).ExactEquals(OVVector2f(1, 2)));
}

TEST(CoreMathVector, SmoothDampNeverOvershoots) {
    for (double dt : {0.001, 0.016, 0.1, 0.5, 2.0}) {
        for (double smoothTime : {0.0, 0.05, 0.3, 1.0}) {
            OVVector3d current(0, 0, 0), target(10, -5, 2), velocity(0, 0, 0);
            // Taken once from the start point. Progress is measured along this fixed line as a
            // fraction, 0 at the start and 1 at the target, so one number shows both overshoot and
            // backward motion.
            OVVector3d dir = target - current;
            double last = 0;
            for (int i = 0; i < 400; ++i) {
                // The velocity is updated through the reference and must be carried from step to
                // step; a fresh one each time would restart the motion.
                current = OVVector3d::SmoothDamp(current, target, velocity, smoothTime, 1e9, dt);
                double along = OVVector3d::Dot(current, dir) / dir.SqrMagnitude();
                ASSERT_LE(along, 1.0 + 1e-12) << "dt " << dt << " smoothTime " << smoothTime;
                ASSERT_GE(along, last - 1e-12);
                last = along;
            }
        }
    }
    // smoothTime 0 behaves as 0.0001.
    OVVector3d v0, v1;
    // The time step is a fifth of 0.0001, small enough that the smoothing time still shapes the
    // result. Position and velocity must both match exactly, since either would carry a difference
    // into the next step.
    OVVector3d a = OVVector3d::SmoothDamp({0, 0, 0}, {1, 0, 0}, v0, 0, 100, 0.00002);
    OVVector3d b = OVVector3d::SmoothDamp({0, 0, 0}, {1, 0, 0}, v1, 0.0001, 100, 0.00002);
    EXPECT_TRUE(a.ExactEquals(b) && v0.ExactEquals(v1));
    // A capped speed moves at most maxSpeed x smoothTime toward the goal per step.
    OVVector3d vel;
    OVVector3d slow = OVVector3d::SmoothDamp({0, 0, 0}, {100, 0, 0}, vel, 1, 2, 0.1);
    EXPECT_LT(slow.x, 2.0);
}

TEST(CoreMathVector, TextFormsAndHashes) {
    EXPECT_EQ(OVVector2d(1.5, -2).ToString(), "SimpleVector2(1.5000, -2.0000)");
    EXPECT_EQ(OVVector2f(0.125f, 3).ToString(), "SimpleVector2(0.1250, 3.0000)");
    // Exact halves round away from zero: -3.125 becomes -3.13 here, and 0.5 under F0 below becomes
    // 1. Rounding halves to even would print -3.12 and 0.
    EXPECT_EQ(OVVector3d(1, 2.5, -3.125).ToString(), "(1.00, 2.50, -3.13)");
    EXPECT_EQ(OVVector3d(1, 2.5, -3.125).ToString("F1"), "(1.0, 2.5, -3.1)");
    EXPECT_EQ(OVVector3f(0.5f, 0, 1e6f).ToString("F0"), "(1, 0, 1000000)");
    EXPECT_EQ(OVVector3d(0.1, 0, 0).ToString("G"), "(0.1, 0, 0)");
    EXPECT_THROW(OVVector3d().ToString("Q7"), FormatException);

    // A double's hash folds its high and low 32 bits together; 1.0 has only high bits, 0x3FF00000.
    // The y hash is shifted left by 2, giving 0xFFC00000, and the z hash right by 2, giving
    // 0x0FFC0000, so permuted components differ.
    EXPECT_EQ(OVVector3d(1, 0, 0).GetHashCode(), 0x3FF00000);
    EXPECT_EQ(OVVector3d(0, 1, 0).GetHashCode(), static_cast<int32_t>(0xFFC00000u));
    EXPECT_EQ(OVVector3d(0, 0, 1).GetHashCode(), 0x0FFC0000);
    // The right shift works on a signed value and copies the sign bit, so a negative z must not be
    // shifted as unsigned.
    EXPECT_EQ(OVVector3d(0, 0, -1).GetHashCode(), static_cast<int32_t>(0xBFF00000u) >> 2);
    EXPECT_EQ(OVVector3f(1, 0, 0).GetHashCode(), 0x3F800000);
    // The two zeros compare equal, so they have to hash alike although their sign bits differ.
    EXPECT_EQ(OVVector3d(-0.0, 0, 0).GetHashCode(), OVVector3d(0, 0, 0).GetHashCode());
}

TEST(CoreMathMatrix, IndexersFollowColumnStorage) {
    OVMatrix4X4 m;
    // The flat index is row + 4 x column, and the field names put the row first: m12 is 1 + 4 x 2
    // = 9.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    EXPECT_EQ(m.m00, 0);
    EXPECT_EQ(m.m30, 3);
    EXPECT_EQ(m.m01, 4);
    EXPECT_EQ(m.m12, 9);
    EXPECT_EQ(m.m33, 15);
    EXPECT_EQ(m(2, 3), m.m23);
    for (int bad : {-1, 16}) EXPECT_THROW(m[bad], IndexOutOfRangeException);
    EXPECT_THROW(m(4, 0), IndexOutOfRangeException);
    EXPECT_THROW(m(0, -1), IndexOutOfRangeException);

    OVMatrix2X2 r(1, 2, 3, 4);  // m00, m10, m01, m11
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(r(1, 0), 2);
    // Rows times the vector: 1 + 3 = 4 and 2 + 4 = 6. Reading the storage as rows would give (3,
    // 7).
    EXPECT_TRUE(r.Mul({1, 1}).ExactEquals(OVVector2d(4, 6)));
    try {
        // The bad index must be caught on a write as well, before memory is touched. FAIL leaves
        // the test at once, so the catch block is reached only by a throw.
        r[4] = 0;
        FAIL();
    } catch (const IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Invalid matrix index!");
    }
    OVVector3d v;
    try {
        v[3] = 1;
        FAIL();
    } catch (const IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "Invalid Vector3 index!");
    }
    v[2] = 7;
    EXPECT_EQ(v.z, 7);
}

TEST(CoreMathQuaternion, IdentitiesAndDegenerateCases) {
    OVQuaternion q = OVQuaternion(0.3, -0.2, 0.6, 0.7).Normalised();
    EXPECT_TRUE(OVQuaternion::Identity * q == q);
    // The product is compared with the tolerant ==, since rounding can keep it from being exactly
    // the identity.
    EXPECT_TRUE(q * q.Inversed() == OVQuaternion::Identity);
    // The inverse divides by the squared length, so it also holds for quaternions that are not
    // unit: 2 / 4 = 0.5.
    EXPECT_TRUE(OVQuaternion(0, 0, 0, 2).Inversed() == OVQuaternion(0, 0, 0, 0.5));
    // Zero has no inverse; it comes back as zero instead of being divided by its own zero length.
    // The in-place forms below follow the same rule.
    EXPECT_TRUE(OVQuaternion::Zero.Inversed().ExactEquals(OVQuaternion::Zero));
    OVQuaternion z = OVQuaternion::Zero;
    z.Normalise();
    z.Inverse();
    EXPECT_TRUE(z.ExactEquals(OVQuaternion::Zero));
    OVQuaternion m = q;
    m.Mul(OVQuaternion::Identity);
    EXPECT_TRUE(m == q);

    // Opposite vectors: UnitX x from is zero, so the half turn is about UnitY x from = -z.
    OVQuaternion half = OVQuaternion::FromToRotation({1, 0, 0}, {-1, 0, 0});
    EXPECT_NEAR(half.w, 0, 1e-15);
    ExpectVec({half.x, half.y, half.z}, 0, 0, -1);
    ExpectVec(half * OVVector3d(1, 0, 0), -1, 0, 0);
    // Here UnitX x from is not zero, so the first choice of axis serves. The inputs are not unit
    // length either, which must not affect the turn.
    OVQuaternion halfY = OVQuaternion::FromToRotation({0, 2, 0}, {0, -3, 0});
    ExpectVec(halfY * OVVector3d(0, 1, 0), 0, -1, 0);
    // A half turn reverses a vector only when its axis is perpendicular to it, whichever
    // perpendicular was picked.
    EXPECT_NEAR(OVVector3d::Dot({halfY.x, halfY.y, halfY.z}, {0, 1, 0}), 0, 1e-15);
    EXPECT_TRUE(OVQuaternion::FromToRotation({0, 0, 3}, {0, 0, 1}).ExactEquals(OVQuaternion::Identity));

    // Slerp: |dot| >= 0.99999 blends linearly (then normalises).
    OVQuaternion a(0, 0, 0, 1);
    // With a as the identity, the dot product of a and b is simply c, so c places the case on
    // either side of the threshold: 0.999995 is blended, 0.9999 below is not.
    double c = 0.999995, s = std::sqrt(1 - c * c);
    OVQuaternion b(s, 0, 0, c);
    OVQuaternion expected = (b * 0.25 + a * 0.75).Normalised();
    EXPECT_TRUE(OVQuaternion::Slerp(a, b, 0.25, false).ExactEquals(expected));
    c = 0.9999;
    s = std::sqrt(1 - c * c);
    OVQuaternion b2(s, 0, 0, c);
    // This is the angle between the two quaternions, half the rotation they stand for. A quarter
    // of the way along the arc from a is therefore (sin, cos) of 0.25 x angle.
    double angle = std::atan2(s, c);
    OVQuaternion spherical = OVQuaternion::Slerp(a, b2, 0.25, false);
    EXPECT_NEAR(spherical.x, std::sin(0.25 * angle), 1e-15);
    EXPECT_NEAR(spherical.w, std::cos(0.25 * angle), 1e-15);
    // The shortest path flips a far end.
    OVQuaternion far = -OVQuaternion::FromAngleAxis({0, 1, 0}, 0.5);
    // The dot with the identity is negative, so the end is negated before blending and a factor of
    // 1 returns -far, the same rotation with the opposite sign.
    EXPECT_TRUE(OVQuaternion::Slerp(a, far, 1, true) == -far);
    EXPECT_TRUE(OVQuaternion::Lerp(a, far, 1, true) == -far);
}

#ifdef ORVANE_HAVE_EIGEN
namespace {
// Eigen's constructor takes w first, while ours takes it last.
Eigen::Quaterniond ToEigen(const OVQuaternion& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }
// Four normally distributed components point evenly in all directions of four-space, so the
// rotations are spread evenly. The compiler may run the four draws in any order, so one seed need
// not give the same quaternion on every build.
OVQuaternion RandomUnit(std::mt19937& rng) {
    std::normal_distribution<double> n;
    return OVQuaternion(n(rng), n(rng), n(rng), n(rng)).Normalised();
}
// q and -q are the same rotation, so b's sign is first brought to a's side. Without that, a
// correct result could differ in all four components.
void ExpectSameRotation(const OVQuaternion& a, const Eigen::Quaterniond& b, double tol) {
    double sign = (a.x * b.x() + a.y * b.y() + a.z * b.z() + a.w * b.w()) < 0 ? -1 : 1;
    EXPECT_NEAR(a.x, sign * b.x(), tol);
    EXPECT_NEAR(a.y, sign * b.y(), tol);
    EXPECT_NEAR(a.z, sign * b.z(), tol);
    EXPECT_NEAR(a.w, sign * b.w(), tol);
}
}  // namespace

TEST(CoreMathQuaternion, AgreesWithEigen) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int i = 0; i < 200; ++i) {
        OVQuaternion p = RandomUnit(rng), q = RandomUnit(rng);
        Eigen::Quaterniond ep = ToEigen(p), eq = ToEigen(q);

        // A product has a definite sign, so its components are compared directly and a flipped
        // sign counts as an error.
        Eigen::Quaterniond prod = ep * eq;
        OVQuaternion ours = p * q;
        EXPECT_NEAR(ours.x, prod.x(), 1e-14);
        EXPECT_NEAR(ours.y, prod.y(), 1e-14);
        EXPECT_NEAR(ours.z, prod.z(), 1e-14);
        EXPECT_NEAR(ours.w, prod.w(), 1e-14);

        OVVector3d v(u(rng), u(rng), u(rng));
        Eigen::Vector3d ev = ep * Eigen::Vector3d(v.x, v.y, v.z);
        ExpectVec(p * v, ev.x(), ev.y(), ev.z(), 1e-12);

        // Rotated unit axes are the matrix columns.
        Eigen::Matrix3d R = ep.toRotationMatrix();
        ExpectVec(p.AxisX(), R(0, 0), R(1, 0), R(2, 0));
        ExpectVec(p.AxisY(), R(0, 1), R(1, 1), R(2, 1));
        ExpectVec(p.AxisZ(), R(0, 2), R(1, 2), R(2, 2));

        // Matrix round trips: from the axes in double, from a float 4x4.
        ExpectSameRotation(OVQuaternion::FromAxes(p.AxisX(), p.AxisY(), p.AxisZ()), ep, 1e-12);
        OVMatrix4X4 m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m(r, c) = static_cast<float>(R(r, c));
        m(3, 3) = 1;
        // The matrix went through float, which keeps about seven digits, hence the wider tolerance
        // than for the axes in double.
        ExpectSameRotation(OVQuaternion::FromRotationMatrix(m), ep, 1e-6);

        // FromToRotation turns `from` onto `to` along the shortest arc, as Eigen's.
        OVVector3d from(u(rng), u(rng), u(rng)), to(u(rng), u(rng), u(rng));
        Eigen::Quaterniond etw = Eigen::Quaterniond::FromTwoVectors(Eigen::Vector3d(from.x, from.y, from.z),
                                                                    Eigen::Vector3d(to.x, to.y, to.z));
        ExpectSameRotation(OVQuaternion::FromToRotation(from, to), etw, 1e-12);

        // Slerp between unit quaternions.
        double t = std::uniform_real_distribution<double>(0, 1)(rng);
        OVQuaternion nearQ = p.Dot(q) < 0 ? -q : q;
        // Nearly parallel pairs are left out: there our Slerp blends linearly, while Eigen
        // switches by a threshold of its own, so the two may differ beyond 1e-12.
        if (std::abs(p.Dot(nearQ)) < 0.99999)
            ExpectSameRotation(OVQuaternion::Slerp(p, q, t, true), ep.slerp(t, eq), 1e-12);

        ExpectSameRotation(p.Inversed(), ep.inverse(), 1e-14);
    }
}
#else
// Eigen is an outside peer like the others: missing, it skips here and fails under CI.
TEST(CoreMathQuaternion, AgreesWithEigen) {
    if (OrvaneTest::PeersRequired()) FAIL() << "peer library missing: Eigen (libeigen3-dev)";
    GTEST_SKIP() << "Eigen (libeigen3-dev) is not installed";
}
#endif
