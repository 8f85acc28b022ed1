// Immediate draws, command buffers at camera events, pass programs writing texels through their
// format, and the GPU projection per interface.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/CommandBuffer.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;

namespace {

// Starts each test from empty static state: no scene, default device, no shader globals and no
// registered pass programs. Tests then draw and inspect either the frame record, which lists what
// was asked for, or the texels, which show what a pass program wrote.
struct GraphicsDraw : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        GraphicsDevice::Reset();
        // Full mode keeps the individual items that these tests read; it has to be set before the
        // step below, because a mode takes effect from the next record.
        GraphicsDevice::SetRecordMode(RecordMode::Full);
        Shader::ClearGlobals();
        ShaderPrograms::Clear();
        Player::Step(0.02);  // a record of its own
    }
    void TearDown() override {
        // A program may capture a test's locals by reference, as the first test's does, so it must
        // not stay registered for a later test.
        ShaderPrograms::Clear();
        GraphicsDevice::Reset();
        Player::Reset();
    }

    // clipKeyword names the keyword that, when enabled, makes mesh vertices count as clip-space
    // positions. Left empty, the shader has no such switch.
    static std::shared_ptr<Shader> MakeShader(const std::string& name, int passes = 1, std::string clipKeyword = {}) {
        auto s = std::make_shared<Shader>();
        s->name = name;
        s->passCount = passes;
        s->clipSpaceKeyword = std::move(clipKeyword);
        return s;
    }
    // Create is not called here; the tests bind the texture or blit into it directly. It has no
    // depth bits.
    static std::shared_ptr<RenderTexture> Target(int w, int h, RenderTextureFormat f, const std::string& name = "rt") {
        auto rt = std::make_shared<RenderTexture>(w, h, 0, f);
        rt->name = name;
        return rt;
    }
    // Builds a quad covering the whole of clip space, with corners in the order bottom left, top
    // left, top right, bottom right. The flipped one has v = 1 at the bottom and v = 0 at the top.
    static std::shared_ptr<Mesh> ClipQuad(bool flipped) {
        auto m = std::make_shared<Mesh>();
        m->name = "quad";
        m->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
        if (flipped) m->SetUVs({{0, 1}, {0, 0}, {1, 0}, {1, 1}});
        else m->SetUVs({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way.
        m->SetTriangles({0, 2, 1, 0, 3, 2});
        return m;
    }
    // Reduces the current record to its item kinds, so a test can compare a whole sequence at
    // once.
    static std::vector<FrameItemKind> Kinds() {
        std::vector<FrameItemKind> out;
        for (const auto& i : GraphicsDevice::record().items()) out.push_back(i.kind);
        return out;
    }
};

// The value a texel holds: the program's, as the format stores it.
TEST_F(GraphicsDraw, ABlitThroughARegisteredPassFillsTheTargetRoundedByFormat) {
    auto mat = std::make_shared<Material>(MakeShader("Test/Fill"));
    // Each channel tests a different case. In 8 bits 0.31 * 255 = 79.05 stores as 79, 1.7 clamps
    // to 1, -0.25 clamps to 0 and 0.50196 * 255 = 127.9998 stores as 128. As a half, -0.25 is
    // exact and 0.50196 rounds to 1028 / 2048.
    const Vec4 value{0.31f, 1.7f, -0.25f, 0.50196f};
    ShaderPrograms::RegisterPass("Test/Fill", 0, [&](const PassTexel&) { return value; });
    struct Case {
        RenderTextureFormat format;
        Vec4 expected;
    } cases[] = {
        // Half floats: 0.31 is 0.31005859375 at ten mantissa bits; 1.7 is 1.7001953125.
        {RenderTextureFormat::ARGBHalf, {0.31005859375f, 1.7001953125f, -0.25f, 0.501953125f}},
        // One 8-bit channel: the rest reads (0, 0, 1).
        {RenderTextureFormat::R8, {79.f / 255, 0, 0, 1}},
        // Four 8-bit channels, clamped.
        {RenderTextureFormat::ARGB32, {79.f / 255, 1, 0, 128.f / 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RenderTextureFormatName(c.format));
        auto rt = Target(4, 2, c.format);
        // The source can be null because the program ignores its input.
        Graphics::Blit(nullptr, rt, mat, 0);
        const auto& texels = rt->Texels(0);
        ASSERT_EQ(texels.size(), 8u);
        for (const Vec4& t : texels) {
            EXPECT_FLOAT_EQ(t.x, c.expected.x);
            EXPECT_FLOAT_EQ(t.y, c.expected.y);
            EXPECT_FLOAT_EQ(t.z, c.expected.z);
            EXPECT_FLOAT_EQ(t.w, c.expected.w);
        }
    }
    const auto& items = GraphicsDevice::record().items();
    // No frame is stepped in the loop, so the three blits share one record, and binding their
    // targets adds no items.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, FrameItemKind::Blit);
    EXPECT_TRUE(items[0].ran);
    EXPECT_EQ(GraphicsDevice::record().Snapshot(items[0]).shaderName(), "Test/Fill");
}

TEST_F(GraphicsDraw, HalfRoundingAtItsEdges) {
    // 65504 is the largest finite half and the spacing there is 32, so the midpoint to the next
    // step is 65520. Anything just below it falls back to 65504; the midpoint itself goes to
    // infinity.
    EXPECT_EQ(RenderTexture::RoundHalf(65504.f), 65504.f);
    EXPECT_EQ(RenderTexture::RoundHalf(65519.f), 65504.f);
    EXPECT_TRUE(std::isinf(RenderTexture::RoundHalf(65520.f)));
    // Above 1 a half steps by 1/1024, so 1/2048 lies exactly between two values and the even
    // mantissa wins. 3/2048 lies between 1/1024 and 2/1024, where the even one is the upper.
    EXPECT_EQ(RenderTexture::RoundHalf(1.f + 1.f / 2048), 1.f);                 // a tie rounds to even
    EXPECT_EQ(RenderTexture::RoundHalf(1.f + 3.f / 2048), 1.f + 2.f / 1024);    // and up to even
    // The smallest subnormal is 2^-24, about 5.96e-8. Half of it is about 2.98e-8, so 3e-8 rounds
    // up to it and the 2e-8 below rounds to zero.
    EXPECT_EQ(RenderTexture::RoundHalf(3e-8f), 5.9604644775390625e-08f);        // the smallest subnormal
    EXPECT_EQ(RenderTexture::RoundHalf(2e-8f), 0.f);
    EXPECT_EQ(RenderTexture::RoundHalf(-2.5f), -2.5f);
    // NaN never equals itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(RenderTexture::RoundHalf(NAN)));
}

TEST_F(GraphicsDraw, WithoutAProgramOnlyTheRecordChanges) {
    auto mat = std::make_shared<Material>(MakeShader("Test/None"));
    auto src = Target(4, 4, RenderTextureFormat::ARGB32, "src");
    auto rt = Target(4, 4, RenderTextureFormat::ARGB32);
    Graphics::Blit(src, rt, mat, 0);
    // The blit is recorded but allocates no texels, which is how a test can tell that no pass ran.
    EXPECT_FALSE(rt->HasTexels());
    EXPECT_EQ(mat->GetTexture("_MainTex"), src);  // the renderer's blit binds its source
    const auto& items = GraphicsDevice::record().items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].ran);
    // The newline in the searched text matters: an item whose program ran has "ran" after the pass
    // number, so this also shows that it did not.
    EXPECT_NE(GraphicsDevice::record().Canonical().find("Blit src#1 -> rt#1 snapshot 0 shaderPass 0\n"), std::string::npos)
        << GraphicsDevice::record().Canonical();
}

