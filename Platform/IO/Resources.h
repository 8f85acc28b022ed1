#pragma once
// Built-in resources: files under one root (default <data path>/Resources), loaded by key: a
// path relative to the root without its extension ("VornSDK/Localization/Localization").
// Keys go through SafePath; a refused or missing key loads nothing.
//
// Assets: Load(key) gives the file's asset of the kind its extension names (docs/assets.md:
// text, texture with its sprites, material, shader, compute shader, template, audio clip,
// controller, record), the same object until UnloadAsset, UnloadAll or UnloadUnusedAssets;
// LoadAsync(key) as a request done frames later; LoadAll / LoadAllSprites by folder.
//
// Records: a type registers a loader that builds it from JSON; Load<T>(key) reads the JSON file
// at the key and returns the record, the same object on every load until UnloadAll.
//
// Templates: LoadTemplate(key) reads one object tree in the scene-file format (the scene layer
// installs the reader) and keeps it outside every scene until UnloadAll; Instantiate copies it.
// Sprites: LoadSprite(key) gives the sprite of the PNG at key named as the file (else its first).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "Platform/Graphics/Sprite.h"
#include "Platform/IO/AssetRequest.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Object.h"

namespace Platform {

class SceneObject;

struct PngSize {
    int width = 0;
    int height = 0;
};

class Resources {
public:
    static void SetRoot(const std::filesystem::path& root);  // empty: the default again
    static std::filesystem::path Root();

    // The file a key names: extensions tried in the order .txt, .json, .bytes, then any other.
    static std::optional<std::filesystem::path> Locate(std::string_view key);
    static std::optional<std::string> LoadText(std::string_view key);
    static std::optional<std::vector<uint8_t>> LoadBytes(std::string_view key);
    // Unreadable JSON is logged and loads nothing.
    static std::optional<Json> LoadJson(std::string_view key);

    template <typename T>
    using RecordLoader = std::function<std::shared_ptr<T>(const Json&)>;
    template <typename T>
    static void RegisterRecord(std::string typeName, RecordLoader<T> loader) {
        RegisterRecordErased(std::type_index(typeid(T)), std::move(typeName),
                             [loader = std::move(loader)](const Json& j) -> std::shared_ptr<void> { return loader(j); });
    }
    // nullptr when T has no loader, the key loads nothing or the loader refuses (throws).
    template <typename T>
    static std::shared_ptr<T> Load(std::string_view key) {
        return std::static_pointer_cast<T>(LoadErased(std::type_index(typeid(T)), key));
    }
    // The registered type name of T ("" when none).
    template <typename T>
    static std::string RecordTypeName() {
        return RecordTypeNameErased(std::type_index(typeid(T)));
    }
    static void UnloadAll();

    // The asset of the file at key (its kind by extension); null when absent, or with one error
    // line "Resources: <file>: <why>" when its kind has no such extension or its bytes are refused.
    static std::shared_ptr<Object> Load(std::string_view key);
    // The same, read now and handed out by a request done FaultInjector's latency frames later.
    static std::shared_ptr<AssetRequest> LoadAsync(std::string_view key);
    // Every asset under the folder ("" the root), subfolders too, in path order; files of no kind
    // (and sprite sidecars) are passed over, refused ones logged and left out.
    static std::vector<std::shared_ptr<Object>> LoadAll(std::string_view folder);
    // Every sprite of every PNG under the folder, in path order, each texture's in listed order.
    static std::vector<std::shared_ptr<Sprite>> LoadAllSprites(std::string_view folder);
    // LoadAll of one kind only ("shader"); nothing else is read.
    static std::vector<std::shared_ptr<Object>> LoadAllOfKind(std::string_view folder, std::string_view kind);
    // Forgets and destroys an asset this store handed out (a texture with its sprites): every Ref
    // to it reads false and the next load reads the file again. Anything else is left alone.
    static void UnloadAsset(const std::shared_ptr<Object>& asset);

    // Tests: loads answered `frames` after the request (LoadAsync; 1 by default), or failing with
    // an error line as if the file were unreadable.
    class FaultInjector {
    public:
        static void LatencyFrames(int frames);
        static void FailLoads(bool fail);
        static void Reset();
    };

    // The template at key, the same object until UnloadAll; null when there is no such file, or
    // (with one error line naming the file and the member) when the reader refuses it.
    static std::shared_ptr<SceneObject> LoadTemplate(std::string_view key);
    // Builds a template from its JSON; null and the reason (member path first) when refused.
    using TemplateReader = std::function<std::shared_ptr<SceneObject>(const Json&, std::string* error)>;
    static void SetTemplateReader(TemplateReader reader);

    // The sprite of the PNG at key (a file with the extension .png) named as the file, else its
    // first; the same object until UnloadAll or until UnloadUnusedAssets finds no other holder;
    // null when absent, or with an error line when the file is no PNG.
    static std::shared_ptr<Sprite> LoadSprite(std::string_view key);
    // Width and height from a PNG's signature and header chunk; nothing for other bytes.
    static std::optional<PngSize> ReadPngSize(const uint8_t* data, size_t size);

    // Lets go of cached assets (templates and records apart) nobody else holds; counted so tests
    // can see the calls.
    static void UnloadUnusedAssets();
    static int unloadUnusedAssetsCount();

private:
    using ErasedLoader = std::function<std::shared_ptr<void>(const Json&)>;
    static void RegisterRecordErased(std::type_index type, std::string typeName, ErasedLoader loader);
    static std::shared_ptr<void> LoadErased(std::type_index type, std::string_view key);
    static std::string RecordTypeNameErased(std::type_index type);
};

}  // namespace Platform
