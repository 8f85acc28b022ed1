// The full-screen draws on the recording device: quad, preparation, matrix, material and binding
// per (EnableClear, destination, interface, GPU), the recorded forms and the cancelling matrix.
#include "Platform/Graphics/Material.h"
#include "Platform/Threads/Log.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;
using Platform::FrameItem;
using Platform::FrameItemKind;
using Platform::GraphicsDevice;

namespace {

// Registers a shader under the name so that Shader::Find can return it. With a clip keyword, the
// shader also names the global keyword that makes it take vertices as clip-space positions.
std::shared_ptr<Platform::Shader> ToolShader(const std::string& name, std::string clipKeyword = {}) {
    auto s = std::make_shared<Platform::Shader>();
    s->name = name;
    s->clipSpaceKeyword = std::move(clipKeyword);
    Platform::ShaderRegistry::Register(s);
    return s;
}

class GraphicsExTest : public RenderTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // GraphicsEx builds its tool material at the first draw, so the shader has to be
        // registered before a test draws anything.
        ToolShader(GraphicsEx::kShaderName, GraphicsEx::kClipSpaceKeyword);
        Frames(1);  // a record of its own, before any camera
    }
    void TearDown() override {
        Platform::ShaderRegistry::Remove(GraphicsEx::kShaderName);
        Fixture::TearDown();
    }
    // Switches the graphics interface and the GPU family together. The cached GPU type is reset
    // afterwards; otherwise an Adreno answer from an earlier combination would decide whether the
    // next one clears.
    static void Profile(Platform::GraphicsDeviceType api, bool adreno) {
        Platform::DeviceProfile p = adreno ? Platform::DeviceProfile::Adreno() : Platform::DeviceProfile::MidPhone();
        p.graphicsDeviceType = api;
        GraphicsDevice::SetProfile(p);
        GPUDeviceInfo::Reset();
    }
    static std::shared_ptr<Platform::RenderTexture> Texture(const std::string& name) {
        // The 8 by 4 size gives exact texel centres to compare, and the float format stores the
        // written coordinates without rounding them to bytes.
        auto rt = std::make_shared<Platform::RenderTexture>(8, 4, 0, Platform::RenderTextureFormat::ARGBFloat);
        rt->name = name;
        return rt;
    }
    // The pointers lead into the device's record, so collect them after the draws under test and
    // do not keep them across a reset.
    static std::vector<const FrameItem*> Items(FrameItemKind kind) {
        std::vector<const FrameItem*> out;
        for (const auto& i : GraphicsDevice::record().items())
            if (i.kind == kind) out.push_back(&i);
        return out;
    }
    static std::string Text() { return GraphicsDevice::record().Canonical(); }
};

}  // namespace

