// The CPU ocean waves against independent maths (a direct sum over the spectrum), the patch's
// seams, the settings rules, the spread mode, the mended cases, a frame step that allocates
// nothing, and a picture of the height field.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/FFT_CPU.h"
#include "Platform/Graphics/PngWriter.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/Files.h"
#include "Platform/Math/Random.h"
#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "bench/CountingAllocator.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kFrame = 1.0f / 30;

using Attribute = OceanData::OceanAttribute;
using FFTAttribute = OceanData::OceanAttribute::OceanFFTAttribute;

// The record is copied into the level, so a test can go on changing its own. fftGPU stays empty,
// and the default foam duration equals the 0.4 that MissingLevelOrRecordChangesNothing expects of
// an untouched simulator.
std::shared_ptr<Attribute> Level(FFTAttribute fft, float foamDuration = 0.4f) {
    auto a = std::make_shared<Attribute>();
    a->fftCPU = std::make_shared<FFTAttribute>(fft);
    a->foamDuration = foamDuration;
    return a;
}

// The system's usual CPU settings: the simulator's defaults as a record.
FFTAttribute Defaults() { return FFTAttribute{5, 0, 2, 0.93f, 1, 0.104f, 20, 30}; }

// A test calls Start() once and then Frame() for each step of time. The tests read and even
// overwrite the simulator's public arrays and counters, so renaming or reordering those fields in
// FFT_CPU breaks the checks here.
class FFTCPUWaves : public ::testing::Test {
protected:
    std::unique_ptr<Platform::TestClock> clock;
    FFT_CPU sim;

    // The fixed seed has to be set before Start(), so that random pairs drawn while the simulator
    // is set up are the same on each run.
    void SetUp() override {
        Platform::Player::Reset();
        clock = std::make_unique<Platform::TestClock>();
        Platform::Random::InitState(81);
    }
    void TearDown() override {
        clock.reset();
        Platform::Player::Reset();
    }

    // The patch is 512 by 512 units. With the default 32 intervals a side, neighbouring vertices
    // lie 16 units apart at rest.
    void Start(int w = 32, int h = 32) {
        Platform::Player::Step(kFrame);
        sim.Init(w, h, Vec3(512, 30, 512));
    }
    // Time moves first and Update() then computes for the new time, so a test that reads
    // Time::time() after Frame() gets the moment the vertices belong to.
    bool Frame() {
        Platform::Player::Step(kFrame);
        return sim.Update();
    }
    // Vertices have one more column than the spectrum, because the closing edge is stored too. For
    // 32 columns g_width is 33, so V(1, 0) is 33 and V(32, 32) is 1088, the last index gwgh. The
    // spectrum arrays are indexed with i * width + j instead; mixing the two shifts every row
    // after the first.
    int V(int i, int j) const { return i * sim.g_width + j; }
};

// Height and x displacement of every vertex from a direct double-precision sum of the spectrum
// at `time`, scaled as the simulator scales its transform.
struct DirectField {
    // Both hold (H + 1) * (W + 1) entries in the vertices' own order, so a vertex index can be
    // used on them directly.
    std::vector<double> height, shift;
};

