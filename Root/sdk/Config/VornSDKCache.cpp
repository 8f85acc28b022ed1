/*
 * Implements the clearing, login check and server lookup of the shared static login state.
 */
#include "Root/sdk/Config/VornSDKCache.h"

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Base/Text.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {


}  // namespace

// Clears only what belongs to the player; channel_id and the cached server_list stay.
void VornSDKCache::ClearUserInfoCache() {
    vorn_uid.clear();
    channel_uid.clear();
    vorn_token.clear();
    server_id.clear();
    first_server_id.clear();
    Product_List.clear();
    GameExtraData.clear();
    roleInfo.reset();
}

// Both ids are required, and one made only of whitespace counts as missing.
bool VornSDKCache::IsChannelLogin() { return !Text::Trim(channel_uid).empty() && !Text::Trim(vorn_uid).empty(); }

std::string VornSDKCache::GetGameServerId(const std::string& serverId) {
    try {
        Platform::Json list = Platform::Json::parse(server_list);
        // A missing key throws, so a malformed entry ahead of the match ends the whole search with
        // empty text.
        for (const auto& server : list.at("server_list")) {
            const auto& id = server.at("server_id");
            // Only text ids match: a server_id stored as the number 12 is not found by "12".
            if (id.is_string() && id.get<std::string>() == serverId) return VornUtils::ValueText(server.at("game_server_id"));
        }
        return "";
    } catch (const std::exception& e) {
        Log::e(std::string("解析game_server_id时出错") + Log::RedactText(e.what()));
        return "";
    }
}

// Repeats the header's initial values by hand; keep both in step.
void VornSDKCache::ResetForTests() {
    channel_id = "-1";
    vorn_uid.clear();
    channel_uid.clear();
    vorn_token.clear();
    login_token.clear();
    login_token_cache_key = "auto_login_token";
    auto_login_switch = "isAutoLogin";
    realname_switch = 0;
    fangchenmi_flag = 4;
    crc.clear();
    gid.clear();
    first_server_id.clear();
    server_id.clear();
    roleInfo.reset();
    Product_List.clear();
    server_list.clear();
    cps.clear();
    GameExtraData.clear();
    datas.clear();
}

}  // namespace VornSpace
