/*
 * Draws from one shared Mersenne Twister, created on first use; reseeding restarts the sequence,
 * and float and integer draws both advance it.
 */
#include "Platform/Math/Random.h"

#include <random>

namespace Platform {

namespace {
std::mt19937& Engine() {
    static std::mt19937 engine(5489u);
    return engine;
}
}  // namespace

void Random::InitState(unsigned seed) { Engine().seed(seed); }

float Random::value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(Engine()); }

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    if (max <= min) return min;
    // The distribution includes both ends, hence max - 1.
    return std::uniform_int_distribution<int>(min, max - 1)(Engine());
}

}  // namespace Platform
