// The GPU ocean waves on the compute stand-ins: the transform schedule against FFTW and the CPU
// transform, the dispatch log of a frame, a CPU reference of whole frames, size snapping, the
// spectrum's amplitudes, the foam buffers, and stages left inert by missing shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/water/FFT_GPU.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/PngWriter.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/Files.h"
#include "Platform/Math/Fourier.h"
#include "Platform/Math/Random.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "samples/shaders/ocean/OceanShaders.h"
#include "tests/support/Peers.h"

#if ORVANE_HAVE_FFTW
#include <fftw3.h>
// ORVANE_HAVE_FFTW steers the preprocessor and may be undefined, which #if reads as 0. This macro
// gives the same answer as a bool that can be passed as an argument.
#define ORVANE_HAVE_FFTW_VALUE true
#else
#define ORVANE_HAVE_FFTW_VALUE false
#endif

using namespace OrvaneEngine;
using Platform::ComplexF;
using Platform::ComputeBuffer;
using Platform::FrameItem;
using Platform::GraphicsDevice;

// The counter of the replaced operator new (bench/CountingAllocator.h, in FFTCPUTests.cpp).
namespace OrvaneBench {
// An inline variable is one object across the program, so this names the counter the other file's
// operator new increments. Its type has to stay identical to the header's declaration.
inline std::atomic<uint64_t> g_allocs{0};
}  // namespace OrvaneBench

namespace {

const std::string kOcean = "OrvaneEngine/Ocean/";

// The built-in I/O with shaders hidden or kernels dropped, and a fresh compute shader per name so
// bindings never leak between tests.
class TestIO : public DefaultEngineIO {
public:
    std::set<std::string> missing;
    // Keyed by full shader name, prefix included, with one kernel name to leave out for each
    // shader.
    std::map<std::string, std::string> dropKernel;
    TestIO() : DefaultEngineIO(false) {}
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string& name) override {
        return missing.count(name) ? nullptr : DefaultEngineIO::ShaderFind(name);
    }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string& name) override {
        // Hidden names are checked before the kept ones, so a shader can be hidden even after it
        // has been handed out.
        if (missing.count(name)) return nullptr;
        // If the lookup below fails, this entry stays null and the next call tries again.
        auto& kept = made[name];
        if (!kept) {
            auto found = DefaultEngineIO::ComputeShaderFind(name);
            if (!found) return nullptr;
            // Only the name and the kernel list are copied from the shared shader. Whatever the
            // stages bind goes to this copy, which lives as long as the TestIO.
            kept = std::make_shared<Platform::ComputeShader>();
            kept->name = found->name;
            for (const auto& k : found->kernels)
                if (!dropKernel.count(name) || dropKernel[name] != k) kept->kernels.push_back(k);
        }
        return kept;
    }
    std::map<std::string, std::shared_ptr<Platform::ComputeShader>> made;
};

float MaxMagnitude(const std::vector<ComplexF>& v) {
    float m = 0;
    for (const auto& c : v) m = std::max(m, std::hypot(c.Re, c.Im));
    return m;
}

// Both pointers must have n elements behind them; callers use this to compare one slice of a
// larger buffer.
float MaxDifference(const ComplexF* a, const ComplexF* b, size_t n) {
    float m = 0;
    for (size_t i = 0; i < n; ++i) m = std::max(m, std::hypot(a[i].Re - b[i].Re, a[i].Im - b[i].Im));
    return m;
}

class FFTGPUWaves : public ::testing::Test {
protected:
    std::unique_ptr<Platform::TestClock> clock;
    std::shared_ptr<TestIO> io;

