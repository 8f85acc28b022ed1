#pragma once
// The facade's tests: a fresh SDK over a KitWorld, the in-process dev server with the SDK back-end
// profile (its address in the configuration asset's domain, as the launcher writes it), a
// listener, an event listener that sees every code of every pass, and test services.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Native/JavaFake.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Core/VornSDKImpl.h"
#include "Root/sdk/Kit/VornLocalizationManager.h"
#include "Root/sdk/Services/VornServices.h"
#include "Root/sdk/tests/NetworkTestSupport.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"
#include "apps/devserver/DevServer.h"

namespace VornTest {

inline Platform::Json SdkProfile() {
    std::ifstream in(std::filesystem::path(ORVANE_SOURCE_DIR) / "samples/backend/sdk.json");
    return Platform::Json::parse(in);
}

// Every (code, data) a pass shows its event listeners, in order.
class EventRecorder : public VornSpace::VornListenerHandler::IEvent {
public:
    std::vector<std::pair<int, std::string>> events;
    void OnEvent(int code, const std::string& data) override { events.emplace_back(code, data); }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& e : events) codes.push_back(e.first);
        return codes;
    }
    size_t Count(int code) const {
        size_t n = 0;
        for (const auto& e : events) n += e.first == code;
        return n;
    }
};

// The analytics wrapper with a started flag the test sets; registers the first interceptor.
class TestShuShu : public VornSpace::IShuShuSDK {
public:
    bool started = false;
    TestShuShu() {
        VornSpace::VornListenerHandler::Instance().SetInterceptor(
            {this, "Intercept", [](int code, const std::string& data) {
                 return VornSpace::VornListenerHandler::InterceptResult{false, code, data};
             }},
            {});
    }
    bool IsStarted() const override { return started; }
};

// Device tools that record the analytics steps and answer fixed facts.
class TestTools : public VornSpace::IToolSDK {
public:
    std::vector<std::string> steps;
    std::string carrier = "CMCC", network = "WIFI";
    int versionCode = 42;
    bool failFacts = false;
    void GameStepInfo(const std::string& step, const Platform::Json&) override { steps.push_back(step); }
    std::string GetCarrierType() override {
        if (failFacts) throw std::runtime_error("no carrier service");
        return carrier;
    }
    std::string GetNetworkType() override { return network; }
    int GetVersionCode() override { return versionCode; }
    std::vector<std::pair<std::string, std::string>> installs;  // (version, url) per call
    void DownloadAndInstallApk(const std::string& version, const std::string& url) override {
        installs.emplace_back(version, url);
    }
};

// One SDK run: everything fresh, the back end serving the profile.
struct SdkScene {
    LogSwitchGuard logSwitch;
    std::unique_ptr<DevServer::Server> ownServer;
    DevServer::Server& server;
    KitWorld world;  // goes before the server: the client's requests end first
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    std::shared_ptr<EventRecorder> events = std::make_shared<EventRecorder>();
    std::shared_ptr<TestShuShu> shuShu;
    std::shared_ptr<TestTools> tools = std::make_shared<TestTools>();

    // A server of its own, or a running one shared by several scenes (a stopping server waits for
    // its idle connections): the profile is loaded again and its log cleared.
    explicit SdkScene(DevServer::Server* shared = nullptr)
        : ownServer(shared ? nullptr : std::make_unique<DevServer::Server>()), server(shared ? *shared : *ownServer) {
        Reset();
        server.LoadScript(SdkProfile());
        server.ClearLog();
        EXPECT_GT(server.Start(), 0);
        VornSpace::VornConfigManager::Instance().GetConfig().domain = server.BaseUrl();
    }
    ~SdkScene() {
        VornSpace::VornSDK::ResetForTests();  // the handlers leave the pipeline first
        Reset();
    }
    static void Reset() {
        VornSpace::VornSDK::ResetForTests();
        VornSpace::VornServices::ResetForTests();
        VornSpace::VornSDKUrls::ResetForTests();
        VornSpace::VornSDKCache::ResetForTests();
        VornSpace::VornGlobal::ResetForTests();
    }

    // Factories of the tests' analytics and tools; `more` adds or replaces members.
    void InstallServices(VornSpace::VornServiceFactory more = {}) {
        shuShu = nullptr;
        auto tools_ = tools;
        more.CreateShuShuSDK = [this] { return shuShu = std::make_shared<TestShuShu>(); };
        more.CreateToolSDK = [tools_] { return tools_; };
        VornSpace::VornServices::SetFactory(std::move(more));
    }

    // The listener installed (preparing the SDK), the event listener beside it.
    void Listen() {
        VornSpace::VornSDK::SetListener(listener);
        VornSpace::VornListenerHandler::Instance().SetEventListener(events, {});
    }
    // SetListener, Init with an empty init URL, frames until the listener heard something.
    bool Start(bool isDebug = true) {
        Listen();
        VornSpace::VornSDK::Init(isDebug, "");
        return Heard();
    }
    bool Heard(size_t n = 1) {
        return FramesUntil([&] { return listener->calls.size() >= n; });
    }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
    static std::string Text(const std::string& key) { return VornSpace::VornLocalizationManager::GetLocalText(key); }
    static VornSpace::VornSDKImpl& Impl() { return VornSpace::VornSDK::Impl(); }
};

inline const char* kInitPath = "/api/p1/init/o_system/android";
inline const char* kExtraPath = "/api/p1/channel_extra/o_system/android";
inline const char* kDeletePath = "/api/p1/delete_account/o_system/android";

}  // namespace VornTest
