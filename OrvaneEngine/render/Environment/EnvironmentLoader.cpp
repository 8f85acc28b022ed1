/*
 * Loads an environment's JSON text, decodes it into a new record and fills in the assets that the
 * text names. LoadJson registers the record first, then puts in the default assets, then decodes
 * the text, and last lets GetObject load the named assets over the defaults. The registry is
 * shared by all methods: it maps each record to its path and to the asset references it holds, and
 * its shared_ptr keys keep records alive until Unload. A path can only be recorded for a
 * registered record, which is why registration comes before any load.
 */
#include "OrvaneEngine/render/Environment/EnvironmentLoader.h"

#include <exception>
#include <limits>

#include "OrvaneEngine/render/Environment/EnvironmentResources.h"
#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/App/Application.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {
namespace {

// Leaves out unchanged when the key is missing or its value is not a number.
bool ReadNumber(const Platform::Json& j, const char* key, float& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    out = it->get<float>();
    return true;
}

// Stores a plain value when the JSON value fits the field; anything else leaves the field.
template <typename F>
void Assign(F& field, const Platform::Json& v) {
    if constexpr (std::is_same_v<F, float>) {
        if (v.is_number()) field = v.get<float>();
    } else if constexpr (std::is_same_v<F, int32_t>) {
        if (v.is_number_integer() || v.is_number_unsigned()) {
            // Checked before the cast to int64_t, because the largest uint64_t would turn into -1
            // there and pass the range test below.
            if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return;
            const int64_t n = v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
            if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
                field = static_cast<int32_t>(n);
        }
    } else if constexpr (std::is_same_v<F, int64_t>) {
        // Unsigned values are handled first and refused above the int64_t maximum, so
        // 9223372036854775808 leaves the field as it was.
        if (v.is_number_unsigned()) {
            if (v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                field = static_cast<int64_t>(v.get<uint64_t>());
        } else if (v.is_number_integer()) {
            field = v.get<int64_t>();
        }
    } else if constexpr (std::is_same_v<F, bool>) {
        if (v.is_boolean()) field = v.get<bool>();
    } else if constexpr (std::is_same_v<F, std::string>) {
        if (v.is_string()) field = v.get<std::string>();
    } else if constexpr (std::is_same_v<F, Platform::Vec2>) {
        // Read into a local, so that an object with only one of its coordinates does not leave the
        // field half changed.
        Platform::Vec2 out;
        if (v.is_object() && ReadNumber(v, "x", out.x) && ReadNumber(v, "y", out.y)) field = out;
    } else if constexpr (std::is_same_v<F, Platform::Vec3>) {
        Platform::Vec3 out;
        if (v.is_object() && ReadNumber(v, "x", out.x) && ReadNumber(v, "y", out.y) && ReadNumber(v, "z", out.z))
            field = out;
    }
}

}  // namespace

// Records are compared by pointer, so two loads of the same path have separate entries.
std::map<std::shared_ptr<Environment>, EnvironmentLoader::EnvironmentInfo>& EnvironmentLoader::_EnvironmentObjects() {
    static std::map<std::shared_ptr<Environment>, EnvironmentInfo> objects;
    return objects;
}

// Forgets the records without giving their asset references back.
void EnvironmentLoader::ResetForTest() {
    _EnvironmentObjects().clear();
    editorReader = nullptr;
}

// An editor read that succeeds answers within this call; one that returns false falls through to
// the store. Either way the text pointer is valid only while the callback runs.
void EnvironmentLoader::LoadJsonString(const std::string& strPath, TextCallback callback) {
    if (Platform::Application::isEditor() && editorReader) {
        std::string text;
        if (editorReader(strPath, text)) {
            if (callback) callback(&text);
            return;
        }
    }
    EngineIO::Instance()->LoadAssetAsync(
        strPath, [callback = std::move(callback)](std::shared_ptr<Platform::Object> asset, std::string name) {
            // The reference goes back even when the callback throws.
            struct GiveBack {
                std::string name;
                ~GiveBack() { EngineIO::Instance()->UnLoadAsset(name); }
            } giveBack{std::move(name)};
            auto text = std::dynamic_pointer_cast<Platform::TextAsset>(asset);
            if (!callback) return;
            // An asset of another kind is reported like a failed load, with null.
            if (text) {
                const std::string copy(text->text());
                callback(&copy);
            } else {
                callback(nullptr);
            }
        });
}

void EnvironmentLoader::LoadJson(const std::string& strPath, EnvCallback callback, bool autoLoadDefaultConfig) {
    LoadJsonString(strPath, [strPath, callback = std::move(callback), autoLoadDefaultConfig](const std::string* text) {
        // An empty text counts as missing. With autoLoadDefaultConfig the caller then gets a
        // record holding only the defaults.
        if (!text || text->empty()) {
            if (!autoLoadDefaultConfig) {
                if (callback) callback(nullptr);
                return;
            }
            auto env = std::make_shared<Environment>();
            // The defaults are not recorded for this record, because EnvironmentResources keeps
            // their references; Unload will not give them back.
            AddEnv(env, strPath);
            EnvironmentResources::Instance().LoadDefaultAsset(env, [env, callback] {
                if (callback) callback(env);
            });
            return;
        }
        auto env = std::make_shared<Environment>();
        AddEnv(env, strPath);
        // The text is copied because its pointer ends with this callback, while the default loads
        // may finish later. The defaults go in first so that they cannot overwrite assets named by
        // the text, and fields the text omits keep them.
        EnvironmentResources::Instance().LoadDefaultAsset(env, [env, strPath, json = *text, callback] {
            Platform::Json dic;
            try {
                dic = JsonEnv::Decode(json, *env);
            } catch (const std::exception& e) {
                // No environment is delivered and nothing stays registered.
                Platform::Log::Error("EnvironmentLoader: " + strPath + ": " + e.what());
                // Without this the registry's key would keep the refused record alive.
                Unload(env);
                if (callback) callback(nullptr);
                return;
            }
            GetObject(env, dic, [env, callback] {
                if (callback) callback(env);
            });
        });
    });
}

std::string EnvironmentLoader::GetEnvironmentPath(const std::shared_ptr<Environment>& env) {
    const EnvironmentInfo* info = Info(env);
    return info ? info->_Path : std::string();
}

// Returns a pointer into the registry. It survives the adding of other records but not the Unload
// of this one.
const EnvironmentLoader::EnvironmentInfo* EnvironmentLoader::Info(const std::shared_ptr<Environment>& env) {
    auto& objects = _EnvironmentObjects();
    auto it = env ? objects.find(env) : objects.end();
    return it == objects.end() ? nullptr : &it->second;
}

void EnvironmentLoader::AddEnv(const std::shared_ptr<Environment>& env, const std::string& path) {
    if (!env) return;
    // Adding a record again changes only its path and keeps the assets already recorded.
    auto& info = _EnvironmentObjects()[env];
    info._Path = path;
}

// Duplicates are kept on purpose: a path loaded for two fields holds two references and must be
// given back twice.
void EnvironmentLoader::RecordObject(const std::shared_ptr<Environment>& env, const std::string& path) {
    if (path.empty() || !env) return;
    auto& objects = _EnvironmentObjects();
    auto it = objects.find(env);
    if (it != objects.end()) it->second._Objects.push_back(path);
}

void EnvironmentLoader::GetObject(const std::shared_ptr<Environment>& env, const Platform::Json& dic,
                                  std::function<void()> callback) {
    auto combiner = std::make_shared<AsyncCombiner>();
    // Held open until the walk below is over, so that loads finishing at once cannot complete the
    // group before the later ones are added.
    auto first = combiner->CreateAsyncHandle();
    combiner->AddCompletionCall([callback = std::move(callback)] {
        if (callback) callback();
    });
    // The callback still runs here, with the record left as it is.
    if (!env || !dic.is_object()) {
        first.Finish();
        return;
    }
    // A load that completes after its environment was unloaded gives its reference back at once.
    auto keep = [env](const std::string& path) {
        if (path.empty()) return;
        if (Info(env)) RecordObject(env, path);
        else EnvironmentResources::Instance().UnLoadAsset(path);
    };
    auto& resources = EnvironmentResources::Instance();
    env->ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<F, std::shared_ptr<Platform::Texture2D>> ||
                      std::is_same_v<F, std::shared_ptr<Platform::SceneObject>>) {
            auto it = dic.find(std::string(info.name) + "Path");
            // A missing key keeps the default asset, while a key with an empty path sets the field
            // to none.
            if (it == dic.end()) return;
            // A path that is not a string names no asset: the field becomes none.
            const std::string path = it->is_string() ? it->template get<std::string>() : std::string();
            auto handle = combiner->CreateAsyncHandle();
            // Points into the record; the env captured beside it keeps the record alive until the
            // load is done.
            F* slot = &field;
            resources.GetObject(path, [env, slot, path, keep, handle](std::shared_ptr<Platform::Object> asset) mutable {
                *slot = std::dynamic_pointer_cast<typename F::element_type>(asset);
                // Called whatever the load produced, so a null asset or one of the wrong kind
                // still has its path recorded or given back.
                keep(path);
                handle.Finish();
            });
        } else if constexpr (std::is_same_v<F, std::shared_ptr<std::vector<std::shared_ptr<Platform::SceneObject>>>>) {
            const std::string key = std::string(info.name) + "Paths";
            auto it = dic.find(key);
            if (it == dic.end()) return;
            if (!it->is_array()) {
                field = nullptr;
                return;
            }
            // A longer list is refused as a whole, not cut: 1024 entries load, 1025 leave the
            // field empty.
            if (it->size() > kMaxPathsEntries) {
                Platform::Log::Error("EnvironmentLoader: " + key + ": " + std::to_string(it->size()) +
                                     " entries, more than " + std::to_string(kMaxPathsEntries));
                field = nullptr;
                return;
            }
            std::vector<std::string> paths;
            paths.reserve(it->size());
            // Entries that are not strings become empty paths instead of being dropped, so the
            // others keep their positions: ["a", 5, "b"] gives three entries with none in the
            // middle.
            for (const auto& p : *it) paths.push_back(p.is_string() ? p.template get<std::string>() : std::string());
            // Taken only after the early returns above, since a handle that is never finished
            // would hold back the completion.
            auto handle = combiner->CreateAsyncHandle();
            F* slot = &field;
            resources.GetObjects(paths, [env, slot, paths, keep, handle](auto assets) mutable {
                if (!assets) {
                    *slot = nullptr;
                } else {
                    auto list = std::make_shared<std::vector<std::shared_ptr<Platform::SceneObject>>>();
                    list->reserve(assets->size());
                    for (const auto& a : *assets) list->push_back(std::dynamic_pointer_cast<Platform::SceneObject>(a));
                    *slot = std::move(list);
                }
                // Records one reference for each non-empty entry, repeated paths included.
                for (const auto& p : paths) keep(p);
                handle.Finish();
            });
        } else if constexpr (IsEnvironmentTrack<F>::value) {
            // Refilled in place by the decoder.
        } else {
            auto it = dic.find(info.name);
            // A value of the wrong type or out of range leaves the field's earlier value.
            if (it != dic.end()) Assign(field, *it);
        }
    });
    first.Finish();
}

// Does nothing for a null or unregistered record, so a second call releases nothing twice.
void EnvironmentLoader::Unload(const std::shared_ptr<Environment>& env) {
    auto& objects = _EnvironmentObjects();
    auto it = env ? objects.find(env) : objects.end();
    if (it == objects.end()) return;
    // The paths are taken out and the entry erased before anything is released, so code that runs
    // during a release no longer finds this record.
    const std::vector<std::string> paths = std::move(it->second._Objects);
    objects.erase(it);
    for (const auto& path : paths) EnvironmentResources::Instance().UnLoadAsset(path);
}

}  // namespace OrvaneEngine
