/*
 * Computes a two-dimensional FFT in place by copying groups of rows, then strips of columns, into
 * split real and imaginary stack buffers, running the butterfly stages there and copying the
 * results back. FFT2 checks its arguments before it touches the data, fetches a cached plan for
 * each side and turns the direction into a template parameter. The copy into the buffer also puts
 * the values in bit-reversed order, which Stages needs to leave its results in natural order.
 * Plans are shared between threads and not changed after they are published; the working buffers
 * belong to each call.
 */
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

// One transform length: the bit-reversed position of every index and the forward twiddles of
// every radix-2 stage (stage of half-length m at [m - 1, 2m - 1): e^(-i pi j / m)). Read-only once
// built.
struct Plan {
    int n = 0;
    int log2n = 0;
    std::vector<uint32_t> reversed;
    std::vector<ComplexF> twiddles;
};

// The lock serialises building, g_planStore owns the plans and g_plans publishes them to readers
// that take no lock. Slots are indexed by the log2 of the side: 0 to 14, as 2^14 is kMaxSide.
std::mutex g_planLock;
std::array<std::unique_ptr<Plan>, 15> g_planStore;
std::array<std::atomic<const Plan*>, 15> g_plans{};

std::unique_ptr<Plan> BuildPlan(int log2n) {
    auto plan = std::make_unique<Plan>();
    const int n = 1 << log2n;
    plan->n = n;
    plan->log2n = log2n;
    plan->reversed.resize(n);
    for (int i = 0; i < n; ++i) {
        uint32_t r = 0;
        // Bit b of the index moves to bit log2n - 1 - b. For n = 8, index 3 (011) becomes 6 (110).
        for (int b = 0; b < log2n; ++b) r |= ((static_cast<uint32_t>(i) >> b) & 1u) << (log2n - 1 - b);
        plan->reversed[i] = r;
    }
    // The stages hold 1 + 2 + 4 + ... + n/2 = n - 1 twiddles in all. For n = 8 the stage with m =
    // 4 fills indices 3 to 6.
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
                // The angle and its sine and cosine are taken in double and rounded to float once,
                // so no error builds up along the table.
                double a = -pi * j / m;
                w = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
            }
            plan->twiddles[m - 1 + j] = w;
        }
    }
    return plan;
}

const Plan& PlanFor(int log2n) {
    // The acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished tables behind it.
    if (const Plan* p = g_plans[log2n].load(std::memory_order_acquire)) return *p;
    std::lock_guard<std::mutex> lock(g_planLock);
    // Another thread may have built the plan while this one waited. The lock already orders the
    // two, so a relaxed load is enough.
    if (const Plan* p = g_plans[log2n].load(std::memory_order_relaxed)) return *p;
    g_planStore[log2n] = BuildPlan(log2n);
    // Published only after the store owns the finished plan; if building throws, the slot stays
    // null and the next call tries again. A filled slot is not replaced, so returned references
    // stay valid.
    g_plans[log2n].store(g_planStore[log2n].get(), std::memory_order_release);
    return *g_planStore[log2n];
}

int Log2Side(int side) {
    int l = 0;
    while ((1 << l) < side) ++l;
    return l;
}

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
// The range test keeps out zero and negative sides, and keeps the plan index within its array.
bool ValidSide(int side) { return side >= 1 && side <= Fourier::kMaxSide && (side & (side - 1)) == 0; }

// The transforms run on a block of N rows of `lanes` values each, real and imaginary parts in
// separate arrays and rows already in bit-reversed order: every butterfly applies one twiddle to
// whole rows, so the inner loops are plain float arithmetic and vectorise.
struct Block {
    // Lane l of a row is at row * lanes + l, so the buffers must hold at least the plan's n times
    // lanes floats.
    float* re;
    float* im;
    int lanes;
    float* Re(int row) const { return re + static_cast<size_t>(row) * lanes; }
    float* Im(int row) const { return im + static_cast<size_t>(row) * lanes; }
};

