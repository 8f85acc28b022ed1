#pragma once
// An audio clip as the asset stores hand it out: what the header of its WAV file says. No sample
// is decoded or played.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/Scene/Object.h"

namespace Platform {

// The kinds of clip a web request may be asked for; only WAV is read here.
enum class AudioType : int { UNKNOWN = 0, WAV = 20 };

class AudioClip : public Object {
public:
    int channels = 0;
    int frequency = 0;
    int samples = 0;   // per channel
    float length = 0;  // seconds

    // A clip from the bytes of a WAV file (WavReader); AudioFormatError when they are refused.
    static std::shared_ptr<AudioClip> FromWav(const uint8_t* data, size_t size);
};
ORVANE_REFLECT(AudioClip) { b.NoFactory(); }  // clips come from the asset stores

}  // namespace Platform
