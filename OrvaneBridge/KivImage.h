#pragma once
// The UI's sprite image. It loads nothing itself: the asset layer reads the path and sprite it
// should show and puts the sprite on it (through the ResRefWare hooks).
#include <string>

#include "Platform/UI/Widgets.h"

class KivImage : public Platform::Image {
public:
    // The atlas path and sprite name last asked for; not saved, so a copy starts empty.
    std::string m_currenPath;
    std::string m_currentSpriteName;

    float Alpha() const { return color.a; }
    // Clamped to 0..1; red, green and blue kept.
    void Alpha(float value);
};

ORVANE_REFLECT(KivImage) { b.template Base<Platform::Image>(); }
