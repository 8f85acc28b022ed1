#pragma once
// The SDK's service objects: found by name, or created and kept across scene changes, with the
// component on them. Main thread.
#include <mutex>
#include <string>

#include "Platform/Scene/SceneObject.h"

namespace VornSpace {

template <typename T>
Platform::Ref<T> FindOrCreateKept(std::mutex& lock, Platform::Ref<T>& held, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock);
    if (held) return held;
    auto obj = Platform::SceneObject::Find(name);
    if (!obj) {
        obj = Platform::SceneObject::Create(name);
        Platform::DontDestroyOnLoad(obj);
    }
    held = obj->template GetOrAddComponent<T>();
    return held;
}

}  // namespace VornSpace
