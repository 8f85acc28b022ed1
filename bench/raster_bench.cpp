// The CPU raster drawing one 640 x 360 picture of 64 grid meshes of 2,048 triangles (the sample
// world's block meshes), each with its own 256 x 256 RGBA texture, in perspective with depth test
// and "Unlit/Texture", against Mesa's off-screen renderer drawing the same triangles with
// fixed-function texturing, depth test on, one thread. The aim: at least 0.2 of Mesa's rate, a
// picture under 250 ms, and 0 heap allocations per steady picture.
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/CountingAllocator.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Raster/RasterDevice.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Time/TestClock.h"

#ifdef ORVANE_HAVE_OSMESA
// Builds a world of 64 textured grids and times one picture of it, drawn by the CPU raster through
// Player::Step and, where Mesa is built in, by an OSMesa context. Grid and World feed both sides:
// the Mesa side takes the camera's matrices, the mesh arrays and the textures in g_textures, then
// makes its own GL calls. The world lives in shared state, so each benchmark resets the player and
// the device before building it.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#endif

namespace {

using namespace Platform;

constexpr int kSide = 8;     // 8 x 8 blocks
constexpr int kCells = 32;   // 32 x 32 quads: 2,048 triangles a block
// Side of a block in world units. Blocks are also placed this far apart, so they meet edge to edge
// and a row of 8 spans 128.
constexpr float kBlock = 16;

// 32 quads need 33 points a side, so the grid has 33 x 33 = 1,089 vertices, laid row by row along
// x. The UVs run from 0 to 1, which spreads the texture once over the block.
std::shared_ptr<Mesh> Grid() {
    auto m = std::make_shared<Mesh>();
    std::vector<Vec3> v;
    std::vector<Vec2> uv;
    std::vector<int> t;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float x = kBlock * float(i) / kCells, z = kBlock * float(j) / kCells;
            v.push_back({x, 0.5f * std::sin(x * 0.7f) * std::cos(z * 0.5f), z});
            uv.push_back({float(i) / kCells, float(j) / kCells});
        }
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            // For i = 2, j = 1 this gives a = 35, b = 36, c = 68 and d = 69. The two triangles
            // share the edge a-d and wind the same way.
            const int a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
            t.insert(t.end(), {a, c, d, a, d, b});
        }
    m->SetVertices(v);
    m->SetUVs(uv);
    m->SetTriangles(t);
    m->RecalculateBounds();
    return m;
}

// World only appends, so the Mesa benchmark clears this before building; entry k is then the
// texture of block k.
std::vector<std::shared_ptr<Texture2D>> g_textures;

void World() {
    // The Mesa side repeats this size in its frame buffer and viewport; change them together, or
    // the two pictures differ in pixel count.
    Screen::SetResolution(640, 360);
    auto camObject = SceneObject::Create("Main Camera");
    camObject->transform()->position({kSide * kBlock / 2, 40, -20});
    camObject->transform()->rotation(Quat::Euler(40, 0, 0));
    auto cam = camObject->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    // The farthest corner of the blocks is about 166 units from the camera, so the far plane cuts
    // none of them.
    cam->farClipPlane = 500;
    auto shader = std::make_shared<Shader>();
    shader->name = "Unlit/Texture";
    auto mesh = Grid();
    for (int k = 0; k < kSide * kSide; ++k) {
        auto tex = std::make_shared<Texture2D>(256, 256);
        // Byte 0 is 0 in texture 0 and 31 in texture 1. As 31 is odd, the 64 start values all
        // differ modulo 256, so no two textures are alike.
        for (size_t p = 0; p < tex->pixels.size(); ++p) tex->pixels[p] = static_cast<uint8_t>((p * 7 + size_t(k) * 31) & 0xFF);
        auto o = SceneObject::Create("block");
        // k runs along x first: block 10 is column 2 of row 1, at x = 32, z = 16.
        o->transform()->position({float(k % kSide) * kBlock, 0, float(k / kSide) * kBlock});
        o->AddComponent<MeshFilter>()->sharedMesh = mesh;
        auto r = o->AddComponent<MeshRenderer>();
        r->sharedMaterial = std::make_shared<Material>(shader);
        r->sharedMaterial->SetTexture("_MainTex", tex);
        g_textures.push_back(tex);
    }
}

