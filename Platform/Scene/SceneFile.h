#pragma once
// Scene objects described in JSON (the player's first scene, content/scene.json):
//
//   {"name": "Launch",
//    "objects": [{"name": "App", "active": true, "keep": true, "layer": 0, "tag": "Untagged",
//                 "position": [0, 0, 0], "components": ["Heartbeat"],
//                 "children": [...]}]}
//
// Components name types described in the Reflect registry (see FindComponentType). A component
// may also carry values for its saved fields, by their described names:
//
//   {"type": "Text", "fields": {"text": "OK", "fontSize": 24, "color": [1, 1, 1, 1]}}
//
// Values follow the field's kind: booleans, numbers, texts, enumeration members by name or
// number, lists (a Vec2 is [x, y], a Color [r, g, b] or [r, g, b, a]), null for an empty
// reference, {"ref": "a/b"} for an object of the same tree (or its component of the field's
// type), the path going from the tree's top object ("" is the top itself), and
// {"resource": "Launcher/LaunchConfig"} for a resource by key, of a kind registered for the
// field's type (RegisterResourceType; text assets are known from the start), and an object of
// saved fields by name for a described type that is neither a scene object, a component nor a
// resource kind (a record held by the component; its references reach the same tree).
//
// An unknown type, a type that is not a component, an unknown or unsaved field, a wrongly typed
// or out-of-range value, a reference that names no object of the tree, a resource that does not
// load, a wrong member type or
// nesting deeper than 64 fails the whole load (nothing is created) with the member's path in the
// error.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/IO/Resources.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class SceneFile {
public:
    // Builds the objects as roots of the active scene; false (and `error`) when refused.
    static bool Build(const Json& description, std::vector<Ref<SceneObject>>* roots = nullptr,
                      std::string* error = nullptr);
    static bool BuildFromFile(const std::filesystem::path& file, std::vector<Ref<SceneObject>>* roots = nullptr,
                              std::string* error = nullptr);
    // One object (the format of an entry of "objects") built outside every scene, as a template
    // for Instantiate ("keep" means nothing there). Null (and `error`, starting with the member
    // path "template...") when refused. Resources::LoadTemplate reads template files with it.
    static std::shared_ptr<SceneObject> BuildTemplate(const Json& object, std::string* error = nullptr);

    // A resource kind fields may name by key: fields declared with exactly `type` load it with
    // `load` (an empty ObjectRef when the key loads nothing). An optional kind (content that may
    // arrive bad, whose loader has logged why) leaves the field empty instead of refusing the load.
    using ResourceLoader = std::function<Reflect::ObjectRef(std::string_view key)>;
    static void RegisterResourceType(const Reflect::TypeInfo& type, ResourceLoader load, bool optional = false);
    // A record kind: Resources::Load<T>, so every field naming one key shares the cached record.
    template <typename T>
    static void RegisterRecordResource() {
        RegisterResourceType(Reflect::TypeOf<T>(),
                             [](std::string_view key) { return Reflect::MakeRef(Resources::Load<T>(key)); });
    }
};

}  // namespace Platform
