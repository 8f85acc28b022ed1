/*
 * Checks the launcher's settings from JSON text to the SDK's configuration. Records are read into
 * typed objects in one package, whose first lookup builds a map by name and a map by type that
 * later lookups use. The same package is then loaded as a resource, once as shipped and once with
 * a bad record. Last, an SDK record is copied into the configuration asset and the static
 * VornConfig values, in full before the SDK's init and in a narrower way after it. The resource
 * root, the resource cache and the static values outlive a test, so the tests that change them put
 * them back at their end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Platform/IO/Resources.h"
#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/LaunchConfigration.h"
#include "Root/launcher/LauncherTypes.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/tests/SdkWorld.h"

using Platform::Json;
using VornSpace::VornConfig;

namespace LaunchConfigTest {
// SDK settings of another kind: found by key as an SDKConfigration, never by that type's name.
class MiniSDKConfigration : public SDKConfigration {};
// Naming the base here is what ties the type to SDKConfigration for reflection.
ORVANE_REFLECT(MiniSDKConfigration) { b.template Base<SDKConfigration>(); }
// Registered so that a record's "$type" can name it, with a dot between namespace and class.
ORVANE_REGISTER(MiniSDKConfigration);
}  // namespace LaunchConfigTest

namespace {
// `records` is pasted in as the value of "configrations", so it has to be a whole JSON array,
// brackets included.
std::shared_ptr<LaunchConfigrationPakcage> Package(const std::string& records) {
    return LaunchConfigrationPakcage::FromJson(Json::parse(R"({"configrations": )" + records + "}"));
}
}  // namespace

TEST(LaunchConfig, RecordsAreFoundByKeyAndTheFirstOfATypeByType) {
    auto package = Package(R"([
        {"$type": "SDKConfigration", "$name": "A", "domain": "a"},
        null,
        {"$type": "GameConfigration", "$name": "G"},
        {"$type": "SDKConfigration", "$name": "B", "domain": "b"}])");
    // The null keeps its slot in the list, so B stays at index 3, but it enters neither map.
    ASSERT_EQ(package->configrations.size(), 4u);
    EXPECT_FALSE(package->init);
    // A and B share a type; A comes first in the list, so the lookup by type gives "a" and B is
    // reached only by its key.
    EXPECT_EQ(package->GetConfigration<SDKConfigration>()->domain, "a");
    EXPECT_TRUE(package->init);
    EXPECT_EQ(package->GetConfigration<SDKConfigration>("B")->domain, "b");
    EXPECT_EQ(package->GetConfigration("A")->Key(), "A");
    EXPECT_FALSE(package->GetConfigration<SDKConfigration>("G"));  // there, but no SDKConfigration
    EXPECT_TRUE(package->GetConfigration<GameConfigration>("G"));
    EXPECT_TRUE(package->ContainsConfigration("G"));
    EXPECT_FALSE(package->ContainsConfigration(""));  // the empty slot left nothing
    // Three names, A, G and B, but two types, as A and B fall under the same one.
    EXPECT_EQ(package->configrationMap.size(), 3u);
    EXPECT_EQ(package->configrationTypeMap.size(), 2u);
    EXPECT_FALSE(package->GetConfigration<NetConfigration>());

    // Built once: a record added later is not found.
    auto late = std::make_shared<NetConfigration>();
    late->name = "N";
    package->configrations.push_back(late);
    EXPECT_FALSE(package->ContainsConfigration("N"));

    auto other = Package(R"([{"$type": "LaunchConfigTest.MiniSDKConfigration", "$name": "Mini"}])");
    // The type map files a record under its exact type, so a subclass isn't found through its
    // base. The lookup by key finds the record first and then accepts it as an SDKConfigration.
    EXPECT_FALSE(other->GetConfigration<SDKConfigration>());
    EXPECT_TRUE(other->GetConfigration<SDKConfigration>("Mini"));
}

TEST(LaunchConfig, ThePackagedLaunchConfigLoadsAsARecordResource) {
    RegisterLauncherTypes();
    Platform::Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content/Resources");
    // Drops what earlier tests loaded, so the package is read from the root just set.
    Platform::Resources::UnloadAll();
    auto package = Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/LaunchConfig");
    ASSERT_TRUE(package);
    // A second load has to give the package already loaded, not a new one.
    EXPECT_EQ(Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/LaunchConfig"), package);
    auto sdk = package->GetConfigration<SDKConfigration>();
    ASSERT_TRUE(sdk);
    EXPECT_EQ(sdk->channelId, "1");
    EXPECT_TRUE(sdk->wxPayConfig->sandbox);
    EXPECT_TRUE(sdk->taConfig->appShow);
    auto signing = package->GetConfigration<ModuleSigningConfigration>();
    ASSERT_TRUE(signing);
    EXPECT_TRUE(signing->publicKeys.empty());
    auto game = package->GetConfigration<GameConfigration>();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->logLevel, Tovrin::Log::Log::LogLevel::Debug);
    EXPECT_EQ(game->nonage, "1");
    for (const char* key : {"NetConfigration", "ResConfigration", "RemotePackageConfigration"})
        EXPECT_TRUE(package->ContainsConfigration(key)) << key;
    auto remote = package->GetConfigration<RemotePackageConfigration>();
    remote->RemoteUrl = "http://cdn";
    remote->RemoteVersion = "3";
    EXPECT_EQ(remote->ToString(), "[RemotePackageConfigration] 远程资源地址cdn:http://cdn,远程资源版本号:3");

    // A bad package is refused whole, with the member path.
    auto dir = std::filesystem::temp_directory_path() / ("launchconfig_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Launcher");
    // The null at index 0 is allowed, so the error has to name index 1. Launcher is a known type
    // but no settings record. The temporary stream closes at the end of the statement, so the file
    // is complete before it is loaded.
    std::ofstream(dir / "Launcher/Bad.json") << R"({"configrations": [null, {"$type": "Launcher"}]})";
    Platform::Resources::SetRoot(dir);
    Platform::Resources::UnloadAll();
    // The capture has to exist before the load, which logs the reason for its refusal.
    Platform::LogCapture cap;
    EXPECT_FALSE(Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/Bad"));
    EXPECT_TRUE(cap.Contains("LaunchConfigrationPakcage.configrations[1].$type: 'Launcher' is not a LaunchConfigrationObject"));
    // The folder is about to be deleted, so neither the root nor the cache may still refer to it.
    Platform::Resources::SetRoot({});
    Platform::Resources::UnloadAll();
    std::filesystem::remove_all(dir);
}

TEST(LaunchConfig, TheSdkHelperCopiesExactlyItsFields) {
    VornTest::KitWorld world;
    // Held by reference, so the checks below see what the helper writes into the asset.
    auto& asset = VornSpace::VornConfigManager::Instance().GetConfig();
    // Each place gets its own marker. The record below carries "pay-record", so a copy of the
    // payment block into either the asset or the static value would replace "pay-asset" or
    // "pay-static".
    asset.miniGame.wxPay.IOS_PAY_APP_ID = "pay-asset";
    asset.ChannelArgs = {{"k", "v"}};
    VornConfig::WX::IOS_PAY_APP_ID = "pay-static";
    // The record sets logEnable to true; the switch is compared with this earlier value instead of
    // a fixed one.
    const bool sdkLog = VornSpace::Log::enable;

    auto conf = Platform::Reflect::JsonRecord::Read<SDKConfigration>(Json::parse(R"({
        "domain": "http://d", "roleDomain": "http://r", "channelId": "9", "isLandscape": false, "inHouse": true,
        "logEnable": true, "gameVersion": "2.1", "wxAppID": "wx1",
        "wxPayConfig": {"iosPayAppID": "pay-record"}, "channelArgs": {"appkey": "ck"},
        "taConfig": {"appId": "ta", "url": "http://ta", "enableLog": true, "appShow": false, "appHide": false},
        "oreyun": {"enable": true, "appkey": "ok"}, "txGdtAD": {"enable": true, "url": "http://gdt", "token": "gt"}})"));
    VornSDKHelper::SetConfigBeforeInitSDK(*conf);
    EXPECT_EQ(asset.domain, "http://d");
    EXPECT_EQ(asset.miniGame.role_domain, "http://r");
    EXPECT_EQ(asset.channelId, "9");
    EXPECT_FALSE(asset.isLandscape);
    EXPECT_TRUE(asset.inHouse);
    EXPECT_EQ(asset.miniGame.WX_APP_ID, "wx1");
    EXPECT_EQ(asset.miniGame.taConfig.APP_ID, "ta");
    EXPECT_EQ(asset.miniGame.taConfig.SERVER_URL, "http://ta");
    EXPECT_TRUE(asset.miniGame.taConfig.ENABLE_LOG);
    EXPECT_FALSE(asset.miniGame.taConfig.AUTO_TRACK_APP_SHOW);
    EXPECT_FALSE(asset.miniGame.taConfig.AUTO_TRACK_APP_HIDE);
    EXPECT_EQ(VornConfig::domain, "http://d");
    EXPECT_EQ(VornConfig::role_domain, "http://r");
    EXPECT_EQ(VornConfig::channelId, "9");
    EXPECT_FALSE(VornConfig::isLandscape);
    EXPECT_TRUE(VornConfig::inHouse);
    // The record's gameVersion arrives under another name, as the mini game's version.
    EXPECT_EQ(VornConfig::mini_game_version, "2.1");
    EXPECT_TRUE(VornConfig::OREYUN::OREYUN_ENABLED);
    EXPECT_EQ(VornConfig::OREYUN::OREYUN_APP_KEY, "ok");
    EXPECT_TRUE(VornConfig::TXAD::GDT_ENABLED);
    EXPECT_EQ(VornConfig::TXAD::GDT_URL, "http://gdt");
    EXPECT_EQ(VornConfig::TXAD::GDT_TOKEN, "gt");
    // Not copied: the payment block, logEnable, channelArgs; nor the asset's own copies of OREYUN/TXAD.
    EXPECT_EQ(asset.miniGame.wxPay.IOS_PAY_APP_ID, "pay-asset");
    EXPECT_EQ(VornConfig::WX::IOS_PAY_APP_ID, "pay-static");
    // Still just "k": adding the record's "appkey" would make it 2.
    EXPECT_EQ(asset.ChannelArgs.size(), 1u);
    EXPECT_EQ(VornSpace::Log::enable.load(), sdkLog);
    EXPECT_FALSE(asset.miniGame.Oreyun.OREYUN_ENABLED);

    conf->channelId = "10";
    conf->domain = "http://other";
    VornSDKHelper::SetConfigAfterInitSDK(*conf);
    EXPECT_EQ(VornConfig::channelId, "10");
    EXPECT_EQ(VornConfig::domain, "http://d");
    EXPECT_EQ(asset.channelId, "9");
    // The static values would otherwise carry this test's domain and channel into the next one.
    VornConfig::ResetForTests();
}
