// The frame-buffer copier: users per camera, published names, the attach event, the depth
// material, the inert copier, resizing and the single buffer's name.
#include "Platform/Graphics/Material.h"
#include "Platform/Threads/Log.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;
using Platform::CameraEvent;
using Platform::GraphicsDevice;

namespace {

// A pipeline with a draw buffer of its own, as the delivered ones have.
class BufferPipeline : public OrvanePipeline {
public:
    std::shared_ptr<Platform::RenderTexture> color = Named("Draw Color", 1);
    std::shared_ptr<Platform::RenderTexture> depth = Named("Draw Depth", 1);
    std::shared_ptr<Platform::RenderTexture> currentColorBuffer() override { return color; }
    std::shared_ptr<Platform::RenderTexture> currentDepthBuffer() override { return depth; }
    // Builds a 1280 by 720 target with the given sample count. The name matters because the
    // recorded frame text refers to textures by it, and the tests search for "Draw Color".
    static std::shared_ptr<Platform::RenderTexture> Named(const std::string& name, int samples) {
        Platform::RenderTextureDescriptor d(1280, 720, Platform::RenderTextureFormat::ARGB32, 24);
        d.msaaSamples = samples;
        auto rt = std::make_shared<Platform::RenderTexture>(d);
        rt->name = name;
        return rt;
    }
};

// Gives each test a fresh pipeline, a main camera and an initialised graphics manager. The helpers
// inspect the copier's single command buffer from two sides: which camera events it hangs on, and
// which commands it holds.
class CopyTest : public RenderTest::Fixture {
protected:
    std::shared_ptr<BufferPipeline> pipeline;
    Platform::Ref<Platform::Camera> cam;
    // Only the addresses are used, as the identity of whoever asks for a copy; the values are
    // never read.
    int a = 0, b = 0;  // two users
    void SetUp() override {
        Fixture::SetUp();
        // The shaders are registered before the manager starts and before a test body asks for the
        // copier, whose two depth materials carry the names of the last two. Only the GraphicsEx
        // shader gets a clip-space keyword.
        for (const char* name : {GraphicsEx::kShaderName, FrameBufferCopy::kDepthCopyShader, FrameBufferCopy::kDepthCopyMSShader}) {
            auto s = std::make_shared<Platform::Shader>();
            s->name = name;
            if (std::string(name) == GraphicsEx::kShaderName) s->clipSpaceKeyword = GraphicsEx::kClipSpaceKeyword;
            Platform::ShaderRegistry::Register(s);
        }
        cam = MainCamera();
        pipeline = std::make_shared<BufferPipeline>();
        OrvaneGraphicsManager::Initialize(pipeline, cam);
    }
    static FrameBufferCopy& F() { return FrameBufferCopy::Instance(); }
    static int Attached(const Platform::Camera& c, CameraEvent e) {
        int n = 0;
        // Counts by pointer identity, so a buffer attached twice to one event gives 2 and other
        // buffers are ignored.
        for (const auto& buffer : c.GetCommandBuffers(e)) n += buffer == F().cb;
        return n;
    }
    static bool Carries(const Platform::Camera& c) {
        // Looks at the three events the copier is expected to use. Tests that need certainty about
        // other events also check commandBufferCount.
        return Attached(c, CameraEvent::AfterSkybox) + Attached(c, CameraEvent::AfterForwardOpaque) +
                   Attached(c, CameraEvent::AfterForwardAlpha) > 0;
    }
    // The global texture names the buffer publishes, in order.
    static std::vector<std::string> Published() {
        // Walks the recorded commands, keeps those that set a global texture and turns their
        // property ids back into names. It reads the buffer itself, so no frame has to be drawn
        // first, and a texture bound as the source of a blit appears as well.
        std::vector<std::string> out;
        for (const auto& c : F().cb->commands())
            if (c.kind == Platform::CommandBuffer::Kind::SetGlobal && c.globalType == Platform::GlobalType::Texture)
                out.push_back(Platform::NameTable::Properties().NameOf(c.property));
        return out;
    }
};

}  // namespace

