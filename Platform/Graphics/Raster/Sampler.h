#pragma once
// Texture reads of the CPU raster. A Texture2D is read through GetPixel's convention (y = 0 the
// bottom row) with its own filter and wrap modes, its colour channels decoded from sRGB as a
// GPU reads an sRGB texture; a render texture through Texels(0), linear, bilinear and clamped.
// Texture coordinate (0, 0) is the first texel's corner, texel centres at (i + 0.5) / size.
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Vector.h"

namespace Platform {

class Texture;

class Sampler {
public:
    // (0, 0, 0, 0) without a texture or texels.
    static Vec4 Sample(Texture* texture, Vec2 uv);
    static Vec4 Sample(Texture* texture, Vec2 uv, FilterMode filter, TextureWrapMode wrap);
    // One texel, wrapped or clamped into the texture; as stored (no sRGB decoding).
    static Vec4 Fetch(Texture* texture, int x, int y, TextureWrapMode wrap);

    static float SrgbToLinear(float c);
    static float LinearToSrgb(float c);
};

}  // namespace Platform
