#pragma once
// The login state and the caches the service flows share. Main thread only.
#include <any>
#include <map>
#include <memory>
#include <string>

#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

class VornSDKCache {
public:
    static inline std::string channel_id = "-1";
    static inline std::string vorn_uid;
    static inline std::string channel_uid;
    static inline std::string vorn_token;
    static inline std::string login_token;
    static inline std::string login_token_cache_key = "auto_login_token";
    static inline std::string auto_login_switch = "isAutoLogin";
    static inline int realname_switch = 0;
    static inline int fangchenmi_flag = 4;
    static inline std::string crc;
    static inline std::string gid;
    static inline std::string first_server_id;
    static inline std::string server_id;
    static inline std::shared_ptr<VornRoleInfo> roleInfo;
    static inline std::string Product_List;
    static inline std::string server_list;
    static inline std::string cps;
    static inline std::string GameExtraData;
    // A free store for the game code; an empty std::any stands for null.
    static inline std::map<std::string, std::any> datas;

    static void CacheData(const std::string& key, std::any value) { datas[key] = std::move(value); }

    // The value under key as T; T{} when the stored value is null. Throws KeyNotFoundException for
    // a missing key and InvalidCastException for a value of another type.
    template <typename T>
    static T GetData(const std::string& key) {
        auto it = datas.find(key);
        if (it == datas.end()) throw KeyNotFoundException("The given key '" + key + "' was not present in the dictionary.");
        if (!it->second.has_value()) return T{};
        if (const T* v = std::any_cast<T>(&it->second)) return *v;
        throw InvalidCastException("VornSDKCache: the value under '" + key + "' is of another type");
    }

    // Logout and account deletion: the player's identity, servers, products and extra data.
    static void ClearUserInfoCache();
    static bool IsChannelLogin();
    // "game_server_id" (as text) of the first cached server whose "server_id" is the text
    // serverId; empty text when none matches or the list cannot be read (logged).
    static std::string GetGameServerId(const std::string& serverId);

    // Every field back to its value at load (test isolation).
    static void ResetForTests();
};

}  // namespace VornSpace
