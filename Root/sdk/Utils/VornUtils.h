#pragma once
// The SDK's static toolbox: request signatures and digests, time stamps, device and network
// facts, URL, path and map helpers, parameter checks, the network monitor and exit.
//
// Maps are Platform::Json objects: string keys, insertion order kept (the order callers and the
// back end rely on); a JSON null stands for a null map.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Services/VornPayInfo.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

class VornUtils {
public:
    enum class ADDRESSFAM { IPv4 = 0, IPv6 = 1 };

    // The last network type the monitor saw.
    static inline std::atomic<int> lastNetType{2};

    // Signatures and digests
    // MD5 over "k=v&..." of the entries sorted by key (key "sign" skipped, values URL-unescaped),
    // followed directly by the signing suffix; null for a null or empty map.
    static std::optional<std::string> GetSign(const Platform::Json& param, const std::string& signMd5);
    // As GetSign, in the map's own order; values must be texts.
    static std::optional<std::string> GetSignNotOrder(const Platform::Json& param, const std::string& signMd5);
    static std::string MD5(std::string_view text);
    // Throws IOException "GetMD5HashFromFile() fail,error:" + cause.
    static std::string GetMD5HashFromFile(const std::string& fileName, bool toUpper);
    // "" on failure (logged).
    static std::string GetSHA1(const std::string& fileName);
    // Missing padding is added; "" for null, empty or undecodable input (logged).
    static std::string Base64Decode(const std::optional<std::string>& value);

    // Time, device and network
    static int64_t GetTimestamp();
    static int64_t GetTimestampWithSeconds();
    static std::string GetDeviceId();
    static std::string GetMacAddress();
    // null when IPv6 is asked and the system has none; "" when no address matches.
    static std::optional<std::string> GetIP(ADDRESSFAM addfam);
    static bool IsNetValide();
    static int GetNetType();
    // Every 3 s on the SDK timer: a change of GetNetType reports 5001 {"netType": n}.
    static void StartNetMonitor();
    // One firing of the monitor (what the timer entry runs).
    static void CheckNetType();
    static bool HasNative();
    // The native channel's presence probe. The Android channel bridge installs its own when the
    // library loads (a fresh bridge, then CheckChannelNative); none installed: no native SDK.
    static void SetNativeProbe(std::function<bool()> probe);
    // Whether the system has IPv6 (none installed: the operating system is asked).
    static void SetIPv6Probe(std::function<bool()> probe);
    static void Exit();

    // URLs, paths and maps
    static std::string GetRequestURL(const std::string& url, const Platform::Json& map);
    // Throws ArgumentException when a key occurs twice. Changes data (its "urls" and their
    // "host" entries are removed).
    static Platform::Json ParseUrls(Platform::Json& data);
    static std::string Join(const std::string& firstPath, const std::vector<std::string>& parts);
    static std::string GetPathChar();
    static std::string ToUrl(std::string text);
    static std::string ToLocalPath(std::string text);
    static Platform::Json DictionaryOrder(const Platform::Json& map);
    static Platform::Json DeleteEmpty(const Platform::Json& map);
    static Platform::Json SafetyGetDictValue(const Platform::Json& map, const std::optional<std::string>& key);
    static std::string GetValueFromDic(const Platform::Json& map, const std::string& key);
    // Throw ArgumentNullException "getSDKExtension 无效数据" for a null map.
    static Platform::Json GetDataWithPrefix(const Platform::Json& map, const std::string& prefix);
    static Platform::Json GetDataLoginServer(const Platform::Json& map);
    static Platform::Json GetDataToGameServer(const Platform::Json& map);
    static Platform::Json GetDataCreateOrder(const Platform::Json& map);
    // Throws ArgumentNullException when the record has no role.
    static std::string encodePayParams(const VornPayInfo& data, const Platform::Json& productDic);
    static std::string encodeGameData(const VornRoleInfo& data);
    static bool isIn(const std::vector<std::string>& array, const std::string& text);
    static bool IsNull(const std::optional<std::string>& text) { return !text || text->empty(); }

    // The text of a value as the system prints it: texts as they are, True/False, numbers in
    // their shortest form, null as "", objects and arrays as JSON.
    static std::string ValueText(const Platform::Json& value);
    // %XX decoding (a malformed escape is kept as written).
    static std::string UrlUnescape(std::string_view text);

    // 17 digits, then a digit or a capital X.
    static bool checkIdCard(const std::string& card);

    // Parameter checks
    template <typename T>
    static void checkNotNullParameter(const T& value, const std::string& paramName = "value") {
        if (IsNullValue(value)) throw ArgumentNullException(paramName);
    }

    // True (after logging and, for a nonzero code, reporting callbackCode with the message)
    // when the value is null, an empty text, or a text list with a null or empty item.
    static bool IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName, std::nullptr_t);
    static bool IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::optional<std::string>& paramValue);
    static bool IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::string& paramValue);
    static bool IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const char* paramValue);
    static bool IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::vector<std::string>& paramValue);
    static bool IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::vector<std::optional<std::string>>& paramValue);
    // Any other value: null pointers are invalid, everything else is valid.
    template <typename T>
    static bool IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName, const T& paramValue) {
        if (IsNullValue(paramValue)) return IsInvalid(methodName, callbackCode, paramName, nullptr);
        return false;
    }

    // The message IsInvalid writes for an invalid value (its description part given).
    static std::string InvalidMessage(const std::string& methodName, const std::string& paramName,
                                      const std::string& description);

private:
    template <typename T>
    static bool IsNullValue(const T& value) {
        if constexpr (std::is_pointer_v<T> || std::is_same_v<T, std::nullptr_t>) return value == nullptr;
        else if constexpr (requires { value.has_value(); }) return !value.has_value();
        else if constexpr (requires { static_cast<bool>(value); value.get(); }) return !value;
        else if constexpr (std::is_same_v<T, Platform::Json>) return value.is_null();
        else return false;
    }
    static bool Report(const std::string& methodName, int callbackCode, const std::string& paramName,
                       const std::string& description);
};

}  // namespace VornSpace
