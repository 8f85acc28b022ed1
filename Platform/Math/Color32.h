#pragma once
// A colour in four bytes (RGBA); the default is transparent black.
#include <cstdint>

#include "Platform/Math/Color.h"

namespace Platform {

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    constexpr Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Each component clamped to 0..1, times 255, rounded half to even (NaN gives 0).
    static Color32 From(const Color& c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
    friend constexpr bool operator==(const Color32& p, const Color32& q) {
        return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
    }
};

// The 8-bit colour of vertex streams and pixels; one type with Color32.
using Color8 = Color32;

}  // namespace Platform