// A four-vertex quad in clip space (the shader's clip keyword on) runs the pass per texel with the
// quad's coordinates; on a top-origin interface texel row 0 is clip +1, so the flipped quad puts
// v = 0 on the first row there as the plain quad does on OpenGL.
TEST_F(GraphicsDraw, AClipSpaceQuadRunsThePassWithItsCoordinates) {
    auto mat = std::make_shared<Material>(MakeShader("Test/UV", 1, "CLIP"));
    // Writes the coordinates into red and green, so the texels themselves show how the quad was
    // mapped.
    ShaderPrograms::RegisterPass("Test/UV", 0, [](const PassTexel& t) { return Vec4{t.uv.x, t.uv.y, 0, 1}; });
    // Texels are sampled at their centres: with four rows the first is at 0.5 / 4 = 0.125 and the
    // last at 3.5 / 4 = 0.875. On OpenGL row 0 is the bottom, where the plain quad has v = 0.125.
    // On Vulkan row 0 is the top, where the flipped quad has v = 0.125.
    struct Case {
        GraphicsDeviceType api;
        bool flipped;
        float firstRowV;
    } cases[] = {
        {GraphicsDeviceType::OpenGLES3, false, 0.125f},
        {GraphicsDeviceType::OpenGLES3, true, 0.875f},
        {GraphicsDeviceType::Vulkan, true, 0.125f},
        {GraphicsDeviceType::Vulkan, false, 0.875f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(GraphicsDeviceTypeName(c.api)) + (c.flipped ? " flipped" : ""));
        DeviceProfile p;
        p.graphicsDeviceType = c.api;
        GraphicsDevice::SetProfile(p);
        // A new target for each case, so the check for missing texels is not misled by an earlier
        // draw. The float format stores the coordinates unrounded.
        auto rt = Target(4, 4, RenderTextureFormat::ARGBFloat);
        Graphics::SetRenderTarget(rt);
        // DrawMeshNow takes no material; it draws with the pass bound here.
        ASSERT_TRUE(mat->SetPass(0));
        // Without the keyword the quad is transformed (no camera: identities) and still covers
        // clip space; with a far model matrix it does not, and nothing runs.
        Graphics::DrawMeshNow(ClipQuad(c.flipped), Mat4::TRS({5, 0, 0}, Quat::identity, Vec3::one));
        EXPECT_FALSE(rt->HasTexels());
        // The keyword is switched on after SetPass and still counts, so it is looked up when the
        // draw happens.
        Shader::EnableKeyword("CLIP");
        // The same matrix as before, which moved the quad to x from 4 to 6 and out of view. Now
        // the vertices are taken as clip positions, the matrix is ignored and the target is
        // covered.
        Graphics::DrawMeshNow(ClipQuad(c.flipped), Mat4::TRS({5, 0, 0}, Quat::identity, Vec3::one));
        // Switched off again because the next case starts with a draw that must be transformed.
        Shader::DisableKeyword("CLIP");
        const auto& texels = rt->Texels(0);
        // Texels are stored row by row, so index 0 is the first texel of the first row and 15 the
        // last of the last row.
        EXPECT_FLOAT_EQ(texels[0].x, 0.125f);
        EXPECT_FLOAT_EQ(texels[0].y, c.firstRowV);
        EXPECT_FLOAT_EQ(texels[15].x, 0.875f);
        EXPECT_FLOAT_EQ(texels[15].y, 1 - c.firstRowV);
    }
}

