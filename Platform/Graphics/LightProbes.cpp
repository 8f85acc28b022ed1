/*
 * Keeps one process-wide sampler and one coefficient set, from which each probe query is answered;
 * nothing here locks them.
 */
#include "Platform/Graphics/LightProbes.h"

namespace Platform {

namespace {
SphericalHarmonicsL2 g_coefficients;
LightProbes::Sampler g_sampler;
}  // namespace

void LightProbes::GetInterpolatedProbe(const Vec3& position, const Renderer* renderer, SphericalHarmonicsL2& probe) {
    // The sampler runs on each query; its answer is not kept.
    probe = g_sampler ? g_sampler(position, renderer) : g_coefficients;
}

void LightProbes::SetCoefficients(const SphericalHarmonicsL2& probe) { g_coefficients = probe; }

void LightProbes::SetSampler(Sampler sampler) { g_sampler = std::move(sampler); }

void LightProbes::Reset() {
    g_coefficients = SphericalHarmonicsL2();
    g_sampler = nullptr;
}

}  // namespace Platform
