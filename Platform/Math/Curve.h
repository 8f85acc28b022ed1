#pragma once
// An ease curve: keys of time, value and in and out tangent (slopes), cubic Hermite between
// neighbouring keys. Outside the keys each end either holds its end value (`Clamp`, the default) or
// repeats the keyed span (`Loop`). The default curve is linear from (0, 0) to (1, 1).
#include <vector>

namespace Platform {

// How a clip or a curve continues past its end (the values baked data and shaders expect). A curve
// reads `Loop` as repeating and every other mode as holding the end value.
enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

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

    // How times before the first key and after the last one are read.
    WrapMode preWrapMode = WrapMode::Clamp;
    WrapMode postWrapMode = WrapMode::Clamp;

    friend bool operator==(const Curve&, const Curve&) = default;

private:
    std::vector<Keyframe> keys_;
};

}  // namespace Platform
