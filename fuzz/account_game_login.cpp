// Game-server login answers, fed arbitrary texts: each reports exactly one of 1401 and 1402, and
// 1401 carries a JSON object without "game_login_params". The address builder, given the
// answer's "data" and a few game-server entries, either throws UnusableAnswer or leaves a text
// address and no parameters.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/AccountFuzzWorld.h"
#include "Root/account/GameServiceHandler.h"
#include "Root/account/ServerListData.h"
#include "Root/sdk/Config/VornSDKCache.h"

using namespace VornSpace;
using Json = Platform::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto reports = std::make_shared<AccountFuzz::Reports>();
    static bool prepared = (AccountFuzz::Prepare("fuzz_game_login", reports), true);
    static auto handler = std::make_shared<GameServiceHandler>(nullptr);
    (void)prepared;
    std::string text(reinterpret_cast<const char*>(data), size);

    handler->OnLoginServerSuc(text);
    int answers = 0;
    for (const auto& [code, reported] : reports->seen) {
        if (code != 1401 && code != 1402) continue;
        ++answers;
        if (code == 1401) {
            Json j = Json::parse(reported, nullptr, false);
            if (!j.is_object() || j.contains("game_login_params")) __builtin_trap();
        }
    }
    if (answers != 1) __builtin_trap();
    reports->seen.clear();

    Json parsed = ServerListData::ParseOutside(text);
    Json answer = parsed.is_object() && parsed.contains("data") ? parsed["data"] : parsed;
    const bool hadParams = answer.is_object() && answer.contains("game_login_params");
    try {
        GameServiceHandler::DealLoginUrl(answer, Json{{"tgs_a", "x y"}, {"tgs_b", 2}, {"tgs_c", Json::object()}});
        if (hadParams && (answer.contains("game_login_params") || !answer["game_login_url"].is_string())) __builtin_trap();
    } catch (const UnusableAnswer&) {
    }
    VornSDKCache::ResetForTests();
    return 0;
}
