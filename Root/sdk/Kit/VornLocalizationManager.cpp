/*
 * Flattens a JSON table of keys and languages into one map for the current language.
 * OnUpdateLanguage does the loading, on Awake and after SetLanguage; GetLocalText only reads the
 * map. The map is static and lookups do not create the manager, so until the first load a key
 * comes back unchanged.
 */
#include "Root/sdk/Kit/VornLocalizationManager.h"

#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Base/KeptObject.h"
#include "Root/sdk/Code/VornCodeTables.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

std::mutex instanceLock;
Platform::Ref<VornLocalizationManager> instance;

}  // namespace

Platform::Ref<VornLocalizationManager> VornLocalizationManager::GetInstance() {
    return FindOrCreateKept(instanceLock, instance, OBJECT_NAME);
}

std::string VornLocalizationManager::GetLocalText(const std::string& key) {
    if (key.empty()) return key;
    std::lock_guard<std::mutex> guard(textsLock_);
    auto it = localizationTexts_.find(key);
    return it == localizationTexts_.end() ? key : it->second;
}

std::string VornLocalizationManager::GetLanguage() {
    // The saved code is returned unchecked; OnUpdateLanguage handles one that the table does not
    // have.
    std::string saved = Platform::Settings::GetString(CACHE_LANGUAGE);
    if (!saved.empty()) return saved;
    return VornLangCode::GetSystemLanguage();
}

void VornLocalizationManager::SetLanguage(const std::optional<std::string>& language) {
    if (!VornLangCode::IsValid(language, false)) return;
    // Must be saved before the reload, which reads the language back through GetLanguage.
    Platform::Settings::SetString(CACHE_LANGUAGE, *language);
    Platform::Settings::Save();
    OnUpdateLanguage();
}

bool VornLocalizationManager::IsConfiged(const Platform::Json& localConfig, const std::string& language) {
    if (!localConfig.is_object()) return false;
    for (const auto& [key, entry] : localConfig.items())
        if (entry.is_object() && entry.contains(language) && entry[language].is_string()) return true;
    return false;
}

std::string VornLocalizationManager::ResourcePath() { return VornUtils::Join("VornSDK", {"Localization", "Localization"}); }

void VornLocalizationManager::OnUpdateLanguage() {
    std::map<std::string, std::string> texts;
    auto text = Platform::Resources::LoadText(ResourcePath());
    // A missing resource and malformed JSON both end up as a non-object and share the error branch
    // below.
    Platform::Json table = text ? Platform::Json::parse(*text, nullptr, false) : Platform::Json();
    if (!table.is_object()) {
        EngineLog::Error("VornLocalizationManager: 无法读取本地化资源 " + ResourcePath());
        std::lock_guard<std::mutex> guard(textsLock_);
        // Drops the previous language's texts, so lookups return their keys.
        localizationTexts_.clear();
        return;
    }
    std::string language = GetLanguage();
    if (!IsConfiged(table, language)) {
        bool hasSaved = Platform::Settings::HasKey(CACHE_LANGUAGE);
        EngineLog::Error("系统语言或设置的语言为Localization.son文件中未配置的语种，将使用default配置！请检查配置文件。");
        EngineLog::Error("缓存语种：" + (hasSaved ? Platform::Settings::GetString(CACHE_LANGUAGE) : std::string("default string")));
        EngineLog::Error("系统语种：" + std::string(Platform::SystemLanguageName(Platform::Application::systemLanguage())));
        // Applies to this load only; the saved setting is left as it is.
        language = "default";
    }
    // For language fr, an entry with default OK and fr Oui gives Oui, and one with only default No
    // gives No. An entry with neither is not stored, so GetLocalText returns its key.
    for (const auto& [key, entry] : table.items()) {
        if (!entry.is_object()) continue;
        // A key without a text for the language shows its "default" text, else the key itself.
        if (entry.contains(language) && entry[language].is_string())
            texts[key] = entry[language].get<std::string>();
        else if (entry.contains("default") && entry["default"].is_string())
            texts[key] = entry["default"].get<std::string>();
    }
    // The map is built aside and swapped in under the lock, so lookups on other threads see the
    // old texts or the new ones, not a mixture.
    std::lock_guard<std::mutex> guard(textsLock_);
    localizationTexts_ = std::move(texts);
}

void VornLocalizationManager::ClearTexts() {
    std::lock_guard<std::mutex> guard(textsLock_);
    localizationTexts_.clear();
}

}  // namespace VornSpace
