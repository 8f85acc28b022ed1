#pragma once
// A small seeded generator with range helpers, independent of the platform's, so a seed gives
// the same sequence everywhere. The whole state is the seed.
#include <cstdint>

namespace OrvaneEngineCore {

class RandomBase {
public:
    explicit RandomBase(int seed) : seed(seed) {}
    // Seeded from the device's local time in whole seconds, folded into 32 bits.
    RandomBase();
    virtual ~RandomBase() = default;

    virtual int randomInt() = 0;

    int getSeed() const { return seed; }
    void setSeed(int value) { seed = value; }

    float randomFloat() { return static_cast<float>(randomInt()) * kTwoToMinus31; }
    double randomDouble() { return static_cast<double>(randomInt()) / 2147483647.0; }
    // A whole number in the closed range between the bounds, in either order.
    int randomValue(int a, int b);
    float randomValue(float a, float b);
    double randomValue(double a, double b);

protected:
    int seed;

private:
    static constexpr float kTwoToMinus31 = 1.0f / 2147483648.0f;
};

// Park-Miller minimal standard in Schrage's form, with the seed mask applied on the way in at
// every step and never removed (so not the plain minimal standard sequence).
class OVRandom : public RandomBase {
public:
    static constexpr int A = 16807;
    static constexpr int M = 2147483647;
    static constexpr int Q = 127773;
    static constexpr int R = 2836;
    static constexpr int MASK = 123459876;

    using RandomBase::RandomBase;
    OVRandom() = default;
    int randomInt() override;
};

}  // namespace OrvaneEngineCore