// Every form of Blit over (EnableClear) x (screen, texture) x (top-origin or not) x (Adreno or not).
TEST_F(GraphicsExTest, BlitFormsByClearDestinationInterfaceAndGPU) {
    Platform::Ref<Platform::Camera> eye;
    std::shared_ptr<Platform::Material> mat;
    ToolShader("Test/Post");
    auto src = Texture("src");
    for (bool clear : {true, false})
        for (bool toTexture : {true, false})
            for (auto api : {Platform::GraphicsDeviceType::OpenGLES3, Platform::GraphicsDeviceType::Metal})
                for (bool adreno : {false, true}) {
                    SCOPED_TRACE(std::string(clear ? "clear" : "no clear") + (toTexture ? " texture " : " screen ") +
                                 Platform::GraphicsDeviceTypeName(api) + (adreno ? " adreno" : ""));
                    Fresh();
                    Frames(1);
                    ToolShader(GraphicsEx::kShaderName, GraphicsEx::kClipSpaceKeyword);
                    eye = MainCamera();
                    eye->transform()->position({3, 2, -10});
                    // The post program writes a constant, while the tool program below writes its
                    // texture coordinates, so the destination reveals which way up the tool quad
                    // was drawn.
                    Platform::ShaderPrograms::RegisterPass("Test/Post", 0, [](const Platform::PassTexel&) {
                        return Platform::Vec4{1, 2, 3, 4};
                    });
                    Platform::ShaderPrograms::RegisterPass(GraphicsEx::kShaderName, 0, [](const Platform::PassTexel& t) {
                        return Platform::Vec4{t.uv.x, t.uv.y, 0, 1};
                    });
                    Profile(api, adreno);
                    GraphicsEx::EnableClear(clear);
                    auto dest = toTexture ? Texture("dest") : nullptr;
                    mat = std::make_shared<Platform::Material>(Platform::Shader::Find("Test/Post"));
                    mat->name = "post";

                    GraphicsEx::Blit(src, dest, mat);
                    // The tool form goes second on purpose: it overwrites the constant of the
                    // material form, and the texels read at the end are its own.
                    GraphicsEx::Blit(src, dest);
                    if (!clear) {
                        // Exactly the renderer's blits: nothing else recorded after the keyword.
                        const auto blits = Items(FrameItemKind::Blit);
                        ASSERT_EQ(blits.size(), 2u);
                        // Three items in all: the keyword switch made by EnableClear(false), then
                        // one blit for each call.
                        ASSERT_EQ(GraphicsDevice::record().items().size(), 3u);
                        EXPECT_EQ(GraphicsDevice::record().items()[0].kind, FrameItemKind::GlobalKeyword);
                        // No pass was given, and that is recorded as -1.
                        EXPECT_EQ(blits[0]->shaderPass, -1);
                        EXPECT_EQ(GraphicsDevice::record().Snapshot(*blits[0]).material.id, mat->GetInstanceID());
                        // The form without a material leaves no material snapshot, marked by -1.
                        EXPECT_EQ(blits[1]->snapshot, -1);
                        EXPECT_EQ(mat->GetTexture("_MainTex"), src);
                        // The pass program runs for a texture destination; a blit to the screen is
                        // recorded without running it.
                        EXPECT_EQ(blits[0]->ran, toTexture);
                        continue;
                    }
                    const auto targets = Items(FrameItemKind::SetTarget);
                    const auto clears = Items(FrameItemKind::Clear);
                    const auto draws = Items(FrameItemKind::Draw);
                    ASSERT_EQ(targets.size(), 2u);
                    ASSERT_EQ(draws.size(), 2u);
                    // An explicit clear is expected for the screen on either GPU and for a texture
                    // on Adreno. A texture on the other GPU gets none.
                    const bool cleared = adreno || !toTexture;
                    EXPECT_EQ(clears.size(), cleared ? 2u : 0u);
                    for (const FrameItem* t : targets) {
                        // When a clear follows, the target is bound with Load. Without one the old
                        // contents are declared unneeded, which is sound because the quad covers
                        // the whole target.
                        EXPECT_EQ(t->load, cleared ? Platform::RenderBufferLoadAction::Load : Platform::RenderBufferLoadAction::DontCare);
                        EXPECT_EQ(t->store, Platform::RenderBufferStoreAction::Store);
                    }
                    for (const FrameItem* c : clears) {
                        EXPECT_TRUE(c->clearColor && c->clearDepth);
                        EXPECT_EQ(c->background, (Platform::Color{0, 0, 0, 0}));
                    }
                    // Metal has its origin at the top, so a quad drawn into a texture there needs
                    // the flipped coordinates. OpenGLES3 and the screen use the plain quad.
                    const bool flip = toTexture && api == Platform::GraphicsDeviceType::Metal;
                    const std::string quad = flip ? "GraphicsEx Quad UV" : "GraphicsEx Quad";
                    const auto& rec = GraphicsDevice::record();
                    // The material form: the caller's material, the cancelling matrix, source as "_MainTex".
                    EXPECT_EQ(rec.NameOf(draws[0]->mesh), quad);
                    EXPECT_EQ(rec.Snapshot(*draws[0]).material.id, mat->GetInstanceID());
                    // The matrix depends on whether the target is a texture, so it must be
                    // computed with the same flag the draw used.
                    const Platform::Mat4 cancel = GraphicsEx::CancelViewProjection(*eye, toTexture);
                    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(draws[0]->matrix.m[i], cancel.m[i]);
                    EXPECT_EQ(mat->GetTexture("_MainTex"), src);
                    // The tool form: its own material, the identity, source as "g_MainTex".
                    EXPECT_EQ(rec.NameOf(draws[1]->mesh), quad);
                    EXPECT_EQ(rec.Snapshot(*draws[1]).material.id, GraphicsEx::_mat->GetInstanceID());
                    // The tool shader takes the vertices as clip-space positions through its
                    // keyword, so no camera has to be cancelled out.
                    EXPECT_EQ(draws[1]->matrix, Platform::Mat4::identity);
                    EXPECT_EQ(GraphicsEx::_mat->GetTexture("g_MainTex"), src);
                    // Both reach the whole target; the tool quad leaves v = 0 on the first row.
                    EXPECT_EQ(draws[0]->ran, toTexture);
                    EXPECT_EQ(draws[1]->ran, toTexture);
                    if (toTexture) {
                        // The first texel's centre lies at half a texel: v is 0.5 / 4 = 0.125 and
                        // u is 0.5 / 8 = 0.0625. A quad flipped the wrong way would give v = 0.875
                        // here.
                        EXPECT_FLOAT_EQ(dest->Texels(0)[0].y, 0.125f);
                        EXPECT_FLOAT_EQ(dest->Texels(0)[0].x, 0.0625f);
                    }
                }
}

