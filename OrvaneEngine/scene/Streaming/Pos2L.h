#pragma once
// The address of a world block: column `u` (along x), row `v` (along z) and the 64-bit id that
// keys block files and maps (u in the upper 32 bits, v's 32 bits below).
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace OrvaneEngine {

struct Pos2L {
    int32_t u = 0;
    int32_t v = 0;
    int64_t id = 0;

    static const Pos2L Zero;

    constexpr Pos2L() = default;
    constexpr Pos2L(int32_t u_, int32_t v_) : u(u_), v(v_), id(PosToID(u_, v_)) {}

    static constexpr int64_t PosToID(int32_t u, int32_t v) {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(u)) << 32) | static_cast<uint32_t>(v));
    }
    static constexpr Pos2L IDToPos(int64_t id) {
        return {static_cast<int32_t>(id >> 32), static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(id)))};
    }

    // A world offset over a block width as a column or row: truncated toward zero, saturated at
    // the int32 range; NaN reads 0.
    static int32_t TruncSaturate(float v) {
        if (std::isnan(v)) return 0;
        if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
        if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(v);
    }

    // "Pos2L[u,v]" and the block file stem "TD_u_v".
    std::string ToString() const { return "Pos2L[" + std::to_string(u) + "," + std::to_string(v) + "]"; }
    std::string ToShortString() const { return "TD_" + std::to_string(u) + "_" + std::to_string(v); }

    bool Equals(const Pos2L& o) const { return u == o.u && v == o.v; }
    friend bool operator==(const Pos2L& a, const Pos2L& b) { return a.Equals(b); }
    friend bool operator!=(const Pos2L& a, const Pos2L& b) { return !a.Equals(b); }

    // Within the half-open square [nPosX - nRadius, nPosX + nRadius) x [nPosZ - nRadius, nPosZ + nRadius).
    bool CheckIn(int32_t nPosX, int32_t nPosZ, int32_t nRadius) const {
        const int64_t r = nRadius;
        return u >= nPosX - r && u < nPosX + r && v >= nPosZ - r && v < nPosZ + r;
    }
};

inline constexpr Pos2L Pos2L::Zero{};

}  // namespace OrvaneEngine
