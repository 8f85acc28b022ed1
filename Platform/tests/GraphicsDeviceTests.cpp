/*
 * Checks the simulated graphics device: what device profiles report, when a render texture may be
 * created, how temporary textures are lent and freed, which lights a layer query returns and what
 * a particle system records. The device, the player and the application facts are static state
 * shared between tests, so the fixture resets them on both sides of a test. A test sets a profile
 * or builds scene objects, calls the API, then reads results, pool counters or captured log text.
 * Idle textures age as Player::Step runs frames, so the order of lending, releasing and stepping
 * decides which ones survive.
 */
#include <gtest/gtest.h>

#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Light.h"
#include "Platform/Graphics/ParticleSystem.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;
using F = RenderTextureFormat;

namespace {

struct GraphicsDeviceTest : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        GraphicsDevice::Reset();
    }
    void TearDown() override {
        // Reset again afterwards, so a profile or a pooled texture left by a test does not reach
        // other fixtures in the same process.
        GraphicsDevice::Reset();
        Player::Reset();
        Application::Reset();
    }
};

}  // namespace

TEST_F(GraphicsDeviceTest, PresetsCarryTheirFactsAndHandTheApplicationItsOwn) {
    struct Row {
        DeviceProfile profile;
        const char* deviceName;
        GraphicsDeviceType api;
        int maxSide;
        size_t interfaces;
        bool rendersRGB111110;
    } rows[] = {
        {DeviceProfile::MidPhone(), "Generic Mobile GPU", GraphicsDeviceType::OpenGLES3, 4096, 1, true},
        {DeviceProfile::Mali(), "Mali-G57 MC2", GraphicsDeviceType::OpenGLES3, 4096, 1, true},
        {DeviceProfile::Adreno(), "Adreno (TM) 640", GraphicsDeviceType::Vulkan, 8192, 1, true},
        {DeviceProfile::PowerVR(), "PowerVR Rogue GE8320", GraphicsDeviceType::OpenGLES3, 4096, 1, false},
        {DeviceProfile::Emulator(), "Emulated OpenGL ES 3.0 Renderer", GraphicsDeviceType::OpenGLES3, 4096, 0, false},
        {DeviceProfile::Desktop(), "Generic Desktop GPU", GraphicsDeviceType::Vulkan, 16384, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.deviceName);
        GraphicsDevice::SetProfile(r.profile);
        // Read back from the device, not from the row, so the checks cover what SetProfile stored.
        const auto p = GraphicsDevice::profile();
        EXPECT_EQ(p.graphicsDeviceName, r.deviceName);
        EXPECT_EQ(p.graphicsDeviceType, r.api);
        EXPECT_EQ(p.maxTextureSize, r.maxSide);
        EXPECT_EQ(p.SupportsRenderTextureFormat(F::RGB111110Float), r.rendersRGB111110);
        // SetProfile passes the preset's device model and network interfaces on to Application.
        // The dereference requires each preset in the table to hold a model.
        EXPECT_EQ(Application::deviceModel(), *r.profile.deviceModel);
        EXPECT_EQ(Application::networkInterfaces().size(), r.interfaces);
    }
    // The default is the mid phone's graphics; it leaves the Application facts alone.
    Application::deviceModel("Kept");
    // The model is written before this reset on purpose: a reset that applied the mid phone's own
    // model would overwrite "Kept" and fail the later check.
    GraphicsDevice::Reset();
    const auto d = GraphicsDevice::profile();
    const auto mid = DeviceProfile::MidPhone();
    EXPECT_EQ(d.graphicsDeviceName, mid.graphicsDeviceName);
    EXPECT_TRUE(d.supportsComputeShaders && d.supportsInstancing && d.supportsMotionVectors);
    EXPECT_TRUE(d.renderableFormats == RenderTextureFormatSet::All());
    EXPECT_EQ(Application::deviceModel(), "Kept");
    // Default and DefaultHDR are checked as the formats they stand for.
    DeviceProfile noHalf;
    // With ARGBHalf alone removed, DefaultHDR is refused while Default still passes, so the two
    // resolve to different formats.
    noHalf.renderableFormats.Remove(F::ARGBHalf);
    EXPECT_FALSE(noHalf.SupportsRenderTextureFormat(F::DefaultHDR));
    EXPECT_TRUE(noHalf.SupportsRenderTextureFormat(F::Default));
}

