/*
 * Drives the image's loading and gray state through the ResRefWare hooks. LoadImage hides the
 * widget, records what was asked for, then requests the sprite, or the material first and the
 * sprite from inside its callback. The sprite's callback makes the widget opaque and reports to
 * the caller. Awake and SetGray leave the material choice to KivGrayOps, which works on this
 * widget's grayMat, currentMat and m_IsGray.
 */
#include "OrvaneBridge/KivImage.h"

#include <algorithm>

#include "OrvaneBridge/IResourceRef/ResRefWare.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"

ORVANE_REGISTER(KivImage);

using OrvaneBridge::Guarded;
using OrvaneBridge::IResourceRef::ResRefWare;

namespace {
void Answer(const KivImage::Callback& callBack, const Platform::Ref<KivImage>& image) {
    if (callBack) Guarded("LoadImage callback", [&] { callBack(image); });
}
}  // namespace

Platform::Ref<KivImage> KivImage::Self() const {
    return Platform::Ref<KivImage>(std::dynamic_pointer_cast<KivImage>(self_.lock()));
}

void KivImage::Awake() {
    Platform::Image::Awake();
    OrvaneBridge::KivGrayOps<KivImage>::Awake(*this);
}

void KivImage::Alpha(float value) { color.a = std::clamp(value, 0.f, 1.f); }

void KivImage::LoadImage(std::string path, const std::string& spName, Callback callBack,
                         const std::string& materialPath) {
    Alpha(0);
    // Without this, "ui/atlas/" and "ui/atlas" would count as different pictures in the comparison
    // below. A path of just "/" becomes empty and is answered with null.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (path.empty() || spName.empty()) {
        if (Platform::Application::platform() == Platform::RuntimePlatform::WindowsEditor) {
            OrvaneEngineCore::Log::Warning("The path can not be null.");
        }
        Answer(callBack, nullptr);
        return;
    }
    if (path == m_currenPath && spName == m_currentSpriteName) {
        Alpha(1);
        Answer(callBack, Self());
        return;
    }
    // Recorded before any hook runs, as a hook may answer before it returns and the material
    // branch reads m_currentMaterialPath in its callback.
    m_currenPath = path;
    m_currentSpriteName = spName;
    m_currentMaterialPath = materialPath;
    auto self = Self();

    // Every callback holds the widget weakly: a hook may answer after it is gone.
    if (materialPath.empty()) {
        if (!ResRefWare::LoadKivImage) return;
        Guarded("LoadKivImage", [&] {
            ResRefWare::LoadKivImage(path, spName, self, [self, callBack](const Platform::Ref<KivImage>& img) {
                if (!self || !img) return;
                img->Alpha(1);
                Answer(callBack, img);
                if (auto* x = img.get()) x->SetMaterialDirty();
            });
        });
        return;
    }
    if (!ResRefWare::LoadKivImageMat) return;
    Guarded("LoadKivImageMat", [&] {
        ResRefWare::LoadKivImageMat(materialPath, self, [self, path, spName, materialPath, callBack](
                                                            const std::shared_ptr<Platform::Object>& asset) {
            if (!self) return;
            // An asset that is null or not a material gives null here; the picture is still
            // requested and the present material stays.
            auto mat = std::dynamic_pointer_cast<Platform::Material>(asset);
            if (ResRefWare::LoadKivImage) {
                Guarded("LoadKivImage", [&] {
                    ResRefWare::LoadKivImage(path, spName, self, [self, mat, materialPath, callBack](const Platform::Ref<KivImage>& img) {
                        if (!self || !img) return;
                        const std::string current = self->m_currentMaterialPath;
                        // The widget may have been asked for another material meanwhile: if "M/A"
                        // arrives while "M/B" is recorded, the material is dropped with a warning,
                        // but the picture is still shown. With no recorded path the material is
                        // taken.
                        if (current.empty() || materialPath.find(current) != std::string::npos) {
                            if (mat) {
                                img->material = mat;
                                img->currentMat = mat;
                            }
                        } else {
                            OrvaneEngineCore::Log::Warning("失效material 当前" + current + " != 回调" + materialPath);
                        }
                        img->Alpha(1);
                        // Cleared so that a later SetGray(true) is not ignored as no change.
                        img->m_IsGray = false;
                        Answer(callBack, img);
                    });
                });
            }
            if (auto* x = self.get()) x->SetMaterialDirty();
        });
    });
}

void KivImage::SetGray(bool isGray) {
    OrvaneBridge::KivGrayOps<KivImage>::SetGray(*this, isGray, ResRefWare::LoadKivImageMat);
}
