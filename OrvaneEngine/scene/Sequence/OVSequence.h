#pragma once
// The world renderer's keyframe track over float and the engine's Vec3, Quat and Color. Unlike
// the core's track it caches its value, blends in float and hands out its live node list.
#include <memory>
#include <typeinfo>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Sequence/SequenceDetail.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"

namespace OrvaneEngine {

namespace SequenceDetail = OrvaneEngineCore::SequenceDetail;

template <typename T>
class ISequenceInterpolator {
public:
    virtual ~ISequenceInterpolator() = default;
    virtual T Lerp(const T& from, const T& to, float weight) = 0;
};

namespace detail {
inline float Clamp01(float w) { return w < 0 ? 0.0f : (w > 1 ? 1.0f : w); }
}  // namespace detail

class FloatSequenceInterpolator : public ISequenceInterpolator<float> {
public:
    float Lerp(const float& from, const float& to, float weight) override {
        return (to - from) * detail::Clamp01(weight) + from;
    }
};

class Vector3SequenceInterpolator : public ISequenceInterpolator<Platform::Vec3> {
public:
    Platform::Vec3 Lerp(const Platform::Vec3& from, const Platform::Vec3& to, float weight) override {
        float w = detail::Clamp01(weight);
        return {from.x + (to.x - from.x) * w, from.y + (to.y - from.y) * w, from.z + (to.z - from.z) * w};
    }
};

// The engine's spherical blend (shortest arc, weight clamped).
class QuaternionSequenceInterpolator : public ISequenceInterpolator<Platform::Quat> {
public:
    Platform::Quat Lerp(const Platform::Quat& from, const Platform::Quat& to, float weight) override {
        return Platform::Quat::Slerp(from, to, weight);
    }
};

class ColorSequenceInterpolator : public ISequenceInterpolator<Platform::Color> {
public:
    Platform::Color Lerp(const Platform::Color& from, const Platform::Color& to, float weight) override {
        float w = detail::Clamp01(weight);
        return {from.r + (to.r - from.r) * w, from.g + (to.g - from.g) * w, from.b + (to.b - from.b) * w,
                from.a + (to.a - from.a) * w};
    }
};

// float, Vec3, Quat, Color in that order; none for any other type. Derived generators add types
// by overriding CreateFor.
class InterpolatorGenerator : public SequenceDetail::GeneratorBase<ISequenceInterpolator> {
protected:
    SequenceDetail::ErasedInterpolator CreateFor(const std::type_info& type) override {
        using SequenceDetail::Erase;
        if (type == typeid(float)) return Erase<ISequenceInterpolator<float>, FloatSequenceInterpolator>();
        if (type == typeid(Platform::Vec3)) return Erase<ISequenceInterpolator<Platform::Vec3>, Vector3SequenceInterpolator>();
        if (type == typeid(Platform::Quat))
            return Erase<ISequenceInterpolator<Platform::Quat>, QuaternionSequenceInterpolator>();
        if (type == typeid(Platform::Color))
            return Erase<ISequenceInterpolator<Platform::Color>, ColorSequenceInterpolator>();
        return nullptr;
    }
};

class InterpolatorFactory : public SequenceDetail::FactoryBase<InterpolatorGenerator, ISequenceInterpolator> {};

// Caches: the value is recomputed only after the time changes to a different value or a node is
// added or removed. Edits through the live list wait for one of those.
template <typename T>
class OVSequence : public SequenceDetail::Track<T, ISequenceInterpolator, false> {
    using Base = SequenceDetail::Track<T, ISequenceInterpolator, false>;

public:
    using typename Base::SequenceElement;

    explicit OVSequence(std::shared_ptr<ISequenceInterpolator<T>> interpolator) : Base(std::move(interpolator)) {}
    OVSequence() : Base(InterpolatorFactory::Create<T>()) {
        if (!this->Interpolator)
            throw OrvaneEngineCore::NotSupportedException("Supported Type " +
                                                          SequenceDetail::TypeFullName(typeid(T)) + "!");
    }

    using Base::Time;
    void Time(float time) {
        if (time == this->_time) return;
        this->_time = time;
        this->_refreshNeeded = true;
    }

    T Value() {
        if (!this->_refreshNeeded || this->Elements.empty()) return this->_value;
        this->_refreshNeeded = false;
        return this->Evaluate();
    }

    // A bad index is ignored.
    void RemoveNode(int index) {
        if (index < 0 || index >= static_cast<int>(this->Elements.size())) return;
        this->_refreshNeeded = true;
        this->Elements.erase(this->Elements.begin() + index);
        SequenceDetail::SortByTime(this->Elements);
    }

    // In the list's current order: a pending sort is not applied first.
    const SequenceElement& GetNode(int index) const {
        if (index < 0 || index >= static_cast<int>(this->Elements.size()))
            throw OrvaneEngineCore::IndexOutOfRangeException("Index was out of range.");
        return this->Elements[index];
    }
    std::vector<SequenceElement>& GetNodeList() { return this->Elements; }
};

}  // namespace OrvaneEngine