DirectField DirectSum(const FFT_CPU& s, double time) {
    const int W = s.width, H = s.height;
    std::vector<std::complex<double>> spectrum(W * H);
    // Indices from the middle up stand for negative frequencies. For n = 32, 15 stays 15, 16
    // becomes -16 and 31 becomes -1.
    auto wrapped = [](int i, int n) { return i < n / 2 ? i : i - n; };
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const double kz = 2 * kPi * wrapped(i, H) / s.size.z, kx = 2 * kPi * wrapped(j, W) / s.size.x;
            const double k = std::sqrt(kx * kx + kz * kz);
            // Deep-water waves turn at sqrt(g * k), so long waves run slower in phase than short
            // ones; speed only stretches time.
            const double phi = std::sqrt(k * 9.81) * time * s.speed;
            const std::complex<double> e(std::cos(phi), std::sin(phi));
            const auto& a = s.h0[i * W + j];
            // This is the amplitude of the opposite wave vector. The remainder keeps index 0 at 0,
            // since (32 - 0) % 32 is 0, while row 1 pairs with row 31.
            const auto& b = s.h0[((H - i) % H) * W + (W - j) % W];
            // Adding the conjugate of the opposite wave makes the spectrum conjugate-symmetric, so
            // its transform is real: that is the height.
            std::complex<double> d = std::complex<double>(a.Re, a.Im) * e + std::conj(std::complex<double>(b.Re, b.Im) * e);
            // One complex transform carries two real fields. The factor kx / k changes sign with
            // the wave vector, so its share comes out purely imaginary and becomes the x
            // displacement, apart from column W / 2, whose mirror has the same kx. The zero wave
            // vector is skipped because k is 0 there.
            if (i != 0 || j != 0) d *= 1 + kx / k;
            spectrum[i * W + j] = d;
        }
    DirectField out;
    // Running to H and W inclusive adds the closing edge. Its angles differ from those of row or
    // column 0 by whole turns, so the values repeat.
    for (int i = 0; i <= H; ++i)
        for (int j = 0; j <= W; ++j) {
            std::complex<double> sum = 0;
            for (int a = 0; a < H; ++a)
                for (int b = 0; b < W; ++b) {
                    const double turn = -2 * kPi * (static_cast<double>(a) * i / H + static_cast<double>(b) * j / W);
                    sum += spectrum[a * W + b] * std::complex<double>(std::cos(turn), std::sin(turn));
                }
            // The height still needs dividing by the number of points, while scaleA is applied as
            // it stands.
            out.height.push_back(sum.real() * s.waveScale / (W * H));
            out.shift.push_back(sum.imag() * s.scaleA);
        }
    return out;
}

}  // namespace

TEST_F(FFTCPUWaves, VerticesMatchADirectSumOverTheSpectrum) {
    Start();
    ASSERT_TRUE(Frame());  // takes waveScale from humidity
    // The factor taken at the end of the first frame stays the same from here on, so the waveScale
    // that DirectSum reads afterwards is also the one the last frame used.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Frame());
    const auto expected = DirectSum(sim, Platform::Time::time());
    double largest = 0;
    for (double h : expected.height) largest = std::max(largest, std::abs(h));
    // The tolerance below is a fraction of the largest height, so the comparison would say nothing
    // about a field that is flat.
    ASSERT_GT(largest, 0.01);
    for (int v = 0; v <= sim.gwgh; ++v) {
        ASSERT_NEAR(sim.vertices[v].y, expected.height[v], 1e-4 * largest) << "vertex " << v;
        // Displacement is measured from the rest position and only along x; z has to stay exactly
        // at rest.
        ASSERT_NEAR(sim.vertices[v].x - sim.baseHeight[v].x, expected.shift[v], 1e-4 * largest) << "vertex " << v;
        ASSERT_EQ(sim.vertices[v].z, sim.baseHeight[v].z);
    }
}

TEST_F(FFTCPUWaves, OneWaveVectorIsItsCosineAdvancingWithTime) {
    Start();
    // One full frame settles waveScale before c is computed from it. With a waveScale of 5, c is 5
    // / 1024 and the wave's height 2 * c * 300 is about 2.93.
    ASSERT_TRUE(Frame());
    // Only wave vector (row 0, column 2) and its mirror (column W - 2), which stays 0.
    std::fill(sim.h0.begin(), sim.h0.end(), Platform::ComplexF{});
    const float amplitude = 300;
    // The edit lasts because no new level follows; a change of wind would rebuild h0 at the next
    // full frame.
    sim.h0[2] = {amplitude, 0};
    // Two waves fit in the patch, so the wavelength is 256 units. kx is about 0.0245, and omega
    // about 0.456 radians per second at a speed of 0.93.
    const double kx = 2 * kPi * 2 / 512.0;
    const double omega = std::sqrt(9.81 * kx) * sim.speed;
    const double c = sim.waveScale / (sim.width * sim.height);
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_TRUE(Frame());
        const double t = Platform::Time::time();
        for (int v = 0; v <= sim.gwgh; ++v) {
            // The height is sampled at the rest position, not at the displaced x, because the
            // transform is evaluated on the regular grid.
            const double x = sim.baseHeight[v].x;
            // Re(h0 e^(i omega t) e^(-i kx x)) twice (the mode and its mirror), scaled.
            const double expected = 2 * c * amplitude * std::cos(kx * x - omega * t);
            ASSERT_NEAR(sim.vertices[v].y, expected, 1e-4 * 2 * c * amplitude) << "vertex " << v << " at " << t;
        }
    }
}

