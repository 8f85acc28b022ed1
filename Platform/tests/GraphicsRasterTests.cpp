// The CPU raster: coverage, depth, clipping, attributes, culling and blending of the rasteriser;
// the sampler; executing recorded frames, captures and their PNGs; the stand-in shading.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/CommandBuffer.h"
#include "Platform/Graphics/DeviceProfile.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Light.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/PngWriter.h"
#include "Platform/Graphics/Primitives.h"
#include "Platform/Graphics/Raster/RasterDevice.h"
#include "Platform/Graphics/Raster/RasterShading.h"
#include "Platform/Graphics/Raster/Rasterizer.h"
#include "Platform/Graphics/Raster/Sampler.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;

namespace {

// A plain colour surface with depth, w x h, cleared to (0, 0, 0, 0) and far.
struct Canvas {
    int w, h;
    std::vector<Vec4> color;
    std::vector<float> depth;
    Canvas(int width, int height) : w(width), h(height), color(size_t(width * height)), depth(size_t(width * height), 1.f) {}
    RasterSurface surface() {
        RasterSurface s;
        s.width = w, s.height = h;
        s.color = color.data();
        s.format = RenderTextureFormat::ARGBFloat;
        s.depth = depth.data();
        s.viewport = Rect(0, 0, float(w), float(h));
        return s;
    }
    const Vec4& at(int x, int y) const { return color[size_t(y * w + x)]; }
};

// A vertex at a pixel position (x, y from the surface's first row) of a w x h surface, clip w 1.
RasterVertex AtPixel(float x, float y, int w, int h, float z = 0) {
    RasterVertex v;
    v.clip = {x / float(w) * 2 - 1, y / float(h) * 2 - 1, z, 1};
    return v;
}

FragmentFunction Solid(Vec4 c) {
    return [c](const Fragment&, Vec4& out) {
        out = c;
        return true;
    };
}

void Draw(Canvas& c, const RasterState& state, const std::vector<RasterVertex>& v, const std::vector<int>& idx,
          const FragmentFunction& fn, RasterStats* statsOut = nullptr) {
    RasterStats stats;
    Rasterizer::Draw(c.surface(), state, v.data(), v.size(), idx.data(), idx.size(), fn, stats);
    if (statsOut) *statsOut = stats;
}

// Clockwise on the surface (front facing): (x0, y0) (x0, y1) (x1, y1) (x1, y0).
std::vector<RasterVertex> Quad(float x0, float y0, float x1, float y1, int w, int h, float z = 0) {
    return {AtPixel(x0, y0, w, h, z), AtPixel(x0, y1, w, h, z), AtPixel(x1, y1, w, h, z), AtPixel(x1, y0, w, h, z)};
}
const std::vector<int> kQuad = {0, 1, 2, 0, 2, 3};

RasterState Additive() {
    RasterState s;
    s.srcBlend = s.dstBlend = s.srcBlendAlpha = s.dstBlendAlpha = 1;
    s.zTest = false;
    s.zWrite = false;
    return s;
}

}  // namespace

TEST(GraphicsRaster, FillRuleCoversEachPixelOnceAndTopLeftEdgesOnly) {
    // Quads drawn additively as two triangles: every covered pixel gets exactly one fragment, and
    // an edge through pixel centres keeps the pixels only on the quad's left and top (y up) edges.
    struct Case {
        float x0, y0, x1, y1;
        int firstX, lastX, firstY, lastY;  // covered pixels, inclusive
    };
    const Case cases[] = {
        {1, 1, 5, 4, 1, 4, 1, 3},                 // edges between centres
        {1.5f, 1.5f, 4.5f, 3.5f, 1, 3, 2, 3},     // edges on centres: left and top (y up) kept
        {0.2f, 0.7f, 6.9f, 5.2f, 0, 6, 1, 4},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);  // sides of powers of two: pixel positions survive clip space exactly
        Draw(canvas, Additive(), Quad(c.x0, c.y0, c.x1, c.y1, 8, 8), kQuad, Solid({0.25f, 0, 0, 0}));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
                EXPECT_FLOAT_EQ(canvas.at(x, y).x, in ? 0.25f : 0.f) << "quad " << c.x0 << "," << c.y0 << " pixel " << x << "," << y;
            }
    }
}

TEST(GraphicsRaster, NearerQuadWinsInEitherOrder) {
    for (bool nearFirst : {false, true}) {
        Canvas canvas(8, 8);
        RasterState s;
        const auto farQuad = Quad(0, 0, 6, 6, 8, 8, 0.5f), nearQuad = Quad(2, 2, 8, 8, 8, 8, -0.5f);
        if (nearFirst) Draw(canvas, s, nearQuad, kQuad, Solid({0, 1, 0, 1}));
        Draw(canvas, s, farQuad, kQuad, Solid({1, 0, 0, 1}));
        if (!nearFirst) Draw(canvas, s, nearQuad, kQuad, Solid({0, 1, 0, 1}));
        EXPECT_EQ(canvas.at(4, 4).y, 1.f) << nearFirst;  // overlap: the nearer
        EXPECT_EQ(canvas.at(1, 1).x, 1.f) << nearFirst;
        EXPECT_EQ(canvas.at(7, 7).y, 1.f) << nearFirst;
        EXPECT_FLOAT_EQ(canvas.depth[size_t(4 * 8 + 4)], 0.25f);  // -0.5 in -1..1
    }
}

