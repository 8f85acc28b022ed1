// Server answers and the in-house list, fed arbitrary texts: the compact expansion, the recent,
// state, list and count answer handlers and the merge. Each answer reports at most one code of
// its flow (the list with roles also the roles' failure), and a success carries a JSON text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/AccountFuzzWorld.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Settings.h"
#include "Root/account/InHouseUtils.h"
#include "Root/account/ServerInfoHandler.h"
#include "Root/account/ServerListData.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

using namespace VornSpace;
using Json = Platform::Json;

namespace {

struct World {
    std::shared_ptr<AccountFuzz::Reports> reports = std::make_shared<AccountFuzz::Reports>();
    std::shared_ptr<ServerInfoHandler> handler;
    std::filesystem::path dir;
    World() {
        dir = AccountFuzz::Prepare("fuzz_servers", reports);
        std::filesystem::create_directories(dir / InHouseUtils::CACHE_DIR);
        handler = std::make_shared<ServerInfoHandler>();
    }
};

void Check(World& world, const std::set<int>& allowed, const std::set<int>& withJson, size_t most = 1) {
    auto& seen = world.reports->seen;
    if (seen.size() > most) __builtin_trap();
    for (const auto& [code, data] : seen) {
        if (!allowed.count(code)) __builtin_trap();
        if (withJson.count(code) && Json::parse(data, nullptr, false).is_discarded()) __builtin_trap();
    }
    seen.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::string text(reinterpret_cast<const char*>(data), size);

    Json parsed = ServerListData::ParseOutside(text);
    try {
        ServerListData::Dump(ServerListData::DealServerList(parsed.is_object() && parsed.contains("data") ? parsed["data"] : parsed));
    } catch (const UnusableAnswer&) {
    }

    auto& h = *world.handler;
    h.OnGetRecentRoleSuc(std::make_shared<ServerInfoHandler::RecentFlow>(), text);
    Check(world, {2301, 50301, 50302}, {2301});
    auto recent = std::make_shared<ServerInfoHandler::RecentFlow>();
    recent->roles = Json::array({{{"server_id", "1"}}, {{"server_id", 2}}});
    recent->recent = Json::array({"1", "2"});
    h.OnGetRecentServerInfoSuc(recent, text);
    Check(world, {2301, 50302}, {2301});
    for (bool roles : {false, true}) {
        auto list = std::make_shared<ServerInfoHandler::ListFlow>();
        list->getRoleInfo = roles;
        h.OnGetServerListSuc(list, text);
        // With the roles and no back end: 50402, then the list.
        Check(world, {1201, 50401, 50402}, {1201}, roles ? 2 : 1);
    }
    h.OnGetServerSuc(text);
    Check(world, {2001, 2002}, {2001});
    h.OnGetServerCharNumSuc({"1"}, text);
    Check(world, {2501, 2502}, {2501});

    // The merge: the text as the local file and as the back end's list.
    Platform::Files::WriteAllText(world.dir / InHouseUtils::CACHE_DIR / InHouseUtils::LOCAL_SERVER_LIST, text);
    try {
        InHouseUtils::InHouseServerList(R"([{"server_id":"1","game_server_id":"g1"},{"server_id":2,"game_server_id":2}])");
        InHouseUtils::InHouseServerList(text);
    } catch (const ArgumentException&) {
    }
    VornSDKCache::ResetForTests();
    return 0;
}
