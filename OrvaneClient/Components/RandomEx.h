#pragma once
// A seedable random source whose every value follows from its seed and the order of calls: the
// subtractive generator (MSEED 161803398, MBIG 2^31 - 1), with each derived value computed in
// the widths written beside it. The delivered code relies on the exact sequences; they are not
// uniform everywhere (NextFloat(min, max) is q * max, the large-range NextInt stays in the lower
// half of its range). Not for concurrent use.
#include <array>
#include <cstdint>

namespace BattleSystem {

class RandomEx {
public:
    static constexpr int32_t MSEED = 161803398;
    static constexpr int32_t MBIG = 2147483647;

    explicit RandomEx(int32_t Seed);

    const int32_t InitSeed;

    int32_t NextInt() { return InternalSample(); }                 // one sample, 0 <= r < MBIG
    int32_t NextInt(int32_t minValue, int32_t maxValue);           // two samples past 2^31 - 1 wide
    float NextFloat() { return static_cast<float>(Sample()); }
    float NextFloat(float min, float max);                         // 32-bit arithmetic
    double NextDouble() { return Sample(); }
    double NextDouble(double min, double max);
    double GetSampleForLargeRange();                               // two samples
    int32_t InternalSample();

private:
    static constexpr double kScale = 1.0 / 2147483647.0;
    double Sample() { return static_cast<double>(InternalSample()) * kScale; }

    int32_t inext = 0;
    int32_t inextp = 21;
    std::array<int32_t, 56> SeedArray{};  // element 0 unused
};

}  // namespace BattleSystem
