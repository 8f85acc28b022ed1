/*
 * Turns PNG bytes into RGBA textures with their sprites, and gives code access to the pixels of a
 * texture. The "texture" decoder registered here runs DecodePng, names the result and cuts its
 * sprites with MakeSprites. Pixel memory runs from the top row while the accessors count from the
 * bottom, so they go through Offset, which flips y. They test HasPixels first, because the sides
 * and the pixel buffer are public and the buffer is emptied when the asset is released.
 */
#include "Platform/Graphics/Texture2D.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Graphics/Sprite.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

// Frees what libpng holds for the image on every way out of DecodePng, the throws included. It
// keeps a pointer, so the png_image has to be declared before it.
struct ImageFree {
    png_image* image;
    ~ImageFree() { png_image_free(image); }
};

// The sprites a texture's index or sidecar lists, each inside the picture; else one named as the
// asset, covering it.
std::vector<std::shared_ptr<Sprite>> MakeSprites(const std::shared_ptr<Texture2D>& texture, const AssetSource& s) {
    std::vector<SpriteSpec> whole;
    // Null means no list was given, and one sprite covers the picture; an empty list is still a
    // list and yields no sprites. `whole` is declared outside the branch because `specs` may point
    // to it through the loop.
    const std::vector<SpriteSpec>* specs = s.sprites;
    if (!specs) {
        whole.push_back({s.name, Rect(0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height))});
        specs = &whole;
    }
    std::vector<std::shared_ptr<Sprite>> out;
    out.reserve(specs->size());
    for (const auto& spec : *specs) {
        // A rectangle may end exactly on the edge: in a texture 64 wide, x 48 with width 16 passes
        // and width 17 throws. Only the far edges are tested here; ReadSprites already refuses
        // negative corners.
        if (spec.rect.xMax() > static_cast<float>(texture->width) || spec.rect.yMax() > static_cast<float>(texture->height))
            throw AssetError("sprite \"" + SafePath::Printable(spec.name) + "\" lies outside the " +
                             std::to_string(texture->width) + " x " + std::to_string(texture->height) + " texture");
        auto sprite = std::make_shared<Sprite>();
        sprite->name = spec.name;
        sprite->textureRect = spec.rect;
        sprite->width = static_cast<int>(spec.rect.width);
        sprite->height = static_cast<int>(spec.rect.height);
        sprite->pivot = spec.pivot;
        // Each sprite shares ownership of the texture, so the texture lives at least as long as
        // any of its sprites.
        sprite->texture = texture;
        out.push_back(std::move(sprite));
    }
    return out;
}

// Registers the decoder during static initialisation; the constant exists only to run the lambda.
[[maybe_unused]] const bool textureDecoderInstalled = [] {
    AssetKinds::SetDecoder("texture", [](const AssetSource& s) {
        auto texture = Texture2D::DecodePng(s.bytes.data(), s.bytes.size());
        texture->name = s.name;
        LoadedAsset made{texture, MakeSprites(texture, s)};
        return made;
    });
    return true;
}();

// Rounds to the nearest byte, so 0.5 becomes 127.5 and is stored as 128. The ends are handled
// first, which keeps the cast within 0..255.
uint8_t ToByte(float v) {
    if (!(v > 0)) return 0;  // NaN reads 0
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

}  // namespace

std::shared_ptr<Texture2D> Texture2D::DecodePng(const uint8_t* data, size_t size) {
    png_image image;
    // libpng's simplified API wants the structure zeroed and its version set before the first
    // call. This also makes the free in ImageFree harmless if reading never starts.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ImageFree freeAtEnd{&image};
    if (!data || size == 0 || !png_image_begin_read_from_memory(&image, data, size))
        throw AssetError(std::string("not a readable PNG: ") + (size == 0 ? "no bytes" : image.message));
    // Only the header has been read at this point, so an oversized picture is refused before its
    // pixels take memory.
    if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide)
        throw AssetError("PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " is outside 1 to " + std::to_string(kMaxSide) + " a side");
    image.format = PNG_FORMAT_RGBA;
    // The side cap alone is not enough: 16384 x 16384 passes it but needs 1 GiB, four times the
    // byte cap. 8192 x 8192 is exactly at the cap and passes.
    const uint64_t bytes = uint64_t(image.width) * image.height * 4;
    if (bytes > kMaxPixelBytes)
        throw AssetError("PNG of " + std::to_string(bytes) + " pixel bytes is over the cap of " + std::to_string(kMaxPixelBytes));
    auto texture = std::make_shared<Texture2D>();
    texture->pixels.resize(static_cast<size_t>(bytes));
    // A row stride of 0 means tightly packed rows from the top, which is the layout `pixels`
    // needs. No background is passed because the RGBA format keeps alpha.
    if (!png_image_finish_read(&image, nullptr, texture->pixels.data(), 0, nullptr))
        throw AssetError(std::string("not a readable PNG: ") + image.message);
    texture->width = static_cast<int>(image.width);
    texture->height = static_cast<int>(image.height);
    return texture;
}

