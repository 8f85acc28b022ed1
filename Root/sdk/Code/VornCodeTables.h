/*
 * Pairs enum values with string codes, and generates the permission and text keys from list
 * macros. A language or currency is written out as an enumerator, a constant and a map entry in
 * the source file, and the validity checks accept it only once the map entry exists. A permission
 * or text key needs a single X(...) entry, from which both the class constant and the element
 * returned by All() are expanded. The classes have static members only and keep no changing state.
 */
#pragma once
// The SDK's small code tables: languages, currencies, device permissions and the text keys of
// the localised texts.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace VornSpace {

// The currency enum also starts at 101, so a bare number such as 103 is zh_MO here and USD there.
enum class VornLangEnum {
    zh_CN = 101, zh_TW = 102, zh_MO = 103, zh_HK = 104, zh_SG = 105, en = 106, fr = 107, ja = 108,
    ko = 109, ru = 110, vi = 111, de = 112, pt = 113, th = 114, es = 115, id = 116,
};

class VornLangCode {
public:
    // The identifier has an underscore where the code has a hyphen, so these values cannot come
    // from stringified names as the keys further down do.
    static constexpr const char* zh_CN = "zh-CN";
    static constexpr const char* zh_TW = "zh-TW";
    static constexpr const char* zh_MO = "zh-MO";
    static constexpr const char* zh_HK = "zh-HK";
    static constexpr const char* zh_SG = "zh-SG";
    static constexpr const char* en = "en";
    static constexpr const char* fr = "fr";
    static constexpr const char* ja = "ja";
    static constexpr const char* ko = "ko";
    static constexpr const char* ru = "ru";
    static constexpr const char* vi = "vi";
    static constexpr const char* de = "de";
    static constexpr const char* pt = "pt";
    static constexpr const char* th = "th";
    static constexpr const char* es = "es";
    static constexpr const char* id = "id";

    static const std::map<VornLangEnum, std::string>& GetLangCodeMap();
    // The code for the device's system language; every unlisted language gives "zh-CN".
    static std::string GetSystemLanguage();
    // For a platform language name ("English", "ChineseTraditional", ...).
    static std::string LanguageCodeOf(const std::string& systemLanguage);
    // Exact when strict, ignoring case otherwise; false for null.
    static bool IsValid(const std::optional<std::string>& language, bool strict);
};

enum class VornCurrencyEnum { CNY = 101, TWD = 102, USD = 103, EUR = 104, JPY = 105, KRW = 106, RUB = 107, VND = 108, THB = 109, IDR = 110 };

class VornCurrencyCode {
public:
    static constexpr const char* CNY = "CNY";
    static constexpr const char* TWD = "TWD";
    static constexpr const char* USD = "USD";
    static constexpr const char* EUR = "EUR";
    static constexpr const char* JPY = "JPY";
    static constexpr const char* KRW = "KRW";
    static constexpr const char* RUB = "RUB";
    static constexpr const char* VND = "VND";
    static constexpr const char* THB = "THB";
    static constexpr const char* IDR = "IDR";

    static const std::map<VornCurrencyEnum, std::string>& GetCurrencyCodeMap();
    // Same matching as the language check: "usd" passes only when strict is false, and null gives
    // false.
    static bool IsValid(const std::optional<std::string>& currencyCode, bool strict);
};

// Each entry becomes a constant and a list element whose text is the identifier itself, so
// renaming an entry changes the runtime string as well. Keep the backslashes and put no // comment
// inside: lines are joined first, and the comment would swallow the rest of the list.
#define VORN_PERMISSION_CODES(X)                                                                         \
    X(CAMERA) X(READ_CONTACTS) X(WRITE_CONTACTS) X(ACCESS_FINE_LOCATION) X(RECORD_AUDIO)                 \
    X(POST_NOTIFICATIONS) X(BLUETOOTH) X(ANDROID_ACCESS_COARSE_LOCATION)                                 \
    X(ANDROID_ACCESS_BACKGROUND_LOCATION) X(ANDROID_READ_MEDIA_IMAGES) X(ANDROID_READ_MEDIA_VIDEO)       \
    X(ANDROID_READ_MEDIA_AUDIO) X(IOS_READ_MEDIA_IMAGES) X(IOS_WRITE_MEDIA_IMAGES)

