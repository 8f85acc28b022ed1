/*
 * Replaces or renumbers the back end's server list for in-house use and redirects the game-server
 * login to a local address. InHouseServerList reads and checks both lists, ProcessServerList
 * rewrites the ids and fills ipsDic, and DealLoginUrl later looks up serverId there. The state is
 * static and shared by all callers, so a merge has to come before DealLoginUrl can change
 * anything.
 */
#include "Root/account/InHouseUtils.h"

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Root/account/ServerListData.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Base/Text.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

// An empty array passes, so an empty back end list is still processed.
bool IsArrayOfObjects(const Json& value) {
    if (!value.is_array()) return false;
    for (const auto& entry : value)
        if (!entry.is_object()) return false;
    return true;
}

std::string TextOf(const Json& entry, const char* key) {
    auto it = entry.find(key);
    return it == entry.end() ? "" : VornUtils::ValueText(*it);
}

}  // namespace

std::string InHouseUtils::GetCacheDir() {
    const std::string sep = VornUtils::GetPathChar();
    return Platform::Application::persistentDataPath() + sep + CACHE_DIR + sep;
}

std::string InHouseUtils::InHouseServerList(const std::string& server_list) {
    // Cleared before any check, so a call that returns early leaves no addresses from an earlier
    // merge.
    ipsDic.clear();
    Json origin = ServerListData::ParseOutside(server_list);
    const std::string path = GetCacheDir() + LOCAL_SERVER_LIST;
    if (!Platform::Files::FileExists(path)) return server_list;
    if (!IsArrayOfObjects(origin)) {
        EngineLog::Warning("InHouseServerList: the server list is no JSON array of servers, left as it is");
        return server_list;
    }
    std::string text = Platform::Files::TryReadAllText(path).value_or("");
    // Dropping the UTF-8 byte order mark lets a file that holds only the mark and blanks count as
    // empty.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    Json local;
    if (Text::Trim(text).empty()) {
        EngineLog::Info("This file '" + LOCAL_SERVER_LIST + "' content are Null");
    } else {
        local = ServerListData::ParseOutside(text);
        // An unusable file becomes null, which ProcessServerList treats as having no local
        // entries.
        if (!IsArrayOfObjects(local)) local = Json();
    }
    return ProcessServerList(std::move(local), std::move(origin));
}

// With local entries the result holds only those, and the back end's list merely supplies ids. If
// the second local entry shares its game_server_id with an origin whose server_id is 15, it
// becomes "re-2-15"; without a match it keeps its own id.
std::string InHouseUtils::ProcessServerList(Json localList, Json originList) {
    std::string result;
    if (localList.is_array() && !localList.empty()) {
        size_t number = 0;
        for (auto& entry : localList) {
            ++number;
            if (!entry.is_object()) continue;
            if (entry.contains("game_server_id")) {
                const std::string game = TextOf(entry, "game_server_id");
                // The loop does not stop at a match, so the last matching origin gives the id.
                for (const auto& origin : originList)
                    if (origin.is_object() && origin.contains("game_server_id") && TextOf(origin, "game_server_id") == game)
                        entry["server_id"] = "re-" + std::to_string(number) + "-" + TextOf(origin, "server_id");
            }
            const std::string id = TextOf(entry, "server_id");
            // Entries without a server_id share the empty key, so two of them throw too.
            // CACHE_SERVER_LIST then keeps its earlier text.
            if (!ipsDic.emplace(id, TextOf(entry, "ip")).second)
                throw ArgumentException("An item with the same key has already been added. Key: " + id);
        }
        result = ServerListData::Dump(localList);
    } else {
        size_t number = 0;
        if (originList.is_array())
            for (auto& entry : originList) {
                ++number;
                if (entry.is_object()) entry["server_id"] = "re-" + std::to_string(number) + "-" + TextOf(entry, "server_id");
            }
        result = ServerListData::Dump(originList);
    }
    CACHE_SERVER_LIST = result;
    return result;
}

Json& InHouseUtils::DealLoginUrl(Json& data) {
    // serverId must be the rewritten id, such as "re-2-15"; an id not in ipsDic leaves data
    // unchanged.
    auto it = ipsDic.find(serverId);
    if (it != ipsDic.end() && data.is_object()) data["game_login_url"] = it->second;
    return data;
}

}  // namespace VornSpace
