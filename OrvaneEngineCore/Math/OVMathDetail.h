#pragma once
// Pieces shared by the core's value types: the per-type constants, the component hash and the
// component text.
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace OrvaneEngineCore::MathDetail {

template <typename T>
struct Limits {
    static constexpr T kEpsilon = static_cast<T>(1e-05);
    static constexpr T equalNum = static_cast<T>(9.999999e-11);
};

// The platform's hash of one number: the two 32-bit halves of the bits XORed (doubles) or the
// bits themselves (floats), with every zero and every NaN hashing alike.
inline int32_t ComponentHash(double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    if (((bits - 1) & 0x7FFFFFFFFFFFFFFFull) >= 0x7FEFFFFFFFFFFFFFull) bits &= 0x7FF0000000000000ull;
    return static_cast<int32_t>(static_cast<uint32_t>(bits)) ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
}
inline int32_t ComponentHash(float v) {
    uint32_t bits = std::bit_cast<uint32_t>(v);
    if (((bits - 1) & 0x7FFFFFFFu) >= 0x7F7FFFFFu) bits &= 0x7F800000u;
    return static_cast<int32_t>(bits);
}

// Left shift of the hash as 32-bit two's complement; right shift is arithmetic.
inline int32_t Shl(int32_t h, int n) { return static_cast<int32_t>(static_cast<uint32_t>(h) << n); }

std::string Component(double v, std::string_view format);
std::string Component(float v, std::string_view format);

}  // namespace OrvaneEngineCore::MathDetail
