#pragma once
// One instance of an instancing group: its matrix, boxes and per-instance property values, and the
// slot it holds in one of the group's batches. Made by the group's users, who keep it in a
// shared_ptr; the group holds it while it is in, and its batch names it by index.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "OrvaneEngine/entities/GeometryInstancingUtils.h"
#include "Platform/Graphics/Bounds.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Quat.h"

namespace OrvaneEngine {

class Batch;
class GeometryInstancingGroup;

// A box with its last visibility result, shared by reference among instances.
class InstanceBounds {
public:
    explicit InstanceBounds(const Platform::Bounds& box) : BoundingBox(box) {}

    Platform::Bounds BoundingBox;
    bool IsVisible = false;
    uint32_t CheckCode = 0;  // the stamp of the last test; 0: never tested
    bool ImpostorStatus = false;
    uint32_t SharedCount = 0;

    bool IsVisible1() const { return IsVisible; }
    void ResetSharedBounds() {
        IsVisible = false;
        CheckCode = 0;
    }
};

class InstanceObject {
public:
    static constexpr int MAX_PROPERTY_COUNT = GeometryInstancingUtils::MAX_PROPERTY_COUNT;

    explicit InstanceObject(const std::shared_ptr<GeometryInstancingGroup>& group);
    virtual ~InstanceObject() = default;
    InstanceObject(const InstanceObject&) = delete;
    InstanceObject& operator=(const InstanceObject&) = delete;

    // Fixed at construction; compared by identity, read through only while the group lives.
    GeometryInstancingGroup* const Group;
    int32_t GroupID = -1;
    std::shared_ptr<InstanceBounds> Bounds;
    std::shared_ptr<InstanceBounds> SharedBounds;
    // The per-pass state next to the boxes: the pass reads these for every instance.
    bool _isSharedBoundsVisible = false;
    Batch* _batch = nullptr;
    int32_t _batchHandle = -1;
    bool _dirtyFlag = false;
    bool _batchUpdateFlag = false;
    bool _isNeedUpdateFloat = true, _isNeedUpdateVector = true, _isNeedUpdateTrans = true;
    bool _isVisible = true;
    bool _isVisiblePre = true;
    Platform::Vec3 Center;
    Platform::Mat4 Transform = Platform::Mat4::identity;
    float DistanceSqr = 0;
    float ImpostorDistanceSqr = 0;
    std::array<float, MAX_PROPERTY_COUNT> FloatPropertyValue{};
    std::array<Platform::Vec4, MAX_PROPERTY_COUNT> VectorPropertyValue{};

    // An unregistered name throws NotSupportedException.
    void SetPropertyFloat(std::string_view name, float value);
    void SetPropertyVector(std::string_view name, const Platform::Vec4& value);
    int GetFloatPropertyHandle(std::string_view name) const;
    int GetVectorPropertyHandle(std::string_view name) const;
    // A handle outside 0..31 (the -1 of an unregistered name) sets nothing and logs one error.
    void SetPropertyFloat(int index, float value);
    // Unchanged within 1e-5 (squared length of the difference below 1e-10): not flagged.
    void SetPropertyVector(int index, const Platform::Vec4& value);

    void ManualUpdateTransform() { _isNeedUpdateTrans = true; }
    void ManualUpdateFloatProperty() { _isNeedUpdateFloat = true; }
    void ManualUpdateVectorProperty() { _isNeedUpdateVector = true; }
    void UpdateAll() { _isNeedUpdateTrans = _isNeedUpdateFloat = _isNeedUpdateVector = true; }
    bool IsNeedUpdateData() const { return _isNeedUpdateTrans || _isNeedUpdateFloat || _isNeedUpdateVector; }

    bool IsVisible() const { return _isVisible; }
    void IsVisible(bool value) { _isVisible = value; }
    int BatchIndex() const;
    int BatchHandle() const { return _batchHandle; }
    Batch* batch() const { return _batch; }
    bool IsDirty() const { return _dirtyFlag; }

    // Forgets batch, slot and index, and resets its own box.
    void Clear();

    // Moves the matrix and box along before culling (dynamic instances).
    virtual void UpdateTransform() {}
    virtual bool IsDynamic() const { return false; }

private:
    std::weak_ptr<GeometryInstancingGroup> group_;
};

// An instance whose position, rotation and scale change at run time.
class DynamicInstanceObject : public InstanceObject {
public:
    using InstanceObject::InstanceObject;

    const Platform::Vec3& Position() const { return _position; }
    void Position(const Platform::Vec3& v) {
        _position = v;
        _isTransformRefresh = true;
    }
    const Platform::Quat& Rotation() const { return _rotation; }
    void Rotation(const Platform::Quat& q) {
        _rotation = q;
        _isTransformRefresh = true;
    }
    const Platform::Vec3& Scale() const { return _scale; }
    void Scale(const Platform::Vec3& v) {
        _scale = v;
        _isTransformRefresh = true;
    }
    // Set: look along the direction (up = world up); a zero or non-finite one keeps the rotation.
    // Get: the rotation's Euler angles in degrees, each in [0, 360).
    void Forward(const Platform::Vec3& direction);
    Platform::Vec3 Forward() const { return _rotation.eulerAngles(); }
    const Platform::Bounds& LocalBounds() const { return _localBounds; }
    void LocalBounds(const Platform::Bounds& box);

    void UpdateTransform() override;
    bool IsDynamic() const override { return true; }

    Platform::Vec3 _position;
    Platform::Quat _rotation = Platform::Quat::identity;
    Platform::Vec3 _scale = Platform::Vec3::one;
    Platform::Bounds _localBounds;
    bool _isTransformRefresh = false;
    bool _isBoundsRefresh = false;
};

}  // namespace OrvaneEngine