    // The I/O has to be in place before a test calls gpu.Init(), which looks its shaders up there.
    // The closing step opens a frame, so work done during Init() has a record to go to.
    void SetUp() override {
        Platform::Player::Reset();
        Platform::Application::Reset();
        GraphicsDevice::Reset();
        GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
        clock = std::make_unique<Platform::TestClock>();
        Platform::Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "Resources");
        Platform::ShaderRegistry::LoadList((std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "shaders.json").string());
        SampleShaders::RegisterOcean();
        GraphicsEx::EnableClear(false);  // the renderer's blit: no camera needed
        io = std::make_shared<TestIO>();
        EngineIO::SetIOCore(io);
        Platform::Random::InitState(82);
        Platform::Player::Step(1.0 / 30);
    }
    // The FFT_GPU objects are locals of the test bodies, so they are already gone when the shader
    // registry and the device are reset here.
    void TearDown() override {
        SampleShaders::RemoveOcean();
        EngineIO::Reset();
        GraphicsEx::Reset();
        Platform::ShaderRegistry::Clear();
        Platform::Resources::SetRoot({});
        GraphicsDevice::Reset();
        clock.reset();
        Platform::Player::Reset();
        Platform::Application::Reset();
    }

    // One frame: the step opens the record the update writes into.
    void Frame(FFT_GPU& gpu) {
        Platform::Player::Step(1.0 / 30);
        gpu.Update();
    }
    // The pointers lead into the current frame's record. Use them before the next Frame(), which
    // opens another one.
    std::vector<const FrameItem*> Dispatches() { return GraphicsDevice::record().Dispatches(); }
    std::string ShaderOf(const FrameItem* d) { return GraphicsDevice::record().NameOf(d->source); }
};

#if ORVANE_HAVE_FFTW
std::vector<ComplexF> Fftw(const ComplexF* in, int n) {
    std::vector<ComplexF> out(in, in + static_cast<size_t>(n) * n);
    // FFTW's single-precision complex is two consecutive floats, real part first. The cast relies
    // on ComplexF having that same layout.
    auto* p = reinterpret_cast<fftwf_complex*>(out.data());
    // FFTW_ESTIMATE leaves the array untouched while planning; a measuring plan would overwrite
    // the input already copied into it. The forward direction uses a negative exponent, like the
    // -1 passed to the CPU transform, and does not scale the result.
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, p, p, FFTW_FORWARD, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    return out;
}
#endif

}  // namespace

TEST_F(FFTGPUWaves, ScheduleOnTheStandInsEqualsFftwAndTheCpuTransform) {
    ORVANE_REQUIRE_LIBRARY(ORVANE_HAVE_FFTW_VALUE, "fftw3f");
#if ORVANE_HAVE_FFTW
    for (int n : {64, 512}) {
        SCOPED_TRACE(n);
        FFT_GPU::OceanParameter para;
        para.Init(n, 1000);
        FFTComputeShader fft;
        // Three slices lie one after another in a single buffer and are transformed together. For
        // n = 64 that is 3 * 4096 = 12288 complex values of 8 bytes.
        fft.Init(para, 3);
        const size_t plane = static_cast<size_t>(n) * n;
        std::mt19937 gen(static_cast<uint32_t>(n));
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        std::vector<ComplexF> input(3 * plane);
        for (auto& c : input) c = {u(gen), u(gen)};
        auto spectrum = std::make_shared<ComputeBuffer>(static_cast<int>(3 * plane), 8);
        spectrum->SetData(input);
        ASSERT_TRUE(fft.FFT2(spectrum));
        std::vector<ComplexF> ours;
        fft.GetResultBuffer()->GetData(ours);
        for (size_t s = 0; s < 3; ++s) {
            const auto expected = Fftw(input.data() + s * plane, n);
            std::vector<ComplexF> cpu(input.begin() + static_cast<long>(s * plane), input.begin() + static_cast<long>((s + 1) * plane));
            Platform::Fourier::FFT2(cpu, n, n, -1);
            // Rounding error grows with the number of halving levels, so the bound does too:
            // log2(4096) is 12 and log2(262144) is 18, giving 1.2e-4 and 1.8e-4 of the largest
            // value.
            const float bound = 1e-5f * std::log2(static_cast<float>(plane)) * MaxMagnitude(expected);
            EXPECT_LE(MaxDifference(ours.data() + s * plane, expected.data(), plane), bound) << "plane " << s;
            EXPECT_LE(MaxDifference(ours.data() + s * plane, cpu.data(), plane), bound) << "plane " << s;
        }
        fft.OnDestroy();
    }
#endif
}

