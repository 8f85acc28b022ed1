#pragma once
// The engine's linear RGBA colour in floats; the default is transparent black.
#include <string>

namespace Platform {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    // This colour, read as gamma (sRGB) values, in linear space; alpha unchanged.
    Color linear() const;

    // Component blend, t clamped to 0..1.
    static Color Lerp(const Color& from, const Color& to, float t);

    friend Color operator+(const Color& p, const Color& q) { return {p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a}; }
    friend Color operator-(const Color& p, const Color& q) { return {p.r - q.r, p.g - q.g, p.b - q.b, p.a - q.a}; }
    friend Color operator*(const Color& p, float s) { return {p.r * s, p.g * s, p.b * s, p.a * s}; }
    // Tolerant, like the vectors: squared distance of the four components below 1e-10.
    friend bool operator==(const Color& p, const Color& q);
    bool ExactEquals(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    // "RGBA(r, g, b, a)" with three decimals.
    std::string ToString() const;
};

}  // namespace Platform
