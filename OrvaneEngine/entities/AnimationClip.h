#pragma once
// One baked clip of a vertex-shader-skinned model: a range of frames at 30 a second.
#include <cstdint>
#include <string>

#include "OrvaneEngine/entities/GPUSkinningUtils.h"

namespace OrvaneEngine {

struct AnimationClip {
    std::string Name;
    int32_t Start = 0;   // first baked frame
    int32_t Offset = 0;  // frame count
    float Length() const { return static_cast<float>(Offset) * GPUSkinningUtils::FRAME_DELTA; }
};

// The two vectors the skinning shader reads. "_AnimControl": start time, first frame, frame count;
// "_AnimStatus": speed, then 3e10 when looping (the shader wraps) or 0.9999 (it holds the end).
namespace GPUSkinningVectors {
inline Platform::Vec4 Control(double time, const AnimationClip& clip, float normalizedStartTime) {
    const float start = static_cast<float>(time) - static_cast<float>(clip.Offset) * GPUSkinningUtils::FRAME_DELTA * normalizedStartTime;
    return {start, static_cast<float>(clip.Start), static_cast<float>(clip.Offset), 0};
}
inline Platform::Vec4 Status(float speed, bool loop) { return {speed, loop ? 3e10f : 0.9999f, 0, 0}; }
}  // namespace GPUSkinningVectors

}  // namespace OrvaneEngine
