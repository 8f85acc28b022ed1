#pragma once
// A captured picture: 8-bit RGBA rows from the top, sRGB.
#include <cstdint>
#include <vector>

namespace Platform {

struct Image8 {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4

    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Image8& a, const Image8& b) {
        return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
    }
};

}  // namespace Platform
