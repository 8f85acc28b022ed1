// Our 2D FFT against FFTW's single-precision in-place 2D transform (plans made once with
// FFTW_MEASURE, planning not timed) at 32^2 .. 256^2, and the CPU ocean's frame step at 32^2 (the
// ocean's size) and 64^2 against two transforms of its size. Aims: FFTW's time over ours at
// least 0.5 at every size; no allocation in a frame step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CountingAllocator.h"
#include "OrvaneEngine/water/FFT_CPU.h"
#include "Platform/Math/Fourier.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

#if ORVANE_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

using Platform::ComplexF;

std::vector<ComplexF> Noise(int n) {
    std::mt19937 gen(81);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<ComplexF> v(static_cast<size_t>(n));
    for (auto& c : v) c = {u(gen), u(gen)};
    return v;
}

// Forward then backward multiplies the values by N = side^2; they are scaled back every few rounds
// (a pass that costs both sides the same), so they never overflow and nothing pauses the timer.
int RoundsPerRescale(int side) {
    int rounds = 1;
    while (std::pow(static_cast<double>(side) * side, rounds + 1) < 1e30) ++rounds;
    return rounds;
}

void Rescale(std::vector<ComplexF>& data, int side, int rounds) {
    const float f = static_cast<float>(std::pow(static_cast<double>(side) * side, -rounds));
    for (auto& c : data) c = {c.Re * f, c.Im * f};
}

template <typename Transform>
void RoundTrips(benchmark::State& state, std::vector<ComplexF>& data, int side, Transform&& transform) {
    const int rounds = RoundsPerRescale(side);
    int done = 0;
    for (auto _ : state) {
        transform();
        if (++done == rounds) {
            Rescale(data, side, rounds);
            done = 0;
        }
        benchmark::DoNotOptimize(data.data());
    }
}

void BM_OurFFT2(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    auto data = Noise(side * side);
    Platform::Fourier::FFT2(data, side, side, -1);  // builds the tables
    data = Noise(side * side);
    RoundTrips(state, data, side, [&] {
        Platform::Fourier::FFT2(data, side, side, -1);
        Platform::Fourier::FFT2(data, side, side, 1);
    });
}
BENCHMARK(BM_OurFFT2)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

#if ORVANE_HAVE_FFTW
void BM_FftwFFT2(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    auto data = Noise(side * side);
    auto* p = reinterpret_cast<fftwf_complex*>(data.data());
    // FFTW_MEASURE overwrites the array while planning: the data is filled after it.
    fftwf_plan forward = fftwf_plan_dft_2d(side, side, p, p, FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan backward = fftwf_plan_dft_2d(side, side, p, p, FFTW_BACKWARD, FFTW_MEASURE);
    const auto noise = Noise(side * side);
    std::copy(noise.begin(), noise.end(), data.begin());
    RoundTrips(state, data, side, [&] {
        fftwf_execute(forward);
        fftwf_execute(backward);
    });
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
}
BENCHMARK(BM_FftwFFT2)->Arg(32)->Arg(64)->Arg(128)->Arg(256);
#endif

// Two forward transforms of one size, the work of one ocean frame's heights and slopes (two
// forwards of one array also multiply it by N, reversed).
void BM_TwoFFT2(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    auto data = Noise(side * side);
    RoundTrips(state, data, side, [&] {
        Platform::Fourier::FFT2(data, side, side, -1);
        Platform::Fourier::FFT2(data, side, side, -1);
    });
}
BENCHMARK(BM_TwoFFT2)->Arg(32)->Arg(64);

uint64_t g_updateAllocs[2] = {}, g_updates[2] = {};

void BM_OceanUpdate(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const int slot = side == 32 ? 0 : 1;
    Platform::TestClock clock;
    Platform::Player::Reset();
    Platform::Player::Step(1.0 / 30);
    OrvaneEngine::FFT_CPU sim;
    sim.Init(side, side, Platform::Vec3(512, 30, 512));
    // The frame clock stands still: a frame's work does not depend on the time it shows.
    Platform::Player::Step(1.0 / 30);
    for (auto _ : state) {
        const uint64_t before = OrvaneBench::g_allocs.load();
        benchmark::DoNotOptimize(sim.Update());
        g_updateAllocs[slot] += OrvaneBench::g_allocs.load() - before;
        ++g_updates[slot];
    }
    Platform::Player::Reset();
}
BENCHMARK(BM_OceanUpdate)->Arg(32)->Arg(64);

}  // namespace

// water_strips_bench.cpp: the river strips' ratios and allocations.
void PrintRiverStripFigures(const OrvaneBench::RatioReporter& reporter, const std::atomic<uint64_t>& allocs);
// water_gpu_bench.cpp: the GPU ocean's frame on the stand-ins against its CPU reference.
void PrintGpuOceanFigures(const OrvaneBench::RatioReporter& reporter);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (int side : {32, 64, 128, 256}) {
        const std::string arg = "/" + std::to_string(side);
        const std::string label = "FFTW / ours, forward+backward " + std::to_string(side) + "^2";
        reporter.PrintRatio(label.c_str(), "BM_OurFFT2" + arg, "BM_FftwFFT2" + arg, "fftw", "ours");
    }
    for (int side : {32, 64}) {
        const std::string arg = "/" + std::to_string(side);
        const std::string label = "two FFT2 / frame step " + std::to_string(side) + "^2";
        reporter.PrintRatio(label.c_str(), "BM_OceanUpdate" + arg, "BM_TwoFFT2" + arg, "2 x FFT2", "Update");
    }
    for (int slot = 0; slot < 2; ++slot) {
        if (g_updates[slot])
            std::printf("allocations per frame step %d^2: %.2f\n", slot == 0 ? 32 : 64,
                        static_cast<double>(g_updateAllocs[slot]) / static_cast<double>(g_updates[slot]));
    }
    PrintRiverStripFigures(reporter, OrvaneBench::g_allocs);
    PrintGpuOceanFigures(reporter);
    benchmark::Shutdown();
    return 0;
}
