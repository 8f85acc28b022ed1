#pragma once
// The launcher's tests: an SDK run (fresh SDK, the dev server with the SDK back-end profile,
// test services) plus the launcher's resources under the run's resource folder: a package whose
// SDK domain is the server's, a loading screen whose component counts its checks, and the two
// debug tools as the content ships them. The launcher is built from a scene file, as the player builds it.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/GameLoading.h"
#include "Root/launcher/LaunchConfigration.h"
#include "Root/launcher/Launcher.h"
#include "Root/launcher/LauncherTypes.h"
#include "Root/launcher/VornLauncher.h"
#include "Root/sdk/tests/SdkFacadeSupport.h"
#include "TovrinLog/Log.h"

namespace LauncherTest {

// A loading screen that counts the update checks started on it.
class ProbeLoading : public GameLoading {
public:
    static inline int checks = 0;
    void Awake() override {
        GameLoading::Awake();
        Platform::Log::Info("ProbeLoading: awake");
    }
    Platform::Routine StartCheck() override {
        ++checks;
        co_return;
    }
};
ORVANE_REFLECT(ProbeLoading) { b.template Base<GameLoading>(); }

// Device tools that also record the analytics forwarding; the start settings leave a platform
// line, so one log shows their place among the SDK's lines.
class RecordingTools : public VornTest::TestTools {
public:
    struct Config {
        std::string appId, serverUrl;
        bool enableLog;
        int events;
        friend bool operator==(const Config&, const Config&) = default;
    };
    std::vector<Config> configs;
    std::vector<std::pair<std::string, Platform::Json>> tracks;
    void SetShushuConfig(const std::string& appId, const std::string& serverUrl, bool enableLog, int events) override {
        configs.push_back({appId, serverUrl, enableLog, events});
        Platform::Log::Info("RecordingTools: SetShushuConfig");
    }
    void ShushuData_track(const std::string& eventName, const Platform::Json& properties) override {
        tracks.emplace_back(eventName, properties);
    }
};

// An update slot that does nothing; tests override what they watch.
class IdleUpdate : public VornSpace::IAssetsUpdate {
public:
    void GetHotUpdateInfo(const std::string&) override {}
    void StartHotUpdate() override {}
    void GetHotUpdateInfo2(const std::string&) override {}
    void StartHotUpdate2() override {}
    void GetGameResUpdataInfo(const std::string&, const std::string&) override {}
    void StartDownloadGameRes() override {}
    void ClearCache() override {}
    void ClearCache2() override {}
    void GetDownloadInfo(const std::string&, const std::string&) override {}
    void StartDownload(int) override {}
    void ClearDownloadCache(const std::string&) override {}
    void ForceUpdate() override {}
};

// Every switch "debugLevel" touches, saved and put back.
struct LogSwitches {
    Tovrin::Log::Log::LogLevel tovrin = Tovrin::Log::Log::LEVEL;
    OrvaneEngineCore::Log::LogLevel core = OrvaneEngineCore::Log::Level;
    std::shared_ptr<OrvaneEngineCore::LoggerUtility> sink = OrvaneEngineCore::Log::Logger();
    bool platformOn = Platform::Log::IsEnabled();
    Platform::LogType filter = Platform::Log::Filter();
    bool sdkDebug = VornSpace::VornSDK::IsDebug;
    bool showLog = AssetBundleManager::ResourceManager::SHOW_LOG;
    ~LogSwitches() {
        Tovrin::Log::Log::LEVEL = tovrin;
        OrvaneEngineCore::Log::Level = core;
        OrvaneEngineCore::Log::Init(sink);
        Platform::Log::SetEnabled(platformOn);
        Platform::Log::SetFilter(filter);
        VornSpace::VornSDK::IsDebug = sdkDebug;
        AssetBundleManager::ResourceManager::SHOW_LOG = showLog;
    }
};

inline Platform::Json DefaultSdkRecord(const std::string& domain) {
    return {{"$type", "SDKConfigration"}, {"$name", "SDKConfigration"}, {"domain", domain}, {"channelId", "1"},
            {"isLandscape", true}};
}

struct LauncherScene {
    LogSwitches switches;  // restored last
    VornTest::SdkScene sdk;
    std::shared_ptr<RecordingTools> tools = std::make_shared<RecordingTools>();

