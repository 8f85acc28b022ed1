// The CPU rasteriser against Mesa's off-screen renderer (fixed-function, one thread) on the same
// clip-space triangles: coverage equal but for pixel centres within 1/256 pixel of an edge,
// colours within 2/255; depth, near-plane clipping, sampling, wrap, blending and culling alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Raster/Rasterizer.h"
#include "Platform/Graphics/Raster/Sampler.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Matrix.h"
#include "tests/support/Peers.h"

#ifdef ORVANE_HAVE_OSMESA
// Must come before the GL header, which otherwise may not declare later entry points such as
// glBlendFuncSeparate.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
constexpr bool kHaveMesa = true;
// Mesa's off-screen driver keeps a few bytes of its own past exit; not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }
#else
constexpr bool kHaveMesa = false;
#endif

using namespace Platform;

namespace {

// The sides differ, so a mix-up of x and y shows in the picture.
constexpr int W = 64, H = 48;

// One draw in terms that both renderers take. They get the whole list in the same order, because
// depth and blending depend on what was drawn before.
struct DrawCase {
    std::vector<RasterVertex> vertices;
    std::vector<int> indices;
    RasterState state;
    Vec4 color{1, 1, 1, 1};
    std::shared_ptr<Texture2D> texture;  // sampled instead of colour
};

// Both renderers store the bottom row first, so the same index means the same pixel without a
// flip. Only Ours fills uv; Compare uses it to find texel boundaries.
struct Picture {
    std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(W * H * 4));  // rows from clip y = -1
    std::vector<Vec2> uv = std::vector<Vec2>(size_t(W * H));             // ours: the last fragment's
};

// Clamps before scaling so the cast cannot wrap, then rounds to nearest: 0.4 gives 102, 1.5 gives
// 255. A NaN ends up as 0, since fmax returns its other argument.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::fmin(1.f, std::fmax(0.f, v)) * 255)); }

// Draws into float colour and turns it into bytes only at the end, so blending works on unrounded
// values. Colour starts at 0 and depth at 1, the same as the clear values in Mesa; the two must
// stay equal or the background would differ.
Picture Ours(const std::vector<DrawCase>& draws) {
    std::vector<Vec4> color(size_t(W * H));
    std::vector<float> depth(size_t(W * H), 1.f);
    Picture p;
    RasterSurface s;
    s.width = W, s.height = H;
    s.color = color.data();
    s.format = RenderTextureFormat::ARGB32;
    s.depth = depth.data();
    s.viewport = Rect(0, 0, W, H);
    for (const DrawCase& d : draws) {
        // Draw asks for it, but nothing here reads the counts.
        RasterStats stats;
        Rasterizer::Draw(s, d.state, d.vertices.data(), d.vertices.size(), d.indices.data(), d.indices.size(),
                         [&](const Fragment& f, Vec4& out) {
                             p.uv[size_t(f.y * W + f.x)] = f.uv;
                             out = d.texture ? Sampler::Sample(d.texture.get(), f.uv) : d.color;
                             return true;
                         },
                         stats);
    }
    for (size_t i = 0; i < color.size(); ++i) {
        p.rgba[4 * i + 0] = Byte(color[i].x);
        p.rgba[4 * i + 1] = Byte(color[i].y);
        p.rgba[4 * i + 2] = Byte(color[i].z);
        p.rgba[4 * i + 3] = Byte(color[i].w);
    }
    return p;
}

#ifdef ORVANE_HAVE_OSMESA
// Maps the blend numbers of RasterState to GL factors. 10 has no case of its own: it and any
// number outside 0 to 9 come out as GL_ONE_MINUS_SRC_ALPHA, so a mistyped value raises no error.
GLenum GlFactor(int f) {
    switch (f) {
        case 0: return GL_ZERO;
        case 1: return GL_ONE;
        case 2: return GL_DST_COLOR;
        case 3: return GL_SRC_COLOR;
        case 4: return GL_ONE_MINUS_DST_COLOR;
        case 5: return GL_SRC_ALPHA;
        case 6: return GL_ONE_MINUS_SRC_COLOR;
        case 7: return GL_DST_ALPHA;
        case 8: return GL_ONE_MINUS_DST_ALPHA;
        case 9: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE_MINUS_SRC_ALPHA;
    }
}

