// The application object's UI hooks: the image widgets' resource hooks and the buttons' sound.
// Kept apart from OVApplication.cpp: the widgets' headers and the configuration tables' headers
// cannot meet in one file (Platform::Text is both the text widget and a namespace of helpers).
#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneClient/Assets/ResourceRef.h"
#include "OrvaneClient/Audio/AudioManage.h"
#include "Platform/Graphics/Material.h"

namespace OrvaneClient {

using AssetBundleManager::AssetManager;

namespace {
// Runs `done` at most once, however often the loader calls.
template <typename F>
auto Once(F done) {
    return [called = std::make_shared<bool>(false), done = std::move(done)](auto&&... args) {
        if (*called) return;
        *called = true;
        done(std::forward<decltype(args)>(args)...);
    };
}
}  // namespace

void OVApplication::BindButtonSound() {
    KivButton::OnSoundPlay = [](const std::string& soundPath) {
        auto [folder, file] = AssetManager::GetAssetLoadPath(soundPath);
        AudioManage::Instance()->PlaySoundEffect(folder, file, 0, false, nullptr, 1);
    };
}

void OVApplication::KivImageBind() {
    ResRefWare::Bind(
        [](const std::string& path, const std::string& assetName) {
            AssetBundleManager::ResourceManager::Instance()->AddRefCount(path, assetName);
        },
        [](const std::string& path, const std::string& assetName) {
            AssetBundleManager::ResourceManager::Instance()->ReduceRefCount(path, assetName);
        },
        &LoadKivImageBind, &LoadKivImageMatBind, &LoadKivRawImageBind, &LoadKivRawImageMatBind);
}

void OVApplication::LoadKivImageBind(const std::string& path, const std::string& spriteName,
                                     const Platform::Ref<KivImage>& img, ResRefWare::ImageDone callBack) {
    ResourceManage::Instance()->SetImage(img, path, spriteName, Once([img, callBack = std::move(callBack)] {
                                             if (auto* image = img.get()) image->Alpha(1);
                                             if (callBack) callBack(img);
                                         }));
}

namespace {
// Loaded at once; nothing when absent, else a material holder on the widget's object and the
// material (null for an asset that is none) to the callback.
template <typename Image>
void LoadMaterial(const std::string& path, const Platform::Ref<Image>& img, OVApplication::ResRefWare::MaterialDone callBack) {
    auto [folder, file] = AssetManager::GetAssetLoadPath(path);
    AssetManager::Instance()->LoadAsset(
        folder, file,
        AssetBundleManager::LoadCb(Once([img, file = file, callBack = std::move(callBack)](
                                            const std::shared_ptr<Platform::Object>& asset, const std::string& bundleName) {
            if (!asset) return;
            if (img) AssetManager::Instance()->AddRefFile<AssetBundleManager::MaterialRef>(img->gameObject(), bundleName, file);
            if (callBack) callBack(std::dynamic_pointer_cast<Platform::Material>(asset));
        })));
}
}  // namespace

void OVApplication::LoadKivImageMatBind(const std::string& path, const Platform::Ref<KivImage>& img,
                                        ResRefWare::MaterialDone callBack) {
    LoadMaterial(path, img, std::move(callBack));
}

void OVApplication::LoadKivRawImageBind(const std::string& path, const Platform::Ref<KivRawImage>& img,
                                        ResRefWare::RawImageDone callBack) {
    auto [folder, file] = AssetManager::GetAssetLoadPath(path);
    ResourceManage::Instance()->SetRawImage(img, folder, file, Once([img, path, callBack = std::move(callBack)] {
                                                auto* image = img.get();
                                                if (!image || image->CurrentPath != path) return;  // replaced meanwhile
                                                if (callBack) callBack(img);
                                            }));
}

void OVApplication::LoadKivRawImageMatBind(const std::string& path, const Platform::Ref<KivRawImage>& img,
                                           ResRefWare::MaterialDone callBack) {
    LoadMaterial(path, img, std::move(callBack));
}

}  // namespace OrvaneClient
