/*
 * Turns indexed triangles in clip space into shaded pixels on a render texture or a plain colour
 * array, with an optional depth buffer. Draw checks each triangle, clips it against the near plane
 * and passes the remaining polygon to Setup as a fan. Setup projects to pixels, culls, walks the
 * bounding box with edge functions and calls the fragment function for pixels that pass the depth
 * test. Triangles are handled one after another in index order, so blending and equal depths
 * depend on that order. Counts are added to the caller's stats, which are not cleared here.
 */
#include "Platform/Graphics/Raster/Rasterizer.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/RenderTexture.h"

namespace Platform {

namespace {

// One NaN or infinity would spread through clipping and interpolation to other fragments, so Draw
// tests all three vertices first and drops the whole triangle.
bool Finite(const RasterVertex& v) {
    return std::isfinite(v.clip.x) && std::isfinite(v.clip.y) && std::isfinite(v.clip.z) && std::isfinite(v.clip.w) &&
           std::isfinite(v.uv.x) && std::isfinite(v.uv.y) && std::isfinite(v.normal.x) && std::isfinite(v.normal.y) &&
           std::isfinite(v.normal.z) && std::isfinite(v.world.x) && std::isfinite(v.world.y) && std::isfinite(v.world.z);
}

// Plain linear mixing is right here because it happens in clip space, before the divide by w. The
// mixed normal is not brought back to unit length.
RasterVertex Mix(const RasterVertex& a, const RasterVertex& b, float t) {
    RasterVertex o;
    o.clip = a.clip + (b.clip - a.clip) * t;
    o.uv = a.uv + (b.uv - a.uv) * t;
    o.normal = a.normal + (b.normal - a.normal) * t;
    o.world = a.world + (b.world - a.world) * t;
    o.color = a.color + (b.color - a.color) * t;
    return o;
}

// Distance to the near plane; positive inside.
float Near(const RasterVertex& v, bool reversed) { return reversed ? v.clip.w - v.clip.z : v.clip.z + v.clip.w; }

// Sutherland-Hodgman against the near plane: a triangle becomes up to four vertices.
int ClipNear(const RasterVertex in[3], RasterVertex out[4], bool reversed) {
    // Walking the edges in order keeps the winding. With da 1 and db -3 the new vertex lies at t =
    // 1 / 4; the signs differ there, so the divisor cannot be zero. A vertex exactly on the plane
    // can come out twice, which gives a fan triangle of zero area that Setup drops. All three
    // outside gives 0 and nothing is drawn.
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const RasterVertex& a = in[i];
        const RasterVertex& b = in[(i + 1) % 3];
        const float da = Near(a, reversed), db = Near(b, reversed);
        if (da >= 0) out[n++] = a;
        if ((da >= 0) != (db >= 0)) out[n++] = Mix(a, b, da / (da - db));
    }
    return n;
}

// A projected vertex. It points back to the clipped vertex for its attributes, so Draw's clipped
// array must outlive the Setup call, and swapping two of these keeps position and attributes
// together.
struct ScreenVertex {
    double x, y;
    float depth, invW;
    const RasterVertex* v;
};

// Decides which triangle owns a pixel centre lying exactly on an edge. With positive area and y
// up, an edge going down is a left edge and a level one going towards smaller x is a top edge.
// Neighbours run along a shared edge in opposite directions, so just one of them takes the pixel
// and blending does not hit it twice.
bool TopLeft(double dx, double dy) { return (dy == 0 && dx < 0) || dy < 0; }

void Setup(const RasterSurface& s, const RasterState& state, const RasterVertex* tri[3], const FragmentFunction& shade,
           RasterStats& stats) {
    ScreenVertex p[3];
    for (int i = 0; i < 3; ++i) {
        const Vec4& c = tri[i]->clip;
        if (!(c.w > 0)) return;  // behind the eye after clipping: only an orthographic w <= 0 lands here
        const float iw = 1 / c.w;
        const double nx = c.x * iw, ny = c.y * iw, nz = c.z * iw;
        // The range -1 to 1 maps onto the viewport: nx 0.5 in a viewport at 100 with width 200
        // lands on x = 250.
        p[i].x = s.viewport.x + (nx * 0.5 + 0.5) * s.viewport.width;
        p[i].y = s.viewport.y + (ny * 0.5 + 0.5) * s.viewport.height;
        // Both conventions end with 0 at the near plane and 1 at the far plane, so the depth test
        // below needs only one direction.
        p[i].depth = static_cast<float>(state.reversedZ ? 1 - nz : nz * 0.5 + 0.5);
        p[i].invW = iw;
        p[i].v = tri[i];
    }
    // Counted per fan triangle and before the area and cull tests, so one clipped input triangle
    // may count twice.
    ++stats.triangles;
    double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    if (area == 0 || !std::isfinite(area)) return;
    // Front faces wind clockwise on the surface (negative area with y up).
    const bool front = (area < 0) != state.flipWinding;
    // Cull 1 drops front faces and 2 drops back faces; other values keep both.
    if ((state.cull == 1 && front) || (state.cull == 2 && !front)) {
        ++stats.culled;
        return;
    }
    // The edge tests expect positive area. The corners (0,0), (0,1), (1,0) give -1 and become
    // (0,0), (1,0), (0,1) with area 1. Facing has to be decided before this swap, which removes
    // the sign it is read from.
    if (area < 0) {
        std::swap(p[1], p[2]);
        area = -area;
    }
    const double minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
    const double minY = std::min({p[0].y, p[1].y, p[2].y}), maxY = std::max({p[0].y, p[1].y, p[2].y});
    const double vx0 = std::max(0.0, static_cast<double>(s.viewport.x)), vy0 = std::max(0.0, static_cast<double>(s.viewport.y));
    const double vx1 = std::min(static_cast<double>(s.width), static_cast<double>(s.viewport.x + s.viewport.width));
    const double vy1 = std::min(static_cast<double>(s.height), static_cast<double>(s.viewport.y + s.viewport.height));
    // The box is slightly generous: minX 2.3 and maxX 5.2 give pixels 1 to 5, and the edge tests
    // reject those whose centres lie outside. The end is exclusive, and clamping to the surface
    // keeps the later index within the buffers.
    const int x0 = static_cast<int>(std::max(vx0, std::floor(minX - 0.5))), x1 = static_cast<int>(std::min(vx1, std::ceil(maxX)));
    const int y0 = static_cast<int>(std::max(vy0, std::floor(minY - 0.5))), y1 = static_cast<int>(std::min(vy1, std::ceil(maxY)));
    if (x0 >= x1 || y0 >= y1) return;

    // Edge i is opposite vertex i.
    double ex[3], ey[3];
    bool tl[3];
    for (int i = 0; i < 3; ++i) {
        const ScreenVertex& a = p[(i + 1) % 3];
        const ScreenVertex& b = p[(i + 2) % 3];
        ex[i] = b.x - a.x;
        ey[i] = b.y - a.y;
        tl[i] = TopLeft(ex[i], ey[i]);
    }
    // A texture takes precedence over the colour array, and one without texels draws nothing, not
    // even depth. The pointer is fetched once per triangle, so the texel storage must not move
    // while its pixels are shaded.
    const Vec4* read = nullptr;
    if (s.texture) {
        const auto& texels = s.texture->Texels(0);
        if (texels.empty()) return;
        read = texels.data();
    }
    // Source factors 1 with destination factors 0 simply replace the pixel, so the destination
    // need not be read.
    const bool blending = !(state.srcBlend == 1 && state.dstBlend == 0 && state.srcBlendAlpha == 1 && state.dstBlendAlpha == 0);
    Fragment f;
    f.frontFacing = front;
    for (int y = y0; y < y1; ++y) {
        const double py = y + 0.5;
        for (int x = x0; x < x1; ++x) {
            const double px = x + 0.5;
            double w[3];
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
                const ScreenVertex& a = p[(i + 1) % 3];
                w[i] = ex[i] * (py - a.y) - ey[i] * (px - a.x);
                inside = w[i] > 0 || (w[i] == 0 && tl[i]);
            }
            if (!inside) continue;
            // Each edge value over the area is the weight of the opposite vertex; taking the third
            // as the remainder makes the weights sum to 1.
            const double l0 = w[0] / area, l1 = w[1] / area, l2 = 1 - l0 - l1;
            const float depth = static_cast<float>(l0 * p[0].depth + l1 * p[1].depth + l2 * p[2].depth);
            // Only the near plane is clipped as geometry; whatever lies beyond the far plane is
            // rejected here pixel by pixel.
            if (depth < 0 || depth > 1) continue;
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x);
            // Equal depth passes, so a later pass over the same geometry can draw on top of the
            // first.
            if (s.depth && state.zTest && !(depth <= s.depth[at])) continue;
            // Depth is linear across the screen but attributes are not, so they are weighted by
            // 1/w. Halfway between vertices with w 1 and 3, the weights 0.5 and 0.5 become 0.75
            // and 0.25, favouring the nearer one.
            const double q0 = l0 * p[0].invW, q1 = l1 * p[1].invW, q2 = l2 * p[2].invW;
            const double qs = q0 + q1 + q2;
            const float b0 = static_cast<float>(q0 / qs), b1 = static_cast<float>(q1 / qs), b2 = static_cast<float>(q2 / qs);
            const RasterVertex &A = *p[0].v, &B = *p[1].v, &C = *p[2].v;
            f.x = x;
            f.y = y;
            f.depth = depth;
            f.uv = A.uv * b0 + B.uv * b1 + C.uv * b2;
            f.normal = A.normal * b0 + B.normal * b1 + C.normal * b2;
            f.world = A.world * b0 + B.world * b1 + C.world * b2;
            f.color = A.color * b0 + B.color * b1 + C.color * b2;
            Vec4 out;
            // A fragment the function refuses leaves depth and colour untouched, which is why
            // depth is written only after shading.
            if (!shade(f, out)) continue;
            ++stats.fragments;
            if (s.depth && state.zWrite) s.depth[at] = depth;
            if (s.texture) {
                const Vec4 c = blending ? Rasterizer::Blend(state, out, read[at]) : out;
                s.texture->SetTexel(0, x, y, c);
            } else if (s.color) {
                const Vec4 c = blending ? Rasterizer::Blend(state, out, s.color[at]) : out;
                // The array holds the colour as converted for the format, so later blending starts
                // from the stored value.
                s.color[at] = RenderTexture::StoreThroughFormat(s.format, c);
            }
        }
    }
}

}  // namespace

