#pragma once
// The account flows end to end: a fresh SDK (pipeline, bridge, VornNetwork) over a KitWorld on a
// test clock, the in-process dev server with the SDK profile and its account services, the
// account library's factory with a recording channel, and the game's listener.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/App/Application.h"
#include "Platform/IO/ProtectedStore.h"
#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Root/account/VornAccount.h"
#include "Root/account/VornRealName.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornTips.h"
#include "Root/sdk/tests/SdkFacadeSupport.h"
#include "apps/devserver/SdkBackend.h"

namespace AccountTest {

using Json = Platform::Json;
using Route = DevServer::SdkBackend::Route;
using Reply = DevServer::SdkBackend::Reply;
using Gates = DevServer::SdkBackend::Gates;

inline const char* kSuffix = "Ab3dE5gH7jK9mN1pQ2s";  // 19 letters and digits, as the service shares it
inline const char* kTokenKey = "auto_login_token";

// The channel behind the SDK, recording what the account flow asks of it.
class RecordingChannel : public VornSpace::IChannel {
public:
    int logins = 0, logouts = 0, switches = 0;
    std::vector<std::string> extensions;
    std::vector<std::string> paramsAsked;
    std::string autoLogin;  // the answer to "isAutoLogin"
    Json extension = Json::object();  // the answer to GetSDKExtension
    std::vector<std::pair<VornSpace::VornPayInfo, Json>> paid;
    std::vector<std::string> productLists;
    bool logoutAnswer = true, switchAnswer = true;

    bool CheckChannelNative() override { return true; }
    std::optional<std::string> GetInitUrl() override {
        return VornSpace::VornConfigManager::Instance().GetDomain() + "/api/p1/init/o_system/android";
    }
    std::optional<std::string> GetVornCenterDomain() override { return ""; }
    std::optional<std::string> GetVornRoleDomain() override { return ""; }
    void InitSDK() override { VornSpace::VornSDKBridge::OnPCResult(101, "INIT_SUC"); }
    void Login() override { ++logins; }
    void SetLoginExtension(const std::string& data) override { extensions.push_back(data); }
    Json GetSDKExtension() override { return extension; }
    void Pay(const VornSpace::VornPayInfo& payInfo, const Json& product) override { paid.emplace_back(payInfo, product); }
    void ReportRoleInfoToChannel(const VornSpace::VornRoleInfo&) override {}
    bool Logout() override { return ++logouts, logoutAnswer; }
    bool SwitchLogin() override { return ++switches, switchAnswer; }
    bool Exit() override { return false; }
    std::optional<std::string> GetChannelId() override { return "1"; }
    std::optional<std::string> GetSubChannelId() override { return ""; }
    std::optional<std::string> ExtendFunc(const std::string&, const Json&) override { return ""; }
    void NotifyNative(int, const std::optional<std::string>&) override {}
    void DealProductList(const std::string& data) override {
        productLists.push_back(data);
        VornSpace::VornSDKBridge::OnPCResult(1501, data);
    }
    std::optional<std::string> GetVornSDKParam(const std::string& key) override {
        paramsAsked.push_back(key);
        return key == "isAutoLogin" ? autoLogin : "";
    }
};

// Frames of zero game time until done (the answers of the in-process server come on later
// frames; game time, which the real-name wait counts, stands still meanwhile).
inline bool Until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Platform::Player::Step(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A few frames of zero game time: what arrives late would have arrived by then.
inline void Settle(int frames = 20) {
    for (int i = 0; i < frames; ++i) {
        Platform::Player::Step(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct AccountScene : VornTest::SdkScene {
    DevServer::SdkBackend backend;
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();

    static DevServer::SdkBackend::Options BackendOptions() {
        DevServer::SdkBackend::Options o;
        o.signSuffix = kSuffix;
        return o;
    }

    // One server for every scene of the run (a stopping server waits for its idle connections);
    // each scene loads the profile again and gets fresh account services.
    static DevServer::Server& RunServer() {
        static DevServer::Server server;
        return server;
    }
    explicit AccountScene(DevServer::Server* shared = &RunServer()) : VornTest::SdkScene(shared), backend(server, BackendOptions()) {
        Platform::Application::persistentDataPath(world.scope.dir.string());
        Platform::ProtectedStore::ForgetKey();
        Platform::Input::Reset();
        VornSpace::VornConfig::REAL_NAME::SIGN_SUFFIX = kSuffix;
        auto factory = VornSpace::VornAccount::Factory();
        auto c = channel;
        factory.CreateDefaultChannel = [c] { return c; };
        InstallServices(factory);
    }
    ~AccountScene() {
        VornSpace::VornConfig::REAL_NAME::SIGN_SUFFIX.clear();
        Platform::ProtectedStore::ForgetKey();
        Platform::Input::Reset();
    }

    // The SDK prepared and initialised (101 heard and cleared).
    void Ready() {
        ASSERT_TRUE(Start());
        ASSERT_EQ(listener->calls.at(0).code, 101);
        listener->calls.clear();
        events->events.clear();
    }
    // The game's login call, past the facade's throttle window (`before` runs at that time).
    void Login(const std::function<void()>& before = {}) {
        world.clock.Advance(2);
        if (before) before();
        VornSpace::VornSDK::LoginChannel();
    }
    // The channel's answer entering the pipeline.
    static void ChannelResult(int code, const std::string& data) { VornSpace::VornSDKBridge::OnPCResult(code, data); }
    static std::string LoginData(const std::string& uid = "player-1") {
        return Json{{"uid", uid}, {"token", "channel-secret-" + uid}}.dump();
    }
    bool HeardCode(int code) {
        return Until([&] {
            for (const auto& c : listener->calls)
                if (c.code == code) return true;
            return false;
        });
    }
    bool Heard(size_t n = 1) { return Until([&] { return listener->calls.size() >= n; }); }
    size_t Requests(Route route) { return server.RequestsFor(backend.Path(route)).size(); }
    bool RequestsReach(Route route, size_t n) { return Until([&] { return Requests(route) >= n; }); }
    // The form of the route's last request as [key, value] pairs.
    Json LastForm(Route route) {
        auto all = server.RequestsFor(backend.Path(route));
        return all.empty() ? Json() : all.back().value("form", Json());
    }
    static std::optional<std::string> StoredToken() { return Platform::ProtectedStore::GetString(kTokenKey); }
    static bool HasToken() { return Platform::ProtectedStore::HasKey(kTokenKey); }
    static std::string Toast() {
        auto t = VornSpace::VornTips::m_instance;
        return t && t->tipsText ? t->tipsText->GetText() : "";
    }
    // The login token the back end issues, with `lifetime` seconds from the test clock's now.
    std::string Token(int64_t lifetime, const std::string& uid = "player-1") { return backend.IssueLoginToken(uid, lifetime); }
};

// The value of `key` in a recorded form (pairs of name and value), or "(absent)".
inline std::string FormValue(const Json& form, const std::string& key) {
    for (const auto& pair : form)
        if (pair[0] == key) return pair[1];
    return "(absent)";
}

}  // namespace AccountTest
