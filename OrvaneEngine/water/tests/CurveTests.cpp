// Curve sampling, corner samples, noise and the first-value cache, against independent maths:
// de Casteljau in double precision and a double transcription of the published gradient noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "OrvaneEngine/water/CurveUtils.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

struct D3 {
    double x, y, z;
};
D3 Lerp3(const D3& a, const D3& b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}; }
D3 ToD(const Vec3& v) { return {v.x, v.y, v.z}; }

// de Casteljau over any number of control points.
D3 Casteljau(std::vector<D3> p, double t) {
    for (size_t r = p.size(); r > 1; --r)
        for (size_t i = 0; i + 1 < r; ++i) p[i] = Lerp3(p[i], p[i + 1], t);
    return p[0];
}

// Control points around b from the geometry: the segment through b parallel to m1-m2, cut where
// the point dividing m1-m2 in the ratio |ab| : |bc| lands on b.
std::array<D3, 2> Controls(const D3& a, const D3& b, const D3& c) {
    const D3 m1 = Lerp3(a, b, 0.5), m2 = Lerp3(b, c, 0.5);
    const double dab = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z), dbc = std::hypot(c.x - b.x, c.y - b.y, c.z - b.z);
    const D3 k = Lerp3(m1, m2, dab / (dab + dbc));
    const D3 off{b.x - k.x, b.y - k.y, b.z - k.z};
    return {D3{m1.x + off.x, m1.y + off.y, m1.z + off.z}, D3{m2.x + off.x, m2.y + off.y, m2.z + off.z}};
}

// The expected samples of a node line with per-piece counts.
std::vector<D3> Expected(const std::vector<Vec3>& nodes, const std::vector<int>& m) {
    std::vector<D3> n;
    for (auto& v : nodes) n.push_back(ToD(v));
    std::vector<D3> out{n[0]};
    D3 prev{};
    const size_t N = n.size();
    for (size_t i = 0; i + 1 < N; ++i) {
        std::vector<D3> ctl;
        if (i + 2 < N) {
            auto c = Controls(n[i], n[i + 1], n[i + 2]);
            ctl = i == 0 ? std::vector<D3>{n[i], c[0], n[i + 1]} : std::vector<D3>{n[i], prev, c[0], n[i + 1]};
            prev = c[1];
        } else {
            ctl = {n[i], prev, n[i + 1]};
        }
        for (int k = 1; k <= m[i]; ++k) out.push_back(Casteljau(ctl, double(k) / m[i]));
    }
    return out;
}

