#pragma once
// The UI's texture image; the asset layer reads the path it should show and sets its texture.
#include <string>

#include "Platform/UI/Widgets.h"

class KivRawImage : public Platform::RawImage {
public:
    // The texture path last asked for; not saved, so a copy starts empty.
    std::string CurrentPath;

    float Alpha() const { return color.a; }
    // Clamped to 0..1; red, green and blue kept.
    void Alpha(float value);
};

ORVANE_REFLECT(KivRawImage) { b.template Base<Platform::RawImage>(); }
