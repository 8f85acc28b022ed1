#pragma once
// The default channel's account client against the in-process dev server: an AccountScene (the
// SDK started on a test clock, channel id "1", the SDK domain on the dev server) with the account
// server on the same server, the account UI's templates packed, the engine log captured, and
// one request's outcome as the callbacks saw it.
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/IO/Resources.h"
#include "Root/account/OVSDK/OVConstants.h"
#include "Root/account/OVSDK/OVNetUtils.h"
#include "Root/account/OVSDK/OVSDK.h"
#include "Root/account/tests/AccountWorld.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "apps/devserver/AccountServer.h"

namespace AccountTest {

using OVRoute = DevServer::AccountServer::Route;

struct NetOutcome {
    bool done = false, ok = false;
    std::string text;
};

struct OVScene : AccountScene {
    DevServer::AccountServer accounts{server};
    VornTest::LogCapture engine;

    OVScene() {
        namespace fs = std::filesystem;
        fs::copy(fs::path(ORVANE_SOURCE_DIR) / "content/Resources/OVSDK", world.scope.dir / "Resources/OVSDK",
                 fs::copy_options::recursive);
        Platform::Resources::UnloadAll();
        OVSDKSpace::OVConstants::BaseUrl = accounts.BaseUrl();
        OVSDKSpace::OVSDK::GetInstance().isInited = false;
        OVSDKSpace::OVSDK::sdkCallback = {};
        OVSDKSpace::OVUI::GetInstance().parent = {};
        OVSDKSpace::OVNetUtils::_instance = {};
        Ready();
    }
    ~OVScene() {
        OVSDKSpace::OVConstants::BaseUrl.clear();
        OVSDKSpace::OVSDK::GetInstance().isInited = false;
        OVSDKSpace::OVSDK::sdkCallback = {};
    }

    // doGET of url; the outcome fills in on a later frame.
    static std::shared_ptr<NetOutcome> Get(const std::string& url) {
        auto out = std::make_shared<NetOutcome>();
        OVSDKSpace::OVNetUtils::Instance()->doGET(
            url,
            [out](const std::string& data) {
                out->done = out->ok = true;
                out->text = data;
            },
            [out](const std::string& error) {
                out->done = true;
                out->text = error;
            });
        return out;
    }
    // The outcome once it arrived (frames until then).
    static NetOutcome Fetch(const std::string& url) {
        auto out = Get(url);
        EXPECT_TRUE(Until([&] { return out->done; })) << "no answer from the account server";
        return *out;
    }
    std::string LastTarget(OVRoute route) {
        auto all = server.RequestsFor(accounts.Path(route));
        return all.empty() ? "" : all.back().value("target", "");
    }
    size_t Requests(OVRoute route) { return server.RequestsFor(accounts.Path(route)).size(); }
};

}  // namespace AccountTest
