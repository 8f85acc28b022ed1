#pragma once
// Scene objects described in JSON (the player's first scene, content/scene.json):
//
//   {"name": "Launch",
//    "objects": [{"name": "App", "active": true, "keep": true, "layer": 0, "tag": "Untagged",
//                 "position": [0, 0, 0], "components": ["Heartbeat"],
//                 "children": [...]}]}
//
// Components name types described in the Reflect registry (see FindComponentType). An unknown
// name, a type that is not a component, a wrong member type or nesting deeper than 64 fails the
// whole load (nothing is created) with the member's path in the error.
#include <filesystem>
#include <string>
#include <vector>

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
};

}  // namespace Platform