TEST(GraphicsRaster, CullValuesAndWinding) {
    struct Case {
        int cull;
        bool clockwise, flip, drawn;
    };
    const Case cases[] = {
        {0, true, false, true},  {0, false, false, true}, {1, true, false, false}, {1, false, false, true},
        {2, true, false, true},  {2, false, false, false}, {2, true, true, false},  {1, false, true, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        RasterState s;
        s.cull = c.cull;
        s.flipWinding = c.flip;
        const std::vector<int> idx = c.clockwise ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 2, 1};
        RasterStats stats;
        Draw(canvas, s, Quad(0, 0, 4, 4, 4, 4), idx, Solid({1, 1, 1, 1}), &stats);
        EXPECT_EQ(canvas.at(0, 1).x == 1.f, c.drawn) << c.cull << c.clockwise << c.flip;
        EXPECT_EQ(stats.culled, c.drawn ? 0 : 1);
    }
}

TEST(GraphicsRaster, BlendPairs) {
    struct Case {
        int src, dst;
        Vec4 expected;
    };
    const Vec4 src{1, 0, 0, 0.25f}, dst{0, 0, 1, 1};
    const Case cases[] = {
        {5, 10, {0.25f, 0, 0.75f, 0.25f * 0.25f + 0.75f}},
        {1, 0, src},
        {1, 1, {1, 0, 1, 1.25f}},
        {0, 1, dst},
    };
    for (const Case& c : cases) {
        RasterState s;
        s.srcBlend = s.srcBlendAlpha = c.src;
        s.dstBlend = s.dstBlendAlpha = c.dst;
        Canvas canvas(2, 2);
        canvas.color.assign(4, dst);
        Draw(canvas, s, Quad(0, 0, 2, 2, 2, 2), kQuad, Solid(src));
        const Vec4 got = canvas.at(1, 1);
        EXPECT_NEAR(got.x, c.expected.x, 1e-6) << c.src << "," << c.dst;
        EXPECT_NEAR(got.z, c.expected.z, 1e-6) << c.src << "," << c.dst;
        EXPECT_NEAR(got.w, c.expected.w, 1e-6) << c.src << "," << c.dst;
    }
    // Writes go through the target's format: 8-bit channels round to 1/255.
    Canvas canvas(2, 2);
    RasterSurface s8 = canvas.surface();
    s8.format = RenderTextureFormat::ARGB32;
    RasterStats stats;
    const auto q = Quad(0, 0, 2, 2, 2, 2);
    Rasterizer::Draw(s8, RasterState{}, q.data(), q.size(), kQuad.data(), kQuad.size(), Solid({0.31f, 0.31f, 0.31f, 1}), stats);
    EXPECT_FLOAT_EQ(canvas.at(0, 0).x, std::round(0.31f * 255) / 255);
}

TEST(GraphicsRaster, NearPlaneClipMatchesTheTriangleCutInCameraSpace) {
    // A triangle with one corner behind the eye, projected: the raster's clip equals cutting it at
    // the near plane in camera space first.
    const float zNear = 0.5f;
    const Mat4 proj = Mat4::Perspective(60, 1, zNear, 20);
    const Vec3 a{-1, -0.5f, -3}, b{1.2f, -0.4f, -2}, c{0.1f, 0.8f, 1};  // c behind the eye (camera looks along -z)
    auto vertex = [&](const Vec3& p) {
        RasterVertex v;
        v.clip = proj * Vec4{p.x, p.y, p.z, 1};
        v.world = p;
        return v;
    };
    auto depthOf = [](const Fragment& f, Vec4& out) {
        out = {f.world.x, f.world.y, f.world.z, f.depth};
        return true;
    };
    RasterState s;
    s.cull = 0;
    Canvas clipped(32, 32), cut(32, 32);
    Draw(clipped, s, {vertex(a), vertex(b), vertex(c)}, {0, 1, 2}, depthOf);
    // Cut by hand at z = -zNear.
    auto onNear = [&](const Vec3& p, const Vec3& q) {
        const float t = (-zNear - p.z) / (q.z - p.z);
        return p + (q - p) * t;
    };
    const Vec3 bc = onNear(b, c), ca = onNear(c, a);
    Draw(cut, s, {vertex(a), vertex(b), vertex(bc), vertex(ca)}, {0, 1, 2, 0, 2, 3}, depthOf);
    int covered = 0, differing = 0;
    for (size_t i = 0; i < clipped.color.size(); ++i) {
        const bool inA = clipped.depth[i] < 1, inB = cut.depth[i] < 1;
        covered += inA;
        if (inA != inB) ++differing;  // only pixels whose centre is on the cut's shared edge may differ
        if (inA && inB) {
            EXPECT_NEAR(clipped.color[i].z, cut.color[i].z, 1e-3);
            EXPECT_GE(-clipped.color[i].z, zNear - 1e-3);
        }
    }
    EXPECT_GT(covered, 100);
    EXPECT_LE(differing, 2);
}