TEST_F(FFTCPUWaves, PatchEdgesRepeatTheFirstColumnAndRow) {
    Start();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Frame());
    const int W = sim.width, H = sim.height;
    auto sameNormal = [](Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (int i = 0; i <= H; ++i) {
        // The edge is compared exactly, not within a tolerance: even a rounding difference would
        // open a crack between two patches laid side by side.
        EXPECT_EQ(sim.vertices[V(i, W)].y, sim.vertices[V(i, 0)].y) << "row " << i;
        EXPECT_TRUE(sameNormal(sim.normals[V(i, W)], sim.normals[V(i, 0)])) << "row " << i;
        EXPECT_EQ(sim.tangents[V(i, W)].w, sim.tangents[V(i, 0)].w) << "row " << i;
        // The last column's tangent points to column 1 of the neighbouring patch.
        if (i < H) {
            // mv2 carries column 1 over to the next patch, so the last column can lean towards a
            // vertex this patch doesn't hold. The bottom row is left out here and compared with
            // row 0 below.
            Vec3 d = sim.vertices[V(i, 1)] + sim.mv2 - sim.vertices[V(i, W)];
            d = d / d.Magnitude();
            EXPECT_NEAR(sim.tangents[V(i, W)].x, d.x, 1e-6f);
            EXPECT_NEAR(sim.tangents[V(i, W)].y, d.y, 1e-6f);
            EXPECT_NEAR(sim.tangents[V(i, W)].z, d.z, 1e-6f);
        }
    }
    for (int j = 0; j <= W; ++j) {
        EXPECT_EQ(sim.vertices[V(H, j)].y, sim.vertices[V(0, j)].y) << "column " << j;
        EXPECT_EQ(sim.vertices[V(H, j)].x, sim.vertices[V(0, j)].x) << "column " << j;
        // Rows are not displaced along z, so the closing row lies exactly on the patch border at
        // 512.
        EXPECT_EQ(sim.vertices[V(H, j)].z, sim.size.z);
        EXPECT_TRUE(sameNormal(sim.normals[V(H, j)], sim.normals[V(0, j)])) << "column " << j;
        EXPECT_EQ(sim.tangents[V(H, j)].w, sim.tangents[V(0, j)].w) << "column " << j;
    }
    // The last vertex leans as the last vertex of row 0 does and keeps the copied foam.
    const auto& last = sim.tangents[sim.gwgh];
    // Index W is the last vertex of row 0, since a row holds W + 1 vertices.
    EXPECT_EQ(last.x, sim.tangents[W].x);
    EXPECT_EQ(last.y, sim.tangents[W].y);
    EXPECT_EQ(last.z, sim.tangents[W].z);
    EXPECT_EQ(last.w, sim.tangents[W].w);
    // Two zero vectors would also be equal, so this makes sure the copied tangent has a horizontal
    // part longer than 0.5.
    EXPECT_GT(sim.tangents[W].x * sim.tangents[W].x + sim.tangents[W].z * sim.tangents[W].z, 0.25f);
}

// While both scales are below 0.001 the surface is computed once and then left alone. Update()
// still returns true on the idle frames, so frameCount is what tells them from computed ones.
TEST_F(FFTCPUWaves, TinyScalesComputeOnceUntilEitherGrows) {
    Start();
    auto fft = Defaults();
    fft.waveScale = 0;
    fft.choppyScale = 0.0005f;
    sim.InitAttribute(Level(fft));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(sim.frameCount, 1);  // one computation, with both scales at 0.001 ...
    EXPECT_EQ(sim.scale, 0.0f);    // ... and the configured values back
    EXPECT_EQ(sim.choppy_scale, 0.0005f);
    EXPECT_NEAR(sim.waveScale, 0.001f * sim.humidity, 1e-9f);
    const auto frozen = sim.vertices;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Frame());
    EXPECT_EQ(sim.frameCount, 1);
    for (size_t v = 0; v < frozen.size(); ++v) ASSERT_TRUE(frozen[v].ExactEquals(sim.vertices[v]));
    // The limit itself counts as grown: exactly 0.001 in one scale starts the computation again,
    // although the other is still 0.
    sim.choppy_scale = 0.001f;
    EXPECT_TRUE(Frame());
    EXPECT_EQ(sim.frameCount, 2);
    EXPECT_TRUE(sim.bComputer);
}

