/*
 * Turns the SDK's maps, files and platform facts into the plain text and JSON that its other parts
 * send or check. A signature runs from GetSign through DictionaryOrder to GetSignNotOrder, which
 * prints each entry with ValueText and UrlUnescape and hands the joined text to MD5; file digests
 * share DigestFile instead. The state kept between calls here is a pair of replaceable probes, one
 * for the native SDK and one for IPv6, both guarded by probeLock. The IsInvalid overloads narrow
 * their argument step by step and meet in Report, which logs and can notify the listener.
 */
#include "Root/sdk/Utils/VornUtils.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>

#include "Platform/Text/Digest.h"
#include "Platform/Text/ToText.h"
#include "Platform/Text/Utf.h"
#include "Platform/App/Application.h"
#include "Platform/Time/WallClock.h"
#include "Root/sdk/Base/Text.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

// Callers see only the SDK's own exception type: a DigestError from the platform is turned into an
// SDKException here, and its cause is dropped.
std::string DigestText(Platform::DigestKind kind, std::string_view data) {
    try {
        return Platform::Digest::Hex(kind, data);
    } catch (const Platform::DigestError&) {
        throw SDKException("digest failed");
    }
}

// Hashes a file in large blocks; throws with the cause's text.
std::string DigestFile(Platform::DigestKind kind, const std::string& fileName, bool upper) {
    // O_CLOEXEC keeps the descriptor from leaking into a program started by exec while the file is
    // being hashed.
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IOException("Could not find file '" + fileName + "'.");
    // Closes the descriptor on every way out, including the throws below. It is created only after
    // the check for a negative fd, so it never closes an invalid one.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    try {
        Platform::Digest digest(kind);
        std::error_code readError;
        digest.UpdateFromFile(fd, UINT64_MAX, readError);
        // Read failures arrive through readError, not as an exception. Without this check a file
        // read only in part would still give a well-formed digest, but of the wrong content.
        if (readError) throw IOException("read error on '" + fileName + "'");
        return digest.HexFinal(upper);
    } catch (const Platform::DigestError&) {
        throw IOException("digest failed");
    }
}

// Maps a Base64 character to its six-bit value: 'A' is 0, 'a' is 26, '0' is 52. The padding sign
// '=' also gives -1, so DecodeBase64 must treat it separately.
int B64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard Base64 of a length that is a multiple of four; false on any other character or
// misplaced padding.
bool DecodeBase64(const std::string& text, std::string& out) {
    // All checks run before the first byte is written, so out is untouched when the result is
    // false. On success the bytes are appended; out is not cleared first.
    if (text.size() % 4 != 0) return false;
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    // Covers everything before the counted padding, so an '=' in the middle of the text fails here
    // as a character outside the alphabet.
    for (size_t i = 0; i + pad < text.size(); ++i)
        if (B64Value(text[i]) < 0) return false;
    if (pad == 2 && text.size() >= 3 && text[text.size() - 3] == '=') return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        // Padding counts as zero bits, and the bytes it stands for are left out below. "TWE="
        // gives 19, 22, 4, 0, which join to 0x4D6100; with one padding sign the last byte is
        // dropped and "Ma" remains.
        for (int k = 0; k < 4; ++k) v[k] = text[i + k] == '=' ? 0 : B64Value(text[i + k]);
        uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        bool last = i + 4 == text.size();
        if (!(last && pad == 2)) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (!(last && pad >= 1)) out.push_back(static_cast<char>(n & 0xFF));
    }
    return true;
}

// Guards both ipv6Probe and the function held by NativeProbe. It is not recursive, so code that
// runs while holding it must not call a setter or HasNative.
std::mutex probeLock;
// Empty until SetIPv6Probe installs one; while it is empty, OsSupportsIPv6 asks the operating
// system.
std::function<bool()> ipv6Probe;
// Made on first use: the channel bridge installs its probe while the library loads, possibly
// before this file's globals are constructed.
std::function<bool()>& NativeProbe() {
    static std::function<bool()> probe;
    return probe;
}

bool OsSupportsIPv6() {
    {
        std::lock_guard<std::mutex> guard(probeLock);
        // The probe runs with probeLock held, unlike the native probe, so it must not call back
        // into anything here that takes the lock.
        if (ipv6Probe) return ipv6Probe();
    }
    // Creating an IPv6 datagram socket sends nothing; its success alone shows that the system
    // supports the address family.
    int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}