TEST(GraphicsRaster, TiltedCheckerboardUvIsPerspectiveCorrect) {
    // A floor quad seen at a slant: every pixel's uv equals the analytic uv where the pixel's ray
    // meets the plane; a point-sampled 8 x 8 checkerboard follows it away from its squares' edges.
    const int W = 64, H = 48;
    const Mat4 proj = Mat4::Perspective(60, float(W) / float(H), 0.3f, 100);
    const float y = -1;  // the floor, x -4..4, z -2..-14; uv (x+4)/8, (-z-2)/12
    auto vertex = [&](float x, float z) {
        RasterVertex v;
        v.clip = proj * Vec4{x, y, z, 1};
        v.uv = {(x + 4) / 8, (-z - 2) / 12};
        return v;
    };
    auto checker = std::make_shared<Texture2D>(8, 8);
    checker->filterMode = FilterMode::Point;
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) checker->SetPixel(i, j, (i + j) % 2 ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1});
    Canvas canvas(W, H);
    RasterState s;
    s.cull = 0;
    Draw(canvas, s, {vertex(-4, -2), vertex(-4, -14), vertex(4, -14), vertex(4, -2)}, kQuad, [&](const Fragment& f, Vec4& out) {
        const Vec4 t = Sampler::Sample(checker.get(), f.uv);
        out = {f.uv.x, f.uv.y, t.x, 1};
        return true;
    });
    const Mat4 inv = proj.inverse();
    int checked = 0;
    for (int py = 0; py < H; ++py)
        for (int px = 0; px < W; ++px) {
            if (canvas.depth[size_t(py * W + px)] >= 1) continue;
            const float nx = (px + 0.5f) / W * 2 - 1, ny = (py + 0.5f) / H * 2 - 1;
            const Vec3 dir = inv.MultiplyPoint({nx, ny, 1});
            const float t = y / dir.y;
            const Vec2 uv{(dir.x * t + 4) / 8, (-dir.z * t - 2) / 12};
            const Vec4& got = canvas.at(px, py);
            EXPECT_NEAR(got.x, uv.x, 2e-3) << px << "," << py;
            EXPECT_NEAR(got.y, uv.y, 2e-3) << px << "," << py;
            const float fu = uv.x * 8, fv = uv.y * 8;
            if (std::fabs(fu - std::round(fu)) > 0.05f && std::fabs(fv - std::round(fv)) > 0.05f) {
                const int expected = (int(std::floor(fu)) + int(std::floor(fv))) % 2;
                EXPECT_EQ(got.z, float(expected)) << px << "," << py;
                ++checked;
            }
        }
    EXPECT_GT(checked, 500);
}

TEST(GraphicsRaster, NonFiniteVertexDropsItsTriangleOnly) {
    Canvas canvas(4, 4);
    auto q = Quad(0, 0, 4, 4, 4, 4);
    q.push_back(AtPixel(1, 1, 4, 4));
    q.back().clip.x = std::nanf("");
    RasterStats stats;
    Draw(canvas, RasterState{}, q, {0, 1, 2, 0, 4, 3, 0, 2, 3}, Solid({1, 1, 1, 1}), &stats);
    EXPECT_EQ(stats.nonFinite, 1);
    EXPECT_EQ(canvas.at(3, 0).x, 1.f);
}

TEST(GraphicsRaster, SamplerFiltersAndWraps) {
    // 2 x 1: left black, right white (linear values equal to stored ones at 0 and 1).
    auto t = std::make_shared<Texture2D>(2, 1);
    t->SetPixel(0, 0, {0, 0, 0, 1});
    t->SetPixel(1, 0, {1, 1, 1, 1});
    struct Case {
        FilterMode filter;
        TextureWrapMode wrap;
        float u, expected;
    };
    const Case cases[] = {
        {FilterMode::Point, TextureWrapMode::Clamp, 0.2f, 0},   {FilterMode::Point, TextureWrapMode::Clamp, 0.7f, 1},
        {FilterMode::Point, TextureWrapMode::Repeat, 1.2f, 0},  {FilterMode::Point, TextureWrapMode::Clamp, 1.2f, 1},
        {FilterMode::Bilinear, TextureWrapMode::Clamp, 0.5f, 0.5f},  // between the centres
        {FilterMode::Bilinear, TextureWrapMode::Clamp, 0.0f, 0},     // clamped to the first texel
        {FilterMode::Bilinear, TextureWrapMode::Repeat, 0.0f, 0.5f},  // wraps to the last
        {FilterMode::Bilinear, TextureWrapMode::Clamp, 0.375f, 0.25f},
    };
    for (const Case& c : cases) {
        const Vec4 v = Sampler::Sample(t.get(), {c.u, 0.5f}, c.filter, c.wrap);
        EXPECT_NEAR(v.x, c.expected, 1e-5) << int(c.filter) << int(c.wrap) << " u " << c.u;
    }
    // Texture2D colour is decoded from sRGB; render textures read linear through Texels.
    t->SetPixel(0, 0, {0.5f, 0.5f, 0.5f, 0.5f});
    const Vec4 d = Sampler::Sample(t.get(), {0.25f, 0.5f}, FilterMode::Point, TextureWrapMode::Clamp);
    EXPECT_NEAR(d.x, Sampler::SrgbToLinear(128 / 255.f), 1e-5);
    EXPECT_NEAR(d.w, 128 / 255.f, 1e-5);
}