// h0 is the random pair times 0.707 times the root of the spectrum. New wind therefore has to
// rebuild h0 and leave h02 alone, or the sea would jump to an unrelated pattern.
TEST_F(FFTCPUWaves, WindChangeKeepsTheRandomPairs) {
    Start();
    const auto pairs = sim.h02;
    auto fft = Defaults();
    fft.windX = -12;
    fft.windY = 4;
    fft.waveDistanceFactor = 1.5f;
    sim.InitAttribute(Level(fft));
    EXPECT_EQ(sim.oldWindx, 20.0f);  // taken at the next full frame
    ASSERT_TRUE(Frame());
    EXPECT_EQ(sim.oldWindx, -12.0f);
    const int W = sim.width, H = sim.height;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const int n = i * W + j;
            ASSERT_EQ(sim.h02[n].Re, pairs[n].Re);
            ASSERT_EQ(sim.h02[n].Im, pairs[n].Im);
            // The distance factor stretches the wave vector before the spectrum is weighed. Column
            // 31 stands for -1, which gives 1.5 * 2 pi * -1 / 512, about -0.0184.
            const float kx = 1.5f * FFT_CPU::TWO_PI * (j < W / 2 ? j : j - W) / 512;
            const float kz = 1.5f * FFT_CPU::TWO_PI * (i < H / 2 ? i : i - H) / 512;
            const double f = 0.707 * std::sqrt(FFT_CPU::P_spectrum({kx, kz}, {-12, 4}));
            // The small absolute part is needed where the spectrum is 0, as at the zero wave
            // vector, because a purely relative tolerance shrinks to nothing there.
            ASSERT_NEAR(sim.h0[n].Re, pairs[n].Re * f, 1e-5 * std::abs(pairs[n].Re * f) + 1e-12) << n;
            ASSERT_NEAR(sim.h0[n].Im, pairs[n].Im * f, 1e-5 * std::abs(pairs[n].Im * f) + 1e-12) << n;
        }
}

TEST_F(FFTCPUWaves, HumidityChoosesTheWaveScale) {
    Start();
    struct Case {
        float humidity, expected;
    };
    // Humidity is held between 0 and 1 and then multiplies the scale of 5: 1.5 counts as 1 and
    // gives 5, 0.5 gives 2.5, and -0.2 counts as 0.
    for (const Case& c : {Case{1.5f, 5.0f}, Case{0.5f, 2.5f}, Case{-0.2f, 0.0f}}) {
        auto fft = Defaults();
        fft.windPower = c.humidity;
        sim.InitAttribute(Level(fft));
        ASSERT_TRUE(Frame());
        EXPECT_EQ(sim.waveScale, c.expected) << c.humidity;
    }
    // waveScale 0 is in use from this frame on: a flat patch with upright normals, no NaN.
    ASSERT_TRUE(Frame());
    for (int v = 0; v <= sim.gwgh; ++v) {
        ASSERT_EQ(sim.vertices[v].y, 0.0f) << v;
        ASSERT_TRUE(sim.normals[v].ExactEquals(Vec3(0, 1, 0))) << v;
    }
}

