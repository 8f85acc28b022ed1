#pragma once
// A manager component on an object of its own, kept across scene changes.
#include "OrvaneClient/FrameWork/TypeNames.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

template <typename T>
class SingletonManager : public Platform::Behaviour {
public:
    // A new object named after T, kept across scene changes, with a new T, which is returned.
    static Platform::Ref<T> CreateInstance() {
        auto obj = Platform::SceneObject::Create(ShortTypeName<T>());
        Platform::DontDestroyOnLoad(obj);
        return obj->template AddComponent<T>();
    }
};

template <typename T>
ORVANE_REFLECT(SingletonManager<T>) {
    b.template Base<Platform::Behaviour>();
    b.NoFactory();  // a base: only T is made
}

}  // namespace OrvaneClient
