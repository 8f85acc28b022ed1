/*
 * Reads and writes project files under the root's Resources folder, and builds a scene
 * configuration from the older terrain and entity records. Install() plugs these into the engine's
 * loaders and the scene manager as hooks, and Uninstall() clears them. Resource paths pass through
 * SafePath::Join before a file is touched here, and failed saves end in one logged error and a
 * false result. The root is the only state kept here, guarded by a mutex. Conversion works through
 * callbacks, so its result arrives by callback and not as a return value.
 */
#include "OrvaneEngine/authoring/Authoring.h"

#include <cstring>
#include <mutex>

#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/render/Environment/EnvironmentLoader.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine::Authoring {

namespace {
std::mutex g_rootLock;
std::filesystem::path g_root;

// A dot anywhere in the path counts, not just in the file name: "Scenes/Map" becomes
// "Scenes/Map.json", while "v1.2/Map" stays as it is.
std::string WithExtension(const std::string& path) { return path.find('.') == std::string::npos ? path + ".json" : path; }

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters. The casts come before the shifts to keep the top byte out of the sign bit of an int.
// Bytes 10 27 00 00 (hex) give 0x2710 = 10000. The caller must provide four readable bytes.
int32_t Int32LE(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                 static_cast<uint32_t>(p[3]) << 24;
    int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}
// Reinterprets the same four bytes as a float: 00 00 80 3F (hex) is 0x3F800000, which is 1.0.
float FloatLE(const uint8_t* p) {
    int32_t bits = Int32LE(p);
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}
}  // namespace

void Project::SetRoot(std::filesystem::path root) {
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_root = std::move(root);
}

// Returns a copy made under the lock, so a later SetRoot cannot change it in the caller's hands.
// The inner scope releases the lock before dataPath() is asked.
std::filesystem::path Project::Root() {
    {
        std::lock_guard<std::mutex> lock(g_rootLock);
        if (!g_root.empty()) return g_root;
    }
    return Platform::Application::dataPath();
}

// Logs the refusal itself, so the save functions return false without a second error.
std::optional<std::filesystem::path> Project::FileOf(const std::string& path) {
    std::string why;
    auto file = Platform::SafePath::Join(Root() / "Resources", WithExtension(path), &why);
    if (!file) Platform::Log::Error("Authoring: refused path '" + Platform::SafePath::Printable(path) + "': " + why);
    return file;
}

// Always returns false, so a caller can log and fail in one return statement.
bool ResLoad::Refused(const std::string& path, const std::string& why) {
    Platform::Log::Error("Authoring: " + Platform::SafePath::Printable(path) + ": " + why);
    return false;
}

bool ResLoad::SaveBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
    auto file = Project::FileOf(path);
    if (!file) return false;
    try {
        // The parent folders must exist before the write. This call can throw as well, so it
        // stands inside the try.
        std::filesystem::create_directories(file->parent_path());
        Platform::Files::WriteAtomic(*file, bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        return Refused(path, e.what());
    }
    return true;
}

bool ResLoad::SaveText(const std::string& text, const std::string& path) {
    auto file = Project::FileOf(path);
    if (!file) return false;
    try {
        std::filesystem::create_directories(file->parent_path());
        Platform::Files::WriteAtomic(*file, text);
    } catch (const std::exception& e) {
        return Refused(path, e.what());
    }
    return true;
}

// There are different answers for the caller: nothing means there is no project file and the store
// may be tried, while an empty string means a file was found but is too large. The path is joined
// here and not through FileOf, so a refused path counts as absent without an error.
std::optional<std::string> ResLoad::ReadProjectFile(const std::string& path) {
    std::string why;
    auto file = Platform::SafePath::Join(Project::Root() / "Resources", WithExtension(path), &why);
    if (!file || !Platform::Files::FileExists(*file)) return std::nullopt;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (Platform::Files::Size(*file) > static_cast<int64_t>(OrvaneEngine::ResLoad::kMaxJsonBytes)) {
        Platform::Log::Error("Authoring: " + file->string() + ": above 4 MiB");
        return std::string();  // read, and found unusable: no fallback to the store
    }
    return Platform::Files::TryReadAllText(*file);
}

// A folder that has both files counts as converted already and gives false. A path that SafePath
// refuses also gives false, without an error.
bool SceneConfigConversion::HasOlderRecordsOnly(const std::string& sceneDir) {
    std::string why;
    auto config = Platform::SafePath::Join(Project::Root() / "Resources", sceneDir + "/SceneConfig.json", &why);
    auto terrain = Platform::SafePath::Join(Project::Root() / "Resources", sceneDir + "/OvTerrain.asset", &why);
    return config && terrain && !Platform::Files::FileExists(*config) && Platform::Files::FileExists(*terrain);
}

