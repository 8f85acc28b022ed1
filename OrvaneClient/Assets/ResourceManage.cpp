/*
 * Puts loaded assets to use in the scene: templates are instantiated, sprites, textures and
 * animator controllers are assigned to components, and shaders are looked up by name. The calls
 * that take a folder and an asset name join the two and forward to one loader per kind of target,
 * with a flag for synchronous loading. Loads add no reference of their own, so the callbacks that
 * fill scene objects register the asset with AddRefFile on the object that uses it. Targets are
 * held as Ref and tested again in the callback, because they may be destroyed while the load runs.
 */
#include "OrvaneClient/Assets/ResourceManage.h"

#include <algorithm>

#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/AwakeRef.h"
#include "OrvaneClient/Assets/EngineExtend.h"
#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneClient/Assets/ResourceRef.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Animator.h"
#include "Platform/Text/Strings.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Widgets.h"

namespace OrvaneClient {

using AssetBundleManager::AssetManager;
using AssetBundleManager::ResourceManager;
using Platform::Ref;
using Platform::SceneObject;
using ObjectPtr = std::shared_ptr<Platform::Object>;

namespace {

// An empty part is found in every text, so a field that is still empty accepts any result.
bool ContainsNoCase(std::string_view text, std::string_view part) {
    return Platform::Strings::Lower(text).find(Platform::Strings::Lower(part)) != std::string::npos;
}

std::string JoinPath(const std::string& dir, const std::string& assetName) {
    // The facade decides the path form when there is one. Otherwise the parts are joined with a
    // slash and backslashes are turned: "ui\icons" and "sword" give "ui/icons/sword".
    if (auto facade = AssetManager::Instance()) return facade->GetPath(dir, assetName);
    std::string p = dir + "/" + assetName;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

void Call(const ResourceManage::Action& action) {
    if (action) action();
}

// What a synchronous load gave; closed once the call has returned.
template <typename T>
struct Answer {
    // Stays null when the load fails or the asset has another type.
    std::shared_ptr<T> value;
    // True until the first answer is taken or the requesting call gives up waiting for one; the
    // callback tests it before touching value.
    bool open = true;
};

// A missing bundle answers with no sprite: nothing to show, the caller is not called.
bool SpriteArrived(const std::shared_ptr<Platform::Sprite>& sprite, const std::string& path) {
    if (sprite) return true;
    Platform::Log::Error("Sprite加载错误!!:" + path);
    return false;
}

}  // namespace

// ---- templates

void ResourceManage::LoadPrefab(const Ref<SceneObject>& parent, const std::string& path, PrefabCb cb, bool sync) {
    // Remembered as a flag because an empty reference in the callback could mean either that no
    // parent was given or that it has been destroyed.
    const bool hasParent = static_cast<bool>(parent);
    Ref<AssetBundleManager::AwakeRef> awake;
    if (hasParent) {
        // An inactive parent ends the request before any load starts, and cb is not called.
        if (!parent->activeInHierarchy()) {
            Platform::Log::Warning("当前加载prefab的父节点为隐藏节点会出问题:" + parent->name);
            return;
        }
        // The component does two jobs: in the callback it shows whether the parent still exists,
        // and it becomes the owner of the holder when the new instance is inactive.
        awake = AssetBundleManager::EngineExtend::GetOrAddComponent<AssetBundleManager::AwakeRef>(parent);
    }
    ResourceManager::Instance()->LoadObject(
        path,
        AssetBundleManager::LoadCb([hasParent, awake, parent, path, cb = std::move(cb)](const ObjectPtr& asset,
                                                                                        const std::string& abName) {
            // Leaving before Instantiate and AddRefFile means there is nothing to undo; cb is not
            // called.
            if (hasParent && !awake) return;  // the parent went meanwhile
            auto tpl = std::dynamic_pointer_cast<SceneObject>(asset);
            if (!tpl) {
                if (asset) Platform::Log::Error("not a template: " + path);
                // A failed load and an asset of another type both answer with an empty reference,
                // so cb must test what it gets.
                if (cb) cb({}, path);
                return;
            }
            auto instance = Platform::Instantiate(Ref<SceneObject>(tpl), parent);
            // Registered under abName, the name the back end reported, since in bundle mode that
            // is the bundle and not the asset path. It has to happen inside this callback: the
            // resources back end releases a record that has no reference when its dispatch ends.
            auto holder = ResourceManager::Instance()->AddRefFile<AssetBundleManager::ObjectRef>(instance, abName, asset->name);
            if (!instance->activeInHierarchy()) {
                // Without a parent there is no AwakeRef to hand the holder to, so the reference is
                // given back, the instance destroyed and cb left uncalled.
                if (!hasParent) {
                    Platform::Log::Error("prefab without parent must be active: " + path);
                    holder->ReleaseResource();
                    Platform::Destroy(instance);
                    return;
                }
                // The parent's AwakeRef releases the holders it keeps when the parent is
                // destroyed, so the reference does not hang on an instance that is inactive.
                if (auto owner = awake.lock()) holder->FallSleep(owner);
            }
            if (cb) cb(instance, path);
        }),
        sync);
}

void ResourceManage::LoadProfab(const Ref<SceneObject>& parent, const std::string& path, const std::string& assetName,
                                InstanceCb callBack) {
    // The wrapper drops the path argument. callBack receives an empty reference when the load
    // fails or the asset is no template, and is not called at all when the parent is inactive or
    // gone.
    LoadPrefab(
        parent, JoinPath(path, assetName),
        [callBack = std::move(callBack)](const Ref<SceneObject>& instance, const std::string&) {
            if (callBack) callBack(instance);
        },
        true);
}

// Differs from LoadProfab only in the sync flag: callBack can run after this returns, so whatever
// it captures must still be valid then.
void ResourceManage::LoadProfabAsync(const Ref<SceneObject>& parent, const std::string& path,
                                     const std::string& assetName, InstanceCb callBack) {
    LoadPrefab(
        parent, JoinPath(path, assetName),
        [callBack = std::move(callBack)](const Ref<SceneObject>& instance, const std::string&) {
            if (callBack) callBack(instance);
        },
        false);
}

// ---- sprites

void ResourceManage::SetSprite(const Ref<KivImage>& image, const std::string& path, Action action, bool sync) {
    ResourceManager::Instance()->LoadSprite(
        path,
        AssetBundleManager::LoadSpCb([image, path, action = std::move(action)](const std::shared_ptr<Platform::Sprite>& sprite,
                                                                               const std::string& abName) {
            KivImage* img = image.get();
            // A destroyed image or a missing sprite ends the request here, without a reference and
            // without running action.
            if (!img || !SpriteArrived(sprite, path)) return;
            // The image may have been pointed at another sprite while this one loaded, so the
            // result must match what it wants now, ignoring case. With m_currenPath "ui/icons", a
            // result for "UI/Icons/sword" passes the first test; the sprite's name must then
            // contain m_currentSpriteName. Both fields are only read here, so they have to be set
            // before the answer arrives.
            if (ContainsNoCase(path, img->m_currenPath) && ContainsNoCase(sprite->name, img->m_currentSpriteName)) {
                img->sprite = sprite;
                ResourceManager::Instance()->AddRefFile<KivImage>(img->gameObject(), abName, sprite->name);
            } else {
                Platform::Log::Warning(" 回调精灵 " + sprite->name + " != 当前精灵 " + img->m_currentSpriteName);
            }
            // Also runs after a sprite was turned away as outdated, so action tells that the
            // request has ended and not that its sprite is shown.
            Call(action);
        }),
        sync);
}

void ResourceManage::SetSprite(const Ref<Platform::Image>& image, const std::string& path, Action action, bool sync) {
    ResourceManager::Instance()->LoadSprite(
        path,
        AssetBundleManager::LoadSpCb([image, path, action = std::move(action)](const std::shared_ptr<Platform::Sprite>& sprite,
                                                                               const std::string& abName) {
            Platform::Image* img = image.get();
            if (!img || !SpriteArrived(sprite, path)) return;
            // A plain image has no wanted path to compare with, so of two requests under way the
            // one that answers last sets the sprite.
            img->sprite = sprite;
            ResourceManager::Instance()->AddRefFile<AssetBundleManager::SpriteRef>(img->gameObject(), abName, sprite->name);
            Call(action);
        }),
        sync);
}

void ResourceManage::SetImage(const Ref<KivImage>& image, const std::string& path, const std::string& assetName,
                              Action callBack) {
    // The joined path is the one the callback compares with the image's current path, so
    // m_currenPath must be contained in it for the sprite to be applied.
    SetSprite(image, JoinPath(path, assetName), std::move(callBack), true);
}

void ResourceManage::SetImageAsync(const Ref<KivImage>& image, const std::string& path, const std::string& assetName,
                                   Action callBack) {
    SetSprite(image, JoinPath(path, assetName), std::move(callBack), false);
}

void ResourceManage::SetImage(const Ref<Platform::Image>& image, const std::string& path, const std::string& assetName,
                              Action callBack) {
    // This overload reaches the plain-image loader, which makes no such comparison.
    SetSprite(image, JoinPath(path, assetName), std::move(callBack), true);
}

void ResourceManage::SetImageAsync(const Ref<Platform::Image>& image, const std::string& path,
                                   const std::string& assetName, Action callBack) {
    SetSprite(image, JoinPath(path, assetName), std::move(callBack), false);
}

// ---- textures

void ResourceManage::SetTexture(const Ref<KivRawImage>& image, const std::string& path, Action action, bool sync) {
    ResourceManager::Instance()->LoadObject(
        path,
        AssetBundleManager::LoadCb([image, path, action = std::move(action)](const ObjectPtr& obj, const std::string& abName) {
            KivRawImage* img = image.get();
            // A destroyed image and a failed load share this exit and its log line; action does
            // not run for either.
            if (!img || !obj) {
                Platform::Log::Error("Texture加载错误!!:" + path);
                return;
            }
            // Only the path is compared, not the object's name as for sprites. With CurrentPath
            // "ui/bg", a result for "ui/bg/night" is applied and one for "ui/map" is turned away.
            if (!ContainsNoCase(path, img->CurrentPath)) {
                Platform::Log::Warning("失效贴图 回调纹理" + path + " != 当前纹理" + img->CurrentPath);
            } else {
                img->texture = std::dynamic_pointer_cast<Platform::Texture>(obj);
                ResourceManager::Instance()->AddRefFile<KivRawImage>(img->gameObject(), abName, obj->name);
            }
            // Runs for an outdated texture as well, as in the sprite loader.
            Call(action);
        }),
        sync);
}

void ResourceManage::SetTexture(const Ref<Platform::RawImage>& image, const std::string& path, Action action, bool sync) {
    ResourceManager::Instance()->LoadObject(
        path,
        AssetBundleManager::LoadCb([image, path, action = std::move(action)](const ObjectPtr& obj, const std::string& abName) {
            Platform::RawImage* img = image.get();
            if (!img || !obj) {
                Platform::Log::Error("Texture加载错误!!:" + path);
                return;
            }
            // No current path is tested for a plain raw image: the last answer to arrive sets the
            // texture.
            img->texture = std::dynamic_pointer_cast<Platform::Texture>(obj);
            ResourceManager::Instance()->AddRefFile<AssetBundleManager::SpriteRef>(img->gameObject(), abName, obj->name);
            Call(action);
        }),
        sync);
}

void ResourceManage::SetRawImage(const Ref<KivRawImage>& image, const std::string& path, const std::string& assetName,
                                 Action callBack) {
    SetTexture(image, JoinPath(path, assetName), std::move(callBack), true);
}

void ResourceManage::SetRawImageAsync(const Ref<KivRawImage>& image, const std::string& path,
                                      const std::string& assetName, Action callBack) {
    // The image may ask for another texture before this load answers; the path test in SetTexture
    // then keeps the older result out.
    SetTexture(image, JoinPath(path, assetName), std::move(callBack), false);
}

void ResourceManage::SetRawImage(const Ref<Platform::RawImage>& image, const std::string& path,
                                 const std::string& assetName, Action callBack) {
    SetTexture(image, JoinPath(path, assetName), std::move(callBack), true);
}

void ResourceManage::SetRawImageAsync(const Ref<Platform::RawImage>& image, const std::string& path,
                                      const std::string& assetName, Action callBack) {
    SetTexture(image, JoinPath(path, assetName), std::move(callBack), false);
}

// ---- controllers

void ResourceManage::SetAnimatorController(const Ref<Platform::Animator>& animator, const std::string& path,
                                           Action action, bool sync) {
    ResourceManager::Instance()->LoadObject(
        path,
        AssetBundleManager::LoadCb([animator, action = std::move(action)](const ObjectPtr& obj, const std::string& abName) {
            Platform::Animator* anim = animator.get();
            auto controller = std::dynamic_pointer_cast<Platform::AnimatorController>(obj);
            // A destroyed animator, a failed load and an asset of another type all end here
            // silently: no log line, no reference, and action is not run.
            if (!anim || !controller) return;
            anim->runtimeAnimatorController = controller;
            ResourceManager::Instance()->AddRefFile<AssetBundleManager::ObjectRef>(anim->gameObject(), abName, obj->name);
            Call(action);
        }),
        sync);
}

// ---- shaders

std::shared_ptr<Platform::Shader> ResourceManage::ShaderFind(const std::string& shaderTittleName,
                                                             const std::string& shaderName) {
    // The key is shaderName alone, as it is for the bundle load below, so shader names have to be
    // unique across titles.
    if (auto it = mShaderDic.find(shaderName); it != mShaderDic.end()) return it->second;
    std::shared_ptr<Platform::Shader> shader;
    auto facade = AssetManager::Instance();
    // Any one of these conditions sends the request to the engine's own shader lookup instead of
    // the "shader" bundle.
    if (!ResourceManager::IS_BUNDLE || AB_EDITOR || !facade) {
        shader = ShaderLoadByResource(shaderTittleName, shaderName);
    } else {
        // A synchronous load: an answer after the call has returned is ignored and takes nothing.
        auto answer = std::make_shared<Answer<Platform::Shader>>();
        facade->LoadAsset("shader", shaderName,
                          AssetBundleManager::LoadCb([answer, facade, shaderTittleName, shaderName, this](
                                                         const ObjectPtr& obj, const std::string&) {
                              if (!answer->open) return;
                              answer->open = false;
                              answer->value = std::dynamic_pointer_cast<Platform::Shader>(obj);
                              // The reference is added once per cached shader, because later calls
                              // are answered from mShaderDic before they reach this load. When the
                              // bundle gives no usable shader, the engine's lookup is tried and no
                              // reference is added.
                              if (answer->value)
                                  facade->AddRefCount("shader", shaderName);
                              else
                                  answer->value = ShaderLoadByResource(shaderTittleName, shaderName);
                          }));
        // Closed before value is read, so a late callback can neither change the result nor add a
        // reference.
        answer->open = false;
        shader = answer->value;
    }
    // A null result is stored too: a failed lookup is logged once, and later calls get null
    // straight from the cache.
    mShaderDic[shaderName] = shader;
    if (!shader) Platform::Log::Error("查找shader出错:" + shaderTittleName + "/" + shaderName);
    return shader;
}

std::shared_ptr<Platform::Shader> ResourceManage::ShaderLoadByResource(const std::string& shaderTittleName,
                                                                       const std::string& shaderName) {
    // The engine looks shaders up by full name: title "ui" and name "Blur" ask for "ui/Blur".
    return Platform::Shader::Find(shaderTittleName + "/" + shaderName);
}

std::shared_ptr<Platform::ComputeShader> ResourceManage::ComputeShaderFind(const std::string& shaderTittleName,
                                                                           const std::string& shaderName) {
    auto facade = AssetManager::Instance();
    // The same choice as in ShaderFind, but the asset is loaded by resource path: title "fx" and
    // name "Blur" read "shader/fx/Blur". There is no cache here, so each call loads again.
    if (!ResourceManager::IS_BUNDLE || AB_EDITOR || !facade)
        return std::dynamic_pointer_cast<Platform::ComputeShader>(
            Platform::Resources::Load("shader/" + shaderTittleName + "/" + shaderName));
    auto answer = std::make_shared<Answer<Platform::ComputeShader>>();
    facade->LoadAsset("shader", shaderName, AssetBundleManager::LoadCb([answer](const ObjectPtr& obj, const std::string&) {
                          if (!answer->open) return;
                          answer->open = false;
                          answer->value = std::dynamic_pointer_cast<Platform::ComputeShader>(obj);
                      }));
    // From here on an answer is ignored, so a load that does not finish within the call gives
    // null.
    answer->open = false;
    auto shader = answer->value;
    return shader;
}

}  // namespace OrvaneClient
