/*
 * Produces repeatable pseudo-random numbers from a single integer of state. Each randomInt call
 * advances the seed, and the randomValue overloads scale one such draw into their range; equal
 * bounds return without advancing it.
 */
#include "OrvaneEngineCore/Utils/OVRandom.h"

#include <algorithm>

#include "Platform/Time/WallClock.h"

namespace OrvaneEngineCore {

RandomBase::RandomBase() {
    const int64_t unixMs = Platform::WallClock::UnixMilliseconds();
    const int64_t localSeconds = unixMs / 1000 + int64_t{Platform::WallClock::ToLocal(unixMs).offsetMinutes} * 60;
    seed = static_cast<int>(static_cast<uint32_t>(localSeconds) ^ static_cast<uint32_t>(localSeconds >> 32));
}

int RandomBase::randomValue(int a, int b) {
    if (a == b) return a;
    // For bounds 7 and 3, a draw of 12 gives 3 + 12 % 5 = 5.
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    // In 64 bits: hi - lo + 1 overflows 32 bits for wide ranges.
    return static_cast<int>(lo + static_cast<int64_t>(randomInt()) % (hi - lo + 1));
}

float RandomBase::randomValue(float a, float b) {
    if (a == b) return a;
    const float lo = std::min(a, b), hi = std::max(a, b);
    return lo + (static_cast<float>(randomInt()) * kTwoToMinus31) * (hi - lo);
}

double RandomBase::randomValue(double a, double b) {
    if (a == b) return a;
    const double lo = std::min(a, b), hi = std::max(a, b);
    return lo + (static_cast<double>(randomInt()) / 2147483647.0) * (hi - lo);
}

int OVRandom::randomInt() {
    const int64_t x = static_cast<int32_t>(static_cast<uint32_t>(seed) ^ static_cast<uint32_t>(MASK));
    const int64_t k = x / Q;  // truncates toward zero, as the routine does
    const int64_t r = x - k * Q;
    // Equals A * x - k * M, because M = A * Q + R. Seed 1 gives x = 123459877, k = 966, r = 31159
    // and y = 520949737.
    int64_t y = A * r - R * k;
    if (y < 0) y += M;
    seed = static_cast<int>(y);
    return seed;
}

}  // namespace OrvaneEngineCore
