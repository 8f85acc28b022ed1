/*
 * Moves capsules by a vector, fits an upright one to a box and runs a cheap overlap test.
 */
#include "OrvaneEngineCore/Shapes/OVCapsule3d.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngineCore/Math/OVMath.h"

namespace OrvaneEngineCore {

void OVCapsule3d::AddVector(const OVVector3d& v) {
    Center1.Add(v);
    Center2.Add(v);
}

OVCapsule3d operator+(const OVCapsule3d& c, const OVVector3d& v) { return {c.Center1 + v, c.Center2 + v, c.Radius}; }

void OVCapsule3d::Update(const OVCapsule3d& source, const OVVector3d& v) { *this = source + v; }

void OVCapsule3d::AABBGetCenter(OVVector3d& point, const OVAABB3f& box) {
    OVVector3f c = box.Center();
    point = {c.x, c.y, c.z};
}

void OVCapsule3d::CapsuleFromAABB(OVCapsule3d& capsule, const OVAABB3f& box) {
    OVVector3d c;
    AABBGetCenter(c, box);
    capsule.Center1 = c;
    capsule.Center2 = {c.x, box.Max.y, c.z};
    // The wider horizontal half-extent wins: a box 2 wide in x and 6 deep in z gives radius 3.
    capsule.Radius = std::max((box.Max.x - box.Min.x) / 2, (box.Max.z - box.Min.z) / 2);
}

bool OVCapsule3d::CapsuleIntersectCapsuleFast(const OVCapsule3d& a, const OVCapsule3d& b, double& dist) {
    dist = 0;
    double d2 = OVMath::DistanceP2PSqFast(a.Center1, b.Center1);
    double r = a.Radius + b.Radius;
    // Squares are compared so the root is taken just on a hit; touching counts as a hit, and dist
    // stays 0 on a miss.
    if (d2 <= r * r) {
        dist = std::sqrt(d2);
        return true;
    }
    return false;
}

}  // namespace OrvaneEngineCore
