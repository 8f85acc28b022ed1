/*
 * Turns a texture coordinate into a colour on the CPU. The short Sample picks the filter and wrap
 * modes and hands over to the long one, which scales the coordinate to texels, reads one or four
 * of them through Fetch and blends. Fetch brings indices into range before it touches storage, so
 * neighbours beyond an edge may be asked for.
 */
#include "Platform/Graphics/Raster/Sampler.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/RenderTexture.h"

namespace Platform {

namespace {

// The C++ remainder keeps the sign of i, so a negative one is shifted up by n: i = -1 with n = 4
// gives 3. Needs n > 0, which Fetch checks first.
int Wrap(int i, int n, TextureWrapMode wrap) {
    if (wrap == TextureWrapMode::Clamp) return std::clamp(i, 0, n - 1);
    const int r = i % n;
    return r < 0 ? r + n : r;
}

Vec4 Lerp(const Vec4& a, const Vec4& b, float t) { return a + (b - a) * t; }

}  // namespace

float Sampler::SrgbToLinear(float c) {
    // Written as a negation so that NaN also gives 0.
    if (!(c > 0)) return 0;
    if (c >= 1) return 1;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float Sampler::LinearToSrgb(float c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 1;
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
}

Vec4 Sampler::Fetch(Texture* texture, int x, int y, TextureWrapMode wrap) {
    if (!texture || texture->width <= 0 || texture->height <= 0) return {};
    const int w = texture->width, h = texture->height;
    x = Wrap(x, w, wrap);
    y = Wrap(y, h, wrap);
    if (auto* t2 = dynamic_cast<Texture2D*>(texture)) {
        const Color c = t2->GetPixel(x, y);
        return {c.r, c.g, c.b, c.a};
    }
    if (auto* rt = dynamic_cast<RenderTexture*>(texture)) {
        const auto& texels = rt->Texels(0);
        // The list is empty when the texture's texels exceed the memory cap, so this check must
        // come before indexing.
        if (texels.empty()) return {};
        return texels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
    return {};
}

Vec4 Sampler::Sample(Texture* texture, Vec2 uv) {
    if (auto* t2 = dynamic_cast<Texture2D*>(texture)) return Sample(texture, uv, t2->filterMode, t2->wrapMode);
    return Sample(texture, uv, FilterMode::Bilinear, TextureWrapMode::Clamp);
}

Vec4 Sampler::Sample(Texture* texture, Vec2 uv, FilterMode filter, TextureWrapMode wrap) {
    if (!texture || texture->width <= 0 || texture->height <= 0) return {};
    // Converting NaN or infinity to int is undefined, so such coordinates end here.
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return {};
    // sRGB texels are decoded before filtering, as a GPU does.
    const bool srgb = dynamic_cast<Texture2D*>(texture) != nullptr;
    auto fetch = [&](int i, int j) {
        const Vec4 t = Fetch(texture, i, j, wrap);
        return srgb ? Vec4{SrgbToLinear(t.x), SrgbToLinear(t.y), SrgbToLinear(t.z), t.w} : t;
    };
    const float fx = uv.x * static_cast<float>(texture->width), fy = uv.y * static_cast<float>(texture->height);
    Vec4 c;
    if (filter == FilterMode::Point) {
        c = fetch(static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy)));
    } else {
        // Stepping back half a texel makes the floor the lower neighbour and the fraction the
        // upper one's weight. Width 4, uv.x = 0.5: fx = 2, x = 1.5, so texels 1 and 2 count half
        // each.
        const float x = fx - 0.5f, y = fy - 0.5f;
        const float x0 = std::floor(x), y0 = std::floor(y);
        const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
        const float tx = x - x0, ty = y - y0;
        const Vec4 bottom = Lerp(fetch(ix, iy), fetch(ix + 1, iy), tx);
        const Vec4 top = Lerp(fetch(ix, iy + 1), fetch(ix + 1, iy + 1), tx);
        c = Lerp(bottom, top, ty);
    }
    return c;
}

}  // namespace Platform