// The state before any request: both copies are 640 by 360, half of the 1280 by 720 draw textures
// on each side, and the depth copy is a colour-format texture with no depth bits of its own.
TEST_F(CopyTest, ConstructionInOrderAndTheHalfSizeCopies) {
    auto& f = F();
    EXPECT_EQ(f.screenCopyID, Platform::Shader::PropertyToID("_ScreenCopyTexture"));
    EXPECT_EQ(f.depthCopyID, Platform::Shader::PropertyToID("_ScreenDepthTexture"));
    // The textures and the buffer are dereferenced below, so a missing one has to end the test
    // here.
    ASSERT_TRUE(f._colorBuffer && f._depthBuffer && f.cb);
    EXPECT_EQ(f._colorBuffer->name, "Screen Color Buffer");
    EXPECT_EQ(f._colorBuffer->width, 640);
    EXPECT_EQ(f._colorBuffer->height, 360);
    EXPECT_EQ(f._colorBuffer->format(), Platform::RenderTextureFormat::Default);
    EXPECT_EQ(f._depthBuffer->name, "Screen Depth Buffer");
    EXPECT_EQ(f._depthBuffer->format(), Platform::RenderTextureFormat::RHalf);
    EXPECT_EQ(f._depthBuffer->depth(), 0);
    EXPECT_EQ(f.depthBlitMat->shaderName, FrameBufferCopy::kDepthCopyShader);
    EXPECT_EQ(f.depthBlitMatMS->shaderName, FrameBufferCopy::kDepthCopyMSShader);
    EXPECT_FALSE(f._msaa);
    EXPECT_FALSE(f._forceExecuteAfterTransparent);
    EXPECT_EQ(f.adaptiveScale, 1.f);
    // No name has been given to the buffer yet; the value becomes 2 once colour and depth are
    // copied together.
    EXPECT_EQ(f.m_nameLast, -1);
}

TEST_F(CopyTest, TwoUsersKeepTheColourCopyUntilBothRelease) {
    F().enableFrameColorCopy(cam, &a);
    F().enableFrameColorCopy(cam, &b);
    F().enableFrameColorCopy(cam, &b);  // once per user
    // Three requests from two users leave two entries. A repeated request must not count twice, or
    // one release per user would not be enough to detach the buffer.
    EXPECT_EQ(F().colorCopyUsageDic.Find(cam.get())->size(), 2u);
    F().disableFrameColorCopy(cam, &a);
    EXPECT_TRUE(Carries(*cam));
    F().disableFrameColorCopy(cam, &b);
    EXPECT_FALSE(Carries(*cam));
    // Covers the whole camera, including events that Carries does not look at.
    EXPECT_EQ(cam->commandBufferCount(), 0);
}

// The water's request: the copy under both names, "_Refraction" added once; the frame records
// "Grab Color" after the sky with the copy published.
TEST_F(CopyTest, AnExtraNameIsPublishedBesideTheScreenCopyOnce) {
    F().enableFrameColorCopy(cam, &a, "_Refraction");
    F().enableFrameColorCopy(cam, &b, "_Refraction");
    EXPECT_EQ(*F().colorBufferNamesDic.Find(cam.get()), (std::vector<std::string>{"_ScreenCopyTexture", "_Refraction"}));
    // The draw colour comes first as g_MainTex, the source of the blit, and the finished copy
    // follows under its two names. The second user's identical request has added no third.
    EXPECT_EQ(Published(), (std::vector<std::string>{"g_MainTex", "_ScreenCopyTexture", "_Refraction"}));
    EXPECT_EQ(Attached(*cam, CameraEvent::AfterSkybox), 1);
    // The commands only take effect when a frame runs, so the record and the global textures are
    // read after it.
    Frames(1);
    const std::string text = GraphicsDevice::record().Canonical();
    EXPECT_NE(text.find("BufferBegin \"Grab Color\" AfterSkybox\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SetGlobal g_MainTex Texture(Draw Color#1)"), std::string::npos) << text;
    EXPECT_NE(text.find("SetTarget Screen Color Buffer#1 Screen Color Buffer#1 load DontCare store Store"), std::string::npos)
        << text;
    // Both names lead to one texture: the extra name costs a binding, not a second copy.
    EXPECT_EQ(Platform::Shader::GetGlobalTexture("_ScreenCopyTexture"), F()._colorBuffer);
    EXPECT_EQ(Platform::Shader::GetGlobalTexture("_Refraction"), F()._colorBuffer);
}