TEST_F(FFTGPUWaves, OneFrameDispatchesTheSpectrumTheScheduleTheFoamAndTwoPasses) {
    for (int n : {64, 512}) {
        SCOPED_TRACE(n);
        FFT_GPU gpu;
        gpu.Init(n, 1000);
        Frame(gpu);
        const auto d = Dispatches();
        // Every pass divides the work by 8, and 64 * 64 is 8^4 while 512 * 512 is 8^6. The two
        // dispatches added below are the spectrum and the foam.
        const int passes = n == 64 ? 4 : 6;
        ASSERT_EQ(d.size(), static_cast<size_t>(passes + 2));
        EXPECT_EQ(ShaderOf(d[0]), kOcean + "OceanSimulator");
        // The group count is rounded up so that a partly filled group still runs: (64 + 7) / 8 is
        // 8.
        EXPECT_EQ(std::vector<int>(d[0]->groups, d[0]->groups + 3), std::vector<int>({(n + 7) / 8, (n + 7) / 8, 1}));
        const float time = static_cast<float>(Platform::Time::time()) * 0.2f + 18000.f;
        EXPECT_FLOAT_EQ(d[0]->FindBound("g_Time")->f[0], time);
        // The stride starts at n * n / 8 and falls by a factor of 8 in each pass, down to 1.
        const std::vector<int> strides = n == 64 ? std::vector<int>{512, 64, 8, 1} : std::vector<int>{32768, 4096, 512, 64, 8, 1};
        // Halfway through, the transform changes from one axis to the other, and pstride drops
        // from n to 1.
        const int switchPass = n == 64 ? 2 : 3;
        auto& fft = *gpu._shdFFT;
        for (int p = 0; p < passes; ++p) {
            SCOPED_TRACE(p);
            const FrameItem* f = d[static_cast<size_t>(1 + p)];
            // Even passes use the first shader and odd passes the second. The last pass also
            // switches to the second kernel, as checked below.
            EXPECT_EQ(ShaderOf(f), kOcean + (p % 2 ? "OceanFFT2" : "OceanFFT"));
            EXPECT_EQ(f->FindBound("istride")->i, strides[static_cast<size_t>(p)]);
            EXPECT_EQ(f->FindBound("pstride")->i, p >= switchPass ? 1 : n);
            EXPECT_EQ(f->kernel, p == passes - 1 ? fft.kernel2 : fft.kernel1);
            // A pass handles eight values at a time over all three slices, in groups of 128: 12288
            // / 8 / 128 is 12 groups for n = 64, and 768 for n = 512.
            EXPECT_EQ(f->groups[0], n * n * 3 / 8 / 128);
            EXPECT_TRUE(f->ran);
        }
        // Index 0 is the spectrum, so index passes is the last transform pass, which has to write
        // the buffer that later stages read.
        EXPECT_EQ(GraphicsDevice::record().NameOf(d[static_cast<size_t>(passes)]->FindBound("g_DstData")->object), "fftResult");
        const FrameItem* foam = d.back();
        EXPECT_EQ(ShaderOf(foam), kOcean + "OceanFoam");
        EXPECT_EQ(std::vector<int>(foam->groups, foam->groups + 3), std::vector<int>({n / 8, n / 8, 1}));
        EXPECT_EQ(GraphicsDevice::record().counts().blits, 2);
        gpu.Clear();
    }
}

// The second shader is optional. Losing it costs a log message but no pass, so the frame still has
// its six dispatches.
TEST_F(FFTGPUWaves, WithoutTheSecondShaderEveryPassUsesTheFirst) {
    io->missing.insert(kOcean + "OceanFFT2");
    FFT_GPU gpu;
    Platform::LogCapture log;
    gpu.Init(64, 1000);
    EXPECT_TRUE(log.Contains("[Ocean]ComputeShaderFind Failed: OceanFFT2"));
    Frame(gpu);
    const auto d = Dispatches();
    ASSERT_EQ(d.size(), 6u);
    for (size_t p = 1; p < 5; ++p) EXPECT_EQ(ShaderOf(d[p]), kOcean + "OceanFFT");
}

