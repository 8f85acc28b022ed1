/*
 * Measures a request's age in frames to decide when it is done.
 */
#include "Platform/IO/AssetRequest.h"

#include <algorithm>

#include "Platform/Time/Time.h"

namespace Platform {

FrameRequest::FrameRequest(int latencyFrames) : madeInFrame_(Time::frameCount()), latencyFrames_(std::max(0, latencyFrames)) {}

bool FrameRequest::isDone() const { return Time::frameCount() - madeInFrame_ >= latencyFrames_; }

// With a latency of 4, a request made in frame 10 reads 0.5 in frame 12.
float FrameRequest::progress() const {
    if (isDone()) return 1.f;
    return static_cast<float>(std::max(0, Time::frameCount() - madeInFrame_)) / static_cast<float>(latencyFrames_);
}

}  // namespace Platform