TEST_F(GraphicsDraw, ViewportLimitsTheTexelsAPassWrites) {
    auto mat = std::make_shared<Material>(MakeShader("Test/One", 1, "CLIP"));
    ShaderPrograms::RegisterPass("Test/One", 0, [](const PassTexel&) { return Vec4{1, 1, 1, 1}; });
    auto rt = Target(4, 4, RenderTextureFormat::R8);
    Graphics::SetRenderTarget(rt, nullptr, RenderBufferLoadAction::DontCare, RenderBufferStoreAction::Store);
    // Offset 2 and width 2 leave columns 2 and 3 of the four, at full height.
    GL::Viewport({2, 0, 2, 4});
    // Here the clip keyword is set on the material; it works as the global one does.
    mat->EnableKeyword("CLIP");
    ASSERT_TRUE(mat->SetPass(0));
    Graphics::DrawMeshNow(ClipQuad(false), Mat4::identity);
    const auto& texels = rt->Texels(0);
    // Columns outside the viewport read 0 even though the target was bound with DontCare.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(texels[static_cast<size_t>(y * 4 + x)].x, x >= 2 ? 1.f : 0.f) << x << "," << y;
    const std::string text = GraphicsDevice::record().Canonical();
    EXPECT_NE(text.find("SetTarget rt#1 rt#1 load DontCare store Store\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Viewport [2 0 2 4]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shaderPass 0 ran\n"), std::string::npos) << text;
    // The shader has one pass, so index 1 is out of range and SetPass reports false.
    EXPECT_FALSE(mat->SetPass(1));
}

