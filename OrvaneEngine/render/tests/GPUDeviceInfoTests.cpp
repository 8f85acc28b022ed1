/*
 * A table of device profiles is fed to GPUDeviceInfo and every answer is compared, then the
 * profile is swapped under filled caches to separate the stored answers from those asked anew. The
 * answers live in static state shared by the whole process, so the fixture clears it around each
 * test and the table clears it again before each row. The usual path is reset, SetProfile, then
 * the questions, because the first question may fix an answer for later ones. The last tests do
 * the same for the per-format cache and for the scene hook that forwards to both caches.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"

using namespace OrvaneEngine;
using Platform::DeviceProfile;
using F = Platform::RenderTextureFormat;

namespace {

struct GPUDeviceInfoTest : ::testing::Test {
    void SetUp() override { Fresh(); }
    void TearDown() override {
        Fresh();
        // Hooks installed by a test are dropped here, so the next test does not inherit them.
        // Fresh leaves them alone.
        SceneLayers::Reset();
    }
    // Call this before SetProfile, since it resets the graphics device along with the cached
    // answers.
    static void Fresh() {
        Platform::Application::Reset();
        Platform::GraphicsDevice::Reset();
        GPUDeviceInfo::Reset();
        CheckSupportsRenderTextureFormat::Reset();
    }
    // One interface with one address is enough for HasNetInfo to turn true on an emulator profile.
    static std::vector<Platform::NetworkInterfaceInfo> Wifi() { return {{"wlan0", "", {"10.0.0.2"}}}; }
};

}  // namespace

TEST_F(GPUDeviceInfoTest, AnswersPerDevice) {
    struct Row {
        const char* what;
        DeviceProfile profile;
        // An unset optional keeps the string the profile came with; a set one replaces it.
        std::optional<std::string> deviceName, model;
        // Family names are matched with case, in the order Mali, Adreno, PowerVR: "Adreno Mali"
        // gives Mali and "mali adreno" gives Unknown.
        GPUType gpu;
        // A Mali GPU alone yields HuaWei, but the simulator test outranks it: the emulator named
        // "Mali-G57" has GPU Mali and class Simulator.
        DeviceType type;
        // In these rows msaa is true exactly when instancing is true and the class is neither
        // Simulator nor HuaWei. The huawei column is stricter than the class: it needs a Mali GPU
        // and an upper-case "HUAWEI" in the model, so "huawei p40" and "HUAWEI X" on Adreno both
        // give false.
        bool instancing, msaa, huawei;
    } rows[] = {
        {"mid phone", DeviceProfile::MidPhone(), {}, {}, GPUType::Unknown, DeviceType::Unknown, true, true, false},
        {"any Mali", DeviceProfile::Mali(), {}, {}, GPUType::Mali, DeviceType::HuaWei, true, false, false},
        {"Mali, HUAWEI model", DeviceProfile::Mali(), {}, "HUAWEI P40", GPUType::Mali, DeviceType::HuaWei, true, false, true},
        {"lower-case model", DeviceProfile::Mali(), {}, "huawei p40", GPUType::Mali, DeviceType::HuaWei, true, false, false},
        {"HUAWEI without Mali", DeviceProfile::Adreno(), {}, "HUAWEI X", GPUType::Adreno, DeviceType::Unknown, true, true, false},
        {"Adreno", DeviceProfile::Adreno(), {}, {}, GPUType::Adreno, DeviceType::Unknown, true, true, false},
        {"PowerVR", DeviceProfile::PowerVR(), {}, {}, GPUType::PowerVR, DeviceType::Unknown, true, true, false},
        {"desktop", DeviceProfile::Desktop(), {}, {}, GPUType::Unknown, DeviceType::Unknown, true, true, false},
        {"emulator", DeviceProfile::Emulator(), {}, {}, GPUType::Unknown, DeviceType::Simulator, true, false, false},
        {"Tencent emulator, Vulkan", DeviceProfile::Emulator(), "Vulkan Emulated GPU", "Tencent Emulator",
         GPUType::Unknown, DeviceType::Simulator, false, false, false},
        {"Tencent emulator, OpenGL", DeviceProfile::Emulator(), {}, "Tencent Emulator", GPUType::Unknown,
         DeviceType::Simulator, true, false, false},
        {"Tencent phone, Vulkan", DeviceProfile::MidPhone(), "Vulkan GPU", "Tencent Phone", GPUType::Unknown,
         DeviceType::Unknown, true, true, false},
        {"Mali emulator", DeviceProfile::Emulator(), "Mali-G57", {}, GPUType::Mali, DeviceType::Simulator, true, false, false},
        {"no instancing", [] {
             auto p = DeviceProfile::Adreno();
             // This one flag separates the row from the plain Adreno row, and it takes
             // multisampling down together with instancing.
             p.supportsInstancing = false;
             return p;
         }(), {}, {}, GPUType::Adreno, DeviceType::Unknown, false, false, false},
        {"nothing useful", DeviceProfile::MidPhone(), "", "", GPUType::Unknown, DeviceType::Unknown, true, true, false},
        {"case-sensitive family", DeviceProfile::MidPhone(), "mali adreno", {}, GPUType::Unknown, DeviceType::Unknown, true, true, false},
        {"Mali before Adreno", DeviceProfile::MidPhone(), "Adreno Mali", {}, GPUType::Mali, DeviceType::HuaWei, true, false, false},
        {"Adreno before PowerVR", DeviceProfile::MidPhone(), "PowerVR Adreno", {}, GPUType::Adreno, DeviceType::Unknown, true, true, false},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Without this, the GPU type cached for the previous row would answer for the new profile.
        Fresh();
        if (r.deviceName) r.profile.graphicsDeviceName = *r.deviceName;
        if (r.model) r.profile.deviceModel = *r.model;
        Platform::GraphicsDevice::SetProfile(r.profile);
        EXPECT_EQ(GPUDeviceInfo::GetGPUType(), r.gpu);
        EXPECT_EQ(GPUDeviceInfo::CheckIsMali(), r.gpu == GPUType::Mali);
        EXPECT_EQ(GPUDeviceInfo::CheckIsAdreno(), r.gpu == GPUType::Adreno);
        EXPECT_EQ(GPUDeviceInfo::GetDeviceType(), r.type);
        EXPECT_EQ(GPUDeviceInfo::IsSimulator(), r.type == DeviceType::Simulator);
        // No row sets network interfaces, so the expected value follows from the profile alone.
        EXPECT_EQ(GPUDeviceInfo::HasNetInfo(), r.type != DeviceType::Simulator);
        EXPECT_EQ(GPUDeviceInfo::SupportsInstancing(), r.instancing);
        EXPECT_EQ(GPUDeviceInfo::SupportsMSAA(), r.msaa);
        EXPECT_EQ(GPUDeviceInfo::CheckIsHuaWei(), r.huawei);
    }
}

TEST_F(GPUDeviceInfoTest, AnswersAreCachedUntilASetterReplacesThem) {
    Platform::GraphicsDevice::SetProfile(DeviceProfile::Adreno());
    EXPECT_EQ(GPUDeviceInfo::GetDeviceType(), DeviceType::Unknown);
    EXPECT_TRUE(GPUDeviceInfo::SupportsInstancing());
    // The stored number is 1 for a device that is not a simulator, the reverse of what IsSimulator
    // returns. Minus one stands for not asked yet.
    EXPECT_EQ(GPUDeviceInfo::_CheckSimulator, 1);
    EXPECT_EQ(GPUDeviceInfo::_CheckInstancing, 1);

    // The device changes under the caches: only the uncached questions see it.
    auto tencent = DeviceProfile::Emulator();
    tencent.graphicsDeviceName = "Mali Vulkan";
    tencent.deviceModel = "Tencent HUAWEI Emulator";
    Platform::GraphicsDevice::SetProfile(tencent);
    // The live name now contains "Mali", yet the family found for the first profile is still
    // returned.
    EXPECT_EQ(GPUDeviceInfo::GetGPUType(), GPUType::Adreno);
    EXPECT_EQ(GPUDeviceInfo::GetDeviceType(), DeviceType::Unknown);
    EXPECT_FALSE(GPUDeviceInfo::IsSimulator());
    EXPECT_TRUE(GPUDeviceInfo::SupportsInstancing());
    // This turns false while IsSimulator still says no, so it does not rely on the cached
    // simulator answer. Adding an interface and removing it again is noticed at once too.
    EXPECT_FALSE(GPUDeviceInfo::HasNetInfo());
    Platform::Application::networkInterfaces(Wifi());
    EXPECT_TRUE(GPUDeviceInfo::HasNetInfo());
    Platform::Application::networkInterfaces({});

    // Instancing: set, then detected again after -1 (the simulator answer stays cached: a phone).
    GPUDeviceInfo::SetSupportsInstancing(0);
    EXPECT_FALSE(GPUDeviceInfo::SupportsInstancing());
    // The cached class is still Unknown, so the forced lack of instancing is what switches
    // multisampling off.
    EXPECT_FALSE(GPUDeviceInfo::SupportsMSAA());
    GPUDeviceInfo::SetSupportsInstancing(1);
    EXPECT_TRUE(GPUDeviceInfo::SupportsInstancing());
    // Both caches are cleared, because detecting instancing consults the simulator answer and a
    // remembered phone would hide the emulator.
    GPUDeviceInfo::_CheckSimulator = -1;
    GPUDeviceInfo::SetSupportsInstancing(-1);
    EXPECT_FALSE(GPUDeviceInfo::SupportsInstancing());  // asked again: a Tencent emulator, no OpenGL

    // Device class: set, then detected again after None.
    GPUDeviceInfo::SetDeviceType(DeviceType::XiaoMi);
    EXPECT_EQ(GPUDeviceInfo::GetDeviceType(), DeviceType::XiaoMi);
    GPUDeviceInfo::SetDeviceType(DeviceType::None);
    // Detection runs again and meets the simulator answer renewed by the instancing question
    // above, not the first phone's.
    EXPECT_EQ(GPUDeviceInfo::GetDeviceType(), DeviceType::Simulator);

    // A HuaWei class set by hand turns multisampling off on a non-Mali phone.
    Fresh();
    Platform::GraphicsDevice::SetProfile(DeviceProfile::Adreno());
    EXPECT_TRUE(GPUDeviceInfo::SupportsMSAA());
    GPUDeviceInfo::SetDeviceType(DeviceType::HuaWei);
    // Multisampling was already answered with true, so this result shows that the class is
    // consulted at each call.
    EXPECT_FALSE(GPUDeviceInfo::SupportsMSAA());
    EXPECT_FALSE(GPUDeviceInfo::CheckIsHuaWei());  // the class, not the model test
}

// Pins the numbers behind both enumerations, so that reordering or inserting a member cannot shift
// them unnoticed.
TEST_F(GPUDeviceInfoTest, EnumerationValues) {
    const std::pair<DeviceType, int> types[] = {{DeviceType::None, 0},    {DeviceType::Unknown, 1}, {DeviceType::Simulator, 2},
                                                {DeviceType::HuaWei, 3},  {DeviceType::XiaoMi, 4},  {DeviceType::Oppo, 5},
                                                {DeviceType::Vivo, 6},    {DeviceType::Samsung, 7}, {DeviceType::Apple, 8}};
    for (const auto& [t, v] : types) EXPECT_EQ(static_cast<int>(t), v);
    const std::pair<GPUType, int> gpus[] = {
        {GPUType::None, 0}, {GPUType::Unknown, 1}, {GPUType::Mali, 2}, {GPUType::Adreno, 3}, {GPUType::PowerVR, 4}};
    for (const auto& [g, v] : gpus) EXPECT_EQ(static_cast<int>(g), v);
}

TEST_F(GPUDeviceInfoTest, FormatCheckAsksTheDeviceOncePerFormat) {
    auto p = DeviceProfile::MidPhone();
    // Removing one format gives the first pass a negative answer to cache as well.
    p.renderableFormats.Remove(F::RG32);
    Platform::GraphicsDevice::SetProfile(p);
    struct Row {
        F format;
        bool first, afterChange;
    } rows[] = {
        {F::RHalf, true, true},  // asked before the change: the cached answer stays
        {F::RG32, false, false},
        {F::ARGBHalf, true, true},
        {F::RGB111110Float, true, true},
        {F::R8, true, false},  // first asked after the change
    };
    for (const auto& r : rows) {
        // R8 is held back so that its first question falls after the device change.
        if (r.format == F::R8) continue;
        EXPECT_EQ(CheckSupportsRenderTextureFormat::Check(r.format), r.first);
    }
    // Four entries for four formats asked: the refused RG32 is remembered just like the accepted
    // ones.
    EXPECT_EQ(CheckSupportsRenderTextureFormat::m_SupportsTextureFormatD.size(), 4u);
    auto none = DeviceProfile::MidPhone();
    none.renderableFormats = {};
    Platform::GraphicsDevice::SetProfile(none);  // the device now renders into nothing
    for (const auto& r : rows) {
        SCOPED_TRACE(Platform::RenderTextureFormatName(r.format));
        EXPECT_EQ(CheckSupportsRenderTextureFormat::Check(r.format), r.afterChange);
    }
    // The second pass adds R8 alone, and its answer is false because the format set is empty by
    // then.
    EXPECT_EQ(CheckSupportsRenderTextureFormat::m_SupportsTextureFormatD.size(), 5u);
}

TEST_F(GPUDeviceInfoTest, InstallFillsTheScenesDeviceHook) {
    SceneLayers::Reset();
    EXPECT_FALSE(SceneLayers::Hooks().device.supportsInstancing);
    // Installed before the profile is set, so the hook has to ask at call time and cannot copy the
    // answers now.
    Render::InstallDeviceAnswers();
    auto p = DeviceProfile::Emulator();
    p.graphicsDeviceName = "Vulkan";
    p.deviceModel = "Tencent";
    Platform::GraphicsDevice::SetProfile(p);
    auto& device = SceneLayers::Hooks().device;
    EXPECT_FALSE(device.supportsInstancing());
    EXPECT_TRUE(device.supportsRenderTextureFormat(F::R8));
    // The emulator profile lacks this format, which makes the hook return one yes and one no.
    EXPECT_FALSE(device.supportsRenderTextureFormat(F::RGB111110Float));
    EXPECT_EQ(GPUDeviceInfo::_CheckInstancing, 0);  // the hook answers from the same caches
    EXPECT_EQ(CheckSupportsRenderTextureFormat::m_SupportsTextureFormatD.size(), 2u);
}