// A forced copy goes after the transparent objects, as does depth alone. Otherwise a colour copy,
// with or without depth, goes after the skybox if the camera clears with one, and after the opaque
// objects if not.
TEST_F(CopyTest, TheAttachEvent) {
    struct Case {
        bool color, depth;
        Platform::CameraClearFlags clear;
        bool forced;
        CameraEvent event;
    } cases[] = {
        {false, true, Platform::CameraClearFlags::Skybox, false, CameraEvent::AfterForwardAlpha},
        {true, false, Platform::CameraClearFlags::Skybox, false, CameraEvent::AfterSkybox},
        {true, true, Platform::CameraClearFlags::Skybox, false, CameraEvent::AfterSkybox},
        {true, false, Platform::CameraClearFlags::SolidColor, false, CameraEvent::AfterForwardOpaque},
        {true, true, Platform::CameraClearFlags::Depth, false, CameraEvent::AfterForwardOpaque},
        {true, false, Platform::CameraClearFlags::Skybox, true, CameraEvent::AfterForwardAlpha},
        {true, true, Platform::CameraClearFlags::SolidColor, true, CameraEvent::AfterForwardAlpha},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.color) + std::to_string(c.depth) + std::to_string(static_cast<int>(c.clear)) +
                     std::to_string(c.forced));
        // The cases share one copier and camera, so the users of the previous case must go first,
        // or a leftover colour request would change the event of a depth-only case.
        F().DisableAll();
        cam->clearFlags = c.clear;
        // Set before the requests, because the event is chosen while they rebuild the buffer.
        F().ForceExecuteAfterTransparent(c.forced);
        if (c.depth) F().enableFrameDepthCopy(cam, &a, pipeline->depth);
        if (c.color) F().enableFrameColorCopy(cam, &b);
        // With both copies and a skybox, the depth request first attaches after the transparent
        // objects and the colour request then moves the buffer to after the sky. One buffer in
        // total shows that the earlier attachment was removed.
        EXPECT_EQ(Attached(*cam, c.event), 1);
        EXPECT_EQ(cam->commandBufferCount(), 1);
    }
}

// The forced flag waits for the next rebuild.
TEST_F(CopyTest, ForcingAfterTransparentTakesEffectAtTheNextRebuild) {
    F().enableFrameColorCopy(cam, &a);
    F().ForceExecuteAfterTransparent(true);
    // Setting the flag alone moves nothing. The second user's request below rebuilds the buffer,
    // and that is when the new event applies.
    EXPECT_EQ(Attached(*cam, CameraEvent::AfterSkybox), 1);
    F().enableFrameColorCopy(cam, &b);
    EXPECT_EQ(Attached(*cam, CameraEvent::AfterForwardAlpha), 1);
}