// Channels 0 to 3 are x, y, z and w. For channel 3 the colour factors yield alpha.
float Rasterizer::Factor(int factor, const Vec4& src, const Vec4& dst, int channel) {
    const float sc = channel == 0 ? src.x : channel == 1 ? src.y : channel == 2 ? src.z : src.w;
    const float dc = channel == 0 ? dst.x : channel == 1 ? dst.y : channel == 2 ? dst.z : dst.w;
    switch (static_cast<BlendFactor>(factor)) {
        case BlendFactor::Zero: return 0;
        case BlendFactor::One: return 1;
        case BlendFactor::DstColor: return dc;
        case BlendFactor::SrcColor: return sc;
        case BlendFactor::OneMinusDstColor: return 1 - dc;
        case BlendFactor::SrcAlpha: return src.w;
        case BlendFactor::OneMinusSrcColor: return 1 - sc;
        case BlendFactor::DstAlpha: return dst.w;
        case BlendFactor::OneMinusDstAlpha: return 1 - dst.w;
        // Source alpha 0.8 over destination alpha 0.5 gives 0.5, the room left in the destination;
        // the alpha channel itself uses 1.
        case BlendFactor::SrcAlphaSaturate: return channel == 3 ? 1 : std::min(src.w, 1 - dst.w);
        case BlendFactor::OneMinusSrcAlpha: return 1 - src.w;
    }
    return factor == 0 ? 0.f : 1.f;  // an unknown number: as One
}