TEST_F(GraphicsExTest, TheClipSpaceKeywordFollowsEnableClear) {
    // Nothing touches the global keyword until GraphicsEx is first used.
    EXPECT_FALSE(Platform::Shader::IsKeywordEnabled("DISABLE_MVP"));
    GraphicsEx::Blit(nullptr, Texture("t"));  // the first draw builds and sets the keyword
    EXPECT_TRUE(Platform::Shader::IsKeywordEnabled("DISABLE_MVP"));
    // Once built, the setter switches the keyword immediately, without waiting for another draw.
    GraphicsEx::EnableClear(false);
    EXPECT_FALSE(Platform::Shader::IsKeywordEnabled("DISABLE_MVP"));
    EXPECT_FALSE(GraphicsEx::EnableClear());
    GraphicsEx::EnableClear(true);
    EXPECT_TRUE(Platform::Shader::IsKeywordEnabled("DISABLE_MVP"));
    ASSERT_TRUE(GraphicsEx::_mesh);
    // Two triangles share the diagonal from vertex 0 to vertex 2.
    EXPECT_EQ(GraphicsEx::_mesh->triangles(), (std::vector<int>{0, 2, 1, 0, 3, 2}));
    // The first vertex of the flipped quad takes v = 1; apart from that orientation the two meshes
    // serve the same draws.
    EXPECT_EQ(GraphicsEx::_meshUV->uv()[0], (Platform::Vec2{0, 1}));
}

// Into the screen the shader's usual transform (the interface's projection) lands every corner on
// its clip-space place; into a texture the whole position, depth too.
TEST_F(GraphicsExTest, TheCancellingMatrixReproducesTheClipSpaceQuad) {
    auto eye = MainCamera();
    // An off-centre, rotated camera keeps the test honest: with a trivial view, a matrix that
    // forgot the camera could still pass.
    eye->transform()->position({4, 9, -3});
    eye->transform()->rotation(Platform::Quat::Euler(30, 40, 0));
    eye->fieldOfView = 50;
    for (auto api : {Platform::GraphicsDeviceType::OpenGLES3, Platform::GraphicsDeviceType::Vulkan,
                     Platform::GraphicsDeviceType::PlayStation4})
        for (bool toTexture : {false, true}) {
            SCOPED_TRACE(std::string(Platform::GraphicsDeviceTypeName(api)) + (toTexture ? " texture" : " screen"));
            // The projection used below depends on the interface, so the profile has to be in
            // place before either matrix is built.
            Profile(api, false);
            // This is the product a vertex shader would apply, with the cancelling matrix standing
            // as the object's own. The whole chain should return each vertex to its starting place
            // after division by w.
            const Platform::Mat4 mvp = Platform::GL::GetGPUProjectionMatrix(eye->projectionMatrix(), toTexture) *
                                       eye->worldToCameraMatrix() * GraphicsEx::CancelViewProjection(*eye, toTexture);
            for (const auto& v : GraphicsEx::vertices) {
                const Platform::Vec4 c = mvp * Platform::Vec4{v.x, v.y, v.z, 1};
                EXPECT_NEAR(c.x / c.w, v.x, 1e-4);
                EXPECT_NEAR(c.y / c.w, v.y, 1e-4);
                if (toTexture) {
                    EXPECT_NEAR(c.z / c.w, v.z, 1e-4);
                }
            }
        }
}