// Stricter than a null check: a JSON array, text or number is refused with the same exception as a
// null map.
Json RequireMap(const Json& map) {
    if (map.is_null() || !map.is_object()) throw ArgumentNullException("map", "getSDKExtension 无效数据");
    return map;
}

}  // namespace

// Signatures and digests

std::optional<std::string> VornUtils::GetSign(const Json& param, const std::string& signMd5) {
    // DictionaryOrder builds a sorted copy, so the caller's map keeps its order. For
    // {"b":"2","a":"1","sign":"x"} and the suffix "K" the hashed text is "a=1&b=2K".
    if (!param.is_object() || param.empty()) return std::nullopt;
    return GetSignNotOrder(DictionaryOrder(param), signMd5);
}

std::optional<std::string> VornUtils::GetSignNotOrder(const Json& param, const std::string& signMd5) {
    if (!param.is_object() || param.empty()) return std::nullopt;
    std::string text;
    for (auto it = param.begin(); it != param.end(); ++it) {
        // Skipped before the null check, so a null "sign" entry does not throw, while a null under
        // another key does.
        if (it.key() == "sign") continue;
        if (it.value().is_null()) throw ArgumentNullException(it.key());
        // Numbers and booleans are signed as ValueText prints them, so true enters the text as
        // "True". Changing ValueText therefore changes signatures.
        text += it.key() + "=" + UrlUnescape(ValueText(it.value())) + "&";
    }
    // Removes the last "&" so that the suffix follows the last value directly. The text is empty
    // when "sign" was the only entry, and then the suffix alone is hashed.
    if (!text.empty()) text.pop_back();
    text += signMd5;
    return MD5(text);
}

std::string VornUtils::MD5(std::string_view text) { return DigestText(Platform::DigestKind::MD5, text); }

std::string VornUtils::GetMD5HashFromFile(const std::string& fileName, bool toUpper) {
    try {
        return DigestFile(Platform::DigestKind::MD5, fileName, toUpper);
    } catch (const std::exception& e) {
        throw IOException(std::string("GetMD5HashFromFile() fail,error:") + e.what());
    }
}

// A real SHA-1 is 40 hex digits, even for an empty file, so an empty result can only mean failure
// and callers can test for it.
std::string VornUtils::GetSHA1(const std::string& fileName) {
    try {
        return DigestFile(Platform::DigestKind::SHA1, fileName, false);
    } catch (const std::exception& e) {
        EngineLog::Info(e.what());
        return "";
    }
}

std::string VornUtils::Base64Decode(const std::optional<std::string>& value) {
    if (!value || value->empty()) return "";
    std::string padded = *value;
    // The outer remainder makes a length that is already a multiple of four add nothing. Length 6
    // gets two signs; length 5 gets three, which DecodeBase64 refuses because it accepts two at
    // most.
    padded.append((4 - padded.size() % 4) % 4, '=');
    std::string bytes;
    if (!DecodeBase64(padded, bytes)) {
        // Not the input itself: callers decode token payloads.
        EngineLog::Error("Base64Decode: the input is not a valid Base-64 string (" + std::to_string(value->size()) +
                         " characters)");
        return "";
    }
    // The decoded bytes are treated as UTF-8 text, so this method suits text payloads and not
    // binary data.
    return Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(bytes));
}

// Time, device and network

int64_t VornUtils::GetTimestamp() { return Platform::WallClock::UnixMilliseconds(); }

int64_t VornUtils::GetTimestampWithSeconds() {
    int64_t ms = Platform::WallClock::UnixMilliseconds();
    // Plain division would round a time before 1970 towards zero. For -1500 ms this gives -((1500
    // + 999) / 1000) = -2, and for -1000 ms exactly -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);  // whole seconds, rounded down
}

std::string VornUtils::GetDeviceId() { return Platform::Application::deviceUniqueIdentifier(); }

// Uses the first interface that has a physical address and ignores the rest. The result is empty
// when none has one or when the query throws, which is logged.
std::string VornUtils::GetMacAddress() {
    try {
        for (const auto& n : Platform::Application::networkInterfaces()) {
            if (n.physicalAddress.empty()) continue;
            std::string out;
            for (size_t i = 0; i < n.physicalAddress.size(); ++i) {
                out.push_back(n.physicalAddress[i]);
                // Puts a colon after every second character except at the end, so "0A1B2C" becomes
                // "0A:1B:2C".
                if (i % 2 == 1 && i + 1 < n.physicalAddress.size()) out.push_back(':');
            }
            return out;
        }
    } catch (const std::exception& e) {
        EngineLog::Info(e.what());
    }
    return "";
}

