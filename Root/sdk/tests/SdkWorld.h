#pragma once
// A fresh engine world for SDK tests: test clock, empty scene, empty pipeline and queue.
// KitWorld adds the packed resources the kit screens and the SDK timer read.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornLocalizationManager.h"
#include "Root/sdk/tests/SdkTestSupport.h"

namespace VornTest {

struct SdkWorld {
    Platform::TestClock clock;
    SdkWorld() { Clean(); }
    ~SdkWorld() { Clean(); }
    static void Clean() {
        Platform::Player::Reset();
        VornSpace::VornListenerHandler::Instance().Reset();
        VornSpace::VornSDKBridge::ClearQueue();
        VornSpace::VornLocalizationManager::ClearTexts();
    }
    // One frame; the bridge drains in it.
    void Frame(double dt = 0.02) { Platform::Player::Step(dt); }
};

// An SdkWorld over a fresh resource folder holding copies of the content's configuration asset
// (landscape as asked), text table and kit screens, so a test may add or remove files.
struct KitWorld : SdkWorld {
    PlatformScope scope;
    explicit KitWorld(bool landscape = true) {
        namespace fs = std::filesystem;
        const fs::path content = fs::path(ORVANE_SOURCE_DIR) / "content/Resources/VornSDK";
        const fs::path to = scope.dir / "Resources/VornSDK";
        fs::create_directories(to);
        fs::copy(content / "Prefabs", to / "Prefabs", fs::copy_options::recursive);
        fs::copy(content / "Localization", to / "Localization", fs::copy_options::recursive);
        std::ifstream in(content / "VornConfigScriptable.json");
        Platform::Json config = Platform::Json::parse(in);
        config["isLandscape"] = landscape;
        scope.Resource("VornSDK/VornConfigScriptable", config.dump());
        VornSpace::VornConfigManager::ResetForTests();
    }
    ~KitWorld() {
        Clean();  // while the resources are still in place
        VornSpace::VornConfigManager::ResetForTests();
    }
};

struct Received {
    int code;
    std::string data;
    bool onMainThread;
    friend bool operator==(const Received& a, const Received& b) {
        return a.code == b.code && a.data == b.data && a.onMainThread == b.onMainThread;
    }
};

class RecordingListener : public VornSpace::VornSDKListener {
public:
    std::vector<Received> calls;
    std::thread::id mainThread = std::this_thread::get_id();
    void OnResult(int code, const std::string& data) override {
        calls.push_back({code, data, std::this_thread::get_id() == mainThread});
    }
};

}  // namespace VornTest