TEST_F(FFTCPUWaves, SpectrumWeighsWaveVectorsAgainstTheWindSide) {
    const Platform::Vec2 wind(20, 30);
    const double L = (20.0 * 20 + 30.0 * 30) / 9.81;
    auto formula = [&](double kx, double kz) {
        const double k2 = kx * kx + kz * kz, k = std::sqrt(k2);
        const double cosine = (kx * 20 + kz * 30) / (k * std::sqrt(1300.0));
        return std::exp(-1 / (k2 * L * L) - std::pow(0.1 * k, 2)) / (k2 * k2) * cosine * cosine;
    };
    EXPECT_DOUBLE_EQ(FFT_CPU::P_spectrum({0.05f, 0.02f}, wind), formula(0.05f, 0.02f));
    EXPECT_DOUBLE_EQ(FFT_CPU::P_spectrum({-0.05f, -0.02f}, wind), 0.05 * formula(0.05f, 0.02f));
    // kx = 0 takes the small factor on both sides.
    EXPECT_DOUBLE_EQ(FFT_CPU::P_spectrum({0, 0.03f}, wind), 0.05 * formula(0, 0.03f));
    // The dot product with the wind is -0.9 here and +0.9 for kz = 0.03, yet both take 0.05, so
    // its sign is not what picks the factor.
    EXPECT_DOUBLE_EQ(FFT_CPU::P_spectrum({0, -0.03f}, wind), 0.05 * formula(0, 0.03f));
    // A zero wave vector or zero wind would divide by zero in the formula; the result has to be 0,
    // not NaN.
    EXPECT_EQ(FFT_CPU::P_spectrum({0, 0}, wind), 0.0);
    EXPECT_EQ(FFT_CPU::P_spectrum({0.05f, 0.02f}, {0, 0}), 0.0);
}

TEST_F(FFTCPUWaves, SpreadModeFinishesOnlyInTheLastStage) {
    Start();
    ASSERT_TRUE(Frame());
    ASSERT_EQ(sim.frameCount, 1);
    // The full frame left the counter at 1. Setting it to 0 makes the next spread call the first
    // of its four stages.
    sim.frameCount = 0;
    for (int cycle = 0; cycle < 2; ++cycle) {
        const auto before = sim.vertices;
        for (int stage = 1; stage <= 4; ++stage) {
            Platform::Player::Step(kFrame);
            const bool done = sim.Computer(true);
            EXPECT_EQ(done, stage == 4) << "stage " << stage;
            // The counter runs 1, 2, 3 and back to 0, so a second cycle can follow without a
            // reset.
            EXPECT_EQ(sim.frameCount, stage % 4);
            // The vertices must stay as they were until the fourth stage, so whoever draws between
            // stages sees the previous surface whole. Vertex 5 serves as the sample.
            const bool changed = !before[5].ExactEquals(sim.vertices[5]);
            EXPECT_EQ(changed, stage == 4) << "stage " << stage;
        }
    }
}

TEST_F(FFTCPUWaves, NewLevelReachesTheHeightsAfterTheNextFullFrame) {
    Start();
    ASSERT_TRUE(Frame());
    const float old = sim.waveScale;
    auto fft = Defaults();
    fft.waveScale = 10;
    fft.windPower = 0.5f;
    sim.InitAttribute(Level(fft, 0.9f));
    // Foam duration takes effect as soon as the level is set, whereas waveScale waits for the end
    // of the next full frame.
    EXPECT_EQ(sim.foamDuration, 0.9f);
    EXPECT_EQ(sim.waveScale, old);
    ASSERT_TRUE(Frame());  // heights still with the old factor, the new one taken at the end
    EXPECT_NEAR(sim.vertices[0].y, sim.data[0].Re * old * sim.wh1, 1e-6f * std::abs(sim.data[0].Re));
    EXPECT_EQ(sim.waveScale, 5.0f);
    ASSERT_TRUE(Frame());
    EXPECT_NEAR(sim.vertices[0].y, sim.data[0].Re * 5.0f * sim.wh1, 1e-6f * std::abs(sim.data[0].Re));
}

TEST_F(FFTCPUWaves, FixedRandomTableOrItsAbsence) {
    Start(8, 8);
    // An 8 by 8 grid needs 64 entries in each table. The first table supplies the real parts and
    // the second the imaginary ones; 0.5 and -0.25 are exact in binary, so they can be compared
    // exactly.
    sim.gaussRandom1.assign(64, 0.5f);
    sim.gaussRandom2.assign(64, -0.25f);
    {
        Platform::LogCapture cap;
        sim.InitWaveGenerator(false, true);
        EXPECT_FALSE(cap.Contains("Fixed Gaussian Rand table is null!"));
    }
    for (const auto& p : sim.h02) {
        ASSERT_EQ(p.Re, 0.5f);
        ASSERT_EQ(p.Im, -0.25f);
    }
    // One missing table is enough to fall back to fresh draws. These are stored in the table
    // again, so it ends up full and matches h02.
    sim.gaussRandom2.clear();
    Platform::LogCapture cap;
    sim.InitWaveGenerator(false, true);
    EXPECT_TRUE(cap.Contains("Fixed Gaussian Rand table is null!"));
    EXPECT_EQ(sim.gaussRandom2.size(), 64u);
    EXPECT_NE(sim.h02[9].Im, -0.25f);  // drawn afresh
    EXPECT_EQ(sim.h02[9].Im, sim.gaussRandom2[9]);
}