std::optional<std::string> VornUtils::GetIP(ADDRESSFAM addfam) {
    if (addfam == ADDRESSFAM::IPv6 && !OsSupportsIPv6()) return std::nullopt;
    std::string found;
    for (const auto& n : Platform::Application::networkInterfaces())
        for (const auto& a : n.addresses)
            if ((a.find(':') != std::string::npos) == (addfam == ADDRESSFAM::IPv6)) found = a;
    return found;
}

// Type 0 is taken as no network; every other value counts as connected.
bool VornUtils::IsNetValide() { return GetNetType() != 0; }

int VornUtils::GetNetType() { return static_cast<int>(Platform::Application::internetReachability()); }

bool VornUtils::HasNative() {
    // The probe is copied under the lock and called after the lock is released, so it may take its
    // time or use the setters here without blocking itself.
    std::function<bool()> probe;
    {
        std::lock_guard<std::mutex> guard(probeLock);
        probe = NativeProbe();
    }
    if (!probe) return false;
    try {
        return probe();
    } catch (const std::exception& e) {
        Log::w(std::string(e.what()));
        return false;
    }
}

// Replaces the earlier probe. An empty function removes it, after which HasNative answers false.
void VornUtils::SetNativeProbe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> guard(probeLock);
    NativeProbe() = std::move(probe);
}

void VornUtils::Exit() { Platform::Application::Quit(); }

void VornUtils::SetIPv6Probe(std::function<bool()> probe) {
    std::lock_guard<std::mutex> guard(probeLock);
    ipv6Probe = std::move(probe);
}

// URLs, paths and maps

std::string VornUtils::ValueText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "";
        case Json::value_t::string: return value.get<std::string>();
        // The capitals apply to a boolean passed on its own. One nested in an object or array is
        // printed by dump as lower-case true or false.
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer: return std::to_string(value.get<int64_t>());
        // Kept apart from the signed case so that values above the int64_t maximum, such as
        // 18446744073709551615, print without wrapping.
        case Json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
        case Json::value_t::number_float: return Platform::FormatDouble(value.get<double>());
        default: return value.dump();
    }
}

std::string VornUtils::UrlUnescape(std::string_view text) {
    auto hexv = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the percent sign, so a cut-off "%4" at the end stays as
        // written. The text is decoded in one pass: "%2541" becomes "%41", not "A". A plus sign is
        // left alone.
        if (text[i] == '%' && i + 2 < text.size()) {
            int h = hexv(text[i + 1]), l = hexv(text[i + 2]);
            if (h >= 0 && l >= 0) {
                out.push_back(static_cast<char>(h * 16 + l));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Entries follow the map's own order and are written without percent-encoding, so a caller that
// needs encoded values must encode them first. A map without entries leaves the URL without a
// question mark.
std::string VornUtils::GetRequestURL(const std::string& url, const Json& map) {
    if (!map.is_object() || map.empty()) return url;
    std::string out = url + "?";
    bool first = true;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!first) out += "&";
        first = false;
        out += it.key() + "=" + ValueText(it.value());
    }
    return out;
}

Json VornUtils::ParseUrls(Json& data) {
    Json result = Json::object();
    auto add = [&result](const std::string& key, Json value) {
        // Assigning directly would let a later entry silently replace an earlier one. When this
        // throws, data has already lost the "host" entries of the items handled so far.
        if (result.contains(key)) throw ArgumentException("An item with the same key has already been added. Key: " + key);
        result[key] = std::move(value);
    };
    if (data.is_object() && data.contains("urls") && data["urls"].is_array()) {
        for (auto& item : data["urls"]) {
            if (!item.is_object() || !item.contains("host")) continue;
            std::string host = ValueText(item["host"]);
            // The host is copied first and then erased, so that the loop below does not treat it
            // as one more address.
            item.erase("host");
            for (auto it = item.begin(); it != item.end(); ++it) add(it.key(), host + ValueText(it.value()));
        }
    }
    if (data.is_object()) {
        // Must come before the loop, or the raw "urls" list would be copied into the result. The
        // groups were added first, so they lead in the result's order.
        data.erase("urls");
        for (auto it = data.begin(); it != data.end(); ++it) add(it.key(), it.value());
    }
    return result;
}

std::string VornUtils::GetPathChar() { return "/"; }

// Drops one trailing separator from the first path, so "a/" with "b" and "c" gives "a/b/c". The
// parts are added as they are, and an empty first path gives a result that starts with "/".
std::string VornUtils::Join(const std::string& firstPath, const std::vector<std::string>& parts) {
    const std::string sep = GetPathChar();
    std::string out = firstPath;
    if (!out.empty() && out.back() == sep[0]) out.pop_back();
    for (const auto& p : parts) out += sep + p;
    return out;
}

std::string VornUtils::ToUrl(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string VornUtils::ToLocalPath(std::string text) { return ToUrl(std::move(text)); }

// The map type keeps insertion order, so inserting the entries by sorted key is what orders the
// copy. Keys compare byte by byte, which puts "B" before "a". A value that is no object comes back
// unchanged.
Json VornUtils::DictionaryOrder(const Json& map) {
    if (!map.is_object()) return map;
    std::vector<std::string> keys;
    for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
    std::stable_sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& k : keys) out[k] = map.at(k);
    return out;
}

// Judges each value by its printed text: null, "" and texts of blanks are dropped, while 0, false
// and an empty object stay because they print as "0", "False" and "{}".
Json VornUtils::DeleteEmpty(const Json& map) {
    Json out = Json::object();
    if (!map.is_object()) return out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().is_null() || Text::Trim(ValueText(it.value())).empty()) continue;
        out[it.key()] = it.value();
    }
    return out;
}