namespace {

struct GraphicsRasterDevice : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        GraphicsDevice::Reset();
        GraphicsDevice::SetRecordMode(RecordMode::Full);
        Shader::ClearGlobals();
        ShaderPrograms::Clear();
        RenderSettings::Reset();
        RasterShading::Reset();
        Screen::SetResolution(64, 48);
        Player::Step(0.02);
    }
    void TearDown() override {
        ShaderPrograms::Clear();
        GraphicsDevice::Reset();
        RenderSettings::Reset();
        RasterShading::Reset();
        Screen::SetResolution(1280, 720);
        Player::Reset();
    }

    static std::shared_ptr<Shader> MakeShader(const std::string& name) {
        auto s = std::make_shared<Shader>();
        s->name = name;
        return s;
    }
    // A 2 x 2 quad facing a camera that looks along +z.
    static std::shared_ptr<Mesh> QuadMesh() {
        auto m = std::make_shared<Mesh>();
        m->name = "quad";
        m->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
        m->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        m->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
        m->SetTriangles({0, 1, 2, 0, 2, 3});
        m->RecalculateBounds();
        return m;
    }
    static std::shared_ptr<Material> Drawn(const std::string& name, std::shared_ptr<Mesh> mesh, Vec3 at, const std::string& shader) {
        auto o = SceneObject::Create(name);
        o->transform()->position(at);
        o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
        auto r = o->AddComponent<MeshRenderer>();
        r->sharedMaterial = std::make_shared<Material>(MakeShader(shader));
        return r->sharedMaterial;
    }
    // The fixture world: a blue background, a red quad in front, a grey-shaded quad behind it.
    static void World() {
        auto cam = SceneObject::Create("Main Camera")->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        cam->backgroundColor = {0, 0, 1, 1};
        Drawn("front", QuadMesh(), {0, 0, 4}, "Unlit/Color")->SetColor("_Color", {1, 0, 0, 1});
        Drawn("back", QuadMesh(), {1, 1, 6}, "Stand-in/Missing");
    }
    // Steps frames until a capture of the screen, asked after the first, is taken.
    static Image8 Picture() {
        World();
        Player::Step(0.02);
        auto request = RasterDevice::Capture();
        EXPECT_TRUE(request);
        if (!request) return {};
        Player::Step(0.02);
        EXPECT_TRUE(request->taken());
        return request->image();
    }
    static int ToSrgbByte(float linear) { return int(std::lround(Sampler::LinearToSrgb(linear) * 255)); }
    static const uint8_t* Pixel(const Image8& img, int x, int rowFromTop) {
        return img.rgba.data() + (size_t(rowFromTop) * size_t(img.width) + size_t(x)) * 4;
    }
};

}  // namespace

TEST_F(GraphicsRasterDevice, RecordOnlyFramesAreUntouched) {
    World();
    Player::Step(0.02);
    const std::string recorded = GraphicsDevice::record().Canonical();
    EXPECT_FALSE(RasterDevice::HoldsTexels());
    EXPECT_EQ(RasterDevice::Capture(), nullptr);  // nothing executes: no picture to take

    Player::Reset();
    GraphicsDevice::SetExecution(Execution::Raster);
    World();
    Player::Step(0.02);
    EXPECT_TRUE(RasterDevice::HoldsTexels());
    // The same text but for the frame number in its first line.
    const std::string rastered = GraphicsDevice::record().Canonical();
    EXPECT_EQ(rastered.substr(rastered.find('\n')), recorded.substr(recorded.find('\n')));
}