// Two radix-2 stages at once (half-lengths m and 2m) on rows a, b, c, d = k + j + {0, m, 2m, 3m}.
template <int Dir, int L>
[[gnu::always_inline]] inline void Radix4(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
            float* __restrict cr, float* __restrict ci, float* __restrict dr, float* __restrict di, const int lanes,
            ComplexF w1, ComplexF w2) {
    // The plan stores forward twiddles only; the backward transform uses their conjugates, hence
    // the flipped sign of the imaginary part.
    const float w1r = w1.Re, w1i = Dir < 0 ? w1.Im : -w1.Im;
    const float w2r = w2.Re, w2i = Dir < 0 ? w2.Im : -w2.Im;
    for (int l = 0; l < (L > 0 ? L : lanes); ++l) {
        // The stage of half-length m pairs a with b and c with d, both under w1. The stage of
        // half-length 2m then pairs a with c and b with d.
        const float tbr = br[l] * w1r - bi[l] * w1i, tbi = br[l] * w1i + bi[l] * w1r;
        const float tdr = dr[l] * w1r - di[l] * w1i, tdi = dr[l] * w1i + di[l] * w1r;
        const float a0r = ar[l] + tbr, a0i = ai[l] + tbi;
        const float b0r = ar[l] - tbr, b0i = ai[l] - tbi;
        const float c0r = cr[l] + tdr, c0i = ci[l] + tdi;
        const float d0r = cr[l] - tdr, d0i = ci[l] - tdi;
        const float tcr = c0r * w2r - c0i * w2i, tci = c0r * w2i + c0i * w2r;
        const float ter = d0r * w2r - d0i * w2i, tei = d0r * w2i + d0i * w2r;
        // The second pair's twiddle is w2 turned a quarter: -i w2 forward, +i w2 backward.
        const float fr = Dir < 0 ? tei : -tei, fi = Dir < 0 ? -ter : ter;
        // All four inputs of the lane are in locals by now, so the rows can be overwritten in
        // place. The eight pointers must not overlap, as __restrict promises.
        ar[l] = a0r + tcr;
        ai[l] = a0i + tci;
        cr[l] = a0r - tcr;
        ci[l] = a0i - tci;
        br[l] = b0r + fr;
        bi[l] = b0i + fi;
        dr[l] = b0r - fr;
        di[l] = b0i - fi;
    }
}

// The first two stages, whose twiddles are 1 and the quarter turn.
template <int Dir, int L>
[[gnu::always_inline]] inline void Radix4First(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                 float* __restrict cr, float* __restrict ci, float* __restrict dr, float* __restrict di,
                 const int lanes) {
    for (int l = 0; l < (L > 0 ? L : lanes); ++l) {
        const float a0r = ar[l] + br[l], a0i = ai[l] + bi[l];
        const float b0r = ar[l] - br[l], b0i = ai[l] - bi[l];
        const float c0r = cr[l] + dr[l], c0i = ci[l] + di[l];
        const float d0r = cr[l] - dr[l], d0i = ci[l] - di[l];
        // Multiplying by -i turns (x, y) into (y, -x) and by +i into (-y, x), so the quarter turn
        // costs no multiplication. A forward transform of 0, 1, 0, 0 gives 1, -i, -1, i.
        const float fr = Dir < 0 ? d0i : -d0i, fi = Dir < 0 ? -d0r : d0r;
        ar[l] = a0r + c0r;
        ai[l] = a0i + c0i;
        cr[l] = a0r - c0r;
        ci[l] = a0i - c0i;
        br[l] = b0r + fr;
        bi[l] = b0i + fi;
        dr[l] = b0r - fr;
        di[l] = b0i - fi;
    }
}

