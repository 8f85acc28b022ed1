#include "OrvaneBridge/KivImage.h"

#include <algorithm>

ORVANE_REGISTER(KivImage);

void KivImage::Alpha(float value) { color.a = std::clamp(value, 0.f, 1.f); }

void KivImage::FallSleep(const std::shared_ptr<IAwakeRef>& _ar) {
    ref_.FallSleep(_ar, std::dynamic_pointer_cast<IResourceRef>(self_.lock()));
}

void KivImage::AddRefCount() { ref_.AddRefCount(); }

void KivImage::ReplaceResource(const std::string& newAbPath, const std::string& newAssetName) {
    ref_.ReplaceResource(GetInstanceID(), newAbPath, newAssetName);
}

void KivImage::OnDestroy() {
    Image::OnDestroy();
    ref_.Release();
}
