#pragma once
// The world renderer's keyframe track over float and the engine's Vec3, Quat and Color. Unlike
// the core's track it caches: the value is recomputed only after the time changes to a different
// value or a node is added or removed; blends are in float; nodes are reachable live.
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
class InterpolatorGenerator {
public:
    virtual ~InterpolatorGenerator() = default;

    template <typename T>
    std::shared_ptr<ISequenceInterpolator<T>> Create() {
        return std::static_pointer_cast<ISequenceInterpolator<T>>(CreateFor(typeid(T)));
    }

protected:
    virtual SequenceDetail::ErasedInterpolator CreateFor(const std::type_info& type) {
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

    // Live: edits through here are seen at the next recomputation.
    std::vector<SequenceElement> Elements;
    std::shared_ptr<ISequenceInterpolator<T>> Interpolator;
    bool IsLoop = false;

    explicit OVSequence(std::shared_ptr<ISequenceInterpolator<T>> interpolator) : Interpolator(std::move(interpolator)) {}
    OVSequence() : Interpolator(InterpolatorFactory::Create<T>()) {
        if (!Interpolator)
            throw OrvaneEngineCore::NotSupportedException("Supported Type " +
                                                          SequenceDetail::TypeFullName(typeid(T)) + "!");
    }

    float Time() const { return _time; }
    void Time(float time) {
        if (time == _time) return;
        _time = time;
        _refreshNeeded = true;
    }

    T Value() {
        if (!_refreshNeeded || Elements.empty()) return _value;
        _refreshNeeded = false;
        if (_sortNeeded) {
            SequenceDetail::SortByTime(Elements);
            _sortNeeded = false;
        }
        float t = SequenceDetail::EffectiveTime(Elements, _time, IsLoop);
        _index = SequenceDetail::LinearSearch(Elements, t, _index);
        const SequenceElement& a = Elements[_index];
        const SequenceElement& b = _index + 1 < static_cast<int>(Elements.size()) ? Elements[_index + 1] : a;
        float weight = a.Time == b.Time ? 0.0f : (t - a.Time) / (b.Time - a.Time);
        _value = Interpolator->Lerp(a.Value, b.Value, weight);
        return _value;
    }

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

    // A bad index is ignored.
    void RemoveNode(int index) {
        if (index < 0 || index >= static_cast<int>(Elements.size())) return;
        _refreshNeeded = true;
        Elements.erase(Elements.begin() + index);
        SequenceDetail::SortByTime(Elements);
    }

    // In the list's current order: a pending sort is not applied first.
    const SequenceElement& GetNode(int index) const {
        if (index < 0 || index >= static_cast<int>(Elements.size()))
            throw OrvaneEngineCore::IndexOutOfRangeException("Index was out of range.");
        return Elements[index];
    }
    int GetNodeCount() const { return static_cast<int>(Elements.size()); }
    std::vector<SequenceElement>& GetNodeList() { return Elements; }

    void ClearNode() {
        Elements.clear();
        _value = T{};
    }

private:
    float _time = 0;
    bool _sortNeeded = false;
    bool _refreshNeeded = true;
    T _value{};
    int _index = 0;
};

}  // namespace OrvaneEngine
