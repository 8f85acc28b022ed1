#pragma once
// An ease curve: keys of time, value and in and out tangent (slopes), cubic Hermite between
// neighbouring keys, the end values outside them. The default is linear from (0, 0) to (1, 1).
#include <vector>

namespace Platform {

struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;

    constexpr Keyframe() = default;
    constexpr Keyframe(float t, float v, float in = 0, float out = 0) : time(t), value(v), inTangent(in), outTangent(out) {}
    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

class Curve {
public:
    Curve() : keys_{{0, 0, 1, 1}, {1, 1, 1, 1}} {}
    // Keys in any order; they are kept sorted by time.
    explicit Curve(std::vector<Keyframe> keys);

    // A straight line between two points; equal times give a step at that time.
    static Curve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // The curve's value at `time`; 0 for a curve without keys.
    float Evaluate(float time) const;

    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    // Index of the new key.
    int AddKey(const Keyframe& key);

    friend bool operator==(const Curve&, const Curve&) = default;

private:
    std::vector<Keyframe> keys_;
};

}  // namespace Platform
