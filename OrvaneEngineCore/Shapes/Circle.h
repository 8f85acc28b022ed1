#pragma once
// The simple 2D shapes of the ground plane.
#include "OrvaneEngineCore/Math/OVVector2.h"

namespace OrvaneEngineCore {

struct Circle {
    OVVector2d Center;
    double Radius = 0;
};

// Left, top, right, bottom.
struct OVRect {
    float L = 0, T = 0, R = 0, B = 0;
    constexpr OVRect(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
};

}  // namespace OrvaneEngineCore