TEST_F(GraphicsExTest, RecordedFormsAndTheMaterialFormNeverBindsTheSource) {
    auto mat = std::make_shared<Platform::Material>(ToolShader("Test/Depth"));
    auto src = Texture("src"), dest = Texture("dest");
    Platform::CommandBuffer cb("cb");
    // The last argument asks for no clear, which is why the target is bound with DontCare and no
    // clear command appears among the three.
    GraphicsEx::BlitCB(cb, src, dest, mat, false);
    using K = Platform::CommandBuffer::Kind;
    ASSERT_EQ(cb.commandCount(), 3u);
    EXPECT_EQ(cb.commands()[0].kind, K::SetRenderTarget);
    EXPECT_EQ(cb.commands()[0].load, Platform::RenderBufferLoadAction::DontCare);
    // A view-projection is recorded ahead of the draw, a step the tool form below does without.
    EXPECT_EQ(cb.commands()[1].kind, K::SetViewProjection);
    EXPECT_EQ(cb.commands()[2].kind, K::DrawMesh);
    EXPECT_EQ(cb.commands()[2].mesh, GraphicsEx::_mesh);
    EXPECT_EQ(cb.commands()[2].material, mat);
    // The source appears in no command, so a caller using this form has to bind it to the material
    // itself.
    for (const auto& c : cb.commands()) EXPECT_NE(c.texture, src);
    // Executing the buffer rules out a binding that would happen at playback instead of during
    // recording.
    Platform::Graphics::ExecuteCommandBuffer(cb);
    EXPECT_EQ(mat->GetTexture("_MainTex"), nullptr);
    EXPECT_EQ(mat->GetTexture("g_MainTex"), nullptr);

    // No material: nothing recorded. The tool form: the global "g_MainTex" and the tool material.
    cb.Clear();
    // Passing a null material explicitly picks the material form and records nothing, unlike the
    // overload below that takes no material and falls back to the tool shader.
    GraphicsEx::BlitCB(cb, src, dest, nullptr, true);
    EXPECT_EQ(cb.commandCount(), 0u);
    GraphicsEx::BlitCB(cb, src, nullptr);
    ASSERT_EQ(cb.commandCount(), 4u);  // target, clear (the screen), global, draw
    EXPECT_EQ(cb.commands()[1].kind, K::ClearRenderTarget);
    EXPECT_EQ(cb.commands()[2].texture, src);
    // The source travels as a recorded global property, so each recorded draw meets the texture
    // set just ahead of it in the buffer.
    EXPECT_EQ(cb.commands()[2].property, Platform::Shader::PropertyToID("g_MainTex"));
    // Recorded draws use a tool material separate from the one for immediate draws, whose
    // "g_MainTex" is set directly.
    EXPECT_EQ(cb.commands()[3].material, GraphicsEx::_matCB);
    EXPECT_EQ(cb.commands()[3].pass, 0);

    // EnableClear off: the renderer's blit, recorded.
    GraphicsEx::EnableClear(false);
    cb.Clear();
    GraphicsEx::BlitCB(cb, src, dest, mat, true);
    // A single blit replaces the target, clear and draw sequence, even though a clear was
    // requested in the call.
    ASSERT_EQ(cb.commandCount(), 1u);
    EXPECT_EQ(cb.commands()[0].kind, K::Blit);
    EXPECT_EQ(cb.commands()[0].material, mat);
}