template <int L>
[[gnu::always_inline]] inline void Radix2First(float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                 const int lanes) {
    for (int l = 0; l < (L > 0 ? L : lanes); ++l) {
        // Row a is overwritten before row b is computed, so its old value is kept. The twiddle is
        // 1 in both directions, which is why there is no Dir parameter.
        const float xr = ar[l], xi = ai[l];
        ar[l] = xr + br[l];
        ai[l] = xi + bi[l];
        br[l] = xr - br[l];
        bi[l] = xi - bi[l];
    }
}

// L: the lanes when known at compile time (the row blocks), else 0.
template <int Dir, int L>
void Stages(const Block& blk, const Plan& plan) {
    const int n = plan.n;
    int m;
    // Radix4 takes two stages at a time, so an odd number of stages starts with a single radix-2
    // one. For n = 32 that is one radix-2 pass, then m = 2 and m = 8.
    if (plan.log2n % 2 == 1) {
        for (int k = 0; k < n; k += 2) Radix2First<L>(blk.Re(k), blk.Im(k), blk.Re(k + 1), blk.Im(k + 1), blk.lanes);
        m = 2;
    } else {
        // Touches four rows at a time, so n must be at least 4 here; FFT2 does not run a transform
        // for a side of 1.
        for (int k = 0; k < n; k += 4)
            Radix4First<Dir, L>(blk.Re(k), blk.Im(k), blk.Re(k + 1), blk.Im(k + 1), blk.Re(k + 2), blk.Im(k + 2),
                             blk.Re(k + 3), blk.Im(k + 3), blk.lanes);
        m = 4;
    }
    const ComplexF* tw = plan.twiddles.data();
    for (; m < n; m *= 4)
        for (int k = 0; k < n; k += 4 * m)
            for (int j = 0; j < m; ++j) {
                const int a = k + j;
                // Twiddles come from the two stages being merged: for m = 4 and j = 1 they are
                // tw[4] and tw[8].
                Radix4<Dir, L>(blk.Re(a), blk.Im(a), blk.Re(a + m), blk.Im(a + m), blk.Re(a + 2 * m), blk.Im(a + 2 * m),
                            blk.Re(a + 3 * m), blk.Im(a + 3 * m), blk.lanes, tw[m - 1 + j], tw[2 * m - 1 + j]);
            }
}

// The block lives on the stack: a call allocates nothing. Rows are taken a few at a time with the
// row index running fastest; columns in strips narrow enough that a strip stays in the first cache.
constexpr size_t kBlockValues = Fourier::kMaxSide;
constexpr int kRowLanes = 8;
constexpr size_t kCachedValues = 4096;

// L: the lanes when known at compile time (kRowLanes), else 0 and `lanes` holds them.
template <int Dir, int L>
void TransformRowBlocks(ComplexF* data, int width, int height, int lanes, const Plan& plan) {
    // The two buffers take 128 KiB of stack together, which the calling thread must have to spare.
    alignas(64) float re[kBlockValues];
    alignas(64) float im[kBlockValues];
    if (L > 0) lanes = L;
    const Block blk{re, im, lanes};
    const uint32_t* rev = plan.reversed.data();
    // Both height and lanes are powers of two and lanes is at most height, so the blocks cover the
    // rows exactly and no partial block is left over.
    for (int r0 = 0; r0 < height; r0 += lanes) {
        ComplexF* rows = data + static_cast<size_t>(r0) * width;
        for (int c = 0; c < width; ++c) {
            // Column c of the data goes to its bit-reversed row of the block, with one matrix row
            // per lane.
            float* dr = blk.Re(static_cast<int>(rev[c]));
            float* di = blk.Im(static_cast<int>(rev[c]));
            for (int l = 0; l < (L > 0 ? L : lanes); ++l) {
                dr[l] = rows[static_cast<size_t>(l) * width + c].Re;
                di[l] = rows[static_cast<size_t>(l) * width + c].Im;
            }
        }
        Stages<Dir, L>(blk, plan);
        for (int c = 0; c < width; ++c) {
            const float* sr = blk.Re(c);
            const float* si = blk.Im(c);
            for (int l = 0; l < (L > 0 ? L : lanes); ++l) rows[static_cast<size_t>(l) * width + c] = {sr[l], si[l]};
        }
    }
}