// Answers a JSON empty text, not a JSON null, for a missing key, a null value or a map that is no
// object, so the caller cannot tell these cases apart.
Json VornUtils::SafetyGetDictValue(const Json& map, const std::optional<std::string>& key) {
    if (!key || key->empty() || !map.is_object()) return "";
    auto it = map.find(*key);
    if (it == map.end() || it->is_null()) return "";
    return *it;
}

std::string VornUtils::GetValueFromDic(const Json& map, const std::string& key) {
    if (map.is_object()) {
        auto it = map.find(key);
        // A key that is present with a null value gives "" without a log entry; only an absent key
        // reaches the error below.
        if (it != map.end()) return ValueText(*it);
    }
    Log::e(key + "不存在！请注意！");
    return "";
}

Json VornUtils::GetDataWithPrefix(const Json& map, const std::string& prefix) {
    Json src = RequireMap(map), out = Json::object();
    for (auto it = src.begin(); it != src.end(); ++it)
        if (it.key().rfind(prefix, 0) == 0) out[it.key()] = it.value();
    return out;
}

Json VornUtils::GetDataLoginServer(const Json& map) { return GetDataWithPrefix(map, "ls_"); }

Json VornUtils::GetDataToGameServer(const Json& map) { return GetDataWithPrefix(map, "tgs_"); }

// Takes what GetDataLoginServer and GetDataToGameServer leave behind, so a new prefix group must
// be excluded here as well.
Json VornUtils::GetDataCreateOrder(const Json& map) {
    Json src = RequireMap(map), out = Json::object();
    for (auto it = src.begin(); it != src.end(); ++it)
        if (it.key().rfind("ls_", 0) != 0 && it.key().rfind("tgs_", 0) != 0) out[it.key()] = it.value();
    return out;
}

std::string VornUtils::encodePayParams(const VornPayInfo& data, const Json& productDic) {
    // Checked before the role is dereferenced; the remaining fields are read from the role and the
    // record together.
    if (!data.RoleInfo) throw ArgumentNullException("RoleInfo");
    const VornRoleInfo& role = *data.RoleInfo;
    Json j = Json::object();
    j["id"] = TextOr(data.Id);
    j["productId"] = TextOr(data.ProductId);
    j["productName"] = TextOr(data.ProductName);
    j["productDesc"] = TextOr(data.ProductDesc);
    j["price"] = data.Price;
    j["buyNum"] = data.BuyNum;
    j["coinNum"] = data.CoinNum;
    j["serverId"] = TextOr(role.ServerId);
    j["serverName"] = TextOr(role.ServerName);
    j["roleId"] = TextOr(role.RoleId);
    j["roleName"] = TextOr(role.RoleName);
    j["roleLevel"] = TextOr(role.RoleLevel);
    j["vip"] = TextOr(role.VipLevel);
    j["orderId"] = TextOr(data.OrderId);
    j["cpExtra"] = TextOr(data.CpExtra);
    j["extension"] = data.Extension.is_null() ? Json(nullptr) : data.Extension;
    // The product map goes in as text, not as a nested object: {"k":"v"} becomes the string
    // "{\"k\":\"v\"}", which the receiver must parse a second time.
    j["productInfo"] = productDic.dump();
    return j.dump();
}