TEST_F(GraphicsExTest, DrawTextureFormsFlipOnATopOriginInterfaceWhateverTheTarget) {
    auto eye = MainCamera();
    Profile(Platform::GraphicsDeviceType::Direct3D11, false);
    auto tex = Texture("tex");
    // The flipped quad is expected although the target is the screen; Blit would pick the plain
    // one here.
    GraphicsEx::DrawTexture(tex, 0);  // into the screen
    Platform::CommandBuffer cb;
    GraphicsEx::DrawTextureCB(cb, tex, 0);
    auto mat = std::make_shared<Platform::Material>(ToolShader("Test/Any"));
    GraphicsEx::DrawTexture(tex, mat, 0);
    const auto draws = Items(FrameItemKind::Draw);
    // The command buffer is not executed, so the device has seen just the two immediate draws.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(GraphicsDevice::record().NameOf(draws[0]->mesh), "GraphicsEx Quad UV");
    EXPECT_EQ(GraphicsEx::_mat->GetTexture("g_MainTex"), tex);
    EXPECT_EQ(GraphicsDevice::record().NameOf(draws[1]->mesh), "GraphicsEx Quad UV");
    // Like the recorded material form, this one leaves the binding of the texture to the caller.
    EXPECT_EQ(mat->GetTexture("_MainTex"), nullptr);
    EXPECT_EQ(mat->GetTexture("g_MainTex"), nullptr);
    ASSERT_EQ(cb.commandCount(), 2u);
    // The quad is chosen while recording, from the interface in force at that moment.
    EXPECT_EQ(cb.commands()[1].mesh, GraphicsEx::_meshUV);
    EXPECT_EQ(cb.commands()[1].material, GraphicsEx::_matCB);
}

TEST_F(GraphicsExTest, WithoutTheToolShaderTheFormsNeedingItDrawNothingWithOneError) {
    // The fixture registered the shader but nothing has been drawn yet, so GraphicsEx still has to
    // look it up and fails.
    Platform::ShaderRegistry::Remove(GraphicsEx::kShaderName);
    Platform::LogCapture log;
    auto eye = MainCamera();
    auto dest = Texture("dest");
    GraphicsEx::Blit(nullptr, dest);
    GraphicsEx::DrawTexture(dest, 0);
    Platform::CommandBuffer cb;
    GraphicsEx::BlitCB(cb, nullptr, dest);
    EXPECT_EQ(cb.commandCount(), 0u);
    // Three calls needed the shader and a single error is logged, so the failure is remembered and
    // not reported for every draw.
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("\"OrvaneEngine/Tools/DrawFullScreen\""));
    EXPECT_TRUE(Items(FrameItemKind::Draw).empty());
    // The forms with the caller's material still draw.
    GraphicsEx::Blit(nullptr, dest, std::make_shared<Platform::Material>(ToolShader("Test/Mine")), 0);
    EXPECT_EQ(Items(FrameItemKind::Draw).size(), 1u);
    // No camera: the material forms draw nothing.
    eye->gameObject()->SetActive(false);
    GraphicsEx::Blit(nullptr, dest, std::make_shared<Platform::Material>(ToolShader("Test/Mine")), 0);
    EXPECT_EQ(Items(FrameItemKind::Draw).size(), 1u);
}

// The base post step copies through GraphicsEx: with its material the material form, else the
// tool form.
TEST_F(GraphicsExTest, TheBasePostStepRendersThroughGraphicsEx) {
    auto eye = MainCamera();
    OrvanePostProcess step;
    step.SrcTarget = Texture("src");
    step.DstTarget = Texture("dst");
    // No material is set for the first render, so the tool shader appears in the first snapshot
    // and the step's own shader in the second.
    step.Render();
    step.Material = std::make_shared<Platform::Material>(ToolShader("Test/Step"));
    step.Render();
    const auto draws = Items(FrameItemKind::Draw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(GraphicsDevice::record().Snapshot(*draws[0]).shaderName(), GraphicsEx::kShaderName);
    EXPECT_EQ(GraphicsDevice::record().Snapshot(*draws[1]).shaderName(), "Test/Step");
    // The immediate material form binds the step's source as "_MainTex", so the step needs no
    // binding of its own.
    EXPECT_EQ(step.Material->GetTexture("_MainTex"), step.SrcTarget);
}