TEST_F(GraphicsRasterDevice, CaptureAskedInFrameNIsTakenAfterFrameNPlusOne) {
    GraphicsDevice::SetExecution(Execution::Raster);
    World();
    Player::Step(0.02);
    auto request = RasterDevice::Capture();
    ASSERT_TRUE(request);
    const int asked = request->requestedFrame();
    EXPECT_FALSE(request->taken());
    Player::Step(0.02);
    ASSERT_TRUE(request->taken());
    EXPECT_EQ(request->takenFrame(), asked + 1);
    const Image8& img = request->image();
    ASSERT_EQ(img.width, 64);
    ASSERT_EQ(img.height, 48);
    // Centre: the red quad; a corner: the background; the far quad's free corner: flat grey.
    const uint8_t* centre = Pixel(img, 32, 24);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    const uint8_t* corner = Pixel(img, 0, 47);
    EXPECT_EQ(corner[2], 255);
    EXPECT_EQ(corner[0], 0);
    // The back quad spans x 0..2, y 0..2 at distance 6: its upper right is uncovered by the front.
    const uint8_t* grey = Pixel(img, 32 + 12, 24 - 12);
    const int expected = int(std::lround(Sampler::LinearToSrgb(RasterShading::kGrey) * 255));
    EXPECT_NEAR(grey[0], expected, 1);
    EXPECT_NEAR(grey[1], expected, 1);
}

TEST_F(GraphicsRasterDevice, PicturesAreDeterministicAndSurvivePng) {
    GraphicsDevice::SetExecution(Execution::Raster);
    const Image8 first = Picture();
    Player::Reset();
    GraphicsDevice::Reset();
    GraphicsDevice::SetExecution(Execution::Raster);
    const Image8 second = Picture();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    const auto bytes = PngWriter::Encode(first);
    EXPECT_EQ(bytes, PngWriter::Encode(second));
    auto decoded = Texture2D::DecodePng(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, first.width);
    EXPECT_EQ(decoded->pixels, first.rgba);
}

TEST_F(GraphicsRasterDevice, RasterOnCaptureRunsCamerasOnlyForACapture) {
    GraphicsDevice::SetExecution(Execution::Raster);
    const Image8 rastered = Picture();
    Player::Reset();
    GraphicsDevice::Reset();

    GraphicsDevice::SetExecution(Execution::RasterOnCapture);
    auto mask = std::make_shared<RenderTexture>(8, 8, 0, RenderTextureFormat::R8);
    mask->name = "mask";
    auto fill = std::make_shared<Material>(MakeShader("Task/Fill"));
    ShaderPrograms::RegisterPass("Task/Fill", 0, [](const PassTexel& t) { return Vec4{t.uv.x, 0, 0, 1}; });
    World();
    Graphics::Blit(nullptr, mask, fill, 0);  // a texture task outside every camera
    Player::Step(0.02);
    EXPECT_EQ(RasterDevice::screenWidth(), 0);  // no camera render executed
    ASSERT_TRUE(mask->HasTexels());
    EXPECT_NEAR(mask->Texels(0)[7].x, std::round(15.f / 16 * 255) / 255, 1e-6);
    // A texture task's own camera, rendered by hand outside the camera loop, executes too.
    auto task = SceneObject::Create("task camera")->AddComponent<Camera>();
    task->enabled(false);
    auto view = std::make_shared<RenderTexture>(64, 48, 24);
    task->targetTexture = view;
    task->Render();
    EXPECT_EQ(view->Texels(0)[size_t(24 * 64 + 32)].x, 1.f);
    EXPECT_EQ(RasterDevice::screenWidth(), 0);
    task->targetTexture = nullptr;
    auto request = RasterDevice::Capture();
    ASSERT_TRUE(request);
    Player::Step(0.02);
    ASSERT_TRUE(request->taken());
    EXPECT_TRUE(request->image() == rastered);
}

TEST_F(GraphicsRasterDevice, CaptureSizeAndTexelCaps) {
    GraphicsDevice::SetExecution(Execution::Raster);
    {
        LogCapture log;
        Screen::SetResolution(1921, 1080);
        EXPECT_EQ(RasterDevice::Capture(), nullptr);
        EXPECT_EQ(log.Count(LogType::Error), 1u);
        auto big = std::make_shared<RenderTexture>(1920, 1081, 0);
        EXPECT_EQ(RasterDevice::Capture(big), nullptr);
    }
    // 8000 x 8000 of colour and depth is past 256 MiB: drawn nowhere, warned once, recorded.
    LogCapture log;
    Screen::SetResolution(8000, 8000);
    World();
    Player::Step(0.02);
    Player::Step(0.02);
    EXPECT_EQ(log.Count(LogType::Warning), 1u);  // the budget, once; nothing reached shading
    EXPECT_TRUE(log.Contains("MiB"));
    EXPECT_FALSE(RasterDevice::HoldsTexels());
    EXPECT_EQ(GraphicsDevice::record().counts().draws, 2);
}

TEST_F(GraphicsRasterDevice, NonFiniteVertexIsCountedInTheRecord) {
    GraphicsDevice::SetExecution(Execution::Raster);
    auto mesh = QuadMesh();
    auto v = mesh->vertices();
    v[3].x = std::numeric_limits<float>::infinity();
    mesh->SetVertices(v);
    mesh->bounds(Bounds({0, 0, 0}, {2, 2, 0.1f}));
    SceneObject::Create("Main Camera")->AddComponent<Camera>();
    Drawn("broken", mesh, {0, 0, 4}, "Unlit/Color");
    Player::Step(0.02);
    EXPECT_EQ(GraphicsDevice::record().counts().droppedTriangles, 1);
}

