#pragma once
// Built-in resources: files under one root (default <data path>/Resources), loaded by key: a
// path relative to the root without its extension ("VornSDK/Localization/Localization").
// Keys go through SafePath; a refused or missing key loads nothing.
//
// Records: a type registers a loader that builds it from JSON; Load<T>(key) reads the JSON file
// at the key and returns the record, the same object on every load until UnloadAll.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Platform/Reflect/Json.h"

namespace Platform {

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

private:
    using ErasedLoader = std::function<std::shared_ptr<void>(const Json&)>;
    static void RegisterRecordErased(std::type_index type, std::string typeName, ErasedLoader loader);
    static std::shared_ptr<void> LoadErased(std::type_index type, std::string_view key);
    static std::string RecordTypeNameErased(std::type_index type);
};

}  // namespace Platform
