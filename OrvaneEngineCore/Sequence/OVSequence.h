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
class InterpolatorGenerator {
public:
    virtual ~InterpolatorGenerator() = default;

    template <typename T>
    std::shared_ptr<ISequenceInterpolator<T>> Create() {
        return std::static_pointer_cast<ISequenceInterpolator<T>>(CreateFor(typeid(T)));
    }

protected:
    virtual SequenceDetail::ErasedInterpolator CreateFor(const std::type_info& type) {
        if (type == typeid(float)) return SequenceDetail::Erase<ISequenceInterpolator<float>, FloatSequenceInterpolator>();
        if (type == typeid(OVVector3d))
            return SequenceDetail::Erase<ISequenceInterpolator<OVVector3d>, Vector3SequenceInterpolator>();
        if (type == typeid(OVQuaternion))
            return SequenceDetail::Erase<ISequenceInterpolator<OVQuaternion>, QuaternionSequenceInterpolator>();
        return nullptr;
    }
};

class InterpolatorFactory {
public:
    static inline std::shared_ptr<InterpolatorGenerator> Generator = std::make_shared<InterpolatorGenerator>();

    template <typename T>
    static std::shared_ptr<ISequenceInterpolator<T>> Create() {
        return Generator ? Generator->Create<T>() : nullptr;
    }
};

template <typename T>
class OVSequence {
public:
    struct SequenceElement {
        float Time = 0;
        T Value{};
    };

    std::vector<SequenceElement> Elements;
    std::shared_ptr<ISequenceInterpolator<T>> Interpolator;
    bool IsLoop = false;

    explicit OVSequence(std::shared_ptr<ISequenceInterpolator<T>> interpolator) : Interpolator(std::move(interpolator)) {}
    OVSequence() : Interpolator(InterpolatorFactory::Create<T>()) {
        if (!Interpolator)
            throw NotSupportedException("Supported Type " + SequenceDetail::TypeFullName(typeid(T)) + "!");
    }

    float Time() const { return _time; }
    void Time(float time) {
        _time = time;
        _refreshNeeded = true;
    }

    T Value() {
        if (!_refreshNeeded || Elements.empty()) return _value;
        if (_sortNeeded) {
            SequenceDetail::SortByTime(Elements);
            _sortNeeded = false;
        }
        float t = SequenceDetail::EffectiveTime(Elements, _time, IsLoop);
        _index = SequenceDetail::LinearSearch(Elements, t, _index);
        const SequenceElement& a = Elements[_index];
        const SequenceElement& b = _index + 1 < static_cast<int>(Elements.size()) ? Elements[_index + 1] : a;
        float weight = a.Time == b.Time ? 0.0f
                                        : static_cast<float>((static_cast<double>(t) - a.Time) /
                                                             (static_cast<double>(b.Time) - a.Time));
        _value = Interpolator->Lerp(a.Value, b.Value, weight);
        return _value;
    }

    // A node at exactly `time` gets the new value; otherwise one is appended and sorted before
    // the next evaluation (or now, with forceSort).
    void AddNode(float time, const T& value, bool forceSort) {
        _refreshNeeded = true;
        for (SequenceElement& e : Elements) {
            if (e.Time == time) {
                e.Value = value;
                return;
            }
        }
        Elements.push_back({time, value});
        _sortNeeded = true;
        if (forceSort) {
            SequenceDetail::SortByTime(Elements);
            _sortNeeded = false;
        }
    }

    int GetNodeCount() const { return static_cast<int>(Elements.size()); }
    // A copy of the nodes in their current order.
    std::vector<SequenceElement> GetData() const { return Elements; }

    void ClearNode() {
        Elements.clear();
        _value = T{};
    }

private:
    bool _refreshNeeded = true;
    float _time = 0;
    bool _sortNeeded = false;
    T _value{};
    int _index = 0;
};

}  // namespace OrvaneEngineCore
