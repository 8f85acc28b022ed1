#include "Platform/Math/Fourier.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// One transform length: the row swaps of the bit-reversed order and the forward twiddles of every
// radix-2 stage (stage of half-length m at [m - 1, 2m - 1): e^(-i pi j / m)). Read-only once built.
struct Plan {
    int n = 0;
    int log2n = 0;
    std::vector<std::pair<uint32_t, uint32_t>> swaps;
    std::vector<ComplexF> twiddles;
};

std::mutex g_planLock;
std::array<std::unique_ptr<Plan>, 15> g_planStore;
std::array<std::atomic<const Plan*>, 15> g_plans{};

std::unique_ptr<Plan> BuildPlan(int log2n) {
    auto plan = std::make_unique<Plan>();
    const int n = 1 << log2n;
    plan->n = n;
    plan->log2n = log2n;
    for (int i = 0; i < n; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < log2n; ++b) r |= ((static_cast<uint32_t>(i) >> b) & 1u) << (log2n - 1 - b);
        if (static_cast<uint32_t>(i) < r) plan->swaps.emplace_back(i, r);
    }
    plan->twiddles.resize(n > 1 ? n - 1 : 0);
    const double pi = 3.14159265358979323846;
    for (int m = 1; m < n; m *= 2) {
        for (int j = 0; j < m; ++j) {
            ComplexF w;
            // The quarter turn is kept exact so that impulses and axis frequencies stay exact.
            if (j == 0) {
                w = {1.0f, 0.0f};
            } else if (2 * j == m) {
                w = {0.0f, -1.0f};
            } else {
                double a = -pi * j / m;
                w = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
            }
            plan->twiddles[m - 1 + j] = w;
        }
    }
    return plan;
}

const Plan& PlanFor(int log2n) {
    if (const Plan* p = g_plans[log2n].load(std::memory_order_acquire)) return *p;
    std::lock_guard<std::mutex> lock(g_planLock);
    if (const Plan* p = g_plans[log2n].load(std::memory_order_relaxed)) return *p;
    g_planStore[log2n] = BuildPlan(log2n);
    g_plans[log2n].store(g_planStore[log2n].get(), std::memory_order_release);
    return *g_planStore[log2n];
}

int Log2Side(int side) {
    int l = 0;
    while ((1 << l) < side) ++l;
    return l;
}

bool ValidSide(int side) { return side >= 1 && side <= Fourier::kMaxSide && (side & (side - 1)) == 0; }

// The transforms below run over N "rows" of `lanes` contiguous values each, rows `stride` apart:
// every butterfly applies one twiddle to whole rows, so the inner loops are plain and vectorise.

// Two radix-2 stages at once (half-lengths m and 2m) on rows a, b, c, d = k + j + {0, m, 2m, 3m}.
template <int Dir>
inline void Radix4(ComplexF* __restrict a, ComplexF* __restrict b, ComplexF* __restrict c, ComplexF* __restrict d,
                   int lanes, ComplexF w1, ComplexF w2) {
    const float w1r = w1.Re, w1i = Dir < 0 ? w1.Im : -w1.Im;
    const float w2r = w2.Re, w2i = Dir < 0 ? w2.Im : -w2.Im;
    for (int l = 0; l < lanes; ++l) {
        float br = b[l].Re * w1r - b[l].Im * w1i, bi = b[l].Re * w1i + b[l].Im * w1r;
        float dr = d[l].Re * w1r - d[l].Im * w1i, di = d[l].Re * w1i + d[l].Im * w1r;
        float a0r = a[l].Re + br, a0i = a[l].Im + bi;
        float b0r = a[l].Re - br, b0i = a[l].Im - bi;
        float c0r = c[l].Re + dr, c0i = c[l].Im + di;
        float d0r = c[l].Re - dr, d0i = c[l].Im - di;
        float cr = c0r * w2r - c0i * w2i, ci = c0r * w2i + c0i * w2r;
        float er = d0r * w2r - d0i * w2i, ei = d0r * w2i + d0i * w2r;
        // The second pair's twiddle is w2 turned a quarter: -i w2 forward, +i w2 backward.
        float fr = Dir < 0 ? ei : -ei, fi = Dir < 0 ? -er : er;
        a[l].Re = a0r + cr;
        a[l].Im = a0i + ci;
        c[l].Re = a0r - cr;
        c[l].Im = a0i - ci;
        b[l].Re = b0r + fr;
        b[l].Im = b0i + fi;
        d[l].Re = b0r - fr;
        d[l].Im = b0i - fi;
    }
}

