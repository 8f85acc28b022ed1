/*
 * Cuts a vertical-cross image into the six faces of a cube map and installs the decoder that does
 * so for cube map assets. The decoder turns PNG bytes into a texture, passes it on with the
 * current profile's size limit and names the result. The cutter checks shape, face size and pixel
 * count before it copies four-byte pixels.
 */
#include "Platform/Graphics/Cubemap.h"

#include <algorithm>
#include <string>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/IO/AssetKinds.h"

namespace Platform {

namespace {

// Block (column, row from the top) of each face in the cross, face order.
constexpr int kBlock[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}};

// Set from a static initialiser, so the decoder is in place without a call from elsewhere. The
// profile is read at each decode, not at installation.
[[maybe_unused]] const bool cubemapDecoderInstalled = [] {
    AssetKinds::SetDecoder("cubemap", [](const AssetSource& s) {
        auto cross = Texture2D::DecodePng(s.bytes.data(), s.bytes.size());
        auto cube = Cubemap::FromVerticalCross(*cross, GraphicsDevice::profile().maxTextureSize);
        cube->name = s.name;
        return LoadedAsset{cube, {}};
    });
    return true;
}();

}  // namespace

std::shared_ptr<Cubemap> Cubemap::FromVerticalCross(const Texture2D& cross, int maxFaceSize) {
    // Division rounds down, so a 10 x 12 image gives f = 3 and is refused because 10 is not 9.
    const int f = cross.width / 3;
    if (f < 1 || cross.width != 3 * f || cross.height != 4 * f)
        throw AssetError("a cube map is a vertical cross of 3f x 4f pixels, not " + std::to_string(cross.width) + " x " +
                         std::to_string(cross.height));
    if (f > maxFaceSize)
        throw AssetError("cube map face of " + std::to_string(f) + " is above the device's maximum texture size of " +
                         std::to_string(maxFaceSize));
    if (cross.pixels.size() != size_t(cross.width) * size_t(cross.height) * 4) throw AssetError("cube map without its pixels");
    auto cube = std::make_shared<Cubemap>();
    cube->width = cube->height = f;
    const size_t rowBytes = size_t(f) * 4, crossRow = size_t(cross.width) * 4;
    for (int i = 0; i < 6; ++i) {
        auto face = std::make_shared<Texture2D>(f, f);
        const bool upsideDown = i == static_cast<int>(CubemapFace::NegativeZ);
        for (int y = 0; y < f; ++y) {
            // With f = 256, row 0 of the -Z face comes from cross row 3 * 256 + 255 = 1023, the
            // very last one.
            const size_t srcRow = size_t(kBlock[i][1] * f + (upsideDown ? f - 1 - y : y));
            const uint8_t* src = cross.pixels.data() + srcRow * crossRow + size_t(kBlock[i][0]) * rowBytes;
            uint8_t* dst = face->pixels.data() + size_t(y) * rowBytes;
            if (!upsideDown) {
                std::copy_n(src, rowBytes, dst);
                continue;
            }
            // Pixels are also reversed within the row, which together with the reversed rows turns
            // the face by 180 degrees.
            for (int x = 0; x < f; ++x) std::copy_n(src + size_t(f - 1 - x) * 4, 4, dst + size_t(x) * 4);
        }
        cube->faces[static_cast<size_t>(i)] = std::move(face);
    }
    return cube;
}

}  // namespace Platform
