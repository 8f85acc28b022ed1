#pragma once
// The UI's sprite image. It loads nothing itself: the asset layer reads the path and sprite it
// should show, puts the sprite on it and makes it the holder of that sprite's bundle reference.
#include <string>

#include "OrvaneBridge/KivImageReference.h"
#include "Platform/UI/Widgets.h"

class KivImage : public OrvaneBridge::IResourceRef::KivReferenceHolder<Platform::Image> {
public:
    // The atlas path and sprite name last asked for.
    std::string m_currenPath;
    std::string m_currentSpriteName;

    KivImage() = default;
    // A copy keeps the picture but neither the paths nor the reference: those are the original's.
    KivImage(const KivImage& other) : KivReferenceHolder(other) {}

    float Alpha() const { return color.a; }
    // Clamped to 0..1; red, green and blue kept.
    void Alpha(float value);
};

ORVANE_REFLECT(KivImage) { b.template Base<Platform::Image>(); }