// These spellings are the keys themselves, so altering one also alters the key by which its text
// is found. A repeated name fails to compile, because the class would declare the same member
// twice.
#define VORN_TEXT_CODES(X)                                                                               \
    X(NET_ERROR) X(CONGIF_FILE_DOWNLOAD_ERROR) X(INPUT_CORRECT_ID) X(NAME) X(CARD_ID) X(REAL_NAME_TITLE) \
    X(REAL_NAME_NAME_HINT) X(REAL_NAME_ID_HINT) X(REAL_NAME_SUBMIT) X(REAL_NAME_TIPS)                    \
    X(REAL_NAME_FAIL_CHECK) X(REAL_NAME_ING) X(LOGIN_DISABLE) X(REAL_NAME_INCOMPLETE) X(INIT_SUC)        \
    X(INIT_FAIL) X(LOGIN_SUC) X(LOGIN_FAIL) X(LOGOUT_SUC) X(LOGOUT_FAIL) X(SWITCH_ACCOUNT_SUC)           \
    X(SWITCH_ACCOUNT_FAIL) X(PAY_SUC) X(PAY_FAIL) X(PAY_CANCEL) X(PAY_FAIL_8) X(PAY_FAIL_16)             \
    X(PAY_FAIL_18) X(PAY_FAIL_16_TOTAL) X(PAY_FAIL_18_TOTAL) X(REAL_NAME_SUC) X(REAL_NAME_FAIL)          \
    X(EXIT_SUC) X(EXIT_FAIL) X(EXIT_CANCEL) X(PRODUCT_INVALID) X(CREATE_ORDER_FAIL) X(START_UNZIP)       \
    X(NEED_LOGIN) X(GET_RECENT_SERVER_AND_ROLE_FAIL) X(GET_SERVERLIST_FAIL) X(UNBIND_CHARACTER_SUC)      \
    X(UNBIND_CHARACTER_FAIL) X(SIGNOUT_TITTLE) X(EXIT_TITTLE) X(EXIT_MSG) X(SIGNOUT_MSG) X(EXIT) X(STAY) \
    X(TIPS_TITLE) X(RETRY) X(NET_NOT_REACHABLE) X(UPDATE) X(FIND_NEW_VERSION)                            \
    X(GET_GAME_UPDATE_INFO_FAILED) X(GAME_UPDATE_FAILED) X(GET_GAME_ZIP_UPDATE_INFO_FAILED)              \
    X(GAME_ZIP_UPDATE_FAILED) X(GET_UPDATE_INFO_FAILED) X(CANCEL) X(CONFIRM) X(FILE_DOWNLOAD_FAILED)     \
    X(EXIT_GAME) X(EXIT_GAME_MSG) X(DELETE_ACCOUNT_SUC) X(DELETE_ACCOUNT_FAIL)

// X(CAMERA) becomes a constexpr text CAMERA = "CAMERA". The helper is undefined again below so
// that it does not leak into including files, while the two list macros stay defined for the
// source file.
#define VORN_DECLARE_NAME_CONSTANT(name) static constexpr const char* name = #name;

// Device permissions named by the device tools' calls; each equals its own name.
class VornPermissionCode {
public:
    VORN_PERMISSION_CODES(VORN_DECLARE_NAME_CONSTANT)
    static const std::vector<std::string>& All();
};

// Keys of the SDK's localised texts; each equals its own name.
class VornTextCode {
public:
    VORN_TEXT_CODES(VORN_DECLARE_NAME_CONSTANT)
    static const std::vector<std::string>& All();
};

#undef VORN_DECLARE_NAME_CONSTANT

}  // namespace VornSpace