// The GPU frame recomputed on the CPU: the spectrum from the same amplitudes and frequencies,
// three CPU transforms, the displacement and foam rules.
TEST_F(FFTGPUWaves, StandInsMatchACpuReferenceOfWholeFrames) {
    const int n = 64;
    FFT_GPU gpu;
    gpu.Init(n, 1000);
    const auto& spec = *gpu._shdSpectrum;
    const size_t plane = static_cast<size_t>(n) * n;
    // Foam carries over from frame to frame, so the reference keeps its own copy, starting at zero
    // like the buffers.
    std::vector<float> foam(plane, 0.f);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        Frame(gpu);
        const float t = static_cast<float>(Platform::Time::time()) * gpu.ocean_param.time_scale + 18000.f;
        std::vector<ComplexF> ht(plane), dx(plane), dy(plane);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // The amplitude table has n + 1 rows of n + 4 entries. The extra row and column
                // let index 0 find its mirror without wrapping: for n = 64, (0, 0) pairs with (64,
                // 64), at 64 * 68 + 64 = 4416.
                const size_t at = static_cast<size_t>(i) * (n + 4) + j, mirror = static_cast<size_t>(n - i) * (n + 4) + (n - j);
                const std::complex<float> h0(spec.h0_data[at].x, spec.h0_data[at].y);
                const std::complex<float> hm(spec.h0_data[mirror].x, -spec.h0_data[mirror].y);
                const float w = spec.omega_data[at] * t;
                const std::complex<float> e(std::cos(w), std::sin(w));
                const std::complex<float> h = h0 * e + hm * std::conj(e);
                // The zero wave vector sits in the middle of the table, at n / 2. The scale can be
                // left out because only the direction kx / len is used.
                const float kx = static_cast<float>(j - n / 2), ky = static_cast<float>(i - n / 2);
                const float len = std::sqrt(kx * kx + ky * ky);
                const std::complex<float> mi(0, -1);
                // Multiplying by -i shifts the wave by a quarter period, which turns height into
                // horizontal displacement. The zero wave vector has no direction and gets none.
                const std::complex<float> x = len > 0 ? mi * (kx / len) * h : 0.f, y = len > 0 ? mi * (ky / len) * h : 0.f;
                const size_t o = static_cast<size_t>(i) * n + j;
                ht[o] = {h.real(), h.imag()};
                dx[o] = {x.real(), x.imag()};
                dy[o] = {y.real(), y.imag()};
            }
        for (auto* p : {&ht, &dx, &dy}) Platform::Fourier::FFT2(*p, n, n, -1);
        const auto& texels = gpu.GetDisplacementTexture()->Texels();
        const auto format = gpu.GetDisplacementTexture()->format();
        std::vector<Platform::Vec4> ref(plane);
        float largest = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const size_t o = static_cast<size_t>(y) * n + x;
                // Because the spectrum is centred on n / 2, the transform's output alternates in
                // sign from texel to texel; the factor takes that out. Height is not multiplied by
                // the choppy scale.
                const float s = ((x + y) & 1) ? -1.f : 1.f, c = gpu.ocean_param.choppy_scale;
                ref[o] = Platform::Vec4(s * c * dx[o].Re, s * ht[o].Re, s * c * dy[o].Re, 1);
                largest = std::max({largest, std::abs(ref[o].x), std::abs(ref[o].y), std::abs(ref[o].z)});
            }
        ASSERT_GT(largest, 0.f);
        float worst = 0;
        for (size_t o = 0; o < plane; ++o) {
            // The expected value goes through the texture's own format first, so the comparison
            // isn't charged for the precision lost in storing it.
            const Platform::Vec4 r = Platform::RenderTexture::StoreThroughFormat(format, ref[o]);
            // The map keeps half floats: one rounding step of the value on top of the tolerance.
            for (int k = 0; k < 3; ++k) {
                const float want = k == 0 ? r.x : k == 1 ? r.y : r.z, got = k == 0 ? texels[o].x : k == 1 ? texels[o].y : texels[o].z;
                // A half float has 11 significant bits, so neighbouring values differ by at most
                // 1/1024 of their size.
                worst = std::max(worst, std::abs(want - got) - std::abs(want) / 1024.f);
            }
        }
        EXPECT_LE(worst, 1e-4f * largest);
        // Foam from the map as stored, the buffer the foam pass wrote this frame.
        std::vector<float> next(plane);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const size_t o = static_cast<size_t>(y) * n + x, right = static_cast<size_t>(y) * n + (x + 1) % n;
                // This is the spacing to the right-hand neighbour relative to its rest spacing: 1
                // means undisturbed, below 1 squeezed, and below 0 folded over. The last column
                // wraps to column 0, since the map tiles.
                const float r = 1.f + (texels[right].x - texels[o].x) / gpu._shdFoam->sizeXg_width;
                next[o] = SampleShaders::FoamStep(foam[o], r, static_cast<float>(Platform::Time::deltaTime()), 0.4f);
            }
        foam = next;
        // After the update a true bChangeBuffer means that preBuffer1 was just written, a false
        // one preBuffer2.
        std::vector<float> written;
        (gpu._shdFoam->bChangeBuffer ? gpu._shdFoam->preBuffer1 : gpu._shdFoam->preBuffer2)->GetData(written);
        float foamWorst = 0;
        for (size_t o = 0; o < plane; ++o) foamWorst = std::max(foamWorst, std::abs(written[o] - foam[o]));
        EXPECT_LE(foamWorst, 1e-4f * 2);
    }
}

