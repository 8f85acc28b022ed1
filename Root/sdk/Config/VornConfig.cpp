/*
 * Overwrites the static settings from a JSON record, member by member. LoadSettings reads and
 * parses the packed resource and hands an object to Apply, which uses Group to reach a nested
 * record and Read to copy each field whose kind matches. Absent or mismatched members leave the
 * current value, so a later record layers over an earlier one, and there is no rollback. The
 * settings are shared statics without a lock, so a record has to be applied before other threads
 * read them.
 */
#include "Root/sdk/Config/VornConfig.h"

#include <algorithm>
#include <optional>
#include <type_traits>

#include "Platform/IO/Resources.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

// The group text carries its own dot: "WX." and "ENV" give "WX.ENV". Only the name and the
// expected kind are passed in, which keeps the value out of the message.
void Skip(const char* group, const char* key, const char* kind) {
    Log::e(std::string("VornConfig: ") + group + key + " 不是" + kind + "，已忽略");
}

// The type of the target field picks the check at compile time: bool, int, and text for the rest.
// Nothing is converted, so "1" or 1.0 for the int WX.ENV is skipped and the old value stays.
template <typename T>
void Read(const Json& obj, const char* group, const char* key, T& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) return void(out = it->get<bool>());
        Skip(group, key, "布尔值");
    } else if constexpr (std::is_same_v<T, int>) {
        if (it->is_number_integer()) return void(out = it->get<int>());
        Skip(group, key, "整数");
    } else {
        if (it->is_string()) return void(out = it->get<std::string>());
        Skip(group, key, "文本");
    }
}

// Returns a reference, not a copy: into settings, or to a static empty object that outlives the
// call. A missing or non-object group reads as empty, and its fields keep their values.
const Json& Group(const Json& settings, const char* name) {
    static const Json empty = Json::object();
    auto it = settings.find(name);
    return it != settings.end() && it->is_object() ? *it : empty;
}

// A member that is a list of texts; absent: nothing; another kind: skipped with its error line.
std::optional<std::vector<std::string>> Texts(const Json& group, const char* prefix, const char* name) {
    auto it = group.find(name);
    if (it == group.end()) return std::nullopt;
    // One element that is not text rejects the whole list. An empty array passes and gives an
    // empty list, which differs from nullopt: it clears TOKEN_HOSTS instead of leaving it.
    if (it->is_array() && std::all_of(it->begin(), it->end(), [](const Json& v) { return v.is_string(); }))
        return it->get<std::vector<std::string>>();
    Skip(prefix, name, "文本列表");
    return std::nullopt;
}

}  // namespace

