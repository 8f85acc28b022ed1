#pragma once
// The SDK's text lookup: text keys (VornTextCode) to display texts of the chosen language, read
// from the packed JSON resource "VornSDK/Localization/Localization"; the chosen language is saved
// under the settings key "Vorn_Language_Code".
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

class VornLocalizationManager {
public:
    static constexpr const char* OBJECT_NAME = "(vornsdk_localization)";
    static constexpr const char* CACHE_LANGUAGE = "Vorn_Language_Code";

    static std::shared_ptr<VornLocalizationManager> GetInstance();

    // The text of key in the current language; the key itself when it is empty or unknown.
    static std::string GetLocalText(const std::string& key);

    std::string GetLanguage();
    void SetLanguage(const std::optional<std::string>& language);
    void OnUpdateLanguage();
    static bool IsConfiged(const Platform::Json& localConfig, const std::string& language);

    // Test isolation: forget the instance and the texts.
    static void ResetForTests();

private:
    static inline std::mutex textsLock_;
    static inline std::map<std::string, std::string> localizationTexts_;
};

}  // namespace VornSpace