TEST_F(GraphicsRasterDevice, LitHelperAndFogAgainstHandValues) {
    auto sun = SceneObject::Create("Sun")->AddComponent<Light>();
    sun->type = LightType::Directional;
    sun->transform()->rotation(Quat::Euler(90, 0, 0));  // noon: straight down
    sun->color = {1, 0.9f, 0.8f, 1};
    sun->intensity = 1;
    RasterShading::SetSunOrMoon(sun);
    ShadingGlobals g = RasterShading::Globals({0, 0, 0});
    ASSERT_TRUE(g.hasLight);
    EXPECT_NEAR(g.lightDirection.y, -1, 1e-5);
    const Color sky = RenderSettings::ambientSkyColor, eq = RenderSettings::ambientEquatorColor, gr = RenderSettings::ambientGroundColor;
    const Vec4 albedo{0.5f, 0.5f, 0.5f, 1};
    struct Case {
        Vec3 normal;
        Vec3 expected;
    };
    const Case noon[] = {
        {{0, 1, 0}, {0.5f * (sky.r + 1), 0.5f * (sky.g + 0.9f), 0.5f * (sky.b + 0.8f)}},  // facing the sun
        {{1, 0, 0}, {0.5f * eq.r, 0.5f * eq.g, 0.5f * eq.b}},                               // side: equator only
        {{0, -1, 0}, {0.5f * gr.r, 0.5f * gr.g, 0.5f * gr.b}},                              // underneath
    };
    for (const Case& c : noon) {
        const Vec4 lit = RasterShading::Lit(albedo, c.normal, g);
        EXPECT_NEAR(lit.x, c.expected.x, 1e-5);
        EXPECT_NEAR(lit.y, c.expected.y, 1e-5);
        EXPECT_NEAR(lit.z, c.expected.z, 1e-5);
        EXPECT_EQ(lit.w, 1.f);
    }
    // Midnight: a dim blue moon, low in the east, lights a west-facing... the normal toward it.
    auto moon = SceneObject::Create("Moon")->AddComponent<Light>();
    moon->type = LightType::Directional;
    moon->transform()->rotation(Quat::Euler(0, 90, 0));  // travelling along +x
    moon->color = {0.2f, 0.3f, 0.6f, 1};
    moon->intensity = 0.5f;
    RasterShading::SetSunOrMoon(moon);
    g = RasterShading::Globals({0, 0, 0});
    const Vec4 moonlit = RasterShading::Lit(albedo, {-1, 0, 0}, g);
    EXPECT_NEAR(moonlit.z, 0.5f * (eq.b + 0.3f), 1e-5);
    EXPECT_NEAR(RasterShading::Lit(albedo, {1, 0, 0}, g).z, 0.5f * eq.b, 1e-5);

    // Fog: off, linear near and far, exponential squared.
    const Vec4 red{1, 0, 0, 1};
    EXPECT_EQ(RasterShading::Fog(red, {0, 0, 15}, g).x, 1.f);
    RenderSettings::fog(true);
    RenderSettings::fogColor = {0, 0, 1, 1};
    RenderSettings::fogMode = FogMode::Linear;
    RenderSettings::fogStartDistance = 10;
    RenderSettings::fogEndDistance = 20;
    g = RasterShading::Globals({0, 0, 0});
    struct FogCase {
        float distance, red;
    };
    for (const FogCase& c : {FogCase{5, 1}, FogCase{15, 0.5f}, FogCase{30, 0}}) {
        const Vec4 f = RasterShading::Fog(red, {0, 0, c.distance}, g);
        EXPECT_NEAR(f.x, c.red, 1e-5) << c.distance;
        EXPECT_NEAR(f.z, 1 - c.red, 1e-5) << c.distance;
    }
    RenderSettings::fogMode = FogMode::ExponentialSquared;
    RenderSettings::fogDensity = 0.1f;
    EXPECT_NEAR(RasterShading::Fog(red, {0, 10, 0}, g).x, std::exp(-1.f), 1e-5);
}

