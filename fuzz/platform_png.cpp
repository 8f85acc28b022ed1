// Layer masks and height textures come with world content and hot updates: any bytes either
// decode into a picture whose pixels are exactly width x height x 4 bytes, or are refused with a
// reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/AssetKinds.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<Texture2D> t;
    try {
        t = Texture2D::DecodePng(data, size);
    } catch (const AssetError& e) {
        if (std::string(e.what()).empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (!t || t->width <= 0 || t->height <= 0 ||
        t->pixels.size() != static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4)
        __builtin_trap();
    // The last pixel and the corners read inside the picture.
    (void)t->GetPixel(t->width - 1, t->height - 1);
    (void)t->GetPixel(-1, t->height);
    return 0;
}
