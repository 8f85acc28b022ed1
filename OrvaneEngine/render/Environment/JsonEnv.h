#pragma once
// The environment record's JSON form. Keys follow the field order; a track is
// {"_sequenceComponentElements": [{"Time": t, "Value": v}, ...]}, an asset field "<name>Path" (its
// resource path) and an asset list "<name>Paths". Decode refills the record's tracks in place and
// hands back the top-level map; the loader applies the plain fields and loads the assets from it.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/render/Environment/EnvironmentResources.h"
#include "Platform/Reflect/JsonHooks.h"

namespace OrvaneEngine {

class JsonEnv {
public:
    using TemplateList = std::vector<std::shared_ptr<Platform::SceneObject>>;
    // One field's current value; a track by address (it lives in the record).
    using Value = std::variant<std::monostate, float, int32_t, int64_t, bool, std::string, Platform::Vec2, Platform::Vec3,
                               OVSequence<float>*, OVSequence<Platform::Color>*, OVSequence<Platform::Vec3>*,
                               std::shared_ptr<Platform::Texture2D>, std::shared_ptr<Platform::SceneObject>,
                               std::shared_ptr<TemplateList>>;
    struct SpecilEnvType {
        const EnvironmentFieldInfo* info = nullptr;
        Value value;
    };
    using Entry = std::variant<Value, SpecilEnvType>;
    using Dic = std::vector<std::pair<std::string, Entry>>;

    // Throws FormatException naming the field for a value JSON cannot hold (a non-finite number).
    static std::string Encode(Environment& record);
    // The top-level map of the text; the record's tracks named in it are refilled. Throws
    // FormatException for malformed text, a cap passed, or a track, colour or vector lacking a part.
    static Platform::Json Decode(std::string_view json, Environment& record);
    static Dic GetDicByObject(Environment& record, bool isSpecial);

    // The resource path of an asset through EnvironmentResources::GetAssetPath ("" without it).
    static std::string AssetPath(const Platform::Object* asset);
    // "Assets/Resources/A/B/c.png" gives "A/B/c": "$" reads "/", folders walked back to
    // "Resources" or "Assset" (never to the first), then the file's name without its extension.
    static std::string ResourcePathOf(std::string projectPath);

    class JsonSerializerExt : public Platform::Reflect::JsonHookWriter {
    protected:
        bool Special(const Platform::Json& value, std::string& out) override;
    };

    class JsonParserExt : public Platform::Reflect::JsonHookReader {
    public:
        explicit JsonParserExt(Dic dic);
        Dic dicSpecil;

    protected:
        Platform::Json Member(const std::string& key, Platform::Json&& value) override;
        Platform::Json Number(std::string_view text) override;
        Platform::Json Unsigned(uint64_t value) override;
    };
};

}  // namespace OrvaneEngine