TEST_F(GraphicsDeviceTest, CreationRefusesBadSidesAndUnrenderableFormatsWithOneError) {
    // A {} profile is the default one, whose limit of 4096 shows in the messages. The sides
    // straddle both bounds: 0 and -1 are too small, 4097 is one too many, 4096 is accepted. The
    // desktop profile raises the limit, so 8192 passes there.
    struct Row {
        RenderTextureDescriptor d;
        DeviceProfile profile;
        const char* error;  // empty: created
    } rows[] = {
        {{0, 256, F::ARGB32}, {}, "RenderTexture \"rt\" 0 x 256 ARGB32 refused: a side is outside 1..4096"},
        {{256, -1, F::RHalf}, {}, "RenderTexture \"rt\" 256 x -1 RHalf refused: a side is outside 1..4096"},
        {{4097, 16, F::R8}, {}, "RenderTexture \"rt\" 4097 x 16 R8 refused: a side is outside 1..4096"},
        {{4096, 4096, F::Depth, 24}, {}, ""},
        {{8192, 8, F::ARGB32}, DeviceProfile::Desktop(), ""},
        {{64, 64, F::RGB111110Float}, DeviceProfile::Emulator(),
         "RenderTexture \"rt\" 64 x 64 RGB111110Float refused: the device cannot render into RGB111110Float"},
        {{64, 64, F::RG32}, DeviceProfile::Emulator(),
         "RenderTexture \"rt\" 64 x 64 RG32 refused: the device cannot render into RG32"},
        {{64, 64, F::RFloat}, DeviceProfile::Emulator(),
         "RenderTexture \"rt\" 64 x 64 RFloat refused: the device cannot render into RFloat"},
        {{64, 64, F::ARGBHalf}, DeviceProfile::Emulator(), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.d.width);
        // The limits come from the current profile, so it must be in place before Create is
        // called.
        GraphicsDevice::SetProfile(r.profile);
        RenderTexture rt(r.d);
        // Create quotes the name in its error, so it has to be set first.
        rt.name = "rt";
        // The constructor keeps even a bad size as given; the refusal comes from Create.
        EXPECT_EQ(rt.width, r.d.width);
        LogCapture log;
        const bool made = rt.Create();
        EXPECT_EQ(rt.Create(), made);  // asked again: the same answer, no second error
        EXPECT_EQ(made, std::string(r.error).empty());
        EXPECT_EQ(rt.IsCreated(), made);
        // The log is read before the pool is asked below, so the count covers the two Create calls
        // alone.
        if (made) {
            EXPECT_TRUE(log.Texts().empty());
        } else {
            EXPECT_EQ(log.Texts(), std::vector<std::string>{r.error});
            EXPECT_EQ(log.Count(LogType::Error), 1u);
        }
        // The pool refuses the same descriptor with a null and lends nothing.
        EXPECT_EQ(RenderTexture::GetTemporary(r.d) != nullptr, made);
        EXPECT_EQ(RenderTexture::outstanding(), made ? 1 : 0);
        // Ends the loan made above, so the next row counts from zero.
        GraphicsDevice::Reset();
    }
}

