/*
 * Builds the enum-to-code maps and the name lists on first use and answers lookups against them.
 * Each table is a function-local static returned by const reference, so it is initialised once,
 * even with concurrent first callers, and callers share one copy. Both validity checks go through
 * the same linear scan over a map's values. The device language goes from the platform's name for
 * it to a code.
 */
#include "Root/sdk/Code/VornCodeTables.h"

#include <algorithm>
#include <cctype>

#include "Platform/App/Application.h"
#include "Root/sdk/Base/Text.h"

namespace VornSpace {
namespace {


// Compares the map's code texts, not its enum keys. For example, "ZH-cn" matches zh-CN when strict
// is false and fails when it is true; a null text matches nothing.
template <typename Map>
bool IsValidIn(const Map& map, const std::optional<std::string>& text, bool strict) {
    if (!text) return false;
    for (const auto& [num, code] : map)
        if (strict ? code == *text : Text::Lower(code) == Text::Lower(*text)) return true;
    return false;
}

}  // namespace

const std::map<VornLangEnum, std::string>& VornLangCode::GetLangCodeMap() {
    static const std::map<VornLangEnum, std::string> map = {
        {VornLangEnum::zh_CN, zh_CN}, {VornLangEnum::zh_TW, zh_TW}, {VornLangEnum::zh_MO, zh_MO},
        {VornLangEnum::zh_HK, zh_HK}, {VornLangEnum::zh_SG, zh_SG}, {VornLangEnum::en, en},
        {VornLangEnum::fr, fr},       {VornLangEnum::ja, ja},       {VornLangEnum::ko, ko},
        {VornLangEnum::ru, ru},       {VornLangEnum::vi, vi},       {VornLangEnum::de, de},
        {VornLangEnum::pt, pt},       {VornLangEnum::th, th},       {VornLangEnum::es, es},
        {VornLangEnum::id, id},
    };
    return map;
}

std::string VornLangCode::LanguageCodeOf(const std::string& systemLanguage) {
    static const std::map<std::string, std::string> names = {
        {"English", en}, {"French", fr}, {"German", de}, {"Japanese", ja}, {"Korean", ko},
        {"Russian", ru}, {"Vietnamese", vi}, {"ChineseTraditional", zh_TW},
    };
    // The lookup is exact and case-sensitive: "German" gives "de", while "german" or "Spanish" is
    // not found and takes the zh-CN fallback.
    auto it = names.find(systemLanguage);
    return it == names.end() ? zh_CN : it->second;
}

std::string VornLangCode::GetSystemLanguage() {
    return LanguageCodeOf(Platform::SystemLanguageName(Platform::Application::systemLanguage()));
}

bool VornLangCode::IsValid(const std::optional<std::string>& language, bool strict) {
    return IsValidIn(GetLangCodeMap(), language, strict);
}

const std::map<VornCurrencyEnum, std::string>& VornCurrencyCode::GetCurrencyCodeMap() {
    static const std::map<VornCurrencyEnum, std::string> map = {
        {VornCurrencyEnum::CNY, CNY}, {VornCurrencyEnum::TWD, TWD}, {VornCurrencyEnum::USD, USD},
        {VornCurrencyEnum::EUR, EUR}, {VornCurrencyEnum::JPY, JPY}, {VornCurrencyEnum::KRW, KRW},
        {VornCurrencyEnum::RUB, RUB}, {VornCurrencyEnum::VND, VND}, {VornCurrencyEnum::THB, THB},
        {VornCurrencyEnum::IDR, IDR},
    };
    return map;
}

bool VornCurrencyCode::IsValid(const std::optional<std::string>& currencyCode, bool strict) {
    return IsValidIn(GetCurrencyCodeMap(), currencyCode, strict);
}

// Turns X(CAMERA) into "CAMERA" plus a comma, which a braced initialiser accepts even after its
// last element; the lists therefore keep the order of the header's macros.
#define VORN_NAME_ITEM(name) #name,

const std::vector<std::string>& VornPermissionCode::All() {
    static const std::vector<std::string> all = {VORN_PERMISSION_CODES(VORN_NAME_ITEM)};
    return all;
}

const std::vector<std::string>& VornTextCode::All() {
    static const std::vector<std::string> all = {VORN_TEXT_CODES(VORN_NAME_ITEM)};
    return all;
}

#undef VORN_NAME_ITEM

}  // namespace VornSpace
