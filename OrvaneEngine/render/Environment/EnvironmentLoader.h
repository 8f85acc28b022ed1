#pragma once
// Turns an environment JSON resource into a ready record with its assets, and remembers which
// asset paths each loaded record holds so that Unload gives them back.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Environment/Environment.h"
#include "Platform/Reflect/Json.h"

namespace OrvaneEngine {

class EnvironmentLoader {
public:
    struct EnvironmentInfo {
        std::string _Path;
        std::vector<std::string> _Objects;  // in load-completion order; never an empty path
    };
    using EnvCallback = std::function<void(std::shared_ptr<Environment>)>;
    using TextCallback = std::function<void(const std::string* text)>;  // null: no text

    static constexpr int64_t WEATHER_ID_OFFSET = 100;
    // A "Paths" list starts one load per entry: longer lists are refused.
    static constexpr std::size_t kMaxPathsEntries = 1024;

    // The callback gets the environment, or null (a missing text without autoLoadDefaultConfig,
    // or a text the decoder refuses).
    static void LoadJson(const std::string& strPath, EnvCallback callback, bool autoLoadDefaultConfig);
    static void LoadJsonString(const std::string& strPath, TextCallback callback);
    static int64_t GetEnvironmentID(int64_t sceneId, int weather) {
        return weather == 0 ? sceneId : sceneId * WEATHER_ID_OFFSET + weather;
    }
    static std::string GetEnvironmentPath(const std::shared_ptr<Environment>& env);
    static void AddEnv(const std::shared_ptr<Environment>& env, const std::string& path);
    static void RecordObject(const std::shared_ptr<Environment>& env, const std::string& path);
    static void GetObject(const std::shared_ptr<Environment>& env, const Platform::Json& dic, std::function<void()> callback);
    static void Unload(const std::shared_ptr<Environment>& env);

    static const EnvironmentInfo* Info(const std::shared_ptr<Environment>& env);
    // The editor's read of a text (authoring installs it); returns false to load from the store.
    using EditorReader = std::function<bool(const std::string& strPath, std::string& text)>;
    static inline EditorReader editorReader;

    static void ResetForTest();

private:
    static std::map<std::shared_ptr<Environment>, EnvironmentInfo>& _EnvironmentObjects();
};

}  // namespace OrvaneEngine