// The sample count of the depth texture passed in sets _msaa and thereby the blit material: 4
// samples select the multisampled one, and a later request without a texture switches back to the
// plain one.
TEST_F(CopyTest, TheDepthCopyAndFourSamplesChooseTheMultisampledMaterial) {
    F().enableFrameDepthCopy(cam, &a, BufferPipeline::Named("MS Depth", 4));
    EXPECT_TRUE(F()._msaa);
    const auto& commands = F().cb->commands();
    ASSERT_FALSE(commands.empty());
    // Ends up at the last mesh draw in the list. It points into the recorded commands, so it is
    // used before the next request records them anew.
    const Platform::CommandBuffer::Command* draw = nullptr;
    for (const auto& c : commands)
        if (c.kind == Platform::CommandBuffer::Kind::DrawMesh) draw = &c;
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->material, F().depthBlitMatMS);
    EXPECT_EQ(draw->mesh, GraphicsEx::_mesh);  // never flipped
    // _DepthBuffer is the source the blit shader reads, and _ScreenDepthTexture is the finished
    // copy, bound after it.
    EXPECT_EQ(Published(), (std::vector<std::string>{"_DepthBuffer", "_ScreenDepthTexture"}));
    EXPECT_EQ(F().cb->name, "Grab Depth");
    Frames(1);
    const std::string text = GraphicsDevice::record().Canonical();
    EXPECT_NE(text.find("shader OrvaneEngine/Tools/DepthCopyMS"), std::string::npos) << text;
    EXPECT_NE(text.find("BufferBegin \"Grab Depth\" AfterForwardAlpha"), std::string::npos) << text;
    EXPECT_EQ(Platform::Shader::GetGlobalTexture("_ScreenDepthTexture"), F()._depthBuffer);

    // One sample: the plain material. None given: "_DepthBuffer" is none.
    F().enableFrameDepthCopy(cam, &b, nullptr);
    // The first user still holds its request with four samples, yet the flag follows the latest
    // one.
    EXPECT_FALSE(F()._msaa);
    for (const auto& c : F().cb->commands()) {
        if (c.kind == Platform::CommandBuffer::Kind::DrawMesh) {
            EXPECT_EQ(c.material, F().depthBlitMat);
        }
        if (c.kind == Platform::CommandBuffer::Kind::SetGlobal && c.property == Platform::Shader::PropertyToID("_DepthBuffer")) {
            EXPECT_EQ(c.texture, nullptr);
        }
    }
}

// On a device that cannot render to RHalf the copier has no buffer and no textures. Callers need
// no check of their own: each request, release and resize returns without effect, and no user is
// recorded.
TEST_F(CopyTest, WithoutRHalfTheCopierAcceptsEverythingSilently) {
    // The copier and the format check are reset before the profile changes, so that the F() call
    // further down builds a copier for the new device instead of returning the one with RHalf.
    FrameBufferCopy::Reset();
    CheckSupportsRenderTextureFormat::Reset();
    Platform::DeviceProfile p;
    p.renderableFormats.Remove(Platform::RenderTextureFormat::RHalf);
    GraphicsDevice::SetProfile(p);
    // Starts before the copier is built, so a warning logged during construction would be counted
    // too.
    Platform::LogCapture log;
    auto& f = F();
    EXPECT_EQ(f.cb, nullptr);
    EXPECT_EQ(f._colorBuffer, nullptr);
    f.enableFrameColorCopy(cam, &a, "_Refraction");
    f.enableFrameDepthCopy(cam, &a, pipeline->depth);
    f.disableFrameColorCopy(cam, &a);
    f.ReSize(0.5f);
    f.DisableAll();
    EXPECT_EQ(cam->commandBufferCount(), 0);
    EXPECT_TRUE(f.colorCopyUsageDic.entries.empty());
    EXPECT_EQ(log.Count(Platform::LogType::Error) + log.Count(Platform::LogType::Warning), 0u);
}

TEST_F(CopyTest, DisableAllLeavesNoCameraWithTheBufferAndKeepsTheNames) {
    auto other = MainCamera("Other");
    F().enableFrameColorCopy(cam, &a, "_Refraction");
    F().enableFrameDepthCopy(other, &b, pipeline->depth);
    F().DisableAll();
    EXPECT_FALSE(Carries(*cam));
    EXPECT_FALSE(Carries(*other));
    EXPECT_TRUE(F().colorCopyUsageDic.entries.empty() && F().depthCopyUsageDic.entries.empty());
    // The users are gone, but the names of the colour copy stay with the camera:
    // _ScreenCopyTexture and _Refraction.
    EXPECT_EQ(F().colorBufferNamesDic.Find(cam.get())->size(), 2u);
    // Releasing a camera the maps no longer know rebuilds nothing.
    F().cb->SetGlobalFloat("_Marker", 1);
    const size_t commands = F().cb->commandCount();
    F().disableFrameColorCopy(cam, &a);
    F().disableFrameDepthCopy(other, &b);
    EXPECT_EQ(F().cb->commandCount(), commands);
}