// Replays the draws through fixed-function GL. Both matrices are identity, so the clip coordinates
// reach the rasteriser unchanged.
Picture Mesa(const std::vector<DrawCase>& draws) {
    // One context for the process, kept: Mesa's off-screen driver does not free all of a
    // destroyed context's memory.
    static OSMesaContext ctx = [] {
        // Has to be set before the context is created, since the driver reads it while starting
        // up.
        setenv("LP_NUM_THREADS", "1", 1);
        return OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    }();
    Picture p;
    // Mesa draws straight into this picture's bytes, and each call has a new picture, so the kept
    // context must be bound again every time.
    if (!ctx || !OSMesaMakeCurrent(ctx, p.rgba.data(), GL_UNSIGNED_BYTE, W, H)) {
        ADD_FAILURE() << "no Mesa context";
        return p;
    }
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The context outlives the call and so does its GL state. What a draw depends on is therefore
    // set here or in the loop, where the else branches switch off what an earlier draw switched
    // on.
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    for (const DrawCase& d : draws) {
        // Stays enabled even without a depth test: GL writes no depth while GL_DEPTH_TEST is off,
        // so "no test" is expressed as GL_ALWAYS.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(d.state.zTest ? GL_LEQUAL : GL_ALWAYS);
        glDepthMask(d.state.zWrite ? GL_TRUE : GL_FALSE);
        if (d.state.cull == 0) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            // Clockwise is the front here, the opposite of GL's default. Cull value 1 removes
            // front faces, and other non-zero values remove back faces.
            glFrontFace(GL_CW);
            glCullFace(d.state.cull == 1 ? GL_FRONT : GL_BACK);
        }
        // Factors 1 and 0 for both colour and alpha mean source * 1 + target * 0, plain
        // replacement, which is what GL does with blending off.
        const bool blend = !(d.state.srcBlend == 1 && d.state.dstBlend == 0 && d.state.srcBlendAlpha == 1 && d.state.dstBlendAlpha == 0);
        if (blend) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GlFactor(d.state.srcBlend), GlFactor(d.state.dstBlend), GlFactor(d.state.srcBlendAlpha),
                                GlFactor(d.state.dstBlendAlpha));
        } else {
            glDisable(GL_BLEND);
        }
        if (d.texture) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, tex);
            const std::vector<uint8_t> raw = d.texture->GetRawTextureData();  // bottom row first, as GL takes it
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // With an sRGB format GL turns the stored bytes into linear values as it samples,
            // leaving alpha as it is, so Sampler has to return linear colour for the pictures to
            // agree.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, d.texture->width, d.texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
            const GLint filter = d.texture->filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
            const GLint wrap = d.texture->wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            // Only level 0 is uploaded. GL's default minifying filter expects mipmaps and would
            // leave the texture incomplete, so this must be set.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            // The texel takes the place of the vertex colour instead of being multiplied by it,
            // just as Ours picks one or the other.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glBegin(GL_TRIANGLES);
        for (int i : d.indices) {
            const RasterVertex& v = d.vertices[size_t(i)];
            // Colour and texture coordinate come before glVertex4f, which issues the vertex with
            // whatever values are current.
            glColor4f(d.color.x, d.color.y, d.color.z, d.color.w);
            glTexCoord2f(v.uv.x, v.uv.y);
            glVertex4f(v.clip.x, v.clip.y, v.clip.z, v.clip.w);
        }
        glEnd();
    }
    // Drawing must be complete before the caller reads the bytes.
    glFinish();
    glDeleteTextures(1, &tex);
    return p;
}
#else
// Lets Compare build without the library. The tests pass kHaveMesa to ORVANE_REQUIRE_LIBRARY
// before they get this far.
Picture Mesa(const std::vector<DrawCase>&) { return {}; }
#endif

// A line between two points in pixels, with y counted from the bottom row.
struct Edge {
    double ax, ay, bx, by;
};

// The screen-space edges of triangles given in camera space and projected (cut at the near plane
// by hand first when `zNear` > 0), or of clip-space triangles with w > 0.
void AddEdges(std::vector<Edge>& edges, const std::vector<Vec4>& clip) {
    // Takes the corners in ring order and joins the last to the first, so it serves cut polygons
    // as well as triangles.
    for (size_t i = 0; i < clip.size(); ++i) {
        const Vec4& a = clip[i];
        const Vec4& b = clip[(i + 1) % clip.size()];
        // Divides by w, then maps -1..1 to the picture: x / w = -0.5 becomes (-0.25 + 0.5) * 64 =
        // 16.
        edges.push_back({(a.x / a.w * 0.5 + 0.5) * W, (a.y / a.w * 0.5 + 0.5) * H, (b.x / b.w * 0.5 + 0.5) * W, (b.y / b.w * 0.5 + 0.5) * H});
    }
}