// The terrain record is loaded first and the entity grid inside its callback, so Validate sees
// both parts. The lambdas hold the shared config, which keeps it alive until the last load
// answers. Each path through them ends in one call of callback, if it is set, with the record or
// with null.
void SceneConfigConversion::Convert(const std::string& sceneDir, std::function<void(std::shared_ptr<OVSceneConfig>)> callback) {
    auto config = std::make_shared<OVSceneConfig>();
    OVSceneRange& r = *config->rangeInfo;
    // The range values are fixed here; nothing below takes them from the older records.
    r.terrainRange = {1000, 1000};
    r.terrainOffset = {0, 1000};
    r.entityRange = 1500;
    r.entityScanRadius = 2000;
    r.entityOffset = {0, 700};
    r.entityImpostorDistance = 600;
    r.checkBlockByCamera = false;
    r.loadAllTerrainBlock = false;
    OrvaneEngine::ResLoad::LoadAssetFromFile<OVTotalMapInfoAsset>(
        sceneDir + "/OvTerrain", [config, sceneDir, callback](std::shared_ptr<OVTotalMapInfoAsset> map) {
            if (!map) {
                Platform::Log::Error("Authoring: " + sceneDir + "/OvTerrain: no terrain record; no scene configuration");
                if (callback) callback(nullptr);
                return;
            }
            TerrainConfig& t = *config->terrainInfo;
            t.BlockSize = static_cast<float>(map->mapWidth);
            // One count serves both axes, so the grid is square: a maxMapNum of 8 gives 8 x 8
            // blocks.
            t.XBlockNum = t.ZBlockNum = map->maxMapNum;
            t.OriginalPoint = map->pos;
            t.MaxHeight = map->maxHeight;
            t.ResPath = map->resPath;
            t.BlendNormalScale = map->BlendNormalScale;
            t.TerrainType = map->TerrainType;
            t.Materials = map->materials;
            t.SplatTiling = map->splatTiling;
            t.LightMapInfo = map->LightMapInfo;
            t.LowestY = map->LowestY;
            const std::string infoPath = sceneDir + "/SceneInfoData/SceneInfo";
            OrvaneEngine::ResLoad::LoadAssetFromFile<Platform::TextAsset>(
                infoPath, [config, infoPath, callback](std::shared_ptr<Platform::TextAsset> info) {
                    // The grid takes 16 bytes: block count at 0, block size at 4, origin x at 8
                    // and origin z at 12. The length test keeps the last read, bytes 12 to 15,
                    // inside the buffer.
                    if (info && info->bytes().size() >= 16) {
                        const uint8_t* p = info->bytes().data();
                        EntityConfig& e = *config->entityInfo;
                        e.XBlockNum = e.ZBlockNum = Int32LE(p);
                        e.BlockSize = Int32LE(p + 4);
                        e.OriginalPoint = {FloatLE(p + 8), 0, FloatLE(p + 12)};
                    } else {
                        // A missing grid is only a warning: entityInfo keeps its initial values,
                        // and Validate below decides whether the record will do.
                        Platform::Log::Warning("Authoring: " + infoPath + ": no entity grid (" +
                                               (info ? "under 16 bytes" : "missing") + ")");
                    }
                    std::string why;
                    if (!config->Validate(&why)) {
                        Platform::Log::Error("Authoring: converted scene configuration refused: " + why);
                        if (callback) callback(nullptr);
                        return;
                    }
                    if (callback) callback(config);
                });
        });
}

void Install() {
    // File reads and block writes are redirected in the editor only, while the conversion hook
    // below is set in either case.
    if (Platform::Application::isEditor()) {
        OrvaneEngine::ResLoad::SetEditorReader([](const std::string& path) { return ResLoad::ReadProjectFile(path); });
        EnvironmentLoader::editorReader = [](const std::string& path, std::string& text) {
            auto read = ResLoad::ReadProjectFile(path);
            // False leaves text untouched. An oversized file still returns true, with empty text.
            if (!read) return false;
            text = std::move(*read);
            return true;
        };
        VeskEntityResLoader::editorBlockWriter = [](const std::string& path, const std::vector<uint8_t>& bytes) {
            return ResLoad::SaveBytes(bytes, path);
        };
    }
    OVSceneManager::SetConfigConversion([](const std::string& sceneDir, std::function<void(std::shared_ptr<OVSceneConfig>)> cb) {
        // False means the conversion is not taken on and cb will not be called. True means Convert
        // now owns cb and reports through it, with null on failure.
        if (!SceneConfigConversion::HasOlderRecordsOnly(sceneDir)) return false;
        SceneConfigConversion::Convert(sceneDir, std::move(cb));
        return true;
    });
}

// Clears the hooks without asking whether Install() set them, so it also works outside the editor.
void Uninstall() {
    OrvaneEngine::ResLoad::SetEditorReader(nullptr);
    EnvironmentLoader::editorReader = nullptr;
    VeskEntityResLoader::editorBlockWriter = nullptr;
    OVSceneManager::SetConfigConversion(nullptr);
}

}  // namespace OrvaneEngine::Authoring
