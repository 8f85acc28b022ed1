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

}  // namespace OrvaneEngineCore::SequenceDetail
