#pragma once
// Where the environment's assets come from: every load goes through the engine I/O. Default
// assets are loaded once and kept for the process; the others keep their reference until the
// environment that loaded them is unloaded. The authoring tool sets GetAssetPath (asset to its
// project path); the run time leaves it empty.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Scene/Object.h"

namespace OrvaneEngine {

class Environment;

using DelegateGetAssetPath = std::function<std::string(const Platform::Object& asset)>;
using EnvAssetCallback = std::function<void(std::shared_ptr<Platform::Object>)>;
using EnvAssetsCallback = std::function<void(std::shared_ptr<std::vector<std::shared_ptr<Platform::Object>>>)>;

class EnvironmentResources {
public:
    static inline DelegateGetAssetPath GetAssetPath;

    static EnvironmentResources& Instance();

    const std::map<std::string, std::string>& DefalutPaths() const { return _DefalutPaths; }
    const std::map<std::string, std::shared_ptr<Platform::Object>>& DefalutObjects() const { return _DefalutObjects; }

    // The nine default loads joined by one combiner; `callback` once all are done. Each asset of
    // the field's kind sets its field.
    void LoadDefaultAsset(const std::shared_ptr<Environment>& env, std::function<void()> callback);
    void LoadDefaultAsset(const std::string& fieldName, EnvAssetCallback callback);
    void LoadDefault(const std::string& path, EnvAssetCallback callback);
    // A null or empty path gives null at once; the load's reference stays with the caller.
    void GetObject(const std::string& path, EnvAssetCallback callback);
    // The water code's form.
    static void GetObjectStatic(const std::string& path, EnvAssetCallback callback) {
        Instance().GetObject(path, std::move(callback));
    }
    // One load per entry, results at their index; an empty entry is none at once.
    void GetObjects(const std::vector<std::string>& paths, EnvAssetsCallback callback);
    void UnLoadAsset(const std::string& assetPath);
    // Every "$" read as "/": ("a/b/c", "d") for "a/b$c/d".
    static std::pair<std::string, std::string> GetAssetLoadPath(const std::string& path);
    static std::string GetObjectPath(const Platform::Object* asset);

    // Tests: the defaults forgotten (without giving them back).
    static void ResetForTest();

private:
    EnvironmentResources();
    std::map<std::string, std::string> _DefalutPaths;
    std::map<std::string, std::shared_ptr<Platform::Object>> _DefalutObjects;
};

}  // namespace OrvaneEngine
