// The engine's 2D FFT: against FFTW in both directions, exact impulse and axis frequency, the
// refusals, and several sizes from several threads at once (their tables built concurrently).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Math/Fourier.h"
#include "tests/support/Peers.h"

#if ORVANE_HAVE_FFTW
#include <fftw3.h>
// The macro goes into ORVANE_REQUIRE_LIBRARY as an ordinary value, so it has to exist in both
// branches for the test to compile without FFTW.
#define ORVANE_HAVE_FFTW_VALUE true
#else
#define ORVANE_HAVE_FFTW_VALUE false
#endif

using Platform::ComplexF;
using Platform::Fourier;

namespace {

// The same n and seed give the same data, so a failing size can be run again. The braces fix the
// order of the two draws, real part first.
std::vector<ComplexF> RandomData(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<ComplexF> v(n);
    for (auto& c : v) c = {u(gen), u(gen)};
    return v;
}

float MaxMagnitude(const std::vector<ComplexF>& v) {
    float m = 0;
    for (const auto& c : v) m = std::max(m, std::hypot(c.Re, c.Im));
    return m;
}

// The loop runs over a's length, so b must hold at least as many values.
float MaxDifference(const std::vector<ComplexF>& a, const std::vector<ComplexF>& b) {
    float m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::hypot(a[i].Re - b[i].Re, a[i].Im - b[i].Im));
    return m;
}

#if ORVANE_HAVE_FFTW
// Transforms a copy in place and leaves the input alone. The cast needs ComplexF to be two
// adjacent floats, real part first, as fftwf_complex is. FFTW takes the row count first, hence
// height before width. FFTW_ESTIMATE plans without touching the arrays; a measuring plan would
// overwrite the data already copied into out.
std::vector<ComplexF> Fftw(const std::vector<ComplexF>& in, int width, int height, int direction) {
    std::vector<ComplexF> out = in;
    auto* p = reinterpret_cast<fftwf_complex*>(out.data());
    fftwf_plan plan = fftwf_plan_dft_2d(height, width, p, p, direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    return out;
}
#endif

}  // namespace

TEST(FourierFFT2, MatchesFftwInBothDirections) {
    ORVANE_REQUIRE_LIBRARY(ORVANE_HAVE_FFTW_VALUE, "fftw3f");
#if ORVANE_HAVE_FFTW
    struct Size {
        int width, height;
    };
    // 32 x 64 and 64 x 32 are both here because swapped sides would go unnoticed on squares.
    const Size sizes[] = {{1, 1}, {2, 2}, {32, 32}, {32, 64}, {64, 32}, {64, 64}, {256, 256}, {512, 512}};
    for (const auto& s : sizes) {
        for (int direction : {-1, 1}) {
            SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + " direction " +
                         std::to_string(direction));
            const auto input = RandomData(static_cast<size_t>(s.width) * s.height, 17u * s.width + s.height);
            const auto expected = Fftw(input, s.width, s.height, direction);
            auto ours = input;
            Fourier::FFT2(ours, s.width, s.height, direction);
            // The bound grows with the number of butterfly stages and the size of the result. For
            // 32 x 64 that is log2(2048) = 11, so 1.1e-4 of the largest magnitude. For 1 x 1 the
            // logarithm is 0 and the single value must match exactly.
            const float bound = 1e-5f * std::log2(static_cast<float>(s.width * s.height)) * MaxMagnitude(expected);
            EXPECT_LE(MaxDifference(ours, expected), bound);
        }
    }
#endif
}

TEST(FourierFFT2, ImpulseAndAxisFrequencyAreExact) {
    for (int direction : {-1, 1}) {
        // An impulse at the origin gives ones everywhere.
        std::vector<ComplexF> impulse(64 * 32);
        impulse[0] = {1, 0};
        Fourier::FFT2(impulse, 64, 32, direction);
        for (const auto& c : impulse) {
            ASSERT_EQ(c.Re, 1.0f);
            ASSERT_EQ(c.Im, 0.0f);
        }
        // The highest frequency on both axes gives one value W * H at (H/2, W/2), zero elsewhere.
        const int w = 32, h = 16;
        std::vector<ComplexF> wave(w * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) wave[r * w + c] = {((r + c) % 2 == 0) ? 1.0f : -1.0f, 0.0f};
        Fourier::FFT2(wave, w, h, direction);
        for (int i = 0; i < w * h; ++i) {
            // With w = 32 and h = 16 the peak is at index 8 * 32 + 16 = 272 and its value is 512.
            // Both directions give the same bin, since half the side mirrors onto itself.
            const float expected = i == (h / 2) * w + w / 2 ? static_cast<float>(w * h) : 0.0f;
            ASSERT_EQ(wave[i].Re, expected) << "index " << i;
            ASSERT_EQ(wave[i].Im, 0.0f) << "index " << i;
        }
    }
}

