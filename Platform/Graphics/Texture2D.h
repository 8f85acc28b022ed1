#pragma once
// A picture in 8-bit RGBA, either decoded from a PNG (libpng, any colour type and depth) or made
// blank and filled by code. `pixels` keeps rows from the top as the file stores them; the pixel
// accessors count y from the bottom row (the last row of `pixels`), as texture coordinates do.
// Sides and size are capped before any pixel memory is taken.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Texture.h"
#include "Platform/Math/Color.h"

namespace Platform {

enum class TextureFormat { RGBA32, RGB24 };
enum class FilterMode { Point, Bilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture2D : public Texture {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr uint64_t kMaxPixelBytes = 256u << 20;

    Texture2D() = default;
    // Blank (every byte 0); AssetError for a side outside 1 .. kMaxSide or a size over the cap.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32);

    std::vector<uint8_t> pixels;  // width * height * 4 bytes, R G B A, rows from the top
    // RGB24 stores alpha 255 on every write; reads and the raw data stay four bytes a pixel.
    TextureFormat format = TextureFormat::RGBA32;
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

    // The picture, or AssetError with libpng's reason (or the cap broken).
    static std::shared_ptr<Texture2D> DecodePng(const uint8_t* data, size_t size);
    // A 4 x 4 opaque white texture, one for the process: what graphics without a texture draw with.
    static const std::shared_ptr<Texture2D>& whiteTexture();

    // Components 0..1; x and y clamped to the picture, y = 0 the bottom row. A texture without
    // pixels reads (0, 0, 0, 0).
    Color GetPixel(int x, int y) const;
    // Every pixel, bottom row first, left to right.
    std::vector<Color> GetPixels() const;
    // Components clamped to 0..1; a pixel outside the picture is ignored.
    void SetPixel(int x, int y, const Color& color);
    // Bottom row first; a count other than width * height is refused with an error line.
    bool SetPixels(const std::vector<Color>& colors);
    // RGBA bytes, bottom row first.
    std::vector<uint8_t> GetRawTextureData() const;
    // RGBA bytes, bottom row first; a length other than width * height * 4 is refused with an
    // error line and nothing changes.
    bool LoadRawTextureData(const std::vector<uint8_t>& bytes);
    // Nothing is uploaded; the count tells tests that a change was handed on.
    void Apply() { ++applyCount_; }
    int applyCount() const { return applyCount_; }

protected:
    void ReleaseAssetData() override { std::vector<uint8_t>().swap(pixels); }

private:
    bool HasPixels() const;
    // Byte offset of pixel (x, y) counted from the bottom row.
    size_t Offset(int x, int y) const { return (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4; }
    int applyCount_ = 0;
};
ORVANE_REFLECT(Texture2D) {
    b.template Base<Texture>();
    b.NoFactory();
}

}  // namespace Platform