TEST_F(FFTGPUWaves, UnsupportedSizesSnapWithOneWarningEachAndAskingAgainRebuildsNothing) {
    FFT_GPU gpu;
    Platform::LogCapture log;
    gpu.Init(128, 1000);
    EXPECT_EQ(gpu.ocean_param.dmap_dim, 64);
    EXPECT_EQ(gpu.GetDisplacementTexture()->width, 64);
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 1u);
    EXPECT_TRUE(log.Contains("128") && log.Contains("64"));
    // The address is kept to show that the stage survives: a rebuilt one would be a different
    // object.
    auto* spectrum = gpu._shdSpectrum.get();
    gpu.SetPrecision(128);  // the same size runs: nothing rebuilt, no new warning
    gpu.SetPrecision(64);
    EXPECT_EQ(gpu._shdSpectrum.get(), spectrum);
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 1u);
    // 4096 runs as 512. Asking for it again finds 512 already running, so neither a rebuild nor a
    // second warning follows.
    gpu.SetPrecision(4096);
    EXPECT_EQ(gpu.ocean_param.dmap_dim, 512);
    EXPECT_EQ(gpu.GetNormalTexture()->width, 512);
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 2u);
    gpu.SetPrecision(4096);
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 2u);
}

TEST_F(FFTGPUWaves, HeightMapFollowsAnIndependentPhillipsSpectrum) {
    FFT_GPU::OceanParameter para;
    para.Init(64, 1000);
    const int n = 64;
    FFTSpectrumShader spec;
    std::vector<Platform::Vec2> h0;
    std::vector<float> omega;
    Platform::Random::InitState(5);
    spec.initHeightMap(para, h0, omega);
    // The row padding is included: 68 * 65 = 4420 entries for n = 64.
    ASSERT_EQ(h0.size(), static_cast<size_t>((n + 4) * (n + 1)));
    ASSERT_EQ(omega.size(), h0.size());
    // The same draws, by hand.
    Platform::Random::InitState(5);
    const double pi = 3.1415927, g = 981;
    // The wind (0.8, 0.6) already has length 1. L is 600 * 600 / 981, about 367, and l is a
    // thousandth of it.
    const double wl = std::hypot(0.8, 0.6), wx = 0.8 / wl, wy = 0.6 / wl;
    const double L = 600.0 * 600.0 / g, l = L / 1000;
    // The order of the draws matters: u1 is drawn before u2, and the real part before the
    // imaginary one. Swapping any of them takes the reference out of step with initHeightMap.
    auto gauss = [&] {
        double u1 = Platform::Random::value() / 32767.0;
        const double u2 = Platform::Random::value() / 32767.0;
        u1 = std::max(u1, 1e-6);
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * pi * u2);
    };
    double largest = 0;
    std::vector<std::complex<double>> want(h0.size());
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            const double kx = (j - n / 2) * 2 * pi / 1000, ky = (i - n / 2) * 2 * pi / 1000;
            const double k2 = kx * kx + ky * ky, kw = kx * wx + ky * wy;
            double p = 0;
            if (k2 > 0) {
                // Dividing by the cube of k2 covers both the fourth power of k and the normalising
                // of kw, which is not divided by the length of k.
                double ph = 0.35e-7 * std::exp(-1 / (k2 * L * L)) * kw * kw / (k2 * k2 * k2);
                if (kw < 0) ph *= 0.07;
                p = std::sqrt(ph * std::exp(-k2 * l * l));
            }
            // Random values are drawn even where p is 0, as in the centre; skipping them there
            // would shift every later amplitude.
            const double re = p * gauss() * 0.7071068;
            const double im = p * gauss() * 0.7071068;
            const size_t at = static_cast<size_t>(i) * (n + 4) + j;
            want[at] = {re, im};
            largest = std::max({largest, std::abs(re), std::abs(im)});
            EXPECT_NEAR(omega[at], std::sqrt(std::sqrt(k2) * g), 1e-4);
        }
        // The three padding columns, 65 to 67 for n = 64, have to be zero.
        for (int j = n + 1; j < n + 4; ++j) {
            const size_t at = static_cast<size_t>(i) * (n + 4) + j;
            EXPECT_EQ(h0[at].x, 0.f);
            EXPECT_EQ(omega[at], 0.f);
        }
    }
    // Waves across the wind have K.W = 0 only in exact arithmetic: an absolute part of the
    // tolerance, small against the largest amplitude.
    EXPECT_GT(largest, 0.0);
    for (size_t at = 0; at < h0.size(); ++at) {
        EXPECT_NEAR(h0[at].x, want[at].real(), 1e-4 * std::abs(want[at].real()) + 1e-5 * largest) << at;
        EXPECT_NEAR(h0[at].y, want[at].imag(), 1e-4 * std::abs(want[at].imag()) + 1e-5 * largest) << at;
    }
    // For n = 64 this is 32 * 68 + 32 = 2208, the zero wave vector. Any amplitude there would
    // raise or lower the whole sea.
    const size_t centre = static_cast<size_t>(n / 2) * (n + 4) + n / 2;
    EXPECT_EQ(h0[centre].x, 0.f);
    EXPECT_EQ(h0[centre].y, 0.f);
    // The divisor keeps every deviate in a narrow band.
    for (int k = 0; k < 200; ++k) {
        const float d = FFTSpectrumShader::Gauss();
        // A draw of 1 divided by 32767 gives sqrt(-2 ln 3.05e-5), about 4.56, and the floor of
        // 1e-6 gives about 5.26. The cosine's angle is close to 0, so it hardly changes either.
        EXPECT_GE(std::abs(d), 4.5f);
        EXPECT_LE(std::abs(d), 5.3f);
    }
}

