#pragma once
// The UI's texture image; the asset layer reads the path it should show, sets its texture and
// makes it the holder of that texture's bundle reference.
#include <string>

#include "OrvaneBridge/IResourceRef/IResourceRef.h"
#include "OrvaneBridge/KivImageReference.h"
#include "Platform/UI/Widgets.h"

class KivRawImage : public Platform::RawImage, public OrvaneBridge::IResourceRef::IResourceRef {
public:
    using IAwakeRef = OrvaneBridge::IResourceRef::IAwakeRef;

    // The texture path last asked for.
    std::string CurrentPath;

    KivRawImage() = default;
    // A copy keeps the picture but neither the path nor the reference: those are the original's.
    KivRawImage(const KivRawImage& other) : RawImage(other), IResourceRef() {}

    float Alpha() const { return color.a; }
    // Clamped to 0..1; red, green and blue kept.
    void Alpha(float value);

    void FallSleep(const std::shared_ptr<IAwakeRef>& _ar) override;
    void AddRefCount() override;
    void ReplaceResource(const std::string& newAbPath, const std::string& newAssetName) override;
    // The holder's release and the engine's destruction step.
    void OnDestroy() override;

    const OrvaneBridge::IResourceRef::KivImageReference& Reference() const { return ref_; }

private:
    OrvaneBridge::IResourceRef::KivImageReference ref_;
};

ORVANE_REFLECT(KivRawImage) { b.template Base<Platform::RawImage>(); }
