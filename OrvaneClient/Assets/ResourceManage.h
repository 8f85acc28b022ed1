#pragma once
// The loading services: make an instance of a template under a parent, put a sprite or texture
// on an image widget, a controller on an animator, and find shaders. Every load goes through
// ResourceManager; whatever stays in use gets a reference holder (AddRefFile). Results for an
// image that has been pointed elsewhere meanwhile are dropped with a warning. Completions run on
// the main thread; with sync true before the call returns (unless the back end answers later).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "OrvaneClient/FrameWork/DataSingleton.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/SceneObject.h"

class KivImage;
class KivRawImage;

namespace Platform {
class Animator;
class Image;
class RawImage;
}  // namespace Platform

namespace OrvaneClient {

class ResourceManage : public DataSingleton<ResourceManage> {
public:
    using Action = std::function<void()>;
    // (the instance, null when the asset is missing; the path asked for)
    using PrefabCb = std::function<void(const Platform::Ref<Platform::SceneObject>& instance, const std::string& path)>;
    using InstanceCb = std::function<void(const Platform::Ref<Platform::SceneObject>& instance)>;

    // Shaders are looked up by name even in bundle mode.
    static inline bool AB_EDITOR = false;
    // ShaderFind's answers by shader name, nulls too; never cleared.
    std::map<std::string, std::shared_ptr<Platform::Shader>> mShaderDic;

    void Init() override {}
    void DoResetData() override {}

    // Nothing loaded or called under a parent hidden in the hierarchy, nor when the parent is
    // destroyed meanwhile. An inactive instance without a parent is destroyed, uncalled.
    virtual void LoadPrefab(const Platform::Ref<Platform::SceneObject>& parent, const std::string& path, PrefabCb cb,
                            bool sync);
    void LoadProfab(const Platform::Ref<Platform::SceneObject>& parent, const std::string& path,
                    const std::string& assetName, InstanceCb callBack);
    void LoadProfabAsync(const Platform::Ref<Platform::SceneObject>& parent, const std::string& path,
                         const std::string& assetName, InstanceCb callBack);

    // path: the atlas folder + "/" + the sprite name.
    virtual void SetSprite(const Platform::Ref<KivImage>& image, const std::string& path, Action action, bool sync);
    virtual void SetSprite(const Platform::Ref<Platform::Image>& image, const std::string& path, Action action, bool sync);
    virtual void SetImage(const Platform::Ref<KivImage>& image, const std::string& path, const std::string& assetName,
                          Action callBack);
    void SetImageAsync(const Platform::Ref<KivImage>& image, const std::string& path, const std::string& assetName,
                       Action callBack);
    void SetImage(const Platform::Ref<Platform::Image>& image, const std::string& path, const std::string& assetName,
                  Action callBack);
    void SetImageAsync(const Platform::Ref<Platform::Image>& image, const std::string& path,
                       const std::string& assetName, Action callBack);

    virtual void SetTexture(const Platform::Ref<KivRawImage>& image, const std::string& path, Action action, bool sync);
    virtual void SetTexture(const Platform::Ref<Platform::RawImage>& image, const std::string& path, Action action,
                            bool sync);
    virtual void SetRawImage(const Platform::Ref<KivRawImage>& image, const std::string& path,
                             const std::string& assetName, Action callBack);
    void SetRawImageAsync(const Platform::Ref<KivRawImage>& image, const std::string& path,
                          const std::string& assetName, Action callBack);
    void SetRawImage(const Platform::Ref<Platform::RawImage>& image, const std::string& path,
                     const std::string& assetName, Action callBack);
    void SetRawImageAsync(const Platform::Ref<Platform::RawImage>& image, const std::string& path,
                          const std::string& assetName, Action callBack);

    // Nothing when the animator is gone or the object is no controller.
    void SetAnimatorController(const Platform::Ref<Platform::Animator>& animator, const std::string& path, Action action,
                               bool sync);

    // Cached by shaderName; a shader found nowhere logs one error and is null from then on.
    virtual std::shared_ptr<Platform::Shader> ShaderFind(const std::string& shaderTittleName, const std::string& shaderName);
    // The engine's lookup of shaderTittleName + "/" + shaderName.
    std::shared_ptr<Platform::Shader> ShaderLoadByResource(const std::string& shaderTittleName,
                                                           const std::string& shaderName);
    // Not cached; takes no reference.
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string& shaderTittleName,
                                                               const std::string& shaderName);
};

}  // namespace OrvaneClient