    explicit LauncherScene(DevServer::Server* shared = nullptr) : sdk(shared) {
        RegisterLauncherTypes();
        (void)Platform::Reflect::TypeOf<ProbeLoading>();
        ProbeLoading::checks = 0;
        sdk.tools = tools;
        sdk.InstallServices();
        Package({DefaultSdkRecord(sdk.server.BaseUrl())});
        Resource("Launcher/Loading", R"({"name": "Loading", "components": ["ProbeLoading"]})");
        for (const char* tool : {VornLauncher::kLogConsole, VornLauncher::kNodeDebuger}) Resource(tool, ContentResource(tool));
    }

    void Resource(const std::string& key, const std::string& text) { sdk.world.scope.Resource(key, text); }
    // The text of a resource the content ships.
    static std::string ContentResource(const std::string& key) {
        return Platform::Files::ReadAllText(std::string(ORVANE_SOURCE_DIR) + "/content/Resources/" + key + ".json");
    }
    void RemoveResource(const std::string& key) {
        std::filesystem::remove(sdk.world.scope.dir / "Resources" / (key + ".json"));
        Platform::Resources::UnloadAll();
    }
    // A list, not one Json: a braced single record would copy into the object itself.
    void Package(const std::vector<Platform::Json>& records) {
        Resource("Launcher/LaunchConfig", Platform::Json{{"configrations", Platform::Json(records)}}.dump());
    }

    // The "Launcher" object of content/scene.json (not marked kept: the launcher keeps it), with
    // this level.
    Platform::Ref<Launcher> Build(const std::string& level = "Debug") {
        std::vector<Platform::Ref<Platform::SceneObject>> roots;
        std::string error;
        Platform::Json scene = Platform::Json::parse(R"({"objects": [{"name": "Launcher", "components": [
            {"type": "Launcher", "fields": {"configPackage": {"resource": "Launcher/LaunchConfig"}}}]}]})");
        scene["objects"][0]["components"][0]["fields"]["LogLevel"] = level;
        EXPECT_TRUE(Platform::SceneFile::Build(scene, &roots, &error)) << error;
        return roots.empty() ? Platform::Ref<Launcher>() : roots[0]->GetComponent<Launcher>();
    }
    // Built, and the SDK's init answered (the init extra data too).
    Platform::Ref<Launcher> Started(const std::string& level = "Debug") {
        auto launcher = Build(level);
        EXPECT_TRUE(VornTest::FramesUntil([&] { return VornLauncher::Ins && !VornLauncher::Ins->extraData().is_null(); }));
        return launcher;
    }
    static VornLauncher& Bridge() { return *VornLauncher::Ins; }
};

// The content's loading screen and language table on the launcher's scene, its component of the
// given type (a GameLoading or a subclass).
struct ScreenScene : LauncherScene {
    explicit ScreenScene(DevServer::Server* shared = nullptr, const std::string& component = "GameLoading")
        : LauncherScene(shared) {
        const std::filesystem::path content = ORVANE_CONTENT_DIR;
        std::string loading = Platform::Files::ReadAllText((content / "Resources/Launcher/Loading.json").string());
        const std::string type = "\"type\": \"GameLoading\"";
        loading.replace(loading.find(type), type.size(), "\"type\": \"" + component + "\"");
        Resource("Launcher/Loading", loading);
        std::filesystem::copy_file(content / "Resources/Launcher/LauncherLang.txt",
                                   sdk.world.scope.dir / "Resources/Launcher/LauncherLang.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        Platform::Resources::UnloadAll();
    }
    ~ScreenScene() { Platform::Tween::KillAll(); }
};

// Index of the first line from `from` on holding `part`, or -1; a `from` of -1 (an earlier line
// missing) finds nothing, so a chain of lookups stays -1.
inline int LineOf(const std::vector<std::string>& lines, const std::string& part, int from = 0) {
    if (from < 0) return -1;
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].find(part) != std::string::npos) return i;
    return -1;
}

}  // namespace LauncherTest