// Several keys differ from the field names, such as "dataType" for ReportType and "friends" for
// FriendList. The receiver reads the keys, so renaming a field must not change them.
std::string VornUtils::encodeGameData(const VornRoleInfo& data) {
    Json j = Json::object();
    j["dataType"] = data.ReportType;
    j["roleId"] = TextOr(data.RoleId);
    j["roleName"] = TextOr(data.RoleName);
    j["roleLevel"] = TextOr(data.RoleLevel);
    j["serverId"] = TextOr(data.ServerId);
    j["serverName"] = TextOr(data.ServerName);
    j["moneyNum"] = data.MoneyNum;
    j["vip"] = TextOr(data.VipLevel);
    j["power"] = TextOr(data.Power);
    j["createRoleTime"] = TextOr(data.CreateRoleTime);
    j["professionId"] = TextOr(data.ProfessionID);
    j["profession"] = TextOr(data.Profession);
    j["gender"] = TextOr(data.Gender);
    j["partyId"] = TextOr(data.PartyID);
    j["partyName"] = TextOr(data.PartyName);
    j["partyRoleId"] = TextOr(data.PartyRoleID);
    j["partyRoleName"] = TextOr(data.PartyRoleName);
    j["friends"] = TextOr(data.FriendList);
    return j.dump();
}

bool VornUtils::isIn(const std::vector<std::string>& array, const std::string& text) {
    return std::find(array.begin(), array.end(), text) != array.end();
}

bool VornUtils::checkIdCard(const std::string& card) {
    // Compiled once, on the first call, and then shared. Only the shape is tested: no check digit
    // is computed, and a lower-case x is refused.
    static const std::regex pattern(R"(^\d{17}(?:\d|X)$)");
    return std::regex_match(card, pattern);
}

// Parameter checks

std::string VornUtils::InvalidMessage(const std::string& methodName, const std::string& paramName,
                                      const std::string& description) {
    // For "Pay", "orderId" and "=null" the text is "Pay 传入了无效的 orderId 值，orderId=null", so the
    // description must bring its own equals sign.
    return methodName + " 传入了无效的 " + paramName + " 值，" + paramName + description;
}

bool VornUtils::Report(const std::string& methodName, int callbackCode, const std::string& paramName,
                       const std::string& description) {
    try {
        std::string message = InvalidMessage(methodName, paramName, description);
        EngineLog::Error(message);
        // Code 0 means log only; the listener is left alone.
        if (callbackCode != 0) VornListenerHandler::Instance().OnResult(callbackCode, message, false);
        return true;
    } catch (const std::exception& e) {
        EngineLog::Error(e.what());
        return false;
    }
}

bool VornUtils::IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName, std::nullptr_t) {
    return Report(methodName, callbackCode, paramName, "=null");
}

bool VornUtils::IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::optional<std::string>& paramValue) {
    if (!paramValue) return IsInvalid(methodName, callbackCode, paramName, nullptr);
    return IsInvalid(methodName, callbackCode, paramName, *paramValue);
}

bool VornUtils::IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const char* paramValue) {
    if (!paramValue) return IsInvalid(methodName, callbackCode, paramName, nullptr);
    // Building a std::string here selects the text overload; passing the pointer on would call
    // this same method again without end.
    return IsInvalid(methodName, callbackCode, paramName, std::string(paramValue));
}

bool VornUtils::IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::string& paramValue) {
    if (!paramValue.empty()) return false;
    return Report(methodName, callbackCode, paramName, "=" + paramValue + "    。");
}

bool VornUtils::IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::vector<std::optional<std::string>>& paramValue) {
    // One null or empty item makes the whole list invalid, but a list with no items is valid.
    bool bad = std::any_of(paramValue.begin(), paramValue.end(), [](const auto& v) { return !v || v->empty(); });
    if (!bad) return false;
    std::string description = "=values - ";
    // Null and empty items both print as nothing, so their place shows only as a bare separator:
    // "a" and null give "=values - a，，    。".
    for (const auto& v : paramValue) description += v.value_or("") + "，";
    description += "    。";
    return Report(methodName, callbackCode, paramName, description);
}

bool VornUtils::IsInvalid(const std::string& methodName, int callbackCode, const std::string& paramName,
                          const std::vector<std::string>& paramValue) {
    // Wraps each text so that both list forms share one check. No item can be null here, so only
    // empty ones count.
    std::vector<std::optional<std::string>> items(paramValue.begin(), paramValue.end());
    return IsInvalid(methodName, callbackCode, paramName, items);
}

}  // namespace VornSpace
