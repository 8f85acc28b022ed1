#pragma once
// Component types by name, for scene files and templates: nothing is made from a name that was
// not registered.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Scene/SceneObject.h"

namespace Platform {

class ComponentTypes {
public:
    using Factory = std::function<std::shared_ptr<Component>()>;
    static void Register(std::string name, Factory make);
    template <typename T>
    static void Register(std::string name) {
        Register(std::move(name), [] { return std::make_shared<T>(); });
    }
    static bool IsRegistered(std::string_view name);
    // nullptr for an unknown name.
    static std::shared_ptr<Component> Create(std::string_view name);
    static std::vector<std::string> Names();
};

// Adds a component by type name; an empty Ref when the name is unknown.
template <typename T = Component>
Ref<T> AddComponentByName(const Ref<SceneObject>& object, std::string_view typeName);

}  // namespace Platform

namespace Platform {
template <>
Ref<Component> AddComponentByName<Component>(const Ref<SceneObject>& object, std::string_view typeName);
template <typename T>
Ref<T> AddComponentByName(const Ref<SceneObject>& object, std::string_view typeName) {
    return AddComponentByName<Component>(object, typeName).template As<T>();
}
}  // namespace Platform