TEST_F(GraphicsRasterDevice, BuiltInShadingOnASphereAndGreyForUnknown) {
    GraphicsDevice::SetExecution(Execution::Raster);
    auto white = std::make_shared<Texture2D>(2, 2);
    white->filterMode = FilterMode::Point;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) white->SetPixel(x, y, {0.5f, 0.5f, 0.5f, 1});
    // The stand-in a later world registers: lit colour.
    RasterShading::Register("Stand-in/Lit", [](const Fragment& f, const Material& m, const ShadingGlobals& g, const Sampler&) {
        const Color c = m.GetColor("_Color");
        return RasterShading::Lit({c.r, c.g, c.b, c.a}, f.normal, g);
    });
    auto sun = SceneObject::Create("Sun")->AddComponent<Light>();
    sun->type = LightType::Directional;
    sun->transform()->rotation(Quat::Euler(0, 0, 0));  // along +z: toward the sphere's far side
    RasterShading::SetSunOrMoon(sun);
    struct Case {
        std::string shader;
        Vec3 linear;  // the sphere's centre pixel, facing the camera (normal -z)
        int tolerance;  // the lit one: the tessellated normal there is a few degrees off -z
    };
    const Color eq = RenderSettings::ambientEquatorColor;
    const Case cases[] = {
        {"Unlit/Color", {0.25f, 0.5f, 1}, 1},
        {"Unlit/Texture", {Sampler::SrgbToLinear(128 / 255.f), Sampler::SrgbToLinear(128 / 255.f), Sampler::SrgbToLinear(128 / 255.f)}, 1},
        {"Stand-in/Lit", {0.25f * eq.r, 0.5f * eq.g, 1 * eq.b}, 4},
        {"Stand-in/Nothing", {0.5f, 0.5f, 0.5f}, 1},
    };
    LogCapture log;
    for (const Case& c : cases) {
        Player::Reset();
        auto cam = SceneObject::Create("Main Camera")->AddComponent<Camera>();
        cam->clearFlags = CameraClearFlags::SolidColor;
        auto m = Drawn("sphere", Primitives::SphereMesh(16, 32), {0, 0, 3}, c.shader);
        m->SetColor("_Color", {0.25f, 0.5f, 1, 1});
        m->SetTexture("_MainTex", white);
        Player::Step(0.02);
        auto request = RasterDevice::Capture();
        Player::Step(0.02);
        ASSERT_TRUE(request && request->taken());
        const uint8_t* p = Pixel(request->image(), 32, 24);
        EXPECT_NEAR(p[0], std::lround(Sampler::LinearToSrgb(c.linear.x) * 255), c.tolerance) << c.shader;
        EXPECT_NEAR(p[1], std::lround(Sampler::LinearToSrgb(c.linear.y) * 255), c.tolerance) << c.shader;
        EXPECT_NEAR(p[2], std::lround(Sampler::LinearToSrgb(c.linear.z) * 255), c.tolerance) << c.shader;
    }
    size_t mentions = 0;
    for (const auto& t : log.Texts()) mentions += t.find("Stand-in/Nothing") != std::string::npos;
    EXPECT_EQ(mentions, 1u);  // logged once over two frames
}

TEST_F(GraphicsRasterDevice, TextureTargetsAndCameraEventsAlikeOnEveryInterface) {
    // The fixture world into a render texture, a command buffer adding a small green quad after the
    // opaque queue: the same picture on bottom- and top-origin interfaces (flipped rows, reversed
    // depth), and the same as on the screen.
    auto green = std::make_shared<Material>(MakeShader("Unlit/Color"));
    green->SetColor("_Color", {0, 1, 0, 1});
    auto buffer = std::make_shared<CommandBuffer>();
    buffer->DrawMesh(QuadMesh(), Mat4::TRS({-0.5f, -0.5f, 3}, Quat::identity, {0.25f, 0.25f, 1}), green);
    std::vector<Image8> pictures;
    for (GraphicsDeviceType type : {GraphicsDeviceType::OpenGLES3, GraphicsDeviceType::Vulkan, GraphicsDeviceType::Direct3D11}) {
        for (bool intoTexture : {false, true}) {
            Player::Reset();
            GraphicsDevice::Reset();
            DeviceProfile profile = DeviceProfile::MidPhone();
            profile.graphicsDeviceType = type;
            GraphicsDevice::SetProfile(profile);
            GraphicsDevice::SetExecution(Execution::Raster);
            World();
            Camera* cam = Camera::allCameras().front().get();
            cam->AddCommandBuffer(CameraEvent::AfterForwardOpaque, buffer);
            auto rt = std::make_shared<RenderTexture>(64, 48, 24);
            rt->name = "view";
            if (intoTexture) cam->targetTexture = rt;
            Player::Step(0.02);
            auto request = RasterDevice::Capture(intoTexture ? rt : nullptr);
            ASSERT_TRUE(request);
            Player::Step(0.02);
            ASSERT_TRUE(request->taken());
            pictures.push_back(request->image());
            if (intoTexture) {
                // Read-backs see the result: the quad's texel in the middle of the texture.
                EXPECT_EQ(rt->Texels(0)[size_t(24 * 64 + 32)].x, 1.f) << int(type);
            }
        }
    }
    const uint8_t* g = Pixel(pictures[0], 32 - 8, 24 + 8);  // the green quad, left and down of the centre
    EXPECT_EQ(g[1], 255);
    EXPECT_EQ(g[0], 0);
    for (size_t i = 1; i < pictures.size(); ++i) EXPECT_TRUE(pictures[i] == pictures[0]) << "picture " << i;
}