// InitAttribute only fills gpu.ocean_param. The stages hold their own copies and go on with the
// old values until UpdatePara() hands the new ones over.
TEST_F(FFTGPUWaves, AttributesReachTheStagesOnlyThroughUpdatePara) {
    FFT_GPU gpu;
    gpu.Init(64, 1000);
    auto level = std::make_shared<OceanData::OceanAttribute>();
    level->fftGPU = std::make_shared<OceanData::OceanAttribute::OceanFFTAttribute>(
        OceanData::OceanAttribute::OceanFFTAttribute{9, 0.5f, 2.f, 300.f, 0.2f, 7.f, -1.f, 0.f});
    level->foamDuration = 0.9f;
    const auto h0Before = gpu._shdSpectrum->h0_data;
    gpu.InitAttribute(level);
    EXPECT_EQ(gpu.ocean_param.time_scale, 0.5f);
    EXPECT_EQ(gpu.ocean_param.wind_speed, 300.f);
    EXPECT_EQ(gpu.ocean_param.wind_dependency, 0.2f);
    EXPECT_EQ(gpu.ocean_param.choppy_scale, 2.f);
    EXPECT_EQ(gpu.ocean_param.wind_dir.x, -1.f);
    EXPECT_EQ(gpu.ocean_param.foamDuration, 0.9f);
    // The record's first value, 9, has no effect on the GPU amplitude.
    EXPECT_EQ(gpu.ocean_param.wave_amplitude, 0.35f);  // untouched
    EXPECT_EQ(gpu._shdSpectrum->ocean_param.wind_speed, 600.f);
    EXPECT_EQ(gpu._shdSpectrum->h0_data, h0Before);
    EXPECT_EQ(gpu._shdFoam->foamDuration, 0.4f);
    const auto* buffer = gpu._shdSpectrum->preBuffer1.get();
    gpu.UpdatePara();
    EXPECT_EQ(gpu._shdSpectrum->ocean_param.wind_speed, 300.f);
    // New wind changes the amplitudes, so the table has to be computed again, though into the
    // buffer that already exists.
    EXPECT_NE(gpu._shdSpectrum->h0_data, h0Before);
    EXPECT_EQ(gpu._shdSpectrum->preBuffer1.get(), buffer);  // not reallocated
    EXPECT_EQ(gpu._shdFoam->foamDuration, 0.9f);
    EXPECT_EQ(gpu._shdDisplacement->matDisplacement->GetFloat("g_ChoppyScale"), 2.f);
}

