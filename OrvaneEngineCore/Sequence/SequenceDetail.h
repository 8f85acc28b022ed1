#pragma once
// The steps that both keyframe-track forms share: ordering nodes, wrapping and clamping the time,
// the local segment search, and a type-erased interpolator generator. Nodes are any type with a
// float `Time`.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace OrvaneEngineCore::SequenceDetail {

// Ascending by time; a NaN time sorts first. Not stable, as the tracks never relied on it.
template <typename Node>
void SortByTime(std::vector<Node>& nodes) {
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
        if (std::isnan(a.Time)) return !std::isnan(b.Time);
        return a.Time < b.Time;
    });
}

// The evaluated time: wrapped by the last node's time when looping (remainder with the sign of
// t), then clamped to the node range. A last time of 0 or less has no period and is not wrapped.
template <typename Node>
float EffectiveTime(const std::vector<Node>& nodes, float t, bool loop) {
    float last = nodes.back().Time;
    if (loop && last > 0) t = std::fmod(t, last);
    if (t < nodes.front().Time) t = nodes.front().Time;
    if (t > last) t = last;
    return t;
}

// The last node whose time is not after t, searched from `start` (halved until it is in range),
// so a time that moves a little per frame costs a step or two.
template <typename Node>
int LinearSearch(const std::vector<Node>& nodes, float t, int start) {
    int count = static_cast<int>(nodes.size());
    int s = start < 0 ? 0 : start;
    while (s >= count) s /= 2;
    if (nodes[s].Time < t) {
        while (s + 1 < count && !(nodes[s + 1].Time > t)) ++s;
        return s;
    }
    while (s > 0 && nodes[s].Time > t) --s;
    return s;
}

// The name of a type as the error texts print it.
std::string TypeFullName(const std::type_info& type);

// Holds an interpolator for the type it was asked for; the pointer inside is always the
// interface ISequenceInterpolator<T> of the T asked for.
using ErasedInterpolator = std::shared_ptr<void>;

template <typename Interface, typename Impl>
ErasedInterpolator Erase() {
    std::shared_ptr<Interface> p = std::make_shared<Impl>();
    return p;
}

// The generator of one track form: Create<T> asks the virtual CreateFor, which a derived
// generator overrides to add types.
template <template <typename> class Interface>
class GeneratorBase {
public:
    virtual ~GeneratorBase() = default;

    template <typename T>
    std::shared_ptr<Interface<T>> Create() {
        return std::static_pointer_cast<Interface<T>>(CreateFor(typeid(T)));
    }

protected:
    virtual ErasedInterpolator CreateFor(const std::type_info& type) = 0;
};

// The factory of one track form: one process-wide generator, made on first use.
template <typename G, template <typename> class Interface>
class FactoryBase {
public:
    static inline std::shared_ptr<G> Generator = std::make_shared<G>();

    template <typename T>
    static std::shared_ptr<Interface<T>> Create() {
        return Generator ? Generator->template Create<T>() : nullptr;
    }
};

// What both track forms hold and do; each form adds its own time setter, evaluation policy and
// node access. `WeightsInDouble`: the core form takes time differences in double.
template <typename T, template <typename> class Interface, bool WeightsInDouble>
class Track {
public:
    struct SequenceElement {
        float Time = 0;
        T Value{};
    };

    std::vector<SequenceElement> Elements;
    std::shared_ptr<Interface<T>> Interpolator;
    bool IsLoop = false;

    float Time() const { return _time; }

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
            SortByTime(Elements);
            _sortNeeded = false;
        }
    }

    int GetNodeCount() const { return static_cast<int>(Elements.size()); }

    // The refresh mark and the search index stay as they are.
    void ClearNode() {
        Elements.clear();
        _value = T{};
    }

protected:
    explicit Track(std::shared_ptr<Interface<T>> interpolator) : Interpolator(std::move(interpolator)) {}

    // Sort if pending, wrap and clamp the time, search the segment and blend its ends.
    T Evaluate() {
        if (_sortNeeded) {
            SortByTime(Elements);
            _sortNeeded = false;
        }
        float t = EffectiveTime(Elements, _time, IsLoop);
        _index = LinearSearch(Elements, t, _index);
        const SequenceElement& a = Elements[_index];
        const SequenceElement& b = _index + 1 < static_cast<int>(Elements.size()) ? Elements[_index + 1] : a;
        float weight = 0;
        if (a.Time != b.Time) {
            if constexpr (WeightsInDouble)
                weight = static_cast<float>((static_cast<double>(t) - a.Time) / (static_cast<double>(b.Time) - a.Time));
            else
                weight = (t - a.Time) / (b.Time - a.Time);
        }
        _value = Interpolator->Lerp(a.Value, b.Value, weight);
        return _value;
    }

    float _time = 0;
    bool _sortNeeded = false;
    bool _refreshNeeded = true;
    T _value{};
    int _index = 0;
};

}  // namespace OrvaneEngineCore::SequenceDetail
