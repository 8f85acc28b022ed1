#pragma once
// The SDK's text lookup, a behaviour on "(vornsdk_localization)": text keys (VornTextCode) to
// display texts of the chosen language, read from the packed JSON resource
// "VornSDK/Localization/Localization"; the chosen language is saved under "Vorn_Language_Code".
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Behaviour.h"

namespace VornSpace {

class VornLocalizationManager : public Platform::Behaviour {
public:
    static constexpr const char* OBJECT_NAME = "(vornsdk_localization)";
    static constexpr const char* CACHE_LANGUAGE = "Vorn_Language_Code";

    // Finds or creates the object with the manager (which loads the texts). Main thread.
    static Platform::Ref<VornLocalizationManager> GetInstance();

    // The text of key in the current language; the key itself when it is empty or unknown.
    static std::string GetLocalText(const std::string& key);

    // The saved language code, else the code of the system language.
    static std::string GetLanguage();
    // Saves and applies a valid code (any of the 16, ignoring case); anything else is ignored.
    void SetLanguage(const std::optional<std::string>& language);
    // Reloads the table; an unconfigured language falls back to "default" with three error lines.
    void OnUpdateLanguage();
    static bool IsConfiged(const Platform::Json& localConfig, const std::string& language);
    // The resource key: "VornSDK", "Localization", "Localization" joined with the separator.
    static std::string ResourcePath();

    void Awake() override { OnUpdateLanguage(); }

    // Test isolation: forget the texts.
    static void ClearTexts();

private:
    static inline std::mutex textsLock_;
    static inline std::map<std::string, std::string> localizationTexts_;
};

}  // namespace VornSpace
