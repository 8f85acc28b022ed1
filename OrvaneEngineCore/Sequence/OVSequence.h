#pragma once
// The core's keyframe track over float, OVVector3d and OVQuaternion: (time, value) nodes,
// evaluated at the current time by blending the two ends of the segment that holds it. This form
// recomputes the value on every read while it has nodes.
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Math/OVMath.h"
#include "OrvaneEngineCore/Math/OVQuaternion.h"
#include "OrvaneEngineCore/Math/OVVector3.h"
#include "OrvaneEngineCore/Sequence/SequenceDetail.h"

namespace OrvaneEngineCore {

template <typename T>
class ISequenceInterpolator {
public:
    virtual ~ISequenceInterpolator() = default;
    virtual T Lerp(const T& from, const T& to, float weight) = 0;
};

// Weight clamped to 0..1.
class FloatSequenceInterpolator : public ISequenceInterpolator<float> {
public:
    float Lerp(const float& from, const float& to, float weight) override { return OVMath::Lerp(from, to, weight); }
};

// Each component in double, the weight widened and clamped to 0..1.
class Vector3SequenceInterpolator : public ISequenceInterpolator<OVVector3d> {
public:
    OVVector3d Lerp(const OVVector3d& from, const OVVector3d& to, float weight) override {
        double w = weight;
        return {OVMath::Lerp(from.x, to.x, w), OVMath::Lerp(from.y, to.y, w), OVMath::Lerp(from.z, to.z, w)};
    }
};

// Spherical, without the shortest-path flip; the weight is not clamped.
class QuaternionSequenceInterpolator : public ISequenceInterpolator<OVQuaternion> {
public:
    OVQuaternion Lerp(const OVQuaternion& from, const OVQuaternion& to, float weight) override {
        return OVQuaternion::Slerp(from, to, weight, false);
    }
};

// Picks the interpolator by value type: float, OVVector3d, OVQuaternion; none for any other.
// A derived generator adds types by overriding CreateFor (and returning SequenceDetail::Erase of
// the ISequenceInterpolator of the asked type).
class InterpolatorGenerator : public SequenceDetail::GeneratorBase<ISequenceInterpolator> {
protected:
    SequenceDetail::ErasedInterpolator CreateFor(const std::type_info& type) override {
        using SequenceDetail::Erase;
        if (type == typeid(float)) return Erase<ISequenceInterpolator<float>, FloatSequenceInterpolator>();
        if (type == typeid(OVVector3d)) return Erase<ISequenceInterpolator<OVVector3d>, Vector3SequenceInterpolator>();
        if (type == typeid(OVQuaternion))
            return Erase<ISequenceInterpolator<OVQuaternion>, QuaternionSequenceInterpolator>();
        return nullptr;
    }
};

class InterpolatorFactory : public SequenceDetail::FactoryBase<InterpolatorGenerator, ISequenceInterpolator> {};

// Recomputes on every read while it has nodes: the refresh mark, once set, stays set.
template <typename T>
class OVSequence : public SequenceDetail::Track<T, ISequenceInterpolator, true> {
    using Base = SequenceDetail::Track<T, ISequenceInterpolator, true>;

public:
    using typename Base::SequenceElement;

    explicit OVSequence(std::shared_ptr<ISequenceInterpolator<T>> interpolator) : Base(std::move(interpolator)) {}
    OVSequence() : Base(InterpolatorFactory::Create<T>()) {
        if (!this->Interpolator)
            throw NotSupportedException("Supported Type " + SequenceDetail::TypeFullName(typeid(T)) + "!");
    }

    using Base::Time;
    void Time(float time) {
        this->_time = time;
        this->_refreshNeeded = true;
    }

    T Value() {
        if (!this->_refreshNeeded || this->Elements.empty()) return this->_value;
        return this->Evaluate();
    }

    // A copy of the nodes in their current order.
    std::vector<SequenceElement> GetData() const { return this->Elements; }
};

}  // namespace OrvaneEngineCore
