#pragma once
// The row model of configuration tables: the row base `Config`, the column attributes and kinds.
// A row type describes its columns with ORVANE_REFLECT (Platform/Reflect); its columns are its
// fields flagged ReadOnly, in declaration order. See docs/config.md.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "OrvaneEngineCore/Containers/ReadonlyArray.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngineCore {

class ConfigLanVar;

// Types as the configuration layer passes them around.
using ReflectType = const Platform::Reflect::TypeInfo*;

class Config {
public:
    Config() = default;
    explicit Config(int64_t id) : id(id) {}
    virtual ~Config() = default;

    int64_t id = 0;
    std::shared_ptr<ConfigLanVar> describe;

    // Asset names of the row's asset columns and of the rows it references.
    std::set<std::string>& Assets() { return _assets; }
    const std::set<std::string>& Assets() const { return _assets; }

private:
    std::set<std::string> _assets;
};

// The column's comment, written as the second header row by the text export.
struct ConfigCommentAttribute : Platform::Reflect::Attribute {
    explicit ConfigCommentAttribute(std::string comment) : comment(std::move(comment)) {}
    const std::string comment;
};
// Marks a plain text column as holding an asset name; no effect on any other column type.
struct ConfigAssetAttribute : Platform::Reflect::Attribute {};
// Carried for the game code's tools; nothing here reads it.
struct ConfigPathAttribute : Platform::Reflect::Attribute {};

enum class EConfigFieldType : int32_t {
    Unsupported = 0,
    NoReadonly = 1,
    String = 2,
    Int32 = 3,
    UInt32 = 4,
    Int64 = 5,
    UInt64 = 6,
    Byte = 7,
    SByte = 8,
    Int16 = 9,
    UInt16 = 10,
    Double = 11,
    Single = 12,
    Char = 13,
    Boolean = 14,
    Config = 15,
    Enum = 16,
    IVaringVar = 17,
};

enum class EConfigImportType : int32_t { Text = 0, Binary = 1, None = 2 };

}  // namespace OrvaneEngineCore

// Every row type has the `describe` column, so the varying types come with the row base.
#include "OrvaneEngineCore/Config/VaryingVar.h"
