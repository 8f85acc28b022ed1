#pragma once
// The UI's texture image; the asset layer reads the path it should show, sets its texture and
// makes it the holder of that texture's bundle reference.
#include <string>

#include "OrvaneBridge/KivImageReference.h"
#include "Platform/UI/Widgets.h"

class KivRawImage : public OrvaneBridge::IResourceRef::KivReferenceHolder<Platform::RawImage> {
public:
    // The texture path last asked for.
    std::string CurrentPath;

    KivRawImage() = default;
    // A copy keeps the picture but neither the path nor the reference: those are the original's.
    KivRawImage(const KivRawImage& other) : KivReferenceHolder(other) {}

    float Alpha() const { return color.a; }
    // Clamped to 0..1; red, green and blue kept.
    void Alpha(float value);
};

ORVANE_REFLECT(KivRawImage) { b.template Base<Platform::RawImage>(); }