void VornConfig::Apply(const Json& s) {
    if (!s.is_object()) return;
    // Setting domain alone moves neither role_domain nor OVSDK::BASE_URL; each has its own member.
    Read(s, "", "domain", domain);
    Read(s, "", "channelId", channelId);
    Read(s, "", "isLandscape", isLandscape);
    Read(s, "", "inHouse", inHouse);
    Read(s, "", "WX_APP_ID", WX_APP_ID);
    Read(s, "", "role_domain", role_domain);
    Read(s, "", "mini_game_version", mini_game_version);
    if (auto it = s.find("channel_args"); it != s.end() && (it->is_object() || it->is_null())) channel_args = *it;
    const Json& ta = Group(s, "TA_CONFIG");
    Read(ta, "TA_CONFIG.", "APP_ID", TA_CONFIG::APP_ID);
    Read(ta, "TA_CONFIG.", "SERVER_URL", TA_CONFIG::SERVER_URL);
    Read(ta, "TA_CONFIG.", "ENABLE_LOG", TA_CONFIG::ENABLE_LOG);
    Read(ta, "TA_CONFIG.", "AUTO_TRACK_APP_SHOW", TA_CONFIG::AUTO_TRACK_APP_SHOW);
    Read(ta, "TA_CONFIG.", "AUTO_TRACK_APP_HIDE", TA_CONFIG::AUTO_TRACK_APP_HIDE);
    const Json& wx = Group(s, "WX");
    Read(wx, "WX.", "ENV", WX::ENV);
    Read(wx, "WX.", "IOS_PAY_APP_ID", WX::IOS_PAY_APP_ID);
    Read(wx, "WX.", "IOS_PAY_URL", WX::IOS_PAY_URL);
    Read(wx, "WX.", "WX_PAY_ZONE_ID", WX::WX_PAY_ZONE_ID);
    Read(wx, "WX.", "WX_PAY_OFFER_ID", WX::WX_PAY_OFFER_ID);
    const Json& ore = Group(s, "OREYUN");
    Read(ore, "OREYUN.", "OREYUN_ENABLED", OREYUN::OREYUN_ENABLED);
    Read(ore, "OREYUN.", "OREYUN_APP_KEY", OREYUN::OREYUN_APP_KEY);
    const Json& tx = Group(s, "TXAD");
    Read(tx, "TXAD.", "GDT_ENABLED", TXAD::GDT_ENABLED);
    Read(tx, "TXAD.", "GDT_URL", TXAD::GDT_URL);
    Read(tx, "TXAD.", "GDT_TOKEN", TXAD::GDT_TOKEN);
    Read(tx, "TXAD.", "ACTION_SET_ID", TXAD::ACTION_SET_ID);
    const Json& rn = Group(s, "REAL_NAME");
    Read(rn, "REAL_NAME.", "SIGN_SUFFIX", REAL_NAME::SIGN_SUFFIX);
    if (auto hosts = Texts(Group(s, "WEBVIEW"), "WEBVIEW.", "TOKEN_HOSTS")) WEBVIEW::TOKEN_HOSTS = *hosts;
    const Json& ov = Group(s, "OVSDK");
    Read(ov, "OVSDK.", "BASE_URL", OVSDK::BASE_URL);
    // DES takes the key's eight ASCII bytes as key and IV; anything else could not open the
    // accounts saved so far.
    if (auto it = ov.find("USER_KEY"); it != ov.end()) {
        const std::string key = it->is_string() ? it->get<std::string>() : "";
        // The cast matters where char is signed: byte 0xC3 would be -61 and pass the < 0x80 test.
        // The length counts bytes, not characters.
        if (key.size() == 8 && std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            OVSDK::USER_KEY = key;
        else
            Skip("OVSDK.", "USER_KEY", "八个 ASCII 字符");
    }
    // More key suffixes whose values the logs leave out; the built-in ones always stay.
    if (auto suffixes = Texts(s, "", "sensitive_key_suffixes")) Log::AddSensitiveKeySuffixes(*suffixes);
}

bool VornConfig::LoadSettings() {
    auto text = Platform::Resources::LoadText(SETTINGS_RESOURCE);
    if (!text) return false;
    Json parsed = Json::parse(*text, nullptr, false);
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // this one test covers both bad syntax and a wrong top-level kind.
    if (!parsed.is_object()) {
        Log::e(std::string("VornConfig: 无法解析 ") + SETTINGS_RESOURCE);
        return false;
    }
    Apply(parsed);
    return true;
}

void VornConfig::ResetForTests() {
    // These lines repeat the header's initialisers by hand, so a new setting needs a line here
    // too, or its value carries over from one test to the next.
    domain = DEFAULT_DOMAIN;
    channelId = "1";
    isLandscape = true;
    inHouse = false;
    WX_APP_ID.clear();
    role_domain = DEFAULT_DOMAIN;
    mini_game_version = "1.0.0";
    channel_args = nullptr;
    TA_CONFIG::APP_ID.clear();
    TA_CONFIG::SERVER_URL.clear();
    TA_CONFIG::ENABLE_LOG = false;
    TA_CONFIG::AUTO_TRACK_APP_SHOW = true;
    TA_CONFIG::AUTO_TRACK_APP_HIDE = true;
    WX::ENV = 1;
    WX::IOS_PAY_APP_ID.clear();
    WX::IOS_PAY_URL.clear();
    WX::WX_PAY_ZONE_ID.clear();
    WX::WX_PAY_OFFER_ID.clear();
    OREYUN::OREYUN_ENABLED = false;
    OREYUN::OREYUN_APP_KEY.clear();
    TXAD::GDT_ENABLED = false;
    TXAD::GDT_URL.clear();
    TXAD::GDT_TOKEN.clear();
    TXAD::ACTION_SET_ID = 0;
    REAL_NAME::SIGN_SUFFIX.clear();
    WEBVIEW::TOKEN_HOSTS.clear();
    OVSDK::BASE_URL = std::string(DEFAULT_DOMAIN) + "/index.php/PellumAccount";
    OVSDK::USER_KEY = OVSDK::DEFAULT_USER_KEY;
    // Apply adds suffixes inside Log, beyond this class's own fields, so they are put back there.
    Log::SetSensitiveKeySuffixes(Log::DefaultSensitiveKeySuffixes());
}

}  // namespace VornSpace
