#include "Platform/Graphics/Texture2D.h"

#include <png.h>

#include <cstring>

#include "Platform/Graphics/Sprite.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/SafePath.h"

namespace Platform {

namespace {

struct ImageFree {
    png_image* image;
    ~ImageFree() { png_image_free(image); }
};

// The sprites a texture's index or sidecar lists, each inside the picture; else one named as the
// asset, covering it.
std::vector<std::shared_ptr<Sprite>> MakeSprites(const std::shared_ptr<Texture2D>& texture, const AssetSource& s) {
    std::vector<SpriteSpec> whole;
    const std::vector<SpriteSpec>* specs = s.sprites;
    if (!specs) {
        whole.push_back({s.name, Rect(0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height))});
        specs = &whole;
    }
    std::vector<std::shared_ptr<Sprite>> out;
    out.reserve(specs->size());
    for (const auto& spec : *specs) {
        if (spec.rect.xMax() > static_cast<float>(texture->width) || spec.rect.yMax() > static_cast<float>(texture->height))
            throw AssetError("sprite \"" + SafePath::Printable(spec.name) + "\" lies outside the " +
                             std::to_string(texture->width) + " x " + std::to_string(texture->height) + " texture");
        auto sprite = std::make_shared<Sprite>();
        sprite->name = spec.name;
        sprite->textureRect = spec.rect;
        sprite->width = static_cast<int>(spec.rect.width);
        sprite->height = static_cast<int>(spec.rect.height);
        sprite->pivot = spec.pivot;
        sprite->texture = texture;
        out.push_back(std::move(sprite));
    }
    return out;
}

[[maybe_unused]] const bool textureDecoderInstalled = [] {
    AssetKinds::SetDecoder("texture", [](const AssetSource& s) {
        auto texture = Texture2D::DecodePng(s.bytes.data(), s.bytes.size());
        texture->name = s.name;
        LoadedAsset made{texture, MakeSprites(texture, s)};
        return made;
    });
    return true;
}();

}  // namespace

std::shared_ptr<Texture2D> Texture2D::DecodePng(const uint8_t* data, size_t size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ImageFree freeAtEnd{&image};
    if (!data || size == 0 || !png_image_begin_read_from_memory(&image, data, size))
        throw AssetError(std::string("not a readable PNG: ") + (size == 0 ? "no bytes" : image.message));
    if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide)
        throw AssetError("PNG of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                         " is outside 1 to " + std::to_string(kMaxSide) + " a side");
    image.format = PNG_FORMAT_RGBA;
    const uint64_t bytes = uint64_t(image.width) * image.height * 4;
    if (bytes > kMaxPixelBytes)
        throw AssetError("PNG of " + std::to_string(bytes) + " pixel bytes is over the cap of " + std::to_string(kMaxPixelBytes));
    auto texture = std::make_shared<Texture2D>();
    texture->pixels.resize(static_cast<size_t>(bytes));
    if (!png_image_finish_read(&image, nullptr, texture->pixels.data(), 0, nullptr))
        throw AssetError(std::string("not a readable PNG: ") + image.message);
    texture->width = static_cast<int>(image.width);
    texture->height = static_cast<int>(image.height);
    return texture;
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