// Sizes are the 640 by 360 base times the scale: 0.75 gives 480 by 270. Each scale applies to that
// base and not to the current size, so 0.5 afterwards gives 320 by 180 and not 240 by 135.
TEST_F(CopyTest, ReSizeAndTheDrawBufferScale) {
    F().ReSize(0.75f);
    EXPECT_EQ(F()._colorBuffer->width, 480);
    EXPECT_EQ(F()._colorBuffer->height, 270);
    EXPECT_EQ(F()._depthBuffer->width, 480);
    // Resizing leaves the texture uncreated until something draws into it.
    EXPECT_FALSE(F()._colorBuffer->IsCreated());
    // ReSize does not store its argument as the adaptive scale; that changes when a request picks
    // up the manager's DrawBufferScale.
    EXPECT_EQ(F().adaptiveScale, 1.f);
    // A colour request follows the manager's scale.
    OrvaneGraphicsManager::Instance()->DrawBufferScale = 0.5f;
    F().enableFrameColorCopy(cam, &a);
    EXPECT_EQ(F().adaptiveScale, 0.5f);
    EXPECT_EQ(F()._colorBuffer->width, 320);
    EXPECT_EQ(F()._depthBuffer->height, 180);
    // The manager's late step resizes on a draw-size change; the copy is made again when drawn.
    OrvaneGraphicsManager::Instance()->DrawBufferScale = 0.8f;
    Frames(1);
    // No new request was made: the frame itself noticed the scale of 0.8, and 640 * 0.8 = 512. The
    // colour copy is still attached, so the same frame draws into the new texture and creates it.
    EXPECT_EQ(F()._colorBuffer->width, 512);
    EXPECT_EQ(F()._colorBuffer->height, 288);
    EXPECT_TRUE(F()._colorBuffer->IsCreated());
}

// One buffer for all cameras: it holds what the last rebuilt camera needs.
TEST_F(CopyTest, TheCopyFollowsTheLastCameraRebuilt) {
    auto other = MainCamera("Other");
    F().enableFrameColorCopy(cam, &a, "_Refraction");
    F().enableFrameColorCopy(other, &a);
    // Rebuilding for the second camera replaced the commands, so _Refraction is no longer
    // published, although the first camera asked for it and still carries this same buffer.
    EXPECT_EQ(Published(), (std::vector<std::string>{"g_MainTex", "_ScreenCopyTexture"}));
    EXPECT_TRUE(Carries(*cam));
    EXPECT_TRUE(Carries(*other));
}

TEST_F(CopyTest, TheBufferNameIsGivenOnlyOnAChange) {
    F().enableFrameColorCopy(cam, &a);
    EXPECT_EQ(F().cb->name, "Grab Color");
    // A mark that tells whether the name is written again. A second colour request rebuilds the
    // buffer but leaves its contents of the same kind, so the mark survives.
    F().cb->name = "renamed";
    F().enableFrameColorCopy(cam, &b);
    EXPECT_EQ(F().cb->name, "renamed");
    F().enableFrameDepthCopy(cam, &a, pipeline->depth);
    // Adding depth changes what is copied, so the name is set anew. The leading space belongs to
    // the expected string.
    EXPECT_EQ(F().cb->name, " Grab Color & Depth");
    EXPECT_EQ(F().m_nameLast, 2);
}

// Without a manager the request is still recorded for its user, but no command is written and
// nothing is attached to the camera.
TEST_F(CopyTest, NothingIsBuiltWithoutAGraphicsManager) {
    OrvaneGraphicsManager::Reset();
    F().enableFrameColorCopy(cam, &a);
    EXPECT_EQ(F().colorCopyUsageDic.Find(cam.get())->size(), 1u);
    EXPECT_EQ(cam->commandBufferCount(), 0);
    EXPECT_EQ(F().cb->commandCount(), 0u);
}
