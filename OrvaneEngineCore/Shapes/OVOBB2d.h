#pragma once
// A 2D oriented box of the ground plane. Width runs along axis 0 = (cos r, -sin r), Height along
// axis 1 = (sin r, cos r). The axes are cached together with the rotation they were made for, so
// a changed Rotation is always seen.
#include <array>

#include "OrvaneEngineCore/Math/OVMatrix.h"
#include "OrvaneEngineCore/Math/OVVector2.h"
#include "OrvaneEngineCore/Shapes/OVAABB.h"

namespace OrvaneEngineCore {

struct OVOBB2d {
    double Width = 0;
    double Height = 0;
    OVVector2d Center;
    double Rotation = 0;  // radians

    void Set(const OVAABB2d& box);
    // The rotation is given in degrees.
    void Set(double centerX, double centerY, double rotation, double width, double height);

    OVMatrix2X2 RotationMatrix() const;
    const std::array<OVVector2d, 2>& Axiss() const;
    OVVector2d Extents() const { return {Width / 2, Height / 2}; }
    double GetProjectionRadius(const OVVector2d& axis) const;
    // The offset from Center projected on the two axes.
    OVVector2d LocalPoint(const OVVector2d& point) const;

private:
    mutable std::array<OVVector2d, 2> _axiss{OVVector2d(1, 0), OVVector2d(0, 1)};
    mutable double _axissRotation = 0;
};

}  // namespace OrvaneEngineCore
