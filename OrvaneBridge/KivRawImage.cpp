#include "OrvaneBridge/KivRawImage.h"

#include <algorithm>

ORVANE_REGISTER(KivRawImage);

void KivRawImage::Alpha(float value) { color.a = std::clamp(value, 0.f, 1.f); }

void KivRawImage::FallSleep(const std::shared_ptr<IAwakeRef>& _ar) {
    ref_.FallSleep(_ar, std::dynamic_pointer_cast<IResourceRef>(self_.lock()));
}

void KivRawImage::AddRefCount() { ref_.AddRefCount(); }

void KivRawImage::ReplaceResource(const std::string& newAbPath, const std::string& newAssetName) {
    ref_.ReplaceResource(GetInstanceID(), newAbPath, newAssetName);
}

void KivRawImage::OnDestroy() {
    RawImage::OnDestroy();
    ref_.Release();
}
