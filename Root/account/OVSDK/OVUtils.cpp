/*
 * Checks what the user typed, builds request addresses and keeps the saved account. The checks
 * share one path that decodes the text to code points, drops a final line feed and tests length
 * and character class. getUser tells the two stored forms apart by their prefix and reseals an
 * older record as it reads it, so later reads take the sealed path.
 */
#include "Root/account/OVSDK/OVUtils.h"

#include <functional>

#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/Settings.h"
#include "Platform/Net/Url.h"
#include "Platform/Text/Unicode.h"
#include "Root/account/OVSDK/OVEncrypts.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Log/EngineLog.h"

namespace OVSDKSpace {
namespace {

using Platform::Unicode::IsDecimalDigit;
using Platform::Unicode::IsWordChar;

// The code points a pattern anchored by "^" and "$" sees: "$" also matches before one final
// line feed, so that one is left out.
std::u32string Anchored(const std::string& text) {
    std::u32string cps = Platform::Unicode::CodePoints(text);
    // Just one is dropped: eleven digits and a line feed pass checkPhone, but with two line feeds
    // one remains and the text is too long.
    if (!cps.empty() && cps.back() == U'\n') cps.pop_back();
    return cps;
}

// Tests the half-open range from..to and returns true when it is empty. The caller must keep to
// within cps.size().
bool AllOf(const std::u32string& cps, size_t from, size_t to, bool (*cls)(char32_t)) {
    for (size_t i = from; i < to; ++i)
        if (!cls(cps[i])) return false;
    return true;
}

// ^cls{min,max}$
bool Run(const std::string& text, bool (*cls)(char32_t), size_t min, size_t max) {
    // The limits count code points, not bytes: six Chinese characters take 18 bytes in UTF-8 but
    // count as six for checkPwd.
    auto cps = Anchored(text);
    return cps.size() >= min && cps.size() <= max && AllOf(cps, 0, cps.size(), cls);
}

}  // namespace

std::string OVUtils::getText(const Platform::Ref<Platform::SceneObject>& obj) {
    if (!obj) return "";
    auto field = obj->GetComponent<Platform::InputField>();
    return field ? field->GetText() : "";
}

bool OVUtils::checkPhone(const std::string& phone) { return Run(phone, IsDecimalDigit, 11, 11); }
bool OVUtils::checkPwd(const std::string& pwd) { return Run(pwd, IsWordChar, 6, 12); }
bool OVUtils::checkCaptcha(const std::string& captcha) { return Run(captcha, IsDecimalDigit, 4, 4); }

bool OVUtils::checkIdCard(const std::string& card) {
    auto cps = Anchored(card);
    // The size test comes first, so index 17 exists when it is read. A lower-case "x" is refused.
    return cps.size() == 18 && AllOf(cps, 0, 17, IsDecimalDigit) && (IsDecimalDigit(cps[17]) || cps[17] == U'X');
}

// Neither part is escaped. The login screen splits at the first comma, so a password may contain
// commas but the phone must not.
void OVUtils::saveUser(const std::string& phone, const std::string& pwd) {
    Platform::ProtectedStore::SetString(USER_INFO_KEY, phone + "," + pwd);
}

std::string OVUtils::getUser() {
    // The raw value is read through Settings under the same key, because its prefix must be seen
    // before choosing how to open it.
    if (!Platform::Settings::HasKey(USER_INFO_KEY)) return "";
    const std::string stored = Platform::Settings::GetString(USER_INFO_KEY);
    if (stored.empty()) return "";
    if (stored.rfind(SEALED_PREFIX, 0) == 0) {
        if (auto text = Platform::ProtectedStore::GetString(USER_INFO_KEY)) return *text;
        // The store has written its one warning; the login screen opens empty.
        Platform::ProtectedStore::DeleteKey(USER_INFO_KEY);
        return "";
    }
    // Saved by an earlier version: opened once with the saved-account key, then sealed.
    try {
        // Only OVEncrypts::Error counts as an unreadable record and deletes it; an exception of
        // another type passes to the caller with the record still in place.
        std::string text = OVEncrypts::DESDecrypt(stored, VornSpace::VornConfig::OVSDK::USER_KEY);
        Platform::ProtectedStore::SetString(USER_INFO_KEY, text);
        return text;
    } catch (const OVEncrypts::Error& e) {
        VornSpace::EngineLog::Warning(std::string("OVUtils: the saved account cannot be read (") + e.what() +
                                      "); it is deleted");
        Platform::ProtectedStore::DeleteKey(USER_INFO_KEY);
        return "";
    }
}

// With a=1 and b=2 the loop appends "a=1&b=2&" and pop_back removes the last "&". The url must not
// carry a query already, since a "?" is added without looking.
std::string OVUtils::GetRequestURL(const std::string& url, const OVParams& param) {
    std::string out = url;
    if (param.empty()) return out;
    out += "?";
    for (const auto& [key, value] : param) out += key + "=" + Platform::Url::Escape(value) + "&";
    out.pop_back();
    return out;
}

std::string OVUtils::GetPathChar() { return "/"; }

}  // namespace OVSDKSpace