TEST_F(GraphicsRasterDevice, SkyStepShadesOnlyWhereNothingWasDrawn) {
    // A skybox stand-in colouring by the view ray's height: above the horizon blue-ish, below
    // dark; the quad in front stays red.
    RasterShading::Register("Skybox/Stand-in", [](const Fragment& f, const Material&, const ShadingGlobals&, const Sampler&) {
        return f.normal.y >= 0 ? Vec4{0, 0.5f, 1, 1} : Vec4{0.1f, 0.1f, 0.1f, 1};
    });
    RenderSettings::skybox = std::make_shared<Material>(MakeShader("Skybox/Stand-in"));
    GraphicsDevice::SetExecution(Execution::Raster);
    auto cam = SceneObject::Create("Main Camera")->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::Skybox;
    Drawn("front", QuadMesh(), {0, 0, 4}, "Unlit/Color")->SetColor("_Color", {1, 0, 0, 1});
    Player::Step(0.02);
    auto request = RasterDevice::Capture();
    Player::Step(0.02);
    ASSERT_TRUE(request && request->taken());
    const Image8& img = request->image();
    EXPECT_EQ(Pixel(img, 2, 2)[2], 255);     // top row: above the horizon
    EXPECT_EQ(Pixel(img, 2, 45)[2], ToSrgbByte(std::round(0.1f * 255) / 255));  // below it (the screen keeps 8 bits)
    EXPECT_EQ(Pixel(img, 32, 24)[0], 255);  // the quad, nearer than the sky
    EXPECT_EQ(Pixel(img, 32, 24)[2], 0);
}

TEST_F(GraphicsRasterDevice, ReleasedTargetsGiveTheirTexelsBack) {
    // A long run makes and frees targets: what the raster held for one goes with it.
    GraphicsDevice::SetExecution(Execution::Raster);
    World();
    Camera* cam = Camera::allCameras().front().get();
    auto rt = std::make_shared<RenderTexture>(64, 48, 24);
    cam->targetTexture = rt;
    Player::Step(0.02);
    EXPECT_TRUE(RasterDevice::HoldsTexels());
    EXPECT_EQ(rt->Texels(0)[size_t(24 * 64 + 32)].x, 1.f);
    cam->targetTexture = nullptr;
    cam->enabled(false);
    rt->Release();
    EXPECT_FALSE(RasterDevice::HoldsTexels());
}

TEST_F(GraphicsRasterDevice, BlitProgramOntoTheScreenAndLitNormalsUnderScale) {
    GraphicsDevice::SetExecution(Execution::Raster);
    auto post = std::make_shared<Material>(MakeShader("Post/Gradient"));
    ShaderPrograms::RegisterPass("Post/Gradient", 0, [](const PassTexel& t) { return Vec4{t.uv.x, 0, 0, 1}; });
    Graphics::Blit(nullptr, nullptr, post, 0);
    auto request = RasterDevice::Capture();
    Player::Step(0.02);
    ASSERT_TRUE(request && request->taken());
    EXPECT_EQ(Pixel(request->image(), 63, 10)[0], ToSrgbByte(std::round(63.5f / 64 * 255) / 255));
    EXPECT_EQ(Pixel(request->image(), 0, 10)[0], ToSrgbByte(std::round(0.5f / 64 * 255) / 255));

    // A slanted quad (plane x = z, normal (1, 0, -1)) squashed along x: its surface's normal becomes
    // (2, 0, -1) / sqrt 5, and a light travelling against that lights it fully.
    RasterShading::Register("Stand-in/Lit", [](const Fragment& f, const Material&, const ShadingGlobals& g, const Sampler&) {
        return RasterShading::Lit({1, 1, 1, 1}, f.normal, g);
    });
    RenderSettings::ambientEquatorColor = {0, 0, 0, 1};
    RenderSettings::ambientSkyColor = {0, 0, 0, 1};
    RenderSettings::ambientGroundColor = {0, 0, 0, 1};
    auto sun = SceneObject::Create("Sun")->AddComponent<Light>();
    sun->transform()->rotation(Quat::Euler(0, -63.4349488f, 0));  // along (-2, 0, 1) / sqrt 5
    RasterShading::SetSunOrMoon(sun);
    auto cam = SceneObject::Create("Main Camera")->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    auto slanted = std::make_shared<Mesh>();
    slanted->SetVertices({{-1, -1, -1}, {-1, 1, -1}, {1, 1, 1}, {1, -1, 1}});
    const Vec3 n = Vec3{1, 0, -1}.Normalized();
    slanted->SetNormals({n, n, n, n});
    slanted->SetTriangles({0, 1, 2, 0, 2, 3});
    slanted->RecalculateBounds();
    auto o = SceneObject::Create("slanted");
    o->transform()->position({0, 0, 4});
    o->transform()->localScale = {0.5f, 1, 1};
    o->AddComponent<MeshFilter>()->sharedMesh = slanted;
    o->AddComponent<MeshRenderer>()->sharedMaterial = std::make_shared<Material>(MakeShader("Stand-in/Lit"));
    Player::Step(0.02);
    request = RasterDevice::Capture();
    Player::Step(0.02);
    ASSERT_TRUE(request && request->taken());
    EXPECT_NEAR(Pixel(request->image(), 32, 24)[0], 255, 1);
}