void BM_RasterPicture(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    GraphicsDevice::Reset();
    GraphicsDevice::SetExecution(Execution::Raster);
    World();
    for (int i = 0; i < 3; ++i) Player::Step(0.02);  // surfaces and records settle
    uint64_t allocs = 0, pictures = 0;
    for (auto _ : state) {
        // Read right before and after the step, so allocations made outside it are not counted.
        const uint64_t before = OrvaneBench::g_allocs.load();
        Player::Step(0.02);
        allocs += OrvaneBench::g_allocs.load() - before;
        ++pictures;
    }
    state.counters["allocs_per_picture"] = pictures ? double(allocs) / double(pictures) : 0;
    state.counters["draws"] = GraphicsDevice::record().counts().draws;
    GraphicsDevice::Reset();
    Player::Reset();
}
BENCHMARK(BM_RasterPicture)->Unit(benchmark::kMillisecond);

#ifdef ORVANE_HAVE_OSMESA
void BM_MesaPicture(benchmark::State& state) {
    TestClock clock;
    Player::Reset();
    GraphicsDevice::Reset();
    g_textures.clear();
    World();
    Camera* cam = Camera::allCameras().front().get();
    const Mat4 viewProjection = cam->projectionMatrix() * cam->worldToCameraMatrix();
    auto mesh = Grid();
    // Set before the context is created, because Mesa's software driver reads it when it starts
    // up.
    setenv("LP_NUM_THREADS", "1", 1);
    std::vector<uint8_t> frame(size_t(640 * 360 * 4));
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!ctx || !OSMesaMakeCurrent(ctx, frame.data(), GL_UNSIGNED_BYTE, 640, 360)) {
        state.SkipWithError("no Mesa context");
        return;
    }
    std::vector<GLuint> names(g_textures.size());
    glGenTextures(GLsizei(names.size()), names.data());
    for (size_t k = 0; k < names.size(); ++k) {
        glBindTexture(GL_TEXTURE_2D, names[k]);
        const auto raw = g_textures[k]->GetRawTextureData();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        // Only level 0 is uploaded. The default minifying filter expects mipmaps, and without them
        // the texture would be incomplete and not applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glViewport(0, 0, 640, 360);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    // Projection stays the identity, since the loop loads the whole model-view-projection product
    // into the modelview matrix.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // No buffer object is bound, so GL reads these arrays at each draw; they must stay in place
    // until the loop ends.
    glVertexPointer(3, GL_FLOAT, 0, mesh->vertices().data());
    glTexCoordPointer(2, GL_FLOAT, 0, mesh->uv().data());
    const auto& tris = mesh->triangles();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int k = 0; k < kSide * kSide; ++k) {
            const Mat4 mvp = viewProjection * Mat4::TRS({float(k % kSide) * kBlock, 0, float(k / kSide) * kBlock}, Quat::identity, Vec3::one);
            glLoadMatrixf(mvp.m);
            glBindTexture(GL_TEXTURE_2D, names[size_t(k)]);
            glDrawElements(GL_TRIANGLES, GLsizei(tris.size()), GL_UNSIGNED_INT, tris.data());
        }
        // Waits for the drawing to end, so that each pass pays for its own picture.
        glFinish();
    }
    glDeleteTextures(GLsizei(names.size()), names.data());
    OSMesaDestroyContext(ctx);
    g_textures.clear();
    Player::Reset();
}
BENCHMARK(BM_MesaPicture)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef ORVANE_HAVE_OSMESA
    // Mesa's time over the raster's: 40 ms against 200 ms gives 0.2.
    reporter.PrintRatio("raster picture (aim >= 0.2)", "BM_RasterPicture", "BM_MesaPicture", "Mesa");
#else
    std::printf("peer missing: osmesa (bench_raster built without Mesa's off-screen renderer)\n");
#endif
    benchmark::Shutdown();
    return 0;
}