void ExpectNear(const Vec3& got, const D3& want, double tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

const std::vector<Vec3> kCorner{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
const std::vector<Vec3> kBend{{0, 0, 0}, {4, 1, 0}, {5, 0, 3}, {0, 2, 4}, {-3, 0, 1}};

}  // namespace

TEST(Curves, NodeLinesFollowThePieceScheme) {
    struct Case {
        std::vector<Vec3> nodes;
        std::vector<int> counts;  // one per node; the last is unused
    };
    const std::vector<Case> cases{
        {{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {3, 2, 5}},
        {kCorner, {4, 4, 1}},
        {kBend, {3, 5, 2, 4, 9}},
        {kBend, {3, 0, 2, 4, 0}},  // a piece of 0 skips its end node
    };
    for (const auto& c : cases) {
        std::vector<Road::NodeInfo> road;
        std::vector<River::NodeInfo> river;
        for (size_t i = 0; i < c.nodes.size(); ++i) {
            road.push_back({c.nodes[i], c.counts[i]});
            river.push_back({c.nodes[i], c.counts[i], 1, 1});
        }
        const auto want = Expected(c.nodes, c.counts);
        const auto r = BezierUtils::GetRoadBeizerList(road);
        const auto v = BezierUtils::GetRiverBeizerList(river, 0);
        ASSERT_TRUE(r && v);
        ASSERT_EQ(r->size(), want.size());
        ASSERT_EQ(v->size(), want.size());
        double dis = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            ExpectNear((*r)[i].vPos, want[i], 1e-4);
            ExpectNear((*v)[i].vPos, want[i], 1e-4);
            if (i > 0)
                dis += std::hypot(want[i].x - want[i - 1].x, want[i].y - want[i - 1].y, want[i].z - want[i - 1].z);
            EXPECT_NEAR((*r)[i].fDis, dis, 1e-3);
            EXPECT_NEAR((*v)[i].fDis, dis, 1e-3);
        }
        EXPECT_EQ((*r).back().vPos.x, c.nodes.back().x);
    }
    // Counts 3, 2, 5 give 1 + 3 + 2 samples.
    EXPECT_EQ(Expected({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {3, 2, 5}).size(), 6u);

    // The array form: every piece segmentNum samples, the first N0.
    const auto a = BezierUtils::GetBeizerList(kBend, 3);
    const auto wa = Expected(kBend, {3, 3, 3, 3});
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 3u * 4 + 1);
    for (size_t i = 0; i < wa.size(); ++i) ExpectNear((*a)[i], wa[i], 1e-4);

    // One quadratic curve, start left out.
    const auto q = BezierUtils::GetBeizerList({0, 0, 0}, {5, 5, 0}, {10, 0, 0}, 4);
    ASSERT_EQ(q.size(), 4u);
    for (int i = 1; i <= 4; ++i) ExpectNear(q[i - 1], Casteljau({{0, 0, 0}, {5, 5, 0}, {10, 0, 0}}, i / 4.0), 1e-5);
}

TEST(Curves, ShortAndDegenerateLines) {
    // Two nodes: two samples whatever the counts; fewer: null.
    for (int count : {0, 1, 7}) {
        const auto r = BezierUtils::GetRoadBeizerList({{{1, 0, 0}, count}, {{4, 4, 0}, count}});
        ASSERT_TRUE(r);
        ASSERT_EQ(r->size(), 2u);
        EXPECT_EQ((*r)[1].fDis, 5.0f);
        const auto v = BezierUtils::GetRiverBeizerList({{{1, 0, 0}, count, 2, 3}, {{4, 4, 0}, count, 4, 5}}, 9);
        ASSERT_TRUE(v);
        ASSERT_EQ(v->size(), 2u);
        EXPECT_EQ((*v)[1].fLWidth, 4.0f);
        EXPECT_EQ((*v)[1].fRWidth, 5.0f);
    }
    EXPECT_FALSE(BezierUtils::GetRoadBeizerList({{{1, 0, 0}, 3}}));
    EXPECT_FALSE(BezierUtils::GetRiverBeizerList({}, 0));
    EXPECT_FALSE(BezierUtils::GetBeizerList(std::vector<Vec3>{{1, 0, 0}}, 3));

    // Three collinear evenly spaced nodes: every sample on the line, evenly.
    const auto line = BezierUtils::GetBeizerList(std::vector<Vec3>{{0, 0, 0}, {0, 0, 4}, {0, 0, 8}}, 4);
    ASSERT_TRUE(line);
    for (size_t i = 0; i < line->size(); ++i) {
        EXPECT_NEAR((*line)[i].x, 0, 1e-6);
        EXPECT_NEAR((*line)[i].z, double(i), 1e-5);
    }
    // Three coincident nodes stay finite, at the node.
    const auto same = BezierUtils::GetBeizerList(std::vector<Vec3>{{2, 1, 2}, {2, 1, 2}, {2, 1, 2}}, 3);
    ASSERT_TRUE(same);
    for (const auto& p : *same) {
        EXPECT_NEAR(p.x, 2.0f, 1e-5);
        EXPECT_NEAR(p.y, 1.0f, 1e-5);
        EXPECT_NEAR(p.z, 2.0f, 1e-5);
    }
}

TEST(Curves, CountsFromFilesAreBounded) {
    // A negative count is 0 (the piece adds nothing), so the array is never sized below its samples.
    const auto r = BezierUtils::GetRoadBeizerList({{{0, 0, 0}, -5}, {{10, 0, 0}, 2}, {{10, 0, 10}, 0}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 3u);
    EXPECT_EQ((*r).back().vPos.z, 10.0f);
    // Sums above the cap (and ones that would wrap in 32 bits) answer null.
    const int32_t big = std::numeric_limits<int32_t>::max();
    EXPECT_FALSE(BezierUtils::GetRoadBeizerList({{{0, 0, 0}, big}, {{1, 0, 0}, big}, {{2, 0, 0}, 0}}));
    EXPECT_FALSE(BezierUtils::GetRiverBeizerList({{{0, 0, 0}, 600000, 1, 1}, {{1, 0, 0}, 600000, 1, 1}, {{2, 0, 0}, 0, 1, 1}}, 0));
    EXPECT_FALSE(BezierUtils::GetBeizerList(kBend, big));
    EXPECT_TRUE(BezierUtils::GetBeizerList({0, 0, 0}, {1, 1, 0}, {2, 0, 0}, big).empty());
}

TEST(Curves, RiverWidthsVaryOnlyAwayFromTheEnds) {
    for (int n : {8, 9}) {
        std::vector<River::NodeInfo> nodes;
        for (int i = 0; i < n; ++i) nodes.push_back({{i * 13.7f + 0.31f, 0, (i % 2) * 9.1f + 0.17f}, 2, 1.0f + i, 2.0f + i});
        const auto v = BezierUtils::GetRiverBeizerList(nodes, 5);
        ASSERT_TRUE(v);
        for (int k = 0; k + 1 < n; ++k) {
            for (int kk = 1; kk <= 2; ++kk) {
                const auto& s = (*v)[size_t(1 + 2 * k + kk - 1)];
                const float f = kk / 2.0f;
                float l0 = 1.0f + k, l1 = 2.0f + k;
                if (n == 9 && k == 4) {  // the one varied piece
                    l0 += NoiseUtilsFast::PerlinNoise(nodes[4].vPos.x * 0.1f, nodes[4].vPos.z * 0.1f, 0) * 5;
                    l1 += NoiseUtilsFast::PerlinNoise(nodes[5].vPos.x * 0.1f, nodes[5].vPos.z * 0.1f, 0) * 5;
                }
                EXPECT_NEAR(s.fLWidth, l0 + (l1 - l0) * f, 1e-5) << "n " << n << " piece " << k;
                EXPECT_NEAR(s.fRWidth - s.fLWidth, 1.0f, 1e-5);
            }
        }
        if (n == 9) {
            EXPECT_NE((*v)[10].fLWidth, 5.5f);  // the noise is not 0 there
        }
    }
}

TEST(Curves, SmoothRoadCorner) {
    auto line = [](std::vector<Vec3> pts) {
        auto a = std::make_shared<std::vector<Road::PosInfo>>();
        float d = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            if (i) d += VectorMathUtils::Distance(pts[i - 1], pts[i]);
            a->push_back({pts[i], d});
        }
        return a;
    };
    const float cornerCos = -0.5f;  // corners sharper than 120 degrees
    // A straight line is handed back as the very same array.
    const auto straight = line({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
    EXPECT_EQ(BezierUtils::SmoothRoadCorner(straight, 1, cornerCos), straight);
    EXPECT_FALSE(BezierUtils::SmoothRoadCorner(nullptr, 1, cornerCos));

    // One right angle with long arms: n + 2 samples, the corner in the middle of its three.
    const auto corner = line({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}});
    const auto s = BezierUtils::SmoothRoadCorner(corner, 1, cornerCos);
    ASSERT_EQ(s->size(), 5u);
    EXPECT_EQ((*s)[2].vPos.x, 10.0f);
    EXPECT_EQ((*s)[2].vPos.z, 0.0f);
    EXPECT_EQ((*s)[1].fDis, 9.0f);
    EXPECT_EQ((*s)[3].fDis, 11.0f);
    // The added samples lie on the curves P-C0-S and S-C1-Q at the arc fraction of fAddDis.
    const auto c = Controls({0, 0, 0}, {10, 0, 0}, {10, 0, 10});
    const D3 P{0, 0, 0}, S{10, 0, 0}, Q{10, 0, 10};
    auto len = [](const D3& a, const D3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); };
    ExpectNear((*s)[1].vPos, Casteljau({P, c[0], S}, 1 - 1 / (len(P, c[0]) + len(c[0], S))), 1e-4);
    ExpectNear((*s)[3].vPos, Casteljau({S, c[1], Q}, 1 / (len(S, c[1]) + len(c[1], Q))), 1e-4);

    // An arm of exactly 2 fAddDis is not a corner.
    EXPECT_EQ(BezierUtils::SmoothRoadCorner(corner, 5, cornerCos), corner);
    // Corners are found on the input only: two neighbouring corners both get their samples.
    const auto zig = line({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {20, 0, 10}});
    EXPECT_EQ(BezierUtils::SmoothRoadCorner(zig, 1, cornerCos)->size(), 8u);
}

// Noise

namespace {

// The published improved noise, in double, with its own gradient rule and doubled table.
double RefNoise(double x, double y, double z) {
    int p[512];
    for (int i = 0; i < 256; ++i) p[i] = p[i + 256] = NoiseUtilsFast::perm[i];
    auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    auto grad = [](int hash, double x, double y, double z) {
        const int h = hash & 15;
        const double u = h < 8 ? x : y, v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    };
    const int X = int(std::floor(x)) & 255, Y = int(std::floor(y)) & 255, Z = int(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = fade(x), v = fade(y), w = fade(z);
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z, B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    return lerp(w, lerp(v, lerp(u, grad(p[AA], x, y, z), grad(p[BA], x - 1, y, z)),
                        lerp(u, grad(p[AB], x, y - 1, z), grad(p[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(p[AA + 1], x, y, z - 1), grad(p[BA + 1], x - 1, y, z - 1)),
                     lerp(u, grad(p[AB + 1], x, y - 1, z - 1), grad(p[BB + 1], x - 1, y - 1, z - 1))));
}

}  // namespace

TEST(Noise, FastNoiseIsTheImprovedNoise) {
    std::set<int> seen(NoiseUtilsFast::perm, NoiseUtilsFast::perm + 256);
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 255);
    EXPECT_EQ(NoiseUtilsFast::perm[0], 151);
    EXPECT_EQ(NoiseUtilsFast::perm[256], 151);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        const float x = d(rng), y = d(rng), z = d(rng);
        ASSERT_NEAR(NoiseUtilsFast::PerlinNoise(x, y, z), RefNoise(x, y, z), 2e-5) << x << " " << y << " " << z;
    }
    for (const auto& p : std::vector<std::array<float, 3>>{{0, 0, 0}, {3, -7, 12}, {-256, 255, 1000}})
        EXPECT_EQ(NoiseUtilsFast::PerlinNoise(p[0], p[1], p[2]), 0.0f);
    EXPECT_NEAR(NoiseUtilsFast::PerlinNoise(0.5f, 0.5f, 0.5f), RefNoise(0.5, 0.5, 0.5), 1e-6);
    EXPECT_NE(RefNoise(0.5, 0.5, 0.5), 0.0);
    // Out of any int32 range or non-finite: defined answers.
    EXPECT_EQ(NoiseUtilsFast::PerlinNoise(3e38f, 1e20f, -4e30f), 0.0f);
    EXPECT_EQ(NoiseUtilsFast::PerlinNoise(std::nanf(""), 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(NoiseUtilsFast::PerlinNoise(0.5f, INFINITY, 0.5f), 0.0f);
    // Grad: the reference's rule on every low nibble (and higher bits ignored).
    for (int h = 0; h < 32; ++h) {
        const int l = h & 15;
        const double u = l < 8 ? 1 : 2, v = l < 4 ? 2 : (l == 12 || l == 14) ? 1 : 4;
        EXPECT_EQ(NoiseUtilsFast::Grad(h, 1, 2, 4), float(((l & 1) ? -u : u) + ((l & 2) ? -v : v))) << h;
    }
}

TEST(Noise, ValueNoiseWrapsIn32Bits) {
    // n = x + 57 y; n ^= n << 13; 1 - ((n (n^2 15731 + 789221) + 1376312589) & 0x7fffffff) / 2^30, worked in 64 bits.
    auto ref = [](int64_t x, int64_t y) {
        uint64_t n = uint64_t(x + 57 * y) & 0xFFFFFFFFu;
        n = (n ^ (n << 13)) & 0xFFFFFFFFu;
        const uint64_t v = (n * ((n * n * 15731 + 789221) & 0xFFFFFFFFu) + 1376312589) & 0x7FFFFFFFu;
        return 1.0f + float(v) * -9.31322575e-10f;
    };
    const int32_t M = std::numeric_limits<int32_t>::max(), m = std::numeric_limits<int32_t>::min();
    for (auto p : std::vector<std::array<int32_t, 2>>{{0, 0}, {1, 0}, {0, 1}, {-3, 7}, {M, 1}, {m, -1}, {123456, -654321}}) {
        EXPECT_EQ(NoiseUtils::Noise(p[0], p[1]), ref(p[0], p[1])) << p[0] << "," << p[1];
        const float v = NoiseUtils::Noise(p[0], p[1]);
        EXPECT_TRUE(v > -1 && v <= 1);
    }
    EXPECT_EQ(NoiseUtils::Noise(0, 0), 1.0f - 1376312589.0f / 1073741824.0f);
    // Neighbours across the int32 edge wrap instead of overflowing.
    auto smooth = [&](int64_t x, int64_t y) {
        float s = 0, c = 0;
        for (int d : {-1, 1}) s += ref(x + d, y) + ref(x, y + d);
        for (int dx : {-1, 1})
            for (int dy : {-1, 1}) c += ref(x + dx, y + dy);
        return std::array<float, 3>{ref(x, y), s, c};
    };
    for (auto p : std::vector<std::array<int32_t, 2>>{{2, 3}, {M, m}}) {
        const auto s = smooth(p[0], p[1]);
        EXPECT_NEAR(NoiseUtils::SmoothedNoise(p[0], p[1]), s[0] * 0.25 + s[1] * 0.125 + s[2] * 0.0625, 1e-6);
    }
    // (-0.5, 0) interpolates cells (0, 0) and (1, 0) with the fraction -0.5.
    const float a = NoiseUtils::SmoothedNoise(0, 0), b = NoiseUtils::SmoothedNoise(1, 0);
    const double s = (1 - std::cos(-0.5 * M_PI)) * 0.5;
    EXPECT_NEAR(NoiseUtils::InterpolatedNoise(-0.5f, 0), a * (1 - s) + b * s, 1e-6);
    EXPECT_NEAR(NoiseUtils::Cosine_Interpolate(2, 4, 0.5f), 3.0, 1e-6);
    // Non-finite or out-of-range coordinates give defined values.
    EXPECT_EQ(NoiseUtils::InterpolatedNoise(std::nanf(""), 1), 0.0f);
    EXPECT_EQ(NoiseUtils::PerlinNoise(INFINITY, 1), 0.0f);
    EXPECT_EQ(NoiseUtils::InterpolatedNoise(1e18f, 0), NoiseUtils::SmoothedNoise(int32_t(uint32_t(uint64_t(1e18f) & 0xFFFFFFFFu)), 0));
    EXPECT_EQ(NoiseUtils::InterpolatedNoise(-1e18f, 0), NoiseUtils::SmoothedNoise(int32_t(uint32_t(-uint64_t(1e18f))), 0));
    // Octaves: the sum of four scaled cells.
    double total = 0;
    for (int i = 0; i < 4; ++i) total += NoiseUtils::InterpolatedNoise(0.3f * float(1 << i), 0.7f * float(1 << i)) / double(1 << i);
    EXPECT_NEAR(NoiseUtils::PerlinNoise(0.3f, 0.7f), total, 1e-5);
}

TEST(VectorMath, ResultsMayBeInputsAndTinyVectorsNormaliseToZero) {
    Vec3 a{1, 2, 3};
    const Vec3 b{4, 5, 6};
    VectorMathUtils::Add(a, b, a);
    EXPECT_TRUE(a.ExactEquals({5, 7, 9}));
    VectorMathUtils::Sub(a, a, a);
    EXPECT_TRUE(a.ExactEquals({0, 0, 0}));
    Vec3 c{1, 2, 3};
    VectorMathUtils::Mul(c, c, c);
    EXPECT_TRUE(c.ExactEquals({1, 4, 9}));
    VectorMathUtils::Div(c, 2, c);
    EXPECT_TRUE(c.ExactEquals({0.5f, 2, 4.5f}));
    EXPECT_TRUE(VectorMathUtils::Cross({1, 0, 0}, {0, 1, 0}).ExactEquals({0, 0, 1}));
    EXPECT_EQ(VectorMathUtils::Dot({1, 2, 3}, {4, 5, 6}), 32.0);
    EXPECT_TRUE(VectorMathUtils::Normalize({1e-6f, 0, 0}).ExactEquals({0, 0, 0}));
    EXPECT_TRUE(VectorMathUtils::Normalize({0, 3, 4}).ExactEquals({0, 0.6f, 0.8f}));
    Vec3 n{0, 0, 2e-5f};
    VectorMathUtils::Normalize(n, n);
    EXPECT_TRUE(n.ExactEquals({0, 0, 1}));
}

TEST(CheckDefault, FirstValueStaysPerKind) {
    CheckDefaultValue c;
    EXPECT_TRUE(c.Check("a", 1.0f));
    EXPECT_FALSE(c.Check("a", 2.0f));
    EXPECT_TRUE(c.Check("a", 1.0f));
    // Same name, other kinds: their own first values.
    EXPECT_TRUE(c.Check("a", int32_t(2)));
    EXPECT_FALSE(c.Check("a", int32_t(1)));
    EXPECT_TRUE(c.Check("a", false));
    EXPECT_FALSE(c.Check("a", true));
    EXPECT_TRUE(c.Check("a", Platform::Color(1, 0, 0, 1)));
    EXPECT_TRUE(c.Check("a", Platform::Color(1, 0, 0, 1.000005f)));  // within 1e-10 squared
    EXPECT_FALSE(c.Check("a", Platform::Color(1, 0, 0, 1.0001f)));
    EXPECT_TRUE(c.Check("a", Platform::Vec2(1, 2)));
    EXPECT_FALSE(c.Check("a", Platform::Vec2(1, 2.001f)));
    EXPECT_TRUE(c.Check("a", Platform::Vec4(1, 2, 3, 4)));
    EXPECT_FALSE(c.Check("a", Platform::Vec4(1, 2, 3, 5)));
    EXPECT_TRUE(c.Check("a", Platform::Vec4(1, 2, 3, 4)));
    // Floats compare exactly.
    EXPECT_FALSE(c.Check("a", 1.0000001f));
}
