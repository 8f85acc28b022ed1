#pragma once
// Authoring of the world's project files, under one project root (its data folder; files go to
// <root>/Resources/<path>, ".json" added to a path without '.'). Paths are joined with
// SafePath::Join and written with Files::WriteAtomic. Never linked by the player.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "Platform/Reflect/JsonRecord.h"

namespace OrvaneEngine::Authoring {

class Project {
public:
    // Empty: Application::dataPath() again.
    static void SetRoot(std::filesystem::path root);
    static std::filesystem::path Root();
    // The project file of a resource path, or nothing (with one error) when SafePath refuses it.
    static std::optional<std::filesystem::path> FileOf(const std::string& path);
};

class ResLoad {
public:
    // Writes the record as indented JSON (the world form) in place of the file; false, with one
    // error naming the path, when the path is refused or the write fails.
    template <typename T>
    static bool SaveJsonToFile(const std::shared_ptr<T>& obj, const std::string& path) {
        std::string text;
        try {
            text = Platform::Reflect::JsonRecord::Write(obj, 2, Platform::Reflect::JsonRecord::World());
        } catch (const std::exception& e) {
            return Refused(path, e.what());
        }
        return SaveText(text, path);
    }
    static bool SaveText(const std::string& text, const std::string& path);
    // The bytes in place of the file (a path with an extension is kept as it is).
    static bool SaveBytes(const std::vector<uint8_t>& bytes, const std::string& path);
    // The editor read: the project file's text when it exists (at most 4 MiB), else nothing.
    static std::optional<std::string> ReadProjectFile(const std::string& path);

private:
    static bool Refused(const std::string& path, const std::string& why);
};

// The older pair of records of a scene folder ("/OvTerrain" and "/SceneInfoData/SceneInfo").
class SceneConfigConversion {
public:
    // "SceneConfig.json" missing and "OvTerrain.asset" present in the project folder.
    static bool HasOlderRecordsOnly(const std::string& sceneDir);
    // Fills a new record from them and hands it on (null when the terrain record is missing or of
    // another kind, or when the result is refused by Validate).
    static void Convert(const std::string& sceneDir, std::function<void(std::shared_ptr<OVSceneConfig>)> callback);
};

// The scene registry's authoring half: writes a scene folder's "SceneConfig" record.
class OVSceneManagerAuthoring {
public:
    static bool SaveSceneConfig(const std::string& strPath, const std::shared_ptr<OVSceneConfig>& config) {
        return ResLoad::SaveJsonToFile(config, strPath + "/SceneConfig");
    }
};

// Installs the editor read (in the editor only) and the conversion hook of the scene registry.
void Install();
// Takes both hooks out again.
void Uninstall();

}  // namespace OrvaneEngine::Authoring
