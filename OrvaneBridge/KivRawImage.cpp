/*
 * Loads a texture, and a material when one is named, through the ResRefWare hooks. LoadImage
 * records the wanted paths, then asks for the texture directly or from inside the material's
 * callback; both routes end in Arrived. The material path is compared again on arrival, since
 * another LoadImage may have changed it meanwhile. Gray switching is left to KivGrayOps.
 */
#include "OrvaneBridge/KivRawImage.h"

#include <algorithm>
#include <cctype>

#include "OrvaneBridge/IResourceRef/ResRefWare.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"

ORVANE_REGISTER(KivRawImage);

using OrvaneBridge::Guarded;
using OrvaneBridge::IResourceRef::ResRefWare;

namespace {
void Answer(const KivRawImage::Callback& callBack, const Platform::Ref<KivRawImage>& image) {
    if (callBack) Guarded("LoadImage callback", [&] { callBack(image); });
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// non-ASCII bytes can be.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Stops the load before its callback when the widget is gone; else opaque when shown, the
// caller's callback, and everything rebuilt.
void Arrived(const Platform::Ref<KivRawImage>& img, bool show, const KivRawImage::Callback& callBack) {
    if (show) img->Alpha(1);
    Answer(callBack, img);
    // Looked up again, since the callback may have destroyed the widget.
    if (auto* x = img.get()) x->SetAllDirty();
}
}  // namespace

// Gives a null Ref when no shared owner is left or the object is of another type.
Platform::Ref<KivRawImage> KivRawImage::Self() const {
    return Platform::Ref<KivRawImage>(std::dynamic_pointer_cast<KivRawImage>(self_.lock()));
}

void KivRawImage::Awake() {
    Platform::RawImage::Awake();
    OrvaneBridge::KivGrayOps<KivRawImage>::Awake(*this);
}

void KivRawImage::Alpha(float value) { color.a = std::clamp(value, 0.f, 1.f); }

void KivRawImage::LoadImage(const std::string& path, Callback callBack, const std::string& materialPath, bool show) {
    // Hides the old picture while loading; Arrived makes the image opaque again.
    if (show) Alpha(0);
    if (path.empty()) {
        if (Platform::Application::platform() == Platform::RuntimePlatform::WindowsEditor) {
            OrvaneEngineCore::Log::Warning("The path can not be null.");
        }
        // The caller is still answered, with a null image, and the stored paths keep their values.
        Answer(callBack, nullptr);
        return;
    }
    // A request without a material never matches here, so it goes to the hook each time.
    if (!CurrentPath.empty() && CurrentPath == path && !m_currentMaterialPath.empty() &&
        m_currentMaterialPath == materialPath) {
        if (show) Alpha(1);
        Answer(callBack, Self());
        return;
    }
    // Stored before the hooks are called, because the asset layer reads CurrentPath to know what
    // to show.
    CurrentPath = path;
    m_currentMaterialPath = materialPath;
    auto self = Self();

    // Every callback holds the widget weakly: a hook may answer after it is gone.
    if (materialPath.empty()) {
        if (!ResRefWare::LoadKivRawImage) return;
        Guarded("LoadKivRawImage", [&] {
            ResRefWare::LoadKivRawImage(path, self, [self, show, callBack](const Platform::Ref<KivRawImage>& img) {
                if (self && img) Arrived(img, show, callBack);
            });
        });
        return;
    }
    if (!ResRefWare::LoadKivRawImageMat) return;
    Guarded("LoadKivRawImageMat", [&] {
        // The strings are captured by value, as the caller's references may be gone when the hook
        // answers.
        ResRefWare::LoadKivRawImageMat(materialPath, self, [self, path, materialPath, show, callBack](
                                                               const std::shared_ptr<Platform::Object>& asset) {
            if (!self || !ResRefWare::LoadKivRawImage) return;
            // A missing asset, or one that is no material, gives null here: the texture is still
            // loaded and the present material stays.
            auto mat = std::dynamic_pointer_cast<Platform::Material>(asset);
            Guarded("LoadKivRawImage", [&] {
                ResRefWare::LoadKivRawImage(path, self, [self, mat, materialPath, show, callBack](const Platform::Ref<KivRawImage>& img) {
                    if (!self || !img) return;
                    const std::string current = self->m_currentMaterialPath;
                    // Case is ignored and a partial match is enough: a callback for "UI/Glow.mat"
                    // fits a current "ui/glow". If the current path is now "ui/fire", the material
                    // is skipped with a warning, but the texture still counts as arrived.
                    if (current.empty() || Lower(materialPath).find(Lower(current)) != std::string::npos) {
                        if (mat) {
                            img->material = mat;
                            img->currentMat = mat;
                        }
                    } else {
                        OrvaneEngineCore::Log::Warning("失效material 当前" + current + " != 回调" + materialPath);
                    }
                    img->m_IsGray = false;
                    Arrived(img, show, callBack);
                });
            });
        });
    });
}

// Passes the material hook along, so gray materials come through the same loader as LoadImage's.
void KivRawImage::SetGray(bool isGray) {
    OrvaneBridge::KivGrayOps<KivRawImage>::SetGray(*this, isGray, ResRefWare::LoadKivRawImageMat);
}