// Measures the distance from a point to each segment and compares squares, which saves the root.
// Centres this close may fall on either side once each renderer has rounded its vertices.
bool NearEdge(const std::vector<Edge>& edges, double px, double py) {
    for (const Edge& e : edges) {
        const double dx = e.bx - e.ax, dy = e.by - e.ay, len2 = dx * dx + dy * dy;
        // An edge of no length would divide by zero; t = 0 measures to its single point instead.
        double t = len2 > 0 ? ((px - e.ax) * dx + (py - e.ay) * dy) / len2 : 0;
        // Keeps the nearest point on the segment, so beyond an end the distance is taken to the
        // corner and not to the endless line.
        t = std::fmax(0, std::fmin(1, t));
        const double ex = e.ax + dx * t - px, ey = e.ay + dy * t - py;
        if (ex * ex + ey * ey < (1.0 / 256) * (1.0 / 256)) return true;
    }
    return false;
}

// Every pixel off the edges within 2/255; pixels of point-sampled texels' boundaries skipped.
void Compare(const std::string& label, const std::vector<DrawCase>& draws, const std::vector<Edge>& edges, int textureSide = 0) {
    const Picture ours = Ours(draws), mesa = Mesa(draws);
    int compared = 0, bad = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Coverage is decided at pixel centres, hence the half.
            if (NearEdge(edges, x + 0.5, y + 0.5)) continue;
            const size_t i = size_t(y * W + x);
            if (textureSide > 0) {
                // In texel units a boundary is a whole number: u = 0.251 on 8 texels gives 2.008,
                // within 0.02 of 2, where rounding may pick either neighbour. Pixels that no
                // fragment reached keep uv 0 and are skipped as well, so only drawn pixels count
                // in these cases.
                const float fu = ours.uv[i].x * float(textureSide), fv = ours.uv[i].y * float(textureSide);
                if (std::fabs(fu - std::round(fu)) < 0.02f || std::fabs(fv - std::round(fv)) < 0.02f) continue;
            }
            ++compared;
            for (int c = 0; c < 4; ++c) {
                const int a = ours.rgba[4 * i + size_t(c)], b = mesa.rgba[4 * i + size_t(c)];
                // bad goes up only when the difference exceeds 2, as && stops before it otherwise.
                // Every bad channel is counted but only the first five are printed.
                if (std::abs(a - b) > 2 && ++bad <= 5)
                    ADD_FAILURE() << label << ": pixel " << x << "," << y << " channel " << c << " ours " << a << " Mesa " << b;
            }
        }
    // Keeps a run that skipped nearly everything from passing: more than 614 of the 3072 pixels
    // must have been compared.
    EXPECT_GT(compared, W * H / 5) << label;
    EXPECT_EQ(bad, 0) << label;
}

RasterVertex Clip(const Vec4& c, Vec2 uv = {}) {
    RasterVertex v;
    v.clip = c;
    v.uv = uv;
    return v;
}

// Collects the edges of each triangle, including the diagonal shared by a quad's two halves. Every
// w must be above 0, because AddEdges divides by it; a triangle that crosses the near plane needs
// its edges built by hand.
std::vector<Edge> EdgesOf(const std::vector<DrawCase>& draws) {
    std::vector<Edge> edges;
    for (const DrawCase& d : draws)
        for (size_t t = 0; t + 2 < d.indices.size(); t += 3)
            AddEdges(edges, {d.vertices[size_t(d.indices[t])].clip, d.vertices[size_t(d.indices[t + 1])].clip,
                             d.vertices[size_t(d.indices[t + 2])].clip});
    return edges;
}

}  // namespace