TEST_F(FFTGPUWaves, FoamBuffersAlternateAndANewSizeRestartsFromZero) {
    FFT_GPU gpu;
    gpu.Init(64, 1000);
    for (int frame = 0; frame < 4; ++frame) {
        Frame(gpu);
        const auto d = Dispatches();
        const auto& rec = GraphicsDevice::record();
        const std::string in = rec.NameOf(d.back()->FindBound("inFoam")->object);
        EXPECT_EQ(in, frame % 2 ? "foamB" : "foamA");
        // The result buffer is the one this frame's foam pass read, not the one it wrote, so the
        // normal map shows the foam of the frame before.
        EXPECT_EQ(gpu._shdFoam->GetResultBuffer()->name, in);  // what the normal pass reads
        EXPECT_EQ(gpu._shdNormal->matNormal->GetBuffer("_Foam"), gpu._shdFoam->GetResultBuffer().get());
    }
    gpu.SetPrecision(512);
    std::vector<float> a, b;
    gpu._shdFoam->preBuffer1->GetData(a);
    gpu._shdFoam->preBuffer2->GetData(b);
    // Foam of the old size can't be carried to a grid of another size, so both buffers restart at
    // zero and the alternation begins again with the flag set.
    EXPECT_EQ(a, std::vector<float>(512 * 512, 0.f));
    EXPECT_EQ(b, a);
    EXPECT_TRUE(gpu._shdFoam->bChangeBuffer);
}

TEST_F(FFTGPUWaves, MissingShadersAndKernelsLeaveTheirStageInertAndLaterOnesUnfed) {
    // A complete frame at size 64 has six dispatches and two blits. Without the spectrum nothing
    // runs; without the transform only the spectrum does. A lost displacement or normal shader
    // costs one blit, and lost foam costs one dispatch while both blits remain.
    struct Row {
        const char* missing;   // shader hidden
        const char* kernelOf;  // or: kernel dropped from this shader
        const char* kernel;
        const char* error;
        size_t dispatches;  // in a frame
        int blits;
    } rows[] = {
        {"OceanSimulator", nullptr, nullptr, "ComputeShaderFind Failed: OceanSimulator", 0, 0},
        {nullptr, "OceanSimulator", "UpdateSpectrumCS", "[Ocean]FindKernel failed: UpdateSpectrumCS", 0, 0},
        {"OceanFFT", nullptr, nullptr, "[Ocean]ComputeShaderFind Failed: OceanFFT", 1, 0},
        {nullptr, "OceanFFT", "Radix008A_CS", "[Ocean]FindKernel failed: Radix008A_CS", 1, 0},
        {"OceanDisplacement", nullptr, nullptr, "ShaderFind: OceanDisplacement", 6, 1},
        {"OceanNormal", nullptr, nullptr, "ShaderFind: OceanNormal", 6, 1},
        {"OceanFoam", nullptr, nullptr, "[Ocean]ComputeShaderFind Failed: OceanFoam", 5, 2},
        {nullptr, "OceanFoam", "Foam_CS", "[Ocean]FindKernel failed: Foam_CS", 5, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.error);
        // Each row gets a new TestIO, so shaders hidden or kernels dropped for the row before are
        // available again.
        io = std::make_shared<TestIO>();
        if (r.missing) io->missing.insert(kOcean + r.missing);
        if (r.kernelOf) io->dropKernel[kOcean + r.kernelOf] = r.kernel;
        EngineIO::SetIOCore(io);
        // Taken before the simulator exists, so the check after Clear() also catches buffers left
        // behind by a stage that was only partly set up.
        const int live = ComputeBuffer::liveCount();
        {
            FFT_GPU gpu;
            Platform::LogCapture log;
            gpu.Init(64, 1000);
            // Exactly one error is expected: stages that merely lack input stay quiet, so the log
            // points to the cause.
            EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
            EXPECT_TRUE(log.Contains(r.error));
            Frame(gpu);
            EXPECT_EQ(Dispatches().size(), r.dispatches);
            EXPECT_EQ(GraphicsDevice::record().counts().blits, r.blits);
            const auto& texels = gpu.GetDisplacementTexture()->Texels();
            if (r.blits == 0) {
                EXPECT_EQ(texels[5].y, 0.f);  // the map keeps its zero start
            }
            // texels refers to the displacement texture, which Clear() lets go of, so it must not
            // be used after this call.
            gpu.Clear();
            EXPECT_EQ(ComputeBuffer::liveCount(), live);
        }
    }
}

