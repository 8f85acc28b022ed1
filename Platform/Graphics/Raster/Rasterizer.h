#pragma once
// Triangles in clip space to pixels: clipping at the near plane, the top-left fill rule with
// pixel centres at + 0.5, perspective-correct attributes, depth less-or-equal, culling and blending
// by the engine's factor numbers. Rows count up from the surface's first row; the surface's
// first row is clip y = -1.
#include <cstddef>
#include <functional>
#include <vector>

#include "Platform/Graphics/RenderTextureFormat.h"
#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"

namespace Platform {

class RenderTexture;

struct RasterVertex {
    Vec4 clip;
    Vec2 uv;
    Vec3 normal;
    Vec3 world;
    Vec4 color{1, 1, 1, 1};
};

// One pixel of a triangle, its attributes interpolated perspective-correct.
struct Fragment {
    int x = 0, y = 0;
    float depth = 0;  // 0 near .. 1 far
    Vec2 uv;
    Vec3 normal;  // interpolated, not renormalised; the sky step's view ray
    Vec3 world;
    Vec4 color{1, 1, 1, 1};
    bool frontFacing = true;
};

// Blend factors by the engine's numbers.
enum class BlendFactor {
    Zero = 0, One = 1, DstColor = 2, SrcColor = 3, OneMinusDstColor = 4, SrcAlpha = 5,
    OneMinusSrcColor = 6, DstAlpha = 7, OneMinusDstAlpha = 8, SrcAlphaSaturate = 9, OneMinusSrcAlpha = 10,
};

struct RasterState {
    int cull = 2;  // 0 none, 1 front faces culled, 2 back faces culled
    bool zTest = true;
    bool zWrite = true;
    int srcBlend = 1, dstBlend = 0;            // colour
    int srcBlendAlpha = 1, dstBlendAlpha = 0;  // alpha
    // Clip z from w (near) to 0 (far), as the non-GL interfaces take it; else -w .. w.
    bool reversedZ = false;
    // Front faces wind counter-clockwise on the surface (a flipped projection, inverted culling).
    bool flipWinding = false;
};

// Where pixels go: a render texture's mip 0 (written through its format), or plain colour
// storage kept in `format`; depth optional (no depth: no test, no write).
struct RasterSurface {
    int width = 0, height = 0;
    RenderTexture* texture = nullptr;
    Vec4* color = nullptr;  // without a texture; may be null too (depth only)
    RenderTextureFormat format = RenderTextureFormat::ARGB32;
    float* depth = nullptr;
    Rect viewport;  // pixels
};

// A fragment's colour; false discards it.
using FragmentFunction = std::function<bool(const Fragment&, Vec4& out)>;

struct RasterStats {
    int triangles = 0;  // reaching setup (after clipping)
    int culled = 0;
    int nonFinite = 0;  // dropped for a non-finite vertex
    long long fragments = 0;
};

class Rasterizer {
public:
    // Draws the triangles of `indices` (three a triangle) over `vertices`.
    static void Draw(const RasterSurface& surface, const RasterState& state, const RasterVertex* vertices, size_t vertexCount,
                     const int* indices, size_t indexCount, const FragmentFunction& shade, RasterStats& stats);
    static Vec4 Blend(const RasterState& state, const Vec4& src, const Vec4& dst);
    static float Factor(int factor, const Vec4& src, const Vec4& dst, int channel);
};

}  // namespace Platform
