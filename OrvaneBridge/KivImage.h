#pragma once
// The UI's sprite image. It loads nothing itself: the asset layer reads the path and sprite it
// should show, puts the sprite on it and makes it the holder of that sprite's bundle reference.
#include <string>

#include "OrvaneBridge/IResourceRef/IResourceRef.h"
#include "OrvaneBridge/KivImageReference.h"
#include "Platform/UI/Widgets.h"

class KivImage : public Platform::Image, public OrvaneBridge::IResourceRef::IResourceRef {
public:
    using IAwakeRef = OrvaneBridge::IResourceRef::IAwakeRef;

    // The atlas path and sprite name last asked for.
    std::string m_currenPath;
    std::string m_currentSpriteName;

    KivImage() = default;
    // A copy keeps the picture but neither the paths nor the reference: those are the original's.
    KivImage(const KivImage& other) : Image(other), IResourceRef() {}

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

ORVANE_REFLECT(KivImage) { b.template Base<Platform::Image>(); }