TEST_F(FFTGPUWaves, ClearAndSetPrecisionFreeEveryBuffer) {
    const int live = ComputeBuffer::liveCount();
    FFT_GPU gpu;
    gpu.Init(64, 1000);
    EXPECT_EQ(ComputeBuffer::liveCount(), live + 7);
    gpu.SetPrecision(512);
    // The number of buffers doesn't depend on the size, so an unchanged count means the old seven
    // were freed when the new ones were made.
    EXPECT_EQ(ComputeBuffer::liveCount(), live + 7);
    gpu.Clear();
    EXPECT_EQ(ComputeBuffer::liveCount(), live);
    EXPECT_EQ(gpu.GetDisplacementTexture(), nullptr);
}

TEST_F(FFTGPUWaves, FramesAfterTheFirstAllocateNothing) {
    FFT_GPU gpu;
    gpu.Init(64, 1000);
    for (int warm = 0; warm < 3; ++warm) Frame(gpu);  // both records reach their capacity
    uint64_t allocs = 0;
    for (int frame = 0; frame < 20; ++frame) {
        // The step stays outside the counted span; only what Update() allocates matters here.
        Platform::Player::Step(1.0 / 30);
        const uint64_t before = OrvaneBench::g_allocs.load();
        gpu.Update();
        allocs += OrvaneBench::g_allocs.load() - before;
    }
    EXPECT_EQ(allocs, 0u);
}

// 60 frames of the GPU path: the displacement map's height and the normal map as pictures.
TEST_F(FFTGPUWaves, SixtyFramesWriteTheDisplacementAndNormalMaps) {
    const int n = 64;
    FFT_GPU gpu;
    gpu.Init(n, 1000);
    for (int frame = 0; frame < 60; ++frame) Frame(gpu);
    const auto& disp = gpu.GetDisplacementTexture()->Texels();
    const auto& normal = gpu.GetNormalTexture()->Texels();
    float lo = disp[0].y, hi = disp[0].y;
    for (const auto& t : disp) lo = std::min(lo, t.y), hi = std::max(hi, t.y);
    // The heights are divided by hi - lo below, so a flat map has to stop the test here.
    ASSERT_GT(hi, lo);
    std::vector<uint8_t> heights, normals;
    size_t up = 0;
    // Clamping comes before the conversion because a value outside 0 to 255 would not fit the
    // byte. A normal component of -1 becomes 0, 0 becomes 128 and 1 becomes 255.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(255.0f * std::clamp(v, 0.f, 1.f))); };
    for (size_t i = 0; i < static_cast<size_t>(n) * n; ++i) {
        const uint8_t g = byte((disp[i].y - lo) / (hi - lo));
        heights.insert(heights.end(), {g, g, g, 255});
        // More than 4096 * 8 / 10 = 3276 of the texels have to point upwards.
        up += normal[i].y > 0 ? 1 : 0;
        normals.insert(normals.end(), {byte(normal[i].x * 0.5f + 0.5f), byte(normal[i].y * 0.5f + 0.5f), byte(normal[i].z * 0.5f + 0.5f), 255});
    }
    // Choppy crests fold over (where foam gathers); the sea around them faces up.
    EXPECT_GT(up, static_cast<size_t>(n) * n * 8 / 10);
    const std::filesystem::path dir = std::filesystem::path(ORVANE_BINARY_DIR) / "pictures";
    std::filesystem::create_directories(dir);
    // The pairs hold pointers to the pixel arrays, so the arrays aren't copied into the list.
    for (const auto& [name, pixels] : {std::pair{"wave-gpu-displacement", &heights}, std::pair{"wave-gpu-normal", &normals}}) {
        const auto file = dir / (std::string(name) + ".png");
        Platform::PngWriter::Write(file, n, n, *pixels, {{"Title", name}});
        const auto bytes = Platform::Files::ReadAllBytes(file);
        const auto decoded = Platform::Texture2D::DecodePng(bytes.data(), bytes.size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixels, *pixels);
    }
}