template <int Dir>
void TransformRows(ComplexF* data, int width, int height, const Plan& plan) {
    // The last bound keeps width * lanes within the buffers: a width of 4096 leaves 4 lanes and
    // one of 16384 a single lane. All three bounds are powers of two, so the result is too.
    const int lanes = static_cast<int>(std::min<size_t>({kRowLanes, static_cast<size_t>(height), kBlockValues / width}));
    if (lanes == kRowLanes) {
        TransformRowBlocks<Dir, kRowLanes>(data, width, height, lanes, plan);
    } else {
        TransformRowBlocks<Dir, 0>(data, width, height, lanes, plan);
    }
}

template <int Dir>
void TransformColumns(ComplexF* data, int width, int height, const Plan& plan) {
    alignas(64) float re[kBlockValues];
    alignas(64) float im[kBlockValues];
    // Short columns get wide strips up to kCachedValues, tall ones up to 8 lanes as far as the
    // buffers allow. Height 256 gives 16, height 1024 gives 8 and height 4096 gives 4. With the
    // width as a further bound, the strip is a power of two that divides the width.
    const size_t fit = std::max<size_t>(std::min<size_t>(8, kBlockValues / height), kCachedValues / height);
    const int strip = static_cast<int>(std::min<size_t>({static_cast<size_t>(width), fit, kBlockValues / height}));
    const Block blk{re, im, strip};
    const uint32_t* rev = plan.reversed.data();
    for (int c0 = 0; c0 < width; c0 += strip) {
        for (int r = 0; r < height; ++r) {
            const ComplexF* __restrict src = data + static_cast<size_t>(r) * width + c0;
            float* __restrict dr = blk.Re(static_cast<int>(rev[r]));
            float* __restrict di = blk.Im(static_cast<int>(rev[r]));
            for (int l = 0; l < strip; ++l) {
                dr[l] = src[l].Re;
                di[l] = src[l].Im;
            }
        }
        // The strip width is known only at run time, so L is 0 and the lane count comes from the
        // block.
        Stages<Dir, 0>(blk, plan);
        for (int r = 0; r < height; ++r) {
            ComplexF* __restrict dst = data + static_cast<size_t>(r) * width + c0;
            const float* __restrict sr = blk.Re(r);
            const float* __restrict si = blk.Im(r);
            for (int l = 0; l < strip; ++l) dst[l] = {sr[l], si[l]};
        }
    }
}

}  // namespace

void Fourier::FFT2(std::span<ComplexF> data, int width, int height, int direction) {
    if (!ValidSide(width))
        throw std::invalid_argument("FFT2: width " + std::to_string(width) + " is not a power of two in 1.." +
                                    std::to_string(kMaxSide));
    if (!ValidSide(height))
        throw std::invalid_argument("FFT2: height " + std::to_string(height) + " is not a power of two in 1.." +
                                    std::to_string(kMaxSide));
    // Multiplied as size_t after both sides have passed their checks, so the product cannot
    // overflow. Values beyond count are left untouched.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (data.size() < count)
        throw std::invalid_argument("FFT2: array of " + std::to_string(data.size()) + " values is shorter than " +
                                    std::to_string(width) + " x " + std::to_string(height));
    if (direction != -1 && direction != 1)
        throw std::invalid_argument("FFT2: direction " + std::to_string(direction) + " is neither -1 nor 1");

    ComplexF* p = data.data();
    // A transform of length 1 changes nothing, so such an axis is skipped. Nothing is scaled on
    // either axis: forward then backward over 4 x 4 values returns them 16 times as large, up to
    // rounding.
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