// The first two stages, whose twiddles are 1 and the quarter turn.
template <int Dir>
inline void Radix4First(ComplexF* __restrict a, ComplexF* __restrict b, ComplexF* __restrict c, ComplexF* __restrict d,
                        int lanes) {
    for (int l = 0; l < lanes; ++l) {
        float a0r = a[l].Re + b[l].Re, a0i = a[l].Im + b[l].Im;
        float b0r = a[l].Re - b[l].Re, b0i = a[l].Im - b[l].Im;
        float c0r = c[l].Re + d[l].Re, c0i = c[l].Im + d[l].Im;
        float d0r = c[l].Re - d[l].Re, d0i = c[l].Im - d[l].Im;
        float fr = Dir < 0 ? d0i : -d0i, fi = Dir < 0 ? -d0r : d0r;
        a[l].Re = a0r + c0r;
        a[l].Im = a0i + c0i;
        c[l].Re = a0r - c0r;
        c[l].Im = a0i - c0i;
        b[l].Re = b0r + fr;
        b[l].Im = b0i + fi;
        d[l].Re = b0r - fr;
        d[l].Im = b0i - fi;
    }
}

inline void Radix2First(ComplexF* __restrict a, ComplexF* __restrict b, int lanes) {
    for (int l = 0; l < lanes; ++l) {
        float ar = a[l].Re, ai = a[l].Im;
        a[l].Re = ar + b[l].Re;
        a[l].Im = ai + b[l].Im;
        b[l].Re = ar - b[l].Re;
        b[l].Im = ai - b[l].Im;
    }
}

template <int Dir>
void VectorFFT(ComplexF* base, size_t stride, int lanes, const Plan& plan) {
    const int n = plan.n;
    if (n == 1) return;
    for (const auto& [i, j] : plan.swaps) std::swap_ranges(base + i * stride, base + i * stride + lanes, base + j * stride);
    auto row = [&](int r) { return base + static_cast<size_t>(r) * stride; };
    int m = 1;
    if (plan.log2n % 2 == 1) {
        for (int k = 0; k < n; k += 2) Radix2First(row(k), row(k + 1), lanes);
        m = 2;
    } else {
        for (int k = 0; k < n; k += 4) Radix4First<Dir>(row(k), row(k + 1), row(k + 2), row(k + 3), lanes);
        m = 4;
    }
    const ComplexF* tw = plan.twiddles.data();
    for (; m < n; m *= 4) {
        for (int k = 0; k < n; k += 4 * m) {
            for (int j = 0; j < m; ++j) {
                Radix4<Dir>(row(k + j), row(k + j + m), row(k + j + 2 * m), row(k + j + 3 * m), lanes, tw[m - 1 + j],
                            tw[2 * m - 1 + j]);
            }
        }
    }
}

// Rows are copied a few at a time into a block where the row index runs fastest, transformed
// there with those rows as lanes, and copied back.
constexpr int kRowBlock = 8;
constexpr size_t kBlockValues = Fourier::kMaxSide;

template <int Dir>
void TransformRows(ComplexF* data, int width, int height, const Plan& plan) {
    const int lanes = static_cast<int>(std::min<size_t>({kRowBlock, static_cast<size_t>(height), kBlockValues / width}));
    alignas(64) ComplexF block[kBlockValues];
    for (int r0 = 0; r0 < height; r0 += lanes) {
        ComplexF* src = data + static_cast<size_t>(r0) * width;
        for (int l = 0; l < lanes; ++l)
            for (int c = 0; c < width; ++c) block[c * lanes + l] = src[static_cast<size_t>(l) * width + c];
        VectorFFT<Dir>(block, lanes, lanes, plan);
        for (int l = 0; l < lanes; ++l)
            for (int c = 0; c < width; ++c) src[static_cast<size_t>(l) * width + c] = block[c * lanes + l];
    }
}

// Columns in strips narrow enough that a strip's whole height stays in cache.
template <int Dir>
void TransformColumns(ComplexF* data, int width, int height, const Plan& plan) {
    const int strip = std::min(width, std::max(8, 8192 / height));
    for (int c0 = 0; c0 < width; c0 += strip) VectorFFT<Dir>(data + c0, width, strip, plan);
}

}  // namespace

void Fourier::FFT2(std::span<ComplexF> data, int width, int height, int direction) {
    if (!ValidSide(width))
        throw std::invalid_argument("FFT2: width " + std::to_string(width) + " is not a power of two in 1.." +
                                    std::to_string(kMaxSide));
    if (!ValidSide(height))
        throw std::invalid_argument("FFT2: height " + std::to_string(height) + " is not a power of two in 1.." +
                                    std::to_string(kMaxSide));
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (data.size() < count)
        throw std::invalid_argument("FFT2: array of " + std::to_string(data.size()) + " values is shorter than " +
                                    std::to_string(width) + " x " + std::to_string(height));
    if (direction != -1 && direction != 1)
        throw std::invalid_argument("FFT2: direction " + std::to_string(direction) + " is neither -1 nor 1");

    ComplexF* p = data.data();
    if (width > 1) {
        const Plan& rows = PlanFor(Log2Side(width));
        if (direction < 0) {
            TransformRows<-1>(p, width, height, rows);
        } else {
            TransformRows<1>(p, width, height, rows);
        }
    }
    if (height > 1) {
        const Plan& cols = PlanFor(Log2Side(height));
        if (direction < 0) {
            TransformColumns<-1>(p, width, height, cols);
        } else {
            TransformColumns<1>(p, width, height, cols);
        }
    }
}

}  // namespace Platform