TEST_F(GraphicsDeviceTest, ReleaseAndMips) {
    RenderTextureDescriptor d(256, 64, F::ARGBHalf);
    d.useMipMap = true;
    RenderTexture rt(d);
    // The longer side sets the chain: 256, 128, 64 and so on down to 1 is nine levels, although
    // the side of 64 reaches 1 two levels earlier.
    EXPECT_EQ(rt.mipmapCount(), 9);
    LogCapture log;
    rt.GenerateMips();  // not created
    ASSERT_TRUE(rt.Create());
    rt.GenerateMips();
    // The call made before Create is not counted, so one success gives 1.
    EXPECT_EQ(rt.generateMipsCount(), 1);
    rt.Release();
    EXPECT_FALSE(rt.IsCreated());
    RenderTexture plain(8, 8, 0);
    // Without useMipMap there is a single level, although an 8 x 8 chain would have four.
    EXPECT_EQ(plain.mipmapCount(), 1);
    ASSERT_TRUE(plain.Create());
    plain.GenerateMips();  // no mips
    EXPECT_EQ(plain.generateMipsCount(), 0);
    // One error for each refused GenerateMips; the capture spans both textures.
    EXPECT_EQ(log.Count(LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("is not created"));
    EXPECT_TRUE(log.Contains("has no mips"));
}

TEST_F(GraphicsDeviceTest, PoolReusesByDescriptorAndFreesAfterFifteenIdleFrames) {
    auto a = RenderTexture::GetTemporary(64, 64, 24);
    auto b = RenderTexture::GetTemporary(64, 64, 24);
    auto c = RenderTexture::GetTemporary(64, 64, 16);
    // Same size and depth as a, so the sRGB flag is what sets it apart.
    RenderTextureDescriptor srgb(64, 64, F::Default, 24);
    srgb.sRGB = true;
    auto s = RenderTexture::GetTemporary(srgb);
    ASSERT_TRUE(a && b && c && s);
    EXPECT_NE(a, b);  // a is lent: a second one is made
    EXPECT_TRUE(a->IsCreated());
    EXPECT_EQ(RenderTexture::outstanding(), 4);
    // The release order matters: a goes back before b, which makes it the oldest idle match for
    // the reuse check below.
    for (const auto& t : {a, b, c, s}) RenderTexture::ReleaseTemporary(t);
    EXPECT_EQ(RenderTexture::outstanding(), 0);
    EXPECT_EQ(RenderTexture::pooled(), 4);

    // Handing one back twice, or one the pool never lent, is an error and changes nothing.
    {
        LogCapture log;
        RenderTexture::ReleaseTemporary(a);
        RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(8, 8, 0));
        EXPECT_EQ(log.Count(LogType::Error), 2u);
        EXPECT_TRUE(log.Contains("is not a temporary in use"));
        EXPECT_EQ(RenderTexture::outstanding(), 0);
    }

    // An equal descriptor takes the oldest idle one; the depth and sRGB ones are not equal.
    EXPECT_EQ(RenderTexture::GetTemporary(64, 64, 24), a);
    RenderTexture::ReleaseTemporary(a);
    // Being the active target does not protect an idle texture from being freed.
    RenderTexture::active(a);

    // b, c, s idle since frame 0 and a since now: 14 frames keep all four.
    for (int i = 0; i < 14; ++i) Player::Step(0.02);
    EXPECT_EQ(RenderTexture::pooled(), 4);
    EXPECT_EQ(RenderTexture::GetTemporary(srgb), s);  // taking s again resets its idle count
    Player::Step(0.02);
    // Only idle textures count as pooled: this reads 0 while s is lent and alive.
    EXPECT_EQ(RenderTexture::pooled(), 0);  // a, b, c freed on their fifteenth idle frame
    // The test's own shared pointers keep these objects in memory, so their destroyed flag can
    // still be read.
    EXPECT_TRUE(a->IsDestroyed() && b->IsDestroyed() && c->IsDestroyed());
    EXPECT_FALSE(RenderTexture::active());  // the freed target reads as the screen
    EXPECT_FALSE(s->IsDestroyed());
    EXPECT_EQ(RenderTexture::outstanding(), 1);
    RenderTexture::ReleaseTemporary(s);
    auto again = RenderTexture::GetTemporary(64, 64, 24);
    // The test still holds a, so a new texture cannot sit at its address and the pointer
    // comparison is meaningful.
    EXPECT_NE(again, a);
    RenderTexture::ReleaseTemporary(again);
    EXPECT_EQ(RenderTexture::outstanding(), 0);

    // Draws into a refused texture are counted; Reset empties pool and counter.
    RenderTexture::NoteDroppedDraw();
    RenderTexture::NoteDroppedDraw();
    EXPECT_EQ(RenderTexture::droppedDraws(), 2);
    // Both s and again are idle in the pool here, so the zero below is the work of Reset.
    GraphicsDevice::Reset();
    EXPECT_EQ(RenderTexture::droppedDraws(), 0);
    EXPECT_EQ(RenderTexture::pooled(), 0);
}

TEST_F(GraphicsDeviceTest, LightsByTypeAndLayer) {
    auto make = [](const char* name, LightType type, int mask) {
        auto l = SceneObject::Create(name)->AddComponent<Light>();
        l->type = type;
        l->cullingMask = mask;
        return l;
    };
    auto sun = make("sun", LightType::Directional, -1);
    auto lamp = make("lamp", LightType::Point, 1 << 8);
    // Bits 8 and 0 are set, so this lamp answers for layer 8 and for layer 0.
    auto lamp2 = make("lamp2", LightType::Point, (1 << 8) | 1);
    auto off = make("off", LightType::Point, -1);
    auto hidden = make("hidden", LightType::Point, -1);
    // Both have the right type and a full mask, so they would turn up in the Point rows if a
    // disabled component or an inactive object were not skipped.
    off->enabled(false);
    hidden->gameObject()->SetActive(false);
    // Results are compared in order, and lamp comes before lamp2 as it was created first. Layer 31
    // is the top bit of the mask; 32 and -1 have no bit and must give an empty list even for a
    // full mask, since shifting an int by those amounts is undefined.
    struct Row {
        LightType type;
        int layer;
        std::vector<Ref<Light>> lights;
    } rows[] = {
        {LightType::Point, 8, {lamp, lamp2}}, {LightType::Point, 0, {lamp2}},  {LightType::Point, 3, {}},
        {LightType::Directional, 31, {sun}},  {LightType::Directional, 32, {}}, {LightType::Directional, -1, {}},
        {LightType::Spot, 8, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.layer);
        EXPECT_EQ(Light::GetLights(r.type, r.layer), r.lights);
    }
    // Pins the numeric values, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(LightType::Spot), 0);
    EXPECT_EQ(static_cast<int>(LightType::Area), 3);
}

TEST_F(GraphicsDeviceTest, ParticleSystemRecordsItsCalls) {
    auto ps = SceneObject::Create("fx")->AddComponent<ParticleSystem>();
    EXPECT_FALSE(ps->isPlaying());
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    ps->Stop();
    ps->Clear();
    EXPECT_FALSE(ps->isPlaying());
    // Calls are kept in order, and Clear is recorded although the system had already stopped.
    EXPECT_EQ(ps->calls(), (std::vector<std::string>{"Play", "Stop", "Clear"}));
}
