#pragma once
// In-house builds: a server list kept in "VornGamePatch/local_server_list.json" of the
// persistent data folder is merged into the back end's list, and the game-server login of a
// chosen server goes to the local entry's address. The file lies beside the downloaded game
// code and is trusted as much. Nothing inside the system calls it; the game code may.
#include <map>
#include <string>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

class InHouseUtils {
public:
    static inline const std::string CACHE_DIR = "VornGamePatch";
    static inline const std::string LOCAL_SERVER_LIST = "local_server_list.json";
    // The last merged list.
    static inline std::string CACHE_SERVER_LIST;
    // The server whose local address DealLoginUrl applies (set by the game code).
    static inline std::string serverId;
    // Local server id -> address, rebuilt by every merge.
    static inline std::map<std::string, std::string> ipsDic;

    // The back end's list (a JSON array text) merged with the local file: the argument unchanged
    // without the file, and also (after one engine warning) when it is no JSON array of
    // objects. Throws ArgumentException for a local server id met twice.
    static std::string InHouseServerList(const std::string& server_list);
    // localList: the local entries (null or empty: none); originList: the back end's entries.
    // Both arrays of objects. Entries are numbered from 1 in the format "re-{0}-{1}".
    static std::string ProcessServerList(Platform::Json localList, Platform::Json originList);
    // Sets "game_login_url" to the address of serverId when the last merge has one.
    static Platform::Json& DealLoginUrl(Platform::Json& data);
    static std::string GetRealServerId(const std::string& serverId) { return serverId; }
    // The persistent data folder, the separator, "VornGamePatch" and the separator.
    static std::string GetCacheDir();
};

}  // namespace VornSpace