// Adds the weighted source and destination without clamping. Source 1 with alpha 0.25 over 0.2,
// using SrcAlpha and OneMinusSrcAlpha, gives 0.25 + 0.15 = 0.4.
Vec4 Rasterizer::Blend(const RasterState& state, const Vec4& src, const Vec4& dst) {
    Vec4 o;
    o.x = src.x * Factor(state.srcBlend, src, dst, 0) + dst.x * Factor(state.dstBlend, src, dst, 0);
    o.y = src.y * Factor(state.srcBlend, src, dst, 1) + dst.y * Factor(state.dstBlend, src, dst, 1);
    o.z = src.z * Factor(state.srcBlend, src, dst, 2) + dst.z * Factor(state.dstBlend, src, dst, 2);
    o.w = src.w * Factor(state.srcBlendAlpha, src, dst, 3) + dst.w * Factor(state.dstBlendAlpha, src, dst, 3);
    return o;
}

void Rasterizer::Draw(const RasterSurface& surface, const RasterState& state, const RasterVertex* vertices, size_t vertexCount,
                      const int* indices, size_t indexCount, const FragmentFunction& shade, RasterStats& stats) {
    if (surface.width <= 0 || surface.height <= 0 || surface.viewport.width <= 0 || surface.viewport.height <= 0) return;
    // One or two indices left over at the end are ignored.
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        RasterVertex in[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const int i = indices[t + static_cast<size_t>(k)];
            // A triangle with an index out of range is skipped whole and appears in none of the
            // counts.
            if (i < 0 || static_cast<size_t>(i) >= vertexCount) {
                valid = false;
                break;
            }
            in[k] = vertices[i];
        }
        if (!valid) continue;
        if (!Finite(in[0]) || !Finite(in[1]) || !Finite(in[2])) {
            ++stats.nonFinite;
            continue;
        }
        RasterVertex clipped[4];
        const int n = ClipNear(in, clipped, state.reversedZ);
        // Four vertices give the triangles 0 1 2 and 0 2 3; fewer than three give none.
        for (int k = 1; k + 1 < n; ++k) {
            const RasterVertex* tri[3] = {&clipped[0], &clipped[k], &clipped[k + 1]};
            Setup(surface, state, tri, shade, stats);
        }
    }
}

}  // namespace Platform