TEST(FourierFFT2, SingleFrequencyLandsInItsBin) {
    // e^(+2 pi i (3c/W + 5r/H)) forward: W * H at (5, 3); backward the same bin mirrored.
    const int w = 64, h = 128, kx = 3, ky = 5;
    for (int direction : {-1, 1}) {
        std::vector<ComplexF> v(w * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // The angle is worked out in double, so the input is rounded once, when it is
                // narrowed to float.
                const double a = 2 * 3.141592653589793 * (static_cast<double>(kx) * c / w + static_cast<double>(ky) * r / h);
                v[r * w + c] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
            }
        Fourier::FFT2(v, w, h, direction);
        // Forward, the bin is 5 * 64 + 3 = 323. Backward it is row 123, column 61, so 123 * 64 +
        // 61 = 7933. The remainders would bring a zero frequency back to bin 0 instead of one past
        // the end.
        const int bin = direction < 0 ? ky * w + kx : ((h - ky) % h) * w + (w - kx) % w;
        // Here log2(8192) = 13, so the tolerance is about 1.06 beside a peak of 8192.
        const float tolerance = 1e-5f * std::log2(static_cast<float>(w * h)) * w * h;
        for (int i = 0; i < w * h; ++i) {
            const float expected = i == bin ? static_cast<float>(w * h) : 0.0f;
            ASSERT_NEAR(v[i].Re, expected, tolerance) << "index " << i << " direction " << direction;
            ASSERT_NEAR(v[i].Im, 0.0f, tolerance) << "index " << i << " direction " << direction;
        }
    }
}

TEST(FourierFFT2, RefusalsNameTheValues) {
    struct Case {
        int width, height;
        size_t length;
        int direction;
        // The text that must appear somewhere in the exception's message, so the wrong value is
        // named along with its argument.
        const char* names;
    };
    // Each row breaks one rule and keeps the others. The side cases have arrays long enough for
    // their sides, the 8 x 8 case is one value short, and the direction cases have exactly the 16
    // values they need.
    const Case cases[] = {
        {3, 4, 64, -1, "width 3"},        {0, 4, 64, -1, "width 0"},        {-8, 4, 64, -1, "width -8"},
        {32768, 1, 32768, -1, "width 32768"}, {4, 6, 64, -1, "height 6"},  {4, 0, 64, 1, "height 0"},
        {8, 8, 63, -1, "array of 63 values is shorter than 8 x 8"},     {4, 4, 16, 0, "direction 0"},
        {4, 4, 16, 2, "direction 2"},     {4, 4, 16, -2, "direction -2"},
    };
    for (const auto& c : cases) {
        std::vector<ComplexF> data(c.length);
        try {
            Fourier::FFT2(data, c.width, c.height, c.direction);
            ADD_FAILURE() << "accepted: " << c.names;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
    }
    // The largest side is accepted; a longer array uses its first width * height values.
    std::vector<ComplexF> line(Fourier::kMaxSide + 3);
    // An impulse of 2 puts 2 in each output, up to the last one inside the transform. The 7 lies
    // beyond kMaxSide and must come through untouched.
    line[0] = {2, 0};
    line[Fourier::kMaxSide + 1] = {7, 7};
    Fourier::FFT2(line, Fourier::kMaxSide, 1, -1);
    EXPECT_EQ(line[Fourier::kMaxSide - 1].Re, 2.0f);
    EXPECT_EQ(line[Fourier::kMaxSide + 1].Re, 7.0f);
}

TEST(ThreadedFourierFFT2, FourSizesFromFourThreadsAtOnce) {
    struct Size {
        int width, height;
    };
    // Sides no other test uses, so the threads build their tables concurrently.
    const Size sizes[] = {{128, 1024}, {1024, 128}, {2048, 8}, {8, 4096}};
    // Holds the tasks back until the last one is launched. It is declared before the futures
    // because the tasks refer to it.
    std::atomic<bool> go{false};
    std::vector<std::future<std::string>> runs;
    for (const auto& s : sizes) {
        // The async policy is needed: a deferred task would run one at a time inside get, and
        // wait_for would not report it ready. Failures come back as text and are asserted on the
        // test's own thread.
        runs.push_back(std::async(std::launch::async, [s, &go]() -> std::string {
            while (!go.load()) std::this_thread::yield();
            const auto input = RandomData(static_cast<size_t>(s.width) * s.height, s.width + 3u * s.height);
            auto first = input;
            Fourier::FFT2(first, s.width, s.height, -1);
            for (int round = 0; round < 6; ++round) {
                auto again = input;
                Fourier::FFT2(again, s.width, s.height, -1);
                // No tolerance here: the first transform may run while tables are being built, and
                // later ones must still give the same values.
                if (MaxDifference(again, first) != 0) return "a repeat differs";
            }
            auto back = first;
            Fourier::FFT2(back, s.width, s.height, 1);
            const float n = static_cast<float>(s.width) * s.height;
            // Neither direction scales, so forward then backward multiplies the data by n, which
            // is 131072 for 128 x 1024.
            for (auto& c : back) c = {c.Re / n, c.Im / n};
            const float bound = 2e-5f * std::log2(n) * MaxMagnitude(input);
            if (MaxDifference(back, input) > bound) return "round trip off by " + std::to_string(MaxDifference(back, input));
            return {};
        }));
    }
    go = true;
    for (size_t i = 0; i < runs.size(); ++i) {
        // A run that hangs is reported, not waited for without end.
        ASSERT_EQ(runs[i].wait_for(std::chrono::seconds(120)), std::future_status::ready)
            << "transform thread " << i << " did not finish in 120 s";
        // get also rethrows an exception that escaped the task, so a refusal there fails the test.
        EXPECT_EQ(runs[i].get(), "") << sizes[i].width << " x " << sizes[i].height;
    }
}
