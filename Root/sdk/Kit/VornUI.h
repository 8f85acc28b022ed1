#pragma once
// The SDK's UI root: one overlay canvas "VornUICanvas", kept across scene changes, under which
// every single-instance screen and service object (VornSingleUI) is created from the resource
// path and kind its class declares (VornResPathAttr, VornResTypeAttr). Main thread.
#include <string>

#include "Platform/IO/Resources.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {

class VornUI {
public:
    static constexpr const char* ROOT_CANVAS_NAME = "VornUICanvas";
    static inline VornUI* instance = nullptr;
    Platform::Ref<Platform::SceneObject> rootCanvas;

    // The root, with its canvas made on the first call (and again once it was destroyed). The
    // reference resolution follows VornConfigManager::IsLandscape, so the configuration asset
    // must be packed (else VornConfigManager throws and nothing is created).
    static VornUI& GetInstance();
    Platform::Ref<Platform::SceneObject> GetRootCanvas() const { return rootCanvas; }

    // The object of screen class T under the canvas, made as its declared kind says; the
    // component stored in T::m_instance. Empty when the screen cannot be made.
    template <typename T>
    static Platform::Ref<T> Init();
    // From the template at path: instantiated, T added, then placed in the canvas's space.
    // A missing template writes an SDK error line naming the path and makes nothing.
    template <typename T>
    static Platform::Ref<T> InitPrefab(const std::string& path, bool dontDestroy);
    // An empty object named path with T on it, then parented under the canvas.
    template <typename T>
    static Platform::Ref<T> InitSceneObject(const std::string& path, bool dontDestroy);

    // The declared path, else "" after the error line "<class> this Class is not config res path".
    template <typename T>
    static std::string GetResPath();
    // The declared kind, else Prefab after "<class> this Class is not config res type".
    template <typename T>
    static VornResType GetResType();

    // The class name the error lines print.
    template <typename T>
    static std::string ClassName() {
        namespace d = Platform::Reflect::detail;
        return d::ShortNameFromFull(d::FullNameFromCpp(d::RawName<T>()));
    }

private:
    // Step four of both kinds: kept when asked, local position 0 and scale 1.
    static void Place(const Platform::Ref<Platform::SceneObject>& object, bool dontDestroy);
};

template <typename T>
std::string VornUI::GetResPath() {
    if constexpr (requires { { T::ResPath.Path } -> std::convertible_to<const char*>; }) {
        return T::ResPath.Path;
    } else {
        Log::e(ClassName<T>() + " this Class is not config res path");
        return "";
    }
}

template <typename T>
VornResType VornUI::GetResType() {
    if constexpr (requires { { T::ResType.Type } -> std::convertible_to<VornResType>; }) {
        return T::ResType.Type;
    } else {
        Log::e(ClassName<T>() + " this Class is not config res type");
        return VornResType::Prefab;
    }
}

template <typename T>
Platform::Ref<T> VornUI::Init() {
    std::string path = GetResPath<T>();
    VornResType type = GetResType<T>();
    return type == VornResType::SceneObject ? InitSceneObject<T>(path, false) : InitPrefab<T>(path, false);
}

template <typename T>
Platform::Ref<T> VornUI::InitPrefab(const std::string& path, bool dontDestroy) {
    auto canvas = GetInstance().rootCanvas;
    auto prefab = Platform::Resources::LoadTemplate(path);
    if (!prefab) {
        Log::e("VornUI: 未找到界面资源 " + path);
        return {};
    }
    auto object = Platform::Instantiate(*prefab);
    Platform::Resources::UnloadUnusedAssets();
    auto component = object->template AddComponent<T>();
    if (!component) return {};  // its creation hook destroyed it: another instance lives
    object->SetParent(canvas, false);
    Place(object, dontDestroy);
    T::m_instance = component;
    return component;
}

template <typename T>
Platform::Ref<T> VornUI::InitSceneObject(const std::string& path, bool dontDestroy) {
    auto canvas = GetInstance().rootCanvas;
    auto object = Platform::SceneObject::Create(path);
    auto component = object->template AddComponent<T>();
    if (!component) return {};
    object->SetParent(canvas, true);
    Place(object, dontDestroy);
    T::m_instance = component;
    return component;
}

}  // namespace VornSpace
