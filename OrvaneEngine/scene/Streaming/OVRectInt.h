#pragma once
// An integer rectangle of block indices with inclusive bounds; "y" is the block row. The fields
// keep the order xMin, yMax, xMax, yMin that stored records use.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace OrvaneEngine {

struct OVRectInt {
    int32_t xMin = 0;
    int32_t yMax = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;

    constexpr OVRectInt() = default;
    OVRectInt(int32_t x, int32_t y, int32_t width, int32_t height) { SetRect(x, y, width, height); }

    // xMax = x + width and yMax = y + height, saturated to the int32 range.
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) {
        xMin = x;
        yMin = y;
        xMax = Saturate(static_cast<int64_t>(x) + width);
        yMax = Saturate(static_cast<int64_t>(y) + height);
    }

    bool Contains(int64_t x, int64_t z) const { return xMin <= x && x <= xMax && yMin <= z && z <= yMax; }
    bool Overlaps(const OVRectInt& o) const {
        return xMin <= o.xMax && o.xMin <= xMax && yMin <= o.yMax && o.yMin <= yMax;
    }

private:
    static int32_t Saturate(int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    }
};

}  // namespace OrvaneEngine