Texture2D::Texture2D(int w, int h, TextureFormat f) : format(f) {
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        throw AssetError("texture of " + std::to_string(w) + " x " + std::to_string(h) + " is outside 1 to " +
                         std::to_string(kMaxSide) + " a side");
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    if (bytes > kMaxPixelBytes)
        throw AssetError("texture of " + std::to_string(bytes) + " pixel bytes is over the cap of " +
                         std::to_string(kMaxPixelBytes));
    pixels.assign(static_cast<size_t>(bytes), 0);
    // The blank fill left alpha at 0, but RGB24 promises 255, so every fourth byte is set.
    if (format == TextureFormat::RGB24)
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    width = w;
    height = h;
}

bool Texture2D::HasPixels() const {
    return width > 0 && height > 0 && pixels.size() >= size_t(width) * size_t(height) * 4;
}

Color Texture2D::GetPixel(int x, int y) const {
    if (!HasPixels()) return {};
    // Offset does no range check, so the clamp is what keeps the read inside the buffer.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = pixels.data() + Offset(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::vector<Color> Texture2D::GetPixels() const {
    std::vector<Color> out;
    if (!HasPixels()) return out;
    out.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(GetPixel(x, y));
    return out;
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
    if (!HasPixels() || x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = pixels.data() + Offset(x, y);
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = format == TextureFormat::RGB24 ? 255 : ToByte(c.a);
}

// Checks the count before writing, so a refused call leaves the picture as it was. The colours are
// taken in the order GetPixels returns them.
bool Texture2D::SetPixels(const std::vector<Color>& colors) {
    const size_t count = HasPixels() ? size_t(width) * size_t(height) : 0;
    if (colors.size() != count || count == 0) {
        Log::Error("Texture2D \"" + name + "\": SetPixels with " + std::to_string(colors.size()) +
                   " colours for " + std::to_string(count) + " pixels");
        return false;
    }
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) SetPixel(x, y, colors[i++]);
    return true;
}

std::vector<uint8_t> Texture2D::GetRawTextureData() const {
    std::vector<uint8_t> out;
    if (!HasPixels()) return out;
    const size_t row = size_t(width) * 4;
    out.reserve(row * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Whole rows are copied from the last stored one upwards, since y = 0 is the bottom.
        const uint8_t* p = pixels.data() + Offset(0, y);
        out.insert(out.end(), p, p + row);
    }
    return out;
}

bool Texture2D::LoadRawTextureData(const std::vector<uint8_t>& bytes) {
    const size_t row = HasPixels() ? size_t(width) * 4 : 0;
    if (row == 0 || bytes.size() != row * size_t(height)) {
        Log::Error("Texture2D \"" + name + "\": raw data of " + std::to_string(bytes.size()) + " bytes for " +
                   std::to_string(row * size_t(std::max(height, 0))) + " expected");
        return false;
    }
    // Undoes the flip of GetRawTextureData: with height 3, the first row of `bytes` lands in the
    // last row of `pixels`.
    for (int y = 0; y < height; ++y) std::copy_n(bytes.data() + size_t(y) * row, row, pixels.data() + Offset(0, y));
    // The copy may have brought in other alpha values, so RGB24 gets its 255 back.
    if (format == TextureFormat::RGB24)
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return true;
}

const std::shared_ptr<Texture2D>& Texture2D::whiteTexture() {
    static const std::shared_ptr<Texture2D> white = [] {
        auto t = std::make_shared<Texture2D>();
        t->name = "White";
        t->width = t->height = 4;
        t->pixels.assign(4 * 4 * 4, 255);
        return t;
    }();
    return white;
}

}  // namespace Platform
