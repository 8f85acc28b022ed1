#pragma once
// Records and typed assets of the world through the installed engine I/O. Every load gives its
// reference back after the callback, except LoadMaterial's, which stays with the caller.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Graphics/Material.h"
#include "Platform/IO/RecordAsset.h"
#include "Platform/Reflect/JsonRecord.h"

namespace OrvaneEngine {

class ResLoad {
public:
    static constexpr size_t kMaxJsonBytes = 4 << 20;

    // IEngineIO::LoadAssetAsync while OVSceneManager::loadConfigAsync is on, else LoadAsset.
    static void LoadData(const std::string& path, AssetCallback callback);

    // The JSON text asset at `path` as a T (JsonRecord, world option), then checked by T's
    // Validate when it has one. Null for a missing asset, one that is not text, an empty text; and,
    // with one error naming the path and the member, malformed JSON, a refused value, a text above
    // 4 MiB or a refused record.
    template <typename T>
    static void LoadJsonFromFile(const std::string& path, std::function<void(std::shared_ptr<T>)> callback) {
        LoadJsonErased(path, Platform::Reflect::TypeOf<T>(), [callback](const Platform::Reflect::ObjectRef& read, std::string* why) {
            auto record = read.Cast<T>();
            if constexpr (requires(const T& t, std::string* w) { t.Validate(w); }) {
                if (record && !record->Validate(why)) record = nullptr;
            }
            if (callback) callback(record);
            return true;
        });
    }

    // The asset at `path` as a T (a record type: the record of a ".asset"), null when missing; an
    // asset of another kind logs path and kind and gives null. The reference is given back when
    // the callback returns: it must take what it needs first.
    template <typename T>
    static void LoadAssetFromFile(const std::string& path, std::function<void(std::shared_ptr<T>)> callback) {
        LoadAssetErased(path, typeid(T), [callback](const std::shared_ptr<Platform::Object>& asset) {
            std::shared_ptr<T> typed;
            if constexpr (std::is_base_of_v<Platform::Object, T>) {
                typed = std::dynamic_pointer_cast<T>(asset);
            } else {
                if (auto record = std::dynamic_pointer_cast<Platform::RecordAsset>(asset)) typed = record->Get<T>();
            }
            if (asset && !typed) return false;
            if (callback) callback(typed);
            return true;
        }, [callback] { if (callback) callback(nullptr); });
    }

    // Always asynchronous; the material or null. The reference stays with the caller, who gives it
    // back with UnLoadAsset(path).
    static void LoadMaterial(const std::string& path, std::function<void(std::shared_ptr<Platform::Material>)> callback);

    // The active scene's folder, or "Config" without one.
    static std::string GetConfigPath();

    // Installed by the authoring library in the editor: the project file's text for a path, read
    // directly (no reference taken); nothing when there is no such file.
    using EditorReader = std::function<std::optional<std::string>(const std::string& path)>;
    static void SetEditorReader(EditorReader reader);

    // The parse step of LoadJsonFromFile over a text (the fuzz target and the editor read).
    static Platform::Reflect::ObjectRef ParseRecord(std::string_view text, const Platform::Reflect::TypeInfo& type,
                                                    std::string* why);

private:
    using RecordSink = std::function<bool(const Platform::Reflect::ObjectRef&, std::string* why)>;
    static void LoadJsonErased(const std::string& path, const Platform::Reflect::TypeInfo& type, RecordSink sink);
    // `deliver` answers false for an asset of the wrong kind; `missing` then delivers null.
    static void LoadAssetErased(const std::string& path, const std::type_info& wanted,
                                std::function<bool(const std::shared_ptr<Platform::Object>&)> deliver,
                                std::function<void()> missing);
};

}  // namespace OrvaneEngine
