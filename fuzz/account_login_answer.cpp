// A login answer envelope in, exactly one result code out (no network: the real-name window is
// not opened, the channel is absent): 113 with the account data and no token in it, 50104,
// 50201, 50102 or 50103.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/AccountFuzzWorld.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Settings.h"
#include "Root/account/UserAuthHandler.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

using namespace VornSpace;

namespace {

// Held in one static instance, so the setup runs once per process. The recorder is installed as
// the listener before the handler is built, and this struct keeps its own reference to it so the
// checks can read the codes.
struct World {
    std::shared_ptr<AccountFuzz::Reports> reports = std::make_shared<AccountFuzz::Reports>();
    std::shared_ptr<UserAuthHandler> handler;
    World() {
        AccountFuzz::Prepare("fuzz_account", reports);
        handler = std::make_shared<UserAuthHandler>(nullptr);
        handler->openRealName = nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Leaves only this input's codes for the count below.
    world.reports->seen.clear();
    // A loopback address, so a request to it would stay on this machine.
    VornSDKUrls::Login_Channel_Url = "http://127.0.0.1:1/api/p1/login_three/o_system/android";
    world.handler->OnChannelLoginSuc(text);
    auto& seen = world.reports->seen;
    // Traps on silence as well as on a second report, and so makes seen[0] valid for the switch.
    if (seen.size() != 1) __builtin_trap();
    switch (seen[0].first) {
        case 113: {
            // With exceptions off, unparsable text yields a discarded value, which is not an
            // object and so traps below.
            auto out = Platform::Json::parse(seen[0].second, nullptr, false);
            if (!out.is_object() || out.contains("login_token") || out.contains("vorn_token") ||
                out.contains("direct_login_token"))
                __builtin_trap();
            break;
        }
        case 50102:
        case 50103:
        case 50104:
        case 50201: break;
        default: __builtin_trap();
    }
    VornSDKCache::ResetForTests();
    return 0;
}
