/*
 * Keeps the state of one instance and marks what has changed in it. Property setters find a slot
 * through the group's name lists, store the value and raise a flag for that kind of data, which
 * IsNeedUpdateData reports. A dynamic instance just records a new position, rotation, scale or
 * local box; UpdateTransform later turns them into matrix, world box and centre.
 */
#include "OrvaneEngine/entities/InstanceObject.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "OrvaneEngine/entities/GeometryInstancingGroup.h"
#include "OrvaneEngine/entities/OrvaneEngineUtils.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {
int IndexOf(const std::vector<std::string>& names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}
// The -1 of a failed lookup ends here, so a cached bad handle costs a log line and not a write in
// front of the array.
bool BadHandle(int index, const char* what) {
    if (index >= 0 && index < InstanceObject::MAX_PROPERTY_COUNT) return false;
    Platform::Log::Error(std::string("InstanceObject.") + what + ": property handle " + std::to_string(index) +
                         " outside 0.." + std::to_string(InstanceObject::MAX_PROPERTY_COUNT - 1));
    return true;
}
}  // namespace

// The group holds its instances, so a strong pointer back would form a cycle. Name lookups lock
// the weak one and return -1 once the group is gone.
InstanceObject::InstanceObject(const std::shared_ptr<GeometryInstancingGroup>& group) : Group(group.get()), group_(group) {}

int InstanceObject::GetFloatPropertyHandle(std::string_view name) const {
    auto g = group_.lock();
    return g ? IndexOf(g->FloatPropertyName, name) : -1;
}

int InstanceObject::GetVectorPropertyHandle(std::string_view name) const {
    auto g = group_.lock();
    return g ? IndexOf(g->VectorPropertyName, name) : -1;
}

void InstanceObject::SetPropertyFloat(std::string_view name, float value) {
    const int index = GetFloatPropertyHandle(name);
    if (index < 0) throw OrvaneEngineCore::NotSupportedException("Unregistered property, Regist for group first.");
    FloatPropertyValue[static_cast<size_t>(index)] = value;
    _isNeedUpdateFloat = true;
}

void InstanceObject::SetPropertyVector(std::string_view name, const Platform::Vec4& value) {
    const int index = GetVectorPropertyHandle(name);
    if (index < 0) throw OrvaneEngineCore::NotSupportedException("Unregistered property, Regist for group first.");
    VectorPropertyValue[static_cast<size_t>(index)] = value;
    _isNeedUpdateVector = true;
}

void InstanceObject::SetPropertyFloat(int index, float value) {
    if (BadHandle(index, "SetPropertyFloat")) return;
    FloatPropertyValue[static_cast<size_t>(index)] = value;
    _isNeedUpdateFloat = true;
}

void InstanceObject::SetPropertyVector(int index, const Platform::Vec4& value) {
    if (BadHandle(index, "SetPropertyVector")) return;
    Platform::Vec4& stored = VectorPropertyValue[static_cast<size_t>(index)];
    const Platform::Vec4 d = value - stored;
    // Measured against the stored value, so small steps add up: after three steps of 4e-6 the
    // difference is 1.2e-5, squared 1.44e-10, and the third is stored.
    if (d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w < 1e-10f) return;
    stored = value;
    _isNeedUpdateVector = true;
}

int InstanceObject::BatchIndex() const { return _batch ? _batch->Index() : -1; }

void InstanceObject::Clear() {
    _batch = nullptr;
    _batchHandle = -1;
    GroupID = -1;
    _dirtyFlag = false;
    _batchUpdateFlag = false;
    if (Bounds) Bounds->ResetSharedBounds();
}

void DynamicInstanceObject::Forward(const Platform::Vec3& direction) {
    const float sq = direction.SqrMagnitude();
    // The negated test refuses NaN as well. A finite direction can also fail: a length of 1e20
    // squares past the float range to infinity.
    if (!(sq > 0) || !std::isfinite(sq)) return;
    _rotation = Platform::Quat::LookRotation(direction, Platform::Vec3::up);
    _isTransformRefresh = true;
}

void DynamicInstanceObject::LocalBounds(const Platform::Bounds& box) {
    _localBounds = box;
    if (!Bounds) Bounds = std::make_shared<InstanceBounds>(box);
    _isBoundsRefresh = true;
}

void DynamicInstanceObject::UpdateTransform() {
    if (_isTransformRefresh) {
        Transform = Platform::Mat4::TRS(_position, _rotation, _scale);
        _isTransformRefresh = false;
        _isBoundsRefresh = true;
        _isNeedUpdateTrans = true;
    }
    // Runs after the matrix step because it uses Transform. Local centre (0, 1, 0) with scale 2,
    // position (10, 0, 0) and no rotation gives centre (10, 2, 0). Without Bounds the flag stays
    // set for a later call.
    if (_isBoundsRefresh && Bounds) {
        OrvaneEngineUtils::FastTransformBounds(_localBounds, Bounds->BoundingBox, Transform, _scale);
        Center = Bounds->BoundingBox.center;
        _isBoundsRefresh = false;
    }
}

}  // namespace OrvaneEngine
