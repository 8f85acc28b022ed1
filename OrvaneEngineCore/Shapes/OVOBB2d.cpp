/*
 * Sets up a rotated ground-plane box and projects points and extents onto its lazily cached axes.
 */
#include "OrvaneEngineCore/Shapes/OVOBB2d.h"

#include <cmath>

namespace OrvaneEngineCore {

void OVOBB2d::Set(const OVAABB2d& box) {
    Rotation = 0;
    Center = box.Center();
    Width = box.Max.x - box.Min.x;
    Height = box.Max.y - box.Min.y;
}

void OVOBB2d::Set(double centerX, double centerY, double rotation, double width, double height) {
    Center = {centerX, centerY};
    Rotation = rotation * 3.14159265358979323846 / 180;
    Width = width;
    Height = height;
}

OVMatrix2X2 OVOBB2d::RotationMatrix() const {
    double c = std::cos(Rotation), s = std::sin(Rotation);
    return {c, s, -s, c};
}

const std::array<OVVector2d, 2>& OVOBB2d::Axiss() const {
    // The initial unit axes match rotation 0, so the cache starts valid. A NaN rotation equals
    // nothing and rebuilds them on each call.
    if (!(_axissRotation == Rotation)) {
        double c = std::cos(Rotation), s = std::sin(Rotation);
        _axiss = {OVVector2d(c, -s), OVVector2d(s, c)};
        _axissRotation = Rotation;
    }
    return _axiss;
}

double OVOBB2d::GetProjectionRadius(const OVVector2d& axis) const {
    const auto& a = Axiss();
    // Scales with the length of axis, so pass a unit vector for a true distance: width 4, rotation
    // 0 and axis (1, 0) give 2.
    return Width / 2 * std::abs(axis.Dot(a[0])) + Height / 2 * std::abs(axis.Dot(a[1]));
}

OVVector2d OVOBB2d::LocalPoint(const OVVector2d& point) const {
    const auto& a = Axiss();
    OVVector2d d = point - Center;
    return {d.Dot(a[0]), d.Dot(a[1])};
}

}  // namespace OrvaneEngineCore