TEST_F(FFTCPUWaves, RefusedSizesLeaveTheSimulatorIdle) {
    Platform::Player::Step(kFrame);
    // The four cases are an empty side, a negative side, a side that is not a power of two, and
    // one that is a power of two but too large.
    for (auto [w, h] : {std::pair{0, 32}, std::pair{32, -32}, std::pair{48, 32}, std::pair{32, 32768}}) {
        FFT_CPU s;
        Platform::LogCapture cap;
        s.Init(w, h, Vec3(512, 30, 512));
        EXPECT_TRUE(cap.Contains("size " + std::to_string(w) + " x " + std::to_string(h))) << w << " x " << h;
        EXPECT_FALSE(s.IsInitialised());
        EXPECT_FALSE(s.Update());
        EXPECT_FALSE(s.Computer(true));
        EXPECT_TRUE(s.vertices.empty());
        EXPECT_EQ(s.frameCount, 0);
    }
}

// A level without a CPU record is ignored as a whole: even its foam duration of 7 is not taken.
TEST_F(FFTCPUWaves, MissingLevelOrRecordChangesNothing) {
    Start();
    auto bare = std::make_shared<Attribute>();
    bare->foamDuration = 7;
    sim.InitAttribute(nullptr);
    sim.InitAttribute(bare);
    EXPECT_EQ(sim.scale, 5.0f);
    EXPECT_EQ(sim.windx, 20.0f);
    EXPECT_EQ(sim.foamDuration, 0.4f);
    auto fft = Defaults();
    fft.timeScale = 99;
    sim.InitAttribute(Level(fft));
    EXPECT_EQ(sim.speed, 0.93f);  // timeScale has no CPU field
}

