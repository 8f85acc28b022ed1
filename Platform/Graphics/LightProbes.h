#pragma once
// The scene's baked light probes as order-2 spherical harmonics: nine coefficients per colour
// channel. No probes are baked headless: the interpolation answers with the coefficients set here
// (zero until set), or with a set sampler's answer for the point and renderer.
#include <array>
#include <functional>

#include "Platform/Math/Vector.h"

namespace Platform {

class Renderer;

struct SphericalHarmonicsL2 {
    std::array<std::array<float, 9>, 3> c{};  // [channel r, g, b][coefficient 0..8]
    float operator()(int rgb, int coefficient) const { return c[static_cast<size_t>(rgb)][static_cast<size_t>(coefficient)]; }
    float& operator()(int rgb, int coefficient) { return c[static_cast<size_t>(rgb)][static_cast<size_t>(coefficient)]; }
};

class LightProbes {
public:
    using Sampler = std::function<SphericalHarmonicsL2(const Vec3& position, const Renderer* renderer)>;

    // The probes interpolated at the point for the renderer (which may be null).
    static void GetInterpolatedProbe(const Vec3& position, const Renderer* renderer, SphericalHarmonicsL2& probe);
    // The same coefficients everywhere.
    static void SetCoefficients(const SphericalHarmonicsL2& probe);
    // A sampler replaces the fixed coefficients; an empty one restores them.
    static void SetSampler(Sampler sampler);
    // Test isolation (GraphicsDevice::Reset): zero coefficients, no sampler.
    static void Reset();
};

}  // namespace Platform