TEST(GraphicsRasterPeer, OverlappingQuadsNearerWins) {
    ORVANE_REQUIRE_LIBRARY(kHaveMesa, "osmesa");
    // Two slanted quads, the nearer drawn first: depth decides, not order.
    DrawCase nearQuad, farQuad;
    // The depths cross inside the overlap: this quad runs from -0.2 at the bottom to 0.1 at the
    // top, the other from 0.3 on the left to -0.4 on the right. Drawing order alone cannot give
    // the right picture.
    nearQuad.vertices = {Clip({-0.7f, -0.6f, -0.2f, 1}), Clip({-0.5f, 0.5f, 0.1f, 1}), Clip({0.45f, 0.6f, 0.1f, 1}), Clip({0.3f, -0.55f, -0.2f, 1})};
    farQuad.vertices = {Clip({-0.2f, -0.9f, 0.3f, 1}), Clip({-0.1f, 0.9f, 0.3f, 1}), Clip({0.9f, 0.8f, -0.4f, 1}), Clip({0.8f, -0.8f, -0.4f, 1})};
    nearQuad.indices = farQuad.indices = {0, 1, 2, 0, 2, 3};
    nearQuad.color = {0, 1, 0, 1};
    farQuad.color = {1, 0, 0, 1};
    const std::vector<DrawCase> draws = {nearQuad, farQuad};
    Compare("quads", draws, EdgesOf(draws));
}

TEST(GraphicsRasterPeer, TriangleCrossingTheNearPlane) {
    ORVANE_REQUIRE_LIBRARY(kHaveMesa, "osmesa");
    const float zNear = 0.5f;
    const Mat4 proj = Mat4::Perspective(60, float(W) / float(H), zNear, 20);
    // The camera looks down -z, so c at z = 1 is behind it and gets w = -1; dividing by that would
    // mirror the point. Hence EdgesOf cannot be used here.
    const Vec3 a{-1, -0.5f, -3}, b{1.2f, -0.4f, -2}, c{0.1f, 0.8f, 1};
    auto clip = [&](const Vec3& p) { return proj * Vec4{p.x, p.y, p.z, 1}; };
    DrawCase d;
    d.vertices = {Clip(clip(a)), Clip(clip(b)), Clip(clip(c))};
    d.indices = {0, 1, 2};
    d.state.cull = 0;
    d.color = {0.2f, 0.6f, 1, 1};
    // Finds where a side meets z = -zNear. From b to c the share is (-0.5 + 2) / (1 + 2) = 0.5,
    // giving (0.65, 0.2, -0.5).
    auto onNear = [&](const Vec3& p, const Vec3& q) { return p + (q - p) * ((-zNear - p.z) / (q.z - p.z)); };
    std::vector<Edge> edges;
    // Cutting off c leaves four corners, listed in ring order as AddEdges needs them.
    AddEdges(edges, {clip(a), clip(b), clip(onNear(b, c)), clip(onNear(c, a))});
    Compare("near plane", {d}, edges);
}

TEST(GraphicsRasterPeer, TiltedTexturesBothFiltersAndWraps) {
    ORVANE_REQUIRE_LIBRARY(kHaveMesa, "osmesa");
    const Mat4 proj = Mat4::Perspective(60, float(W) / float(H), 0.3f, 100);
    struct Case {
        FilterMode filter;
        TextureWrapMode wrap;
        int side;
        float uvScale, uvOffset;
    };
    // Scale and offset push the coordinates past the texture so that wrapping matters: 1.5 and
    // -0.25 stretch 0..1 to -0.25..1.25, and 2 and -0.5 stretch it to -0.5..1.5.
    const Case cases[] = {
        {FilterMode::Point, TextureWrapMode::Repeat, 8, 2, 0},        // a checkerboard, twice
        {FilterMode::Point, TextureWrapMode::Clamp, 8, 1.5f, -0.25f},
        {FilterMode::Bilinear, TextureWrapMode::Clamp, 4, 1.5f, -0.25f},  // sampled between texels
        {FilterMode::Bilinear, TextureWrapMode::Repeat, 4, 2, -0.5f},
    };
    for (const Case& c : cases) {
        auto tex = std::make_shared<Texture2D>(c.side, c.side);
        tex->filterMode = c.filter;
        tex->wrapMode = c.wrap;
        // Side 8 gets the checkerboard, any other a colour ramp. The division by 3 reaches 1 at
        // index 3, so the ramp fits a side of 4.
        for (int j = 0; j < c.side; ++j)
            for (int i = 0; i < c.side; ++i)
                tex->SetPixel(i, j, c.side == 8 ? ((i + j) % 2 ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1})
                                                : Color{float(i) / 3, float(j) / 3, 0.5f, 1});
        // A floor at y = -1 from z = -2 to -14, with x from -4 to 4, mapped to 0..1 before scale
        // and offset. w grows from 2 to 14 across it, so coordinates interpolated without
        // perspective would miss Mesa's.
        auto v = [&](float x, float z) {
            return Clip(proj * Vec4{x, -1, z, 1}, {((x + 4) / 8) * c.uvScale + c.uvOffset, ((-z - 2) / 12) * c.uvScale + c.uvOffset});
        };
        DrawCase d;
        d.vertices = {v(-4, -2), v(-4, -14), v(4, -14), v(4, -2)};
        d.indices = {0, 1, 2, 0, 2, 3};
        d.texture = tex;
        const std::vector<DrawCase> draws = {d};
        // Only point sampling jumps at texel boundaries; bilinear changes smoothly there, so 0
        // turns that skipping off.
        Compare("texture " + std::to_string(int(c.filter)) + "/" + std::to_string(int(c.wrap)), draws, EdgesOf(draws),
                c.filter == FilterMode::Point ? c.side : 0);
    }
}