TEST_F(GraphicsDraw, TheRenderersBlitWithoutMaterialAndCopyTextureMoveTexels) {
    auto fill = std::make_shared<Material>(MakeShader("Test/Fill"));
    // t.x is the texel's column, so index 1 of a 2 x 2 target holds red 1. Green 0.5 is there to
    // show which copies lose it.
    ShaderPrograms::RegisterPass("Test/Fill", 0, [](const PassTexel& t) { return Vec4{static_cast<float>(t.x), 0.5f, 0, 1}; });
    auto a = Target(2, 2, RenderTextureFormat::ARGBFloat, "a");
    Graphics::Blit(nullptr, a, fill, 0);
    auto b = Target(2, 2, RenderTextureFormat::R8, "b");
    // Without a material the source texels are copied and then stored by the destination's format.
    Graphics::Blit(a, b);
    EXPECT_EQ(b->Texels(0)[1].x, 1.f);
    EXPECT_EQ(b->Texels(0)[1].y, 0.f);  // R8 drops it
    auto c = Target(2, 2, RenderTextureFormat::ARGBFloat, "c");
    Graphics::CopyTexture(a, c);
    EXPECT_EQ(c->Texels(0)[1].y, 0.5f);
    Graphics::CopyTexture(a, Target(4, 4, RenderTextureFormat::ARGBFloat));  // refused: sizes differ
    // The refused copy is not counted.
    EXPECT_EQ(GraphicsDevice::record().counts().copies, 1);
    // The two CopyTexture calls after the blit leave the binding alone, so b is still active.
    EXPECT_EQ(RenderTexture::active().get(), b.get());  // a blit leaves its destination bound
}

TEST_F(GraphicsDraw, GPUProjectionPerInterface) {
    const Mat4 p = Mat4::Perspective(60, 16.f / 9, 0.3f, 1000);
    // Rewrites the depth row as half of w minus z. After the divide, -1 becomes 0.5 * (1 + 1) = 1
    // and 1 becomes 0.5 * (1 - 1) = 0, which reverses the range and narrows it to 0..1.
    auto zReversed = [&](const Mat4& m) {
        Mat4 out = m;
        for (int c = 0; c < 4; ++c) out(2, c) = 0.5f * m(3, c) - 0.5f * m(2, c);
        return out;
    };
    // Negates the row that yields clip y. The matrix is taken by value, so the caller's stays
    // unchanged.
    auto yFlipped = [](Mat4 m) {
        for (int c = 0; c < 4; ++c) m(1, c) = -m(1, c);
        return m;
    };
    // Depth reverses off OpenGL whatever the target is. The y flip needs both a top-origin
    // interface and a texture target, so the Vulkan screen row has none.
    struct Case {
        GraphicsDeviceType api;
        bool intoTexture;
        Mat4 expected;
    } cases[] = {
        {GraphicsDeviceType::OpenGLES3, true, p},
        {GraphicsDeviceType::OpenGLES2, false, p},
        {GraphicsDeviceType::Vulkan, false, zReversed(p)},
        {GraphicsDeviceType::Vulkan, true, yFlipped(zReversed(p))},
        {GraphicsDeviceType::Metal, true, yFlipped(zReversed(p))},
        {GraphicsDeviceType::XboxOneD3D12, true, yFlipped(zReversed(p))},
        {GraphicsDeviceType::PlayStation4, true, zReversed(p)},  // not top-origin: z only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(GraphicsDeviceTypeName(c.api)) + (c.intoTexture ? " texture" : " screen"));
        DeviceProfile prof;
        prof.graphicsDeviceType = c.api;
        GraphicsDevice::SetProfile(prof);
        const Mat4 got = GL::GetGPUProjectionMatrix(p, c.intoTexture);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got.m[i], c.expected.m[i]) << i;
    }
    // Near maps to 1 and far to 0 off OpenGL.
    DeviceProfile vk;
    vk.graphicsDeviceType = GraphicsDeviceType::Vulkan;
    GraphicsDevice::SetProfile(vk);
    const Mat4 g = GL::GetGPUProjectionMatrix(p, false);
    // The camera looks along negative z, so the near and far planes of 0.3 and 1000 sit at -0.3
    // and -1000.
    const Vec4 nearPoint = g * Vec4{0, 0, -0.3f, 1}, farPoint = g * Vec4{0, 0, -1000, 1};
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 1, 1e-5);
    EXPECT_NEAR(farPoint.z / farPoint.w, 0, 1e-5);
}

