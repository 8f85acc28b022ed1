#pragma once
// A picture decoded from a PNG (libpng, any colour type and depth) into 8-bit RGBA, rows from the
// top as the file stores them. Sides and size are capped before any pixel memory is taken.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Texture.h"

namespace Platform {

class Texture2D : public Texture {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr uint64_t kMaxPixelBytes = 256u << 20;

    std::vector<uint8_t> pixels;  // width * height * 4 bytes, R G B A

    // The picture, or AssetError with libpng's reason (or the cap broken).
    static std::shared_ptr<Texture2D> DecodePng(const uint8_t* data, size_t size);
    // A 4 x 4 opaque white texture, one for the process: what graphics without a texture draw with.
    static const std::shared_ptr<Texture2D>& whiteTexture();

protected:
    void ReleaseAssetData() override { std::vector<uint8_t>().swap(pixels); }
};
ORVANE_REFLECT(Texture2D) {
    b.template Base<Texture>();
    b.NoFactory();
}

}  // namespace Platform