TEST(GraphicsRasterPeer, BlendPairsAndCullValues) {
    ORVANE_REQUIRE_LIBRARY(kHaveMesa, "osmesa");
    struct Blend {
        int src, dst;
    };
    // Over the blue quad, 5 and 10 give 0.4 * (1, 0.5, 0) + 0.6 * (0, 0, 1) = (0.4, 0.2, 0.6) and
    // alpha 0.16 + 0.6 = 0.76. The pair 1 and 0 stores the upper colour unchanged, alpha 0.4
    // included.
    for (const Blend b : {Blend{5, 10}, Blend{1, 0}}) {
        DrawCase under, over;
        under.vertices = {Clip({-0.8f, -0.8f, 0.5f, 1}), Clip({-0.8f, 0.6f, 0.5f, 1}), Clip({0.6f, 0.6f, 0.5f, 1}), Clip({0.6f, -0.8f, 0.5f, 1})};
        over.vertices = {Clip({-0.5f, -0.3f, 0, 1}), Clip({-0.3f, 0.9f, 0, 1}), Clip({0.9f, 0.7f, 0, 1}), Clip({0.7f, -0.5f, 0, 1})};
        under.indices = over.indices = {0, 1, 2, 0, 2, 3};
        under.color = {0, 0, 1, 1};
        over.color = {1, 0.5f, 0, 0.4f};
        over.state.srcBlend = over.state.srcBlendAlpha = b.src;
        over.state.dstBlend = over.state.dstBlendAlpha = b.dst;
        const std::vector<DrawCase> draws = {under, over};
        Compare("blend " + std::to_string(b.src) + "," + std::to_string(b.dst), draws, EdgesOf(draws));
    }
    for (int cull : {0, 1, 2}) {
        // A clockwise (front) triangle on the left, a counter-clockwise one on the right.
        DrawCase d;
        d.vertices = {Clip({-0.9f, -0.8f, 0, 1}), Clip({-0.6f, 0.8f, 0, 1}), Clip({-0.1f, -0.7f, 0, 1}),
                      Clip({0.1f, -0.7f, 0, 1}), Clip({0.6f, 0.8f, 0, 1}), Clip({0.9f, -0.8f, 0, 1})};
        // Both triangles list their corners clockwise; swapping the last two indices of the second
        // turns it counter-clockwise.
        d.indices = {0, 1, 2, 3, 5, 4};
        d.state.cull = cull;
        d.color = {1, 1, 0, 1};
        const std::vector<DrawCase> draws = {d};
        Compare("cull " + std::to_string(cull), draws, EdgesOf(draws));
        const Picture ours = Ours(draws);
        // Reads the red byte at row 24, columns 12 and 52, which lie well inside the left and
        // right triangles. This fixes which side each value removes without relying on Mesa: 1
        // drops the left, 2 the right, 0 neither.
        const bool left = ours.rgba[size_t((24 * W + 12) * 4)] != 0, right = ours.rgba[size_t((24 * W + 52) * 4)] != 0;
        EXPECT_EQ(left, cull != 1) << cull;
        EXPECT_EQ(right, cull != 2) << cull;
    }
}
