// The GPU ocean's frame on the compute stand-ins at 64^2 against a CPU reference of the same frame
// (the spectrum from the same amplitudes, three FFT2, the displacement and foam rules), and the
// allocations of a frame after the first (aim: 0).
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "BenchSupport.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/water/FFT_GPU.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/IO/Resources.h"
#include "Platform/Math/Fourier.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "samples/shaders/ocean/OceanShaders.h"

// The counter of the replaced operator new (CountingAllocator.h, included by water_bench.cpp).
namespace OrvaneBench {
// An inline variable is one object for the whole program, so the reads in this file see the counts
// made wherever the replaced operator new is compiled. Its name, type and initialiser must stay
// identical to the other definition, since a mismatch breaks the one-definition rule and the
// compiler need not report it.
inline std::atomic<uint64_t> g_allocs{0};
}  // namespace OrvaneBench

namespace {

using Platform::ComplexF;
constexpr int kSide = 64;

// Totals over every call of BM_GpuOceanUpdate, which the library may call several times while it
// looks for an iteration count. PrintGpuOceanFigures divides one by the other.
uint64_t g_gpuAllocs = 0, g_gpuFrames = 0;

struct Setup {
    // As a member the clock exists before the constructor body and until after the destructor
    // body, so both Player resets and the step run while it is alive.
    Platform::TestClock clock;
    Setup() {
        Platform::Player::Reset();
        Platform::Application::Reset();
        Platform::GraphicsDevice::Reset();
        Platform::Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "Resources");
        Platform::ShaderRegistry::LoadList((std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "shaders.json").string());
        SampleShaders::RegisterOcean();
        OrvaneEngine::GraphicsEx::EnableClear(false);
        OrvaneEngine::EngineIO::SetIOCore(std::make_shared<OrvaneEngine::DefaultEngineIO>(false));
        Platform::Player::Step(1.0 / 30);
    }
    // The state set up here is static and outlives the benchmark, while others in the same program
    // run later.
    ~Setup() {
        SampleShaders::RemoveOcean();
        OrvaneEngine::EngineIO::Reset();
        Platform::ShaderRegistry::Clear();
        Platform::Resources::SetRoot({});
        Platform::GraphicsDevice::Reset();
        Platform::Player::Reset();
    }
};

void BM_GpuOceanUpdate(benchmark::State& state) {
    Setup setup;
    OrvaneEngine::FFT_GPU gpu;
    gpu.Init(kSide, 1000);
    // The first frames: both records reach their capacity.
    for (int warm = 0; warm < 3; ++warm) {
        gpu.Update();
        Platform::Player::Step(1.0 / 30);
    }
    for (auto _ : state) {
        // Only Update stands between the two loads, so what Step allocates is not counted.
        const uint64_t before = OrvaneBench::g_allocs.load();
        gpu.Update();
        g_gpuAllocs += OrvaneBench::g_allocs.load() - before;
        ++g_gpuFrames;
        state.PauseTiming();
        Platform::Player::Step(1.0 / 30);  // a fresh record, so the arena does not grow without end
        state.ResumeTiming();
    }
    gpu.Clear();
}
BENCHMARK(BM_GpuOceanUpdate);

void BM_GpuOceanCpuReference(benchmark::State& state) {
    Setup setup;
    OrvaneEngine::FFT_GPU gpu;
    gpu.Init(kSide, 1000);
    // Init alone supplies the amplitudes and Update is not called here. Both names refer into
    // gpu's own arrays, so Clear has to wait until the loop is done.
    const auto& h0 = gpu._shdSpectrum->h0_data;
    const auto& omega = gpu._shdSpectrum->omega_data;
    const int n = kSide;
    const size_t plane = static_cast<size_t>(n) * n;
    std::vector<ComplexF> ht(plane), dx(plane), dy(plane);
    std::vector<float> map(plane * 4), foam(plane), next(plane);
    const float t = 18000.5f, c = 1.3f;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // Rows are n + 4 = 68 entries apart, and the mirror of (i, j) is (n - i, n - j):
                // for (1, 2) at is 70 and mirror is 63 * 68 + 62 = 4346. For (0, 0) the mirror is
                // row 64, column 64, so the data must hold more than n rows and columns.
                const size_t at = static_cast<size_t>(i) * (n + 4) + j, mirror = static_cast<size_t>(n - i) * (n + 4) + (n - j);
                const std::complex<float> e(std::cos(omega[at] * t), std::sin(omega[at] * t));
                const std::complex<float> h =
                    std::complex<float>(h0[at].x, h0[at].y) * e + std::complex<float>(h0[mirror].x, -h0[mirror].y) * std::conj(e);
                const float kx = static_cast<float>(j - n / 2), ky = static_cast<float>(i - n / 2);
                const float len = std::sqrt(kx * kx + ky * ky);
                const std::complex<float> mi(0, -1);
                // The wave vector is zero at i = j = 32, where dividing by len would give NaN and
                // spread through the whole transform.
                const std::complex<float> x = len > 0 ? mi * (kx / len) * h : 0.f, y = len > 0 ? mi * (ky / len) * h : 0.f;
                const size_t o = static_cast<size_t>(i) * n + j;
                ht[o] = {h.real(), h.imag()};
                dx[o] = {x.real(), x.imag()};
                dy[o] = {y.real(), y.imag()};
            }
        Platform::Fourier::FFT2(ht, n, n, -1);
        Platform::Fourier::FFT2(dx, n, n, -1);
        Platform::Fourier::FFT2(dy, n, n, -1);
        for (size_t o = 0; o < plane; ++o) {
            // Zero frequency sits at index n/2 and not at 0, which flips the sign of every other
            // output. Here o = 1 gives -1 and o = 65 (row 1, column 1) gives +1.
            const float s = ((o % n + o / n) & 1) ? -1.f : 1.f;
            map[o * 4] = s * c * dx[o].Re, map[o * 4 + 1] = s * ht[o].Re, map[o * 4 + 2] = s * c * dy[o].Re, map[o * 4 + 3] = 1;
        }
        for (size_t o = 0; o < plane; ++o) {
            // The right neighbour wraps within its row: o = 63 gives 0, not 64.
            const size_t right = (o / n) * n + (o % n + 1) % n;
            next[o] = SampleShaders::FoamStep(foam[o], 1.f + (map[right * 4] - map[o * 4]) / 7.6923075f, 1.f / 30, 0.4f);
        }
        // Carries the foam into the next iteration without a copy.
        foam.swap(next);
        benchmark::DoNotOptimize(map.data());
        benchmark::DoNotOptimize(foam.data());
    }
    gpu.Clear();
}
BENCHMARK(BM_GpuOceanCpuReference);

}  // namespace

void PrintGpuOceanFigures(const OrvaneBench::RatioReporter& reporter) {
    reporter.PrintRatio("GPU ocean 64^2, stand-ins / CPU", "BM_GpuOceanUpdate", "BM_GpuOceanCpuReference", "CPU ref", "stand-ins");
    // Stays zero when a filter leaves the benchmark out, and the division would then be 0 / 0.
    if (g_gpuFrames)
        std::printf("allocations per GPU ocean frame 64^2: %.2f\n", static_cast<double>(g_gpuAllocs) / static_cast<double>(g_gpuFrames));
}
