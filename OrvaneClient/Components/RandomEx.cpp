#include "OrvaneClient/Components/RandomEx.h"

namespace BattleSystem {

namespace {
// 32-bit signed arithmetic that wraps, as the generator's arithmetic is defined.
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
}  // namespace

RandomEx::RandomEx(int32_t Seed) : InitSeed(Seed) {
    // The magnitude only; that of -2^31 does not fit and counts as MBIG.
    const int32_t magnitude = Seed == INT32_MIN ? MBIG : (Seed < 0 ? -Seed : Seed);
    int32_t mj = MSEED - magnitude;
    SeedArray[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        const int ii = (21 * i) % 55;
        SeedArray[ii] = mk;
        mk = Sub(mj, mk);
        if (mk < 0) mk += MBIG;
        mj = SeedArray[ii];
    }
    for (int k = 1; k < 5; ++k)
        for (int i = 1; i < 56; ++i) {
            SeedArray[i] = Sub(SeedArray[i], SeedArray[1 + (i + 30) % 55]);
            if (SeedArray[i] < 0) SeedArray[i] += MBIG;
        }
    inext = 0;
    inextp = 21;
}

int32_t RandomEx::InternalSample() {
    if (++inext >= 56) inext = 1;
    if (++inextp >= 56) inextp = 1;
    int32_t r = Sub(SeedArray[inext], SeedArray[inextp]);
    if (r == MBIG) --r;
    if (r < 0) r += MBIG;
    SeedArray[inext] = r;
    return r;
}

float RandomEx::NextFloat(float min, float max) {
    const float q = static_cast<float>(Sample());
    const float a = q * min;
    const float b = (max - min) * q;
    return a + b;
}

double RandomEx::NextDouble(double min, double max) {
    const double s = Sample();
    return s * min + (max - min) * s;
}

double RandomEx::GetSampleForLargeRange() {
    const int32_t a = InternalSample();
    (void)InternalSample();
    return static_cast<double>(-a + 2147483646) / 4294967293.0;
}

int32_t RandomEx::NextInt(int32_t minValue, int32_t maxValue) {
    const int64_t range = static_cast<int64_t>(maxValue) - minValue;
    // Products truncate towards zero through 64 bits (a reversed range can pass 32 bits), then
    // the sum wraps to 32 bits.
    int64_t offset;
    if (range <= MBIG) {
        const double q = static_cast<float>(Sample());
        offset = static_cast<int64_t>(static_cast<double>(range) * q);
    } else {
        offset = static_cast<int64_t>(GetSampleForLargeRange() * static_cast<double>(range));
    }
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(minValue) + static_cast<uint64_t>(offset)));
}

}  // namespace BattleSystem
