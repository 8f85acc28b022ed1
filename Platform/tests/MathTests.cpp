#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "Platform/Math/Color.h"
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
    for (const Row& r : {Row{0.125, "F2", "0.13"}, Row{-0.125, "F2", "-0.13"}, Row{2.675, "F2", "2.67"},
                         Row{9.995, "F2", "9.99"}, Row{9.9951, "F2", "10.00"}, Row{0.5, "F0", "1"},
                         Row{-2.5, "F0", "-3"}, Row{1.5, "f4", "1.5000"}, Row{1234567.891, "N2", "1,234,567.89"},
                         Row{-1234.5, "N1", "-1,234.5"}, Row{0.1, "G", "0.1"}, Row{3, "F", "3.00"},
                         Row{-0.0001, "F2", "-0.00"}}) {
        EXPECT_EQ(FormatNumber(r.v, r.format), r.text) << r.v << " " << r.format;
    }
    EXPECT_EQ(FormatNumber(0.1f, ""), "0.1");
    EXPECT_EQ(FormatFixed(std::nan(""), 2), "NaN");
    EXPECT_THROW(FormatNumber(1.0, "X2"), std::invalid_argument);
    EXPECT_THROW(FormatNumber(1.0, "F2x"), std::invalid_argument);
}

TEST(PlatformMath, LeftHandedRotations) {
    // Left-handed, y up, z forward: a positive turn about up takes forward to right.
    Quat turn = Quat::AngleAxis(90, Vec3::up);
    EXPECT_TRUE(turn * Vec3::forward == Vec3::right);
    EXPECT_TRUE(Vec3::Cross(Vec3::right, Vec3::up) == Vec3::forward);
    Quat q = Quat::AngleAxis(30, {1, 2, 3}) * Quat::AngleAxis(-70, {0, 1, 0});
    EXPECT_TRUE(q * (Quat{-q.x, -q.y, -q.z, q.w} * Vec3(1, 2, 3)) == Vec3(1, 2, 3));
    // Slerp: clamped, shortest arc, unit result; q and -q are the same rotation.
    Quat a = Quat::identity, b = Quat::AngleAxis(120, Vec3::up);
    EXPECT_TRUE(Quat::Slerp(a, b, 0.5f) == Quat::AngleAxis(60, Vec3::up));
    EXPECT_TRUE(Quat::Slerp(a, Quat{-b.x, -b.y, -b.z, -b.w}, 0.5f) == Quat::AngleAxis(60, Vec3::up));
    EXPECT_TRUE(Quat::Slerp(a, b, 2.0f) == b);
    Quat s = Quat::Slerp(a, b, 0.3f);
    EXPECT_NEAR(Quat::Dot(s, s), 1.0f, 1e-6f);
    EXPECT_EQ(Vec3(1, 2.5f, -0.125f).ToString(), "(1.00, 2.50, -0.13)");
    EXPECT_EQ(Color(1, 0.5f, 0).ToString(), "RGBA(1.000, 0.500, 0.000, 1.000)");
    EXPECT_TRUE(Color::Lerp(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 2).ExactEquals(Color(1, 1, 1, 1)));
    EXPECT_TRUE(Color().ExactEquals(Color(0, 0, 0, 0)));
}
