#pragma once
// The SDK's built-in defaults. Deployment values (back-end addresses, analytics, payment and
// advertising keys, the real-name signing suffix) are settings: they start with the defaults
// below and are replaced from the deployment record "VornSDK/VornSDKSettings" when it is packed
// (LoadSettings, run when the configuration manager is created). None is ever written to a log.
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

class VornConfig {
public:
    static constexpr const char* DEFAULT_DOMAIN = "http://127.0.0.1:8080";
    static constexpr const char* SETTINGS_RESOURCE = "VornSDK/VornSDKSettings";

    static inline std::string domain = DEFAULT_DOMAIN;
    static inline std::string channelId = "1";
    static inline bool isLandscape = true;
    static inline bool inHouse = false;
    static inline std::string WX_APP_ID;
    static inline std::string role_domain = DEFAULT_DOMAIN;
    static inline std::string mini_game_version = "1.0.0";
    static inline Platform::Json channel_args;  // none (null)

    struct TA_CONFIG {
        static inline std::string APP_ID;
        static inline std::string SERVER_URL;
        static inline bool ENABLE_LOG = false;
        static inline bool AUTO_TRACK_APP_SHOW = true;
        static inline bool AUTO_TRACK_APP_HIDE = true;
    };
    struct WX {
        static inline int ENV = 1;
        static inline std::string IOS_PAY_APP_ID;
        static inline std::string IOS_PAY_URL;
        static inline std::string WX_PAY_ZONE_ID;
        static inline std::string WX_PAY_OFFER_ID;
    };
    struct OREYUN {
        static inline bool OREYUN_ENABLED = false;
        static inline std::string OREYUN_APP_KEY;
    };
    struct TXAD {
        static inline bool GDT_ENABLED = false;
        static inline std::string GDT_URL;  // the advertising service's web API; a deployment setting
        static inline std::string GDT_TOKEN;
        static inline int ACTION_SET_ID = 0;
    };
    // The suffix the real-name requests sign with (shared with the real-name service).
    struct REAL_NAME {
        static inline std::string SIGN_SUFFIX;
    };
    // The hosts whose web pages get the SDK access token in their address (empty: the host of
    // the SDK domain alone).
    struct WEBVIEW {
        static inline std::vector<std::string> TOKEN_HOSTS;
    };
    // The default channel's account server, and the key of its saved account from earlier
    // versions (exactly eight ASCII characters; it must keep its value so those stay readable).
    struct OVSDK {
        static inline std::string BASE_URL = std::string(DEFAULT_DOMAIN) + "/index.php/PellumAccount";
        static constexpr const char* DEFAULT_USER_KEY = "Lq4tZ8wN";
        static inline std::string USER_KEY = DEFAULT_USER_KEY;
    };

    // Applies a deployment record: top-level "domain", "channelId", "isLandscape", "inHouse",
    // "WX_APP_ID", "role_domain", "mini_game_version", "channel_args", and the groups "TA_CONFIG",
    // "WX", "OREYUN", "TXAD", "REAL_NAME", "WEBVIEW" (TOKEN_HOSTS a list of texts), "OVSDK" (USER_KEY refused
    // unless eight ASCII characters) with the field names above; "sensitive_key_suffixes", a
    // list of texts, adds to the key suffixes the logs redact (Log::IsSensitiveKey). Absent members
    // keep their values; a member of the wrong type is skipped with an error line naming it (never
    // its value).
    static void Apply(const Platform::Json& settings);
    // Loads and applies the deployment record when it is packed; false when there is none.
    static bool LoadSettings();
    // Back to the built-in defaults (test isolation).
    static void ResetForTests();
};

}  // namespace VornSpace
