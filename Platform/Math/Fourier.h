#pragma once
// The engine's two-dimensional complex FFT: in place over a row-major array, rows first and then
// columns, power-of-two sides, unnormalised. Direction -1 computes X(k) = sum x(n) e^(-2 pi i kn/N)
// along each axis, +1 the same with e^(+2 pi i kn/N). Any thread may call it at once.
#include <span>
#include <type_traits>

namespace Platform {

struct ComplexF {
    float Re = 0, Im = 0;
};
static_assert(std::is_standard_layout_v<ComplexF> && sizeof(ComplexF) == 2 * sizeof(float));

class Fourier {
public:
    static constexpr int kMaxSide = 16384;

    // Transforms the first width * height values of `data`. Throws std::invalid_argument naming
    // the value for a side that is not a power of two in 1..kMaxSide, an array shorter than
    // width * height or a direction other than -1 and +1. The first call for a side builds its
    // tables (once, under a lock); later calls allocate nothing.
    static void FFT2(std::span<ComplexF> data, int width, int height, int direction);
};

}  // namespace Platform