TEST_F(FFTCPUWaves, FrameStepAllocatesNothingWhateverTheSettings) {
    Start();
    uint64_t allocations = 0;
    auto counted = [&] {
        // The step happens before the first reading of the counter, so only allocations made by
        // Update() are counted.
        Platform::Player::Step(kFrame);
        const uint64_t before = OrvaneBench::g_allocs.load();
        const bool r = sim.Update();
        allocations += OrvaneBench::g_allocs.load() - before;
        return r;
    };
    // No warm-up frames come before this, so the buffers have to be complete after Init().
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(counted());
    EXPECT_EQ(allocations, 0u);
    // Outside values, however large or negative, cost no allocation and no crash.
    const FFTAttribute hostile[] = {
        {FLT_MAX, 0, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX},
        {-FLT_MAX, 0, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX},
        {1e20f, 0, -1e20f, 1e-30f, -1e10f, 2, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& h : hostile) {
        auto level = Level(h, -1e30f);
        sim.InitAttribute(level);
        // New settings are taken up during the first of these frames, so the later ones are needed
        // to compute with the extreme values.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(counted());
    }
    EXPECT_EQ(allocations, 0u);
}

TEST_F(FFTCPUWaves, PictureOfTheHeightField) {
    Start();
    std::vector<float> previous;
    std::vector<uint8_t> picture;
    const int side = sim.g_width;
    for (int frame = 1; frame <= 120; ++frame) {
        ASSERT_TRUE(Frame());
        std::vector<float> heights;
        for (const auto& v : sim.vertices) heights.push_back(v.y);
        if (!previous.empty()) {
            float change = 0;
            // At least one height has to move between any two frames, which catches an animation
            // that has frozen.
            for (size_t i = 0; i < heights.size(); ++i) change = std::max(change, std::abs(heights[i] - previous[i]));
            ASSERT_GT(change, 0.0f) << "frame " << frame;
        }
        for (int i = 0; i < sim.g_height; ++i) ASSERT_EQ(heights[V(i, sim.width)], heights[V(i, 0)]);
        for (int j = 0; j < sim.g_width; ++j) ASSERT_EQ(heights[V(sim.height, j)], heights[V(0, j)]);
        previous = heights;
        if (frame == 60) {
            const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
            for (float h : heights) {
                // The lowest height maps to 0 and the highest to 255; the midpoint, 127.5, rounds
                // to 128.
                const auto grey = static_cast<uint8_t>(std::lround(255.0f * (h - *lo) / (*hi - *lo)));
                picture.insert(picture.end(), {grey, grey, grey, 255});
            }
        }
    }
    const std::filesystem::path dir = std::filesystem::path(ORVANE_BINARY_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    const auto file = dir / "wave-cpu.png";
    Platform::PngWriter::Write(file, side, side, picture, {{"Title", "wave-cpu"}});
    const auto bytes = Platform::Files::ReadAllBytes(file);
    // Encoding the same pixels again has to give the same bytes, so the file holds exactly what
    // the encoder returns.
    EXPECT_EQ(bytes, Platform::PngWriter::Encode(side, side, picture, {{"Title", "wave-cpu"}}));
    const auto decoded = Platform::Texture2D::DecodePng(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, side);
    EXPECT_EQ(decoded->pixels, picture);
}

TEST(OceanLevelRecord, ReadsDefaultsAndTheCpuRecordAndWritesFieldsInOrder) {
    using Platform::Json;
    using Platform::Reflect::JsonRecord;
    auto level = JsonRecord::Read<Attribute>(
        Json::parse(R"({"FFTType": 1, "reflectColor": {"r": 0.5, "g": 0.25}, "foamDuration": 0.7,
                        "fftCPU": {"waveScale": 3, "choppyScale": 1.5, "windPower": 0.8, "windX": -4}})"),
        JsonRecord::World());
    ASSERT_TRUE(level);
    EXPECT_EQ(level->FFTType, 1);
    EXPECT_EQ(level->reflectOffset, 0.12f);  // a member the file lacks keeps the record's default
    EXPECT_EQ(level->blockGrid, 32);
    EXPECT_EQ(level->reflectColor.r, 0.5f);
    EXPECT_EQ(level->reflectColor.a, 1.0f);
    EXPECT_FALSE(level->fftGPU);
    ASSERT_TRUE(level->fftCPU);
    EXPECT_EQ(level->fftCPU->windX, -4.0f);
    // A speed absent from the file reads as 0, not as the simulator's own 0.93, and InitAttribute
    // passes that 0 on below.
    EXPECT_EQ(level->fftCPU->waveSpeed, 0.0f);

    // Init() is never called here: settings can be handed over before the grid exists.
    FFT_CPU sim;
    sim.InitAttribute(level);
    EXPECT_EQ(sim.scale, 3.0f);
    EXPECT_EQ(sim.choppy_scale, 1.5f);
    EXPECT_EQ(sim.humidity, 0.8f);
    EXPECT_EQ(sim.windx, -4.0f);
    EXPECT_EQ(sim.windy, 0.0f);
    EXPECT_EQ(sim.speed, 0.0f);
    EXPECT_EQ(sim.foamDuration, 0.7f);

    const std::string text = JsonRecord::Write(level, 2, JsonRecord::World());
    const char* order[] = {"\"FFTType\"", "\"materialPath\"", "\"reflectColor\"", "\"fogLut\"", "\"causticLutPath\"",
                           "\"wetIntensity\"", "\"fftCPU\"", "\"fftGPU\""};
    size_t at = 0;
    for (const char* name : order) {
        // Each search starts where the previous name was found, so a name written too early is
        // missed and the test fails. fftGPU is looked for as well, though its record is empty.
        const size_t next = text.find(name, at);
        ASSERT_NE(next, std::string::npos) << name;
        at = next;
    }
    auto back = JsonRecord::Read<Attribute>(Json::parse(text), JsonRecord::World());
    ASSERT_TRUE(back && back->fftCPU);
    EXPECT_EQ(back->fftCPU->choppyScale, 1.5f);
    EXPECT_EQ(back->refractOffset, 0.012f);
}
