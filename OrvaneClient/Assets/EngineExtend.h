#pragma once
// The asset layer's component helper: the object's component of type T, added when it has none.
#include "Platform/Scene/SceneObject.h"

namespace AssetBundleManager {

class EngineExtend {
public:
    template <typename T>
    static Platform::Ref<T> GetOrAddComponent(const Platform::Ref<Platform::SceneObject>& obj) {
        return obj->template GetOrAddComponent<T>();
    }
    template <typename T>
    static Platform::Ref<T> GetOrAddComponent(const Platform::Transform* trs) {
        if (!trs) throw Platform::MissingReferenceError("GetOrAddComponent: no transform");
        return GetOrAddComponent<T>(trs->gameObject());
    }
};

}  // namespace AssetBundleManager
