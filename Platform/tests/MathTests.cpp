/*
 * Checks number formatting, colours, rotations, matrices and curves against results worked out by
 * hand. The tests share no state and can run in any order; most go through a table of rows and
 * print the failing input. Results of trigonometry are compared within a tolerance through Near,
 * while texts, bytes and clamped colours have to match exactly. The axis and multiplication
 * conventions fixed here hold across types: the matrix test builds its transforms from the same
 * quaternions that the rotation tests check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "Platform/Math/Color.h"
#include "Platform/Math/Color32.h"
#include "Platform/Math/Curve.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/NumberFormat.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"

using namespace Platform;

TEST(PlatformMath, FixedTexts) {
    struct Row {
        double v;
        const char* format;
        const char* text;
    };
    // Exact halves round away from zero: 0.125 gives 0.13 and -2.5 gives -3. The value that counts
    // is the stored one, so 2.675, held as slightly less, gives 2.67, and 9.995 gives 9.99. A
    // negative value that rounds to zero keeps its sign.
    for (const Row& r : {Row{0.125, "F2", "0.13"}, Row{-0.125, "F2", "-0.13"}, Row{2.675, "F2", "2.67"},
                         Row{9.995, "F2", "9.99"}, Row{9.9951, "F2", "10.00"}, Row{0.5, "F0", "1"},
                         Row{-2.5, "F0", "-3"}, Row{1.5, "f4", "1.5000"}, Row{1234567.891, "N2", "1,234,567.89"},
                         Row{-1234.5, "N1", "-1,234.5"}, Row{0.1, "G", "0.1"}, Row{3, "F", "3.00"},
                         Row{-0.0001, "F2", "-0.00"}}) {
        EXPECT_EQ(FormatNumber(r.v, r.format), r.text) << r.v << " " << r.format;
    }
    // As a double this value is about 0.10000000149, so the short text depends on float precision
    // being kept.
    EXPECT_EQ(FormatNumber(0.1f, ""), "0.1");
    EXPECT_EQ(FormatFixed(std::nan(""), 2), "NaN");
    // An unknown letter and text left over after the digits are both errors, not ignored.
    EXPECT_THROW(FormatNumber(1.0, "X2"), std::invalid_argument);
    EXPECT_THROW(FormatNumber(1.0, "F2x"), std::invalid_argument);
}

TEST(PlatformMath, LeftHandedRotations) {
    // Left-handed, y up, z forward: a positive turn about up takes forward to right.
    Quat turn = Quat::AngleAxis(90, Vec3::up);
    EXPECT_TRUE(turn * Vec3::forward == Vec3::right);
    EXPECT_TRUE(Vec3::Cross(Vec3::right, Vec3::up) == Vec3::forward);
    Quat q = Quat::AngleAxis(30, {1, 2, 3}) * Quat::AngleAxis(-70, {0, 1, 0});
    // The conjugate of a unit quaternion is its inverse, so turning by it and then by q gives the
    // vector back. This holds only while products stay at unit length.
    EXPECT_TRUE(q * (Quat{-q.x, -q.y, -q.z, q.w} * Vec3(1, 2, 3)) == Vec3(1, 2, 3));
    // Slerp: clamped, shortest arc, unit result; q and -q are the same rotation.
    Quat a = Quat::identity, b = Quat::AngleAxis(120, Vec3::up);
    EXPECT_TRUE(Quat::Slerp(a, b, 0.5f) == Quat::AngleAxis(60, Vec3::up));
    // The dot product with a is -0.5 here. Without flipping one sign the blend would take the long
    // way round and miss 60 degrees.
    EXPECT_TRUE(Quat::Slerp(a, Quat{-b.x, -b.y, -b.z, -b.w}, 0.5f) == Quat::AngleAxis(60, Vec3::up));
    EXPECT_TRUE(Quat::Slerp(a, b, 2.0f) == b);
    Quat s = Quat::Slerp(a, b, 0.3f);
    EXPECT_NEAR(Quat::Dot(s, s), 1.0f, 1e-6f);
    EXPECT_EQ(Vec3(1, 2.5f, -0.125f).ToString(), "(1.00, 2.50, -0.13)");
    EXPECT_EQ(Color(1, 0.5f, 0).ToString(), "RGBA(1.000, 0.500, 0.000, 1.000)");
    EXPECT_TRUE(Color::Lerp(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 2).ExactEquals(Color(1, 1, 1, 1)));
    // The default colour has alpha 0, unlike the three-component constructor above, which fills in
    // 1.
    EXPECT_TRUE(Color().ExactEquals(Color(0, 0, 0, 0)));
}

TEST(PlatformMath, ByteColourClampsScalesAndRoundsHalfToEven) {
    // 0.5 * 255 = 127.5 rounds to the even 128; 0.25 * 255 = 63.75 to 64.
    EXPECT_EQ(Color8::From(Color(0.5f, 1.0f / 255, 0.25f, 1)), Color8(128, 1, 64, 255));
    // NaN fails every comparison, so a plain clamp can let it through to an integer conversion
    // that is undefined; it has to come out as 0. 0.999 * 255 = 254.745 rounds to 255.
    EXPECT_EQ(Color8::From(Color(-1, 2, std::nanf(""), 0.999f)), Color8(0, 255, 0, 255));
    EXPECT_TRUE(Color8(255, 0, 51, 0).ToColor().ExactEquals(Color(1, 0, 0.2f, 0)));
}

namespace {
// The tolerance is absolute and per component. A NaN component makes the result false.
bool Near(const Vec3& a, const Vec3& b, float eps = 1e-3f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
}  // namespace

TEST(PlatformMath, EulerAnglesApplyZThenXThenYAndReadIn0To360) {
    // Forward turned by z (no effect), then x 90 (down), then y 90: straight down.
    EXPECT_TRUE(Near(Quat::Euler(90, 90, 0) * Vec3::forward, {0, -1, 0}));
    // Right under z 90 is up, x 90 then turns up to forward, y 90 turns forward to right.
    EXPECT_TRUE(Near(Quat::Euler(90, 90, 90) * Vec3::right, {1, 0, 0}));
    EXPECT_TRUE(Near(Quat::Euler(0, 0, 90) * Vec3::right, {0, 1, 0}));
    struct Row {
        Vec3 in, read;
    };
    // Negative angles and those past 360 wrap: -10 reads 350 and 370 reads 10. At x 90 the y and z
    // turns share one axis, so many pairs give the same rotation; the row expects the one with z
    // 0.
    for (const Row& r : {Row{{10, 20, 30}, {10, 20, 30}}, Row{{-10, -20, -30}, {350, 340, 330}},
                         Row{{0, 370, 0}, {0, 10, 0}}, Row{{45, 180, 270}, {45, 180, 270}},
                         Row{{90, 30, 0}, {90, 30, 0}}, Row{{0, 0, 0}, {0, 0, 0}}}) {
        Vec3 got = Quat::Euler(r.in).eulerAngles();
        // Near does not wrap, so 359.99 would fail against 0. The tolerance is wider because
        // angles near 90 lose precision when read back.
        EXPECT_TRUE(Near(got, r.read, 2e-2f)) << r.in.ToString() << " read " << got.ToString();
        EXPECT_TRUE(Quat::Euler(got) == Quat::Euler(r.in)) << r.in.ToString();
    }
    // Past 90 on x the same rotation reads with y and z turned half way round.
    EXPECT_TRUE(Near(Quat::Euler(120, 0, 0).eulerAngles(), {60, 180, 180}, 2e-2f));
}

TEST(PlatformMath, LookRotationPointsForwardWithUpKeptUp) {
    struct Row {
        Vec3 forward, up;
    };
    // The fourth row has forward along up, where their cross product is zero and gives no right
    // axis. Other rows have a forward that is not of unit length.
    for (const Row& r : {Row{{1, 0, 0}, Vec3::up}, Row{{0, 0, -1}, Vec3::up}, Row{{1, 1, 1}, Vec3::up},
                         Row{{0, 1, 0}, Vec3::up}, Row{{0, -3, 0}, Vec3::forward}, Row{{2, 0, 1}, {0, 0, 1}}}) {
        Quat q = Quat::LookRotation(r.forward, r.up);
        EXPECT_TRUE(Near(q * Vec3::forward, r.forward.Normalized())) << r.forward.ToString();
        Vec3 up = q * Vec3::up;
        EXPECT_NEAR(Vec3::Dot(up, r.forward.Normalized()), 0, 1e-4f);
        // With up parallel to forward there is no upper side to keep, so only the direction and
        // the right angle are checked.
        if (Vec3::Cross(r.up, r.forward).SqrMagnitude() > 1e-6f) {
            EXPECT_GT(Vec3::Dot(up, r.up), 0) << r.forward.ToString();
        }
    }
    // A zero vector has no direction, and gives identity instead of NaN.
    EXPECT_TRUE(Quat::LookRotation(Vec3::zero) == Quat::identity);
    EXPECT_TRUE(Quat::LookRotation(Vec3::forward) == Quat::identity);
}

TEST(PlatformMath, Mat4ComposesByColumnsAndTransformsPoints) {
    Mat4 trs = Mat4::TRS({1, 2, 3}, Quat::Euler(0, 90, 0), {2, 2, 2});
    // Scale, then rotate (forward turns to right), then move.
    EXPECT_TRUE(Near(trs.MultiplyPoint({0, 0, 1}), {3, 2, 3}));
    EXPECT_EQ(trs(0, 3), 1);
    // Storage runs column by column: 3 * 4 + 1 = 13 holds the y of the translation.
    EXPECT_EQ(trs.m[13], 2);  // row 1 of column 3
    // A vector is scaled and turned but not moved, so the (1, 2, 3) is absent.
    EXPECT_TRUE(Near(trs.MultiplyVector({0, 0, 1}), {2, 0, 0}));
    Mat4 move = Mat4::TRS({10, 0, 0}, Quat::identity, Vec3::one);
    EXPECT_TRUE(Near((move * trs).MultiplyPoint({0, 0, 1}), {13, 2, 3}));  // trs first
    // (10, 0, 1) scales to (20, 0, 2), turns to (2, 0, -20), then moves to (3, 2, -17).
    EXPECT_TRUE(Near((trs * move).MultiplyPoint({0, 0, 1}), {3, 2, -17}));  // move first
    EXPECT_TRUE(Mat4::identity * trs == trs);
}

TEST(PlatformMath, CurveIsHermiteBetweenKeysAndClampedOutside) {
    Curve linear;
    // With flat tangents the curve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    Curve ease({{1, 1, 0, 0}, {0, 0, 0, 0}});  // given out of order
    Curve steep = Curve::Linear(0, 10, 2, 20);
    struct Row {
        const Curve* curve;
        float t, v;
    };
    for (const Row& r : {Row{&linear, 0.25f, 0.25f}, Row{&linear, -1, 0}, Row{&linear, 2, 1}, Row{&ease, 0.5f, 0.5f},
                         Row{&ease, 0.25f, 0.15625f}, Row{&ease, 0.75f, 0.84375f}, Row{&steep, 1, 15},
                         Row{&steep, 3, 20}}) {
        EXPECT_NEAR(r.curve->Evaluate(r.t), r.v, 1e-5f) << r.t;
    }
    EXPECT_EQ(ease.keys().front().time, 0);
    EXPECT_EQ(Curve(std::vector<Keyframe>{}).Evaluate(0.5f), 0);
    // Two keys may share a time; past the end the later one given counts.
    Curve step({{0, 0}, {1, 0}, {1, 5}});
    EXPECT_EQ(step.Evaluate(1.5f), 5);
    // AddKey returns the index in time order: 0.5 lands between the keys at 0 and 1.
    EXPECT_EQ(step.AddKey({0.5f, 2}), 1);
}