// Buffers run at their events within the camera's pass, bounded in the record, the camera's
// target bound first; removal takes every attachment at that event.
TEST_F(GraphicsDraw, CommandBuffersRunAtTheCameraEvents) {
    auto eye = SceneObject::Create("eye");
    auto cam = eye->AddComponent<Camera>();
    auto rt = Target(8, 8, RenderTextureFormat::ARGB32, "camera target");
    cam->targetTexture = rt;
    auto opaque = std::make_shared<CommandBuffer>("opaque");
    opaque->SetGlobalFloat("_A", 1);
    auto sky = std::make_shared<CommandBuffer>("sky");
    sky->SetGlobalTexture("_T", nullptr);
    auto alpha = std::make_shared<CommandBuffer>("alpha");
    alpha->SetViewport({0, 0, 4, 4});
    alpha->SetViewProjectionMatrices(Mat4::identity, Mat4::identity);
    // Added in the reverse of the order in which the events happen, so the record shows that the
    // event decides and not the order of adding.
    cam->AddCommandBuffer(CameraEvent::AfterForwardAlpha, alpha);
    cam->AddCommandBuffer(CameraEvent::AfterSkybox, sky);
    cam->AddCommandBuffer(CameraEvent::AfterForwardOpaque, opaque);
    cam->AddCommandBuffer(CameraEvent::AfterForwardOpaque, opaque);
    // Opaque is attached twice at this point and both go. Adding it once more gives three buffers
    // in all; if one copy had stayed, the count would be 4.
    cam->RemoveCommandBuffer(CameraEvent::AfterForwardOpaque, opaque);
    cam->AddCommandBuffer(CameraEvent::AfterForwardOpaque, opaque);
    EXPECT_EQ(cam->commandBufferCount(), 3);
    Player::Step(0.02);
    using K = FrameItemKind;
    // The clear precedes the buffers, opaque runs before the sky is drawn, the sky buffer right
    // after it and alpha last.
    EXPECT_EQ(Kinds(), (std::vector<K>{K::Hook, K::Hook, K::SetTarget, K::Clear, K::BufferBegin, K::SetGlobal, K::BufferEnd, K::Sky,
                                       K::BufferBegin, K::SetGlobal, K::BufferEnd, K::BufferBegin, K::Viewport,
                                       K::ViewProjection, K::BufferEnd, K::Hook}));
    const std::string text = GraphicsDevice::record().Canonical();
    EXPECT_NE(text.find("BufferBegin \"opaque\" AfterForwardOpaque\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SetGlobal _T Texture(none)[]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BufferEnd \"alpha\" AfterForwardAlpha\n"), std::string::npos) << text;
    // Item 5 is the SetGlobal inside the opaque buffer; it belongs to pass 0, the pass of the one
    // camera here.
    EXPECT_EQ(GraphicsDevice::record().items()[5].pass, 0);

    // Run at once: bounded as immediate; matrices set inside do not outlive the buffer.
    Graphics::ExecuteCommandBuffer(*alpha);
    // A buffer run at an event is labelled with the event's name; this one has none and is
    // labelled immediate.
    EXPECT_NE(GraphicsDevice::record().Canonical().find("BufferBegin \"alpha\" immediate\n"), std::string::npos);
}

TEST_F(GraphicsDraw, RecordedDrawsReadTheMaterialWhenTheBufferRuns) {
    auto mat = std::make_shared<Material>(MakeShader("Test/Read", 1, "CLIP"));
    mat->EnableKeyword("CLIP");
    ShaderPrograms::RegisterPass("Test/Read", 0, [](const PassTexel& t) { return Vec4{t.material->GetFloat("_V"), 0, 0, 1}; });
    auto rt = Target(2, 2, RenderTextureFormat::RFloat);
    CommandBuffer cb("draw");
    cb.SetRenderTarget(rt);
    cb.ClearRenderTarget(true, true, {0, 0, 0, 0});
    cb.DrawMesh(ClipQuad(false), Mat4::identity, mat, 0, 0);
    // Set after the draw was recorded and before the buffer runs. Reading 7 below proves that the
    // buffer refers to the material and holds no values from recording time.
    mat->SetFloat("_V", 7);
    Graphics::ExecuteCommandBuffer(cb);
    EXPECT_EQ(rt->Texels(0)[3].x, 7.f);
    const auto& rec = GraphicsDevice::record();
    const FrameItem* draw = nullptr;
    for (const auto& i : rec.items())
        if (i.kind == FrameItemKind::Draw) draw = &i;
    ASSERT_NE(draw, nullptr);
    // The snapshot in the record is also taken when the buffer runs, so it agrees with the texel.
    EXPECT_EQ(rec.Snapshot(*draw).Float("_V"), 7.f);
}

}  // namespace
