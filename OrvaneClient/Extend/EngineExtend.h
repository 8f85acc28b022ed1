#pragma once
// Static helpers over the engine layer's objects.
#include "Platform/Scene/SceneObject.h"

namespace OrvaneClient {

class EngineExtend {
public:
    // The object's component of type T, added when it has none; empty for a missing object.
    template <typename T>
    static Platform::Ref<T> GetOrAddComponent(const Platform::Ref<Platform::SceneObject>& gameObject) {
        auto o = gameObject.lock();
        return o ? o->template GetOrAddComponent<T>() : Platform::Ref<T>{};
    }
    template <typename T>
    static Platform::Ref<T> GetOrAddComponent(const Platform::Transform* transform) {
        return transform ? GetOrAddComponent<T>(transform->gameObject()) : Platform::Ref<T>{};
    }
};

}  // namespace OrvaneClient
