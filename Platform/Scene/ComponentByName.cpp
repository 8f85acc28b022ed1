// Component types by name, read from the one Reflect registry.
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

// The engine's own types are known by name wherever names are looked up.
ORVANE_REGISTER(Component);
ORVANE_REGISTER(Transform);
ORVANE_REGISTER(Behaviour);
ORVANE_REGISTER(SceneObject);

// A direct hit from Find is the only candidate; all registered types are scanned for an equal name
// only when it misses, so just that second way can yield several.
const Reflect::TypeInfo* FindComponentType(std::string_view typeName, std::string* error) {
    auto fail = [&](std::string why) -> const Reflect::TypeInfo* {
        if (error) *error = std::move(why);
        return nullptr;
    };
    const auto& component = Reflect::TypeOf<Component>();
    auto& registry = Reflect::Registry::Instance();
    std::vector<const Reflect::TypeInfo*> named;
    if (const auto* t = registry.Find(typeName)) {
        named.push_back(t);
    } else {
        for (const auto* t : registry.Types())
            if (t->name == typeName) named.push_back(t);
    }
    const std::string quoted = "'" + std::string(typeName) + "'";
    if (named.empty()) return fail("unknown component type " + quoted);
    std::vector<const Reflect::TypeInfo*> components;
    // Non-components are dropped before the ambiguity test: when a name matches one component and
    // one other type, the component is chosen and no error is given.
    for (const auto* t : named)
        if (t->IsA(component)) components.push_back(t);
    if (components.empty()) return fail(quoted + " is not a component type");
    if (components.size() > 1) return fail("component type " + quoted + " is ambiguous; use its full name");
    // Create goes through the factory, so a type without one is refused here, with its own
    // message, rather than at the later Create call.
    if (!components[0]->factory) return fail("component type " + quoted + " cannot be created by name");
    return components[0];
}

template <>
Ref<Component> AddComponentByName<Component>(const Ref<SceneObject>& object, std::string_view typeName) {
    const auto* type = FindComponentType(typeName);
    // No error text is asked for, so an unknown, ambiguous or uncreatable name and a dead object
    // all look the same to the caller: an empty Ref.
    if (!type || !object) return {};
    auto c = type->Create().Cast<Component>();
    return c ? object->AddComponentObject(std::move(c)) : Ref<Component>{};
}

}  // namespace Platform
