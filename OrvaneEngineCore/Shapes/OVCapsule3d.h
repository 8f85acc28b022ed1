#pragma once
// A capsule between two centres with a radius.
#include "OrvaneEngineCore/Math/OVVector3.h"
#include "OrvaneEngineCore/Shapes/OVAABB.h"

namespace OrvaneEngineCore {

class OVCapsule3d {
public:
    OVVector3d Center1;
    OVVector3d Center2;
    double Radius = 1;

    OVCapsule3d() = default;
    OVCapsule3d(const OVVector3d& center1, const OVVector3d& center2, double radius)
        : Center1(center1), Center2(center2), Radius(radius) {}

    void AddVector(const OVVector3d& v);
    friend OVCapsule3d operator+(const OVCapsule3d& c, const OVVector3d& v);
    // This capsule becomes `source` moved by v.
    void Update(const OVCapsule3d& source, const OVVector3d& v);

    // An upright capsule from the middle of the box to the middle of its top face.
    static void CapsuleFromAABB(OVCapsule3d& capsule, const OVAABB3f& box);
    // The box centre, computed in float.
    static void AABBGetCenter(OVVector3d& point, const OVAABB3f& box);
    // Compares only the first centres, in the ground plane: both capsules count as upright
    // cylinders.
    static bool CapsuleIntersectCapsuleFast(const OVCapsule3d& a, const OVCapsule3d& b, double& dist);
};

}  // namespace OrvaneEngineCore
