#pragma once
// An audio clip as the asset stores hand it out: what the PCM header of its WAV file says. No
// sample is decoded or played.
#include <cstddef>
#include <cstdint>

#include "Platform/Scene/Object.h"

namespace Platform {

struct WavHeader {
    int channels = 0;
    int frequency = 0;       // samples a second, per channel
    int bitsPerSample = 0;
    int64_t samples = 0;     // per channel
    uint64_t dataOffset = 0;  // where the sample bytes start in the file
    uint64_t dataSize = 0;
};

class AudioClip : public Object {
public:
    int channels = 0;
    int frequency = 0;
    int samples = 0;    // per channel
    float length = 0;   // seconds

    // The RIFF/WAVE header of an integer PCM file: its "fmt " chunk (format 1, 1 to 8 channels,
    // 8, 16, 24 or 32 bits) and the place and size of its "data" chunk, every chunk length checked
    // against what is left. AssetError naming what is wrong.
    static WavHeader ReadWavHeader(const uint8_t* data, size_t size);
};
ORVANE_REFLECT(AudioClip) { b.NoFactory(); }  // clips come from the asset stores

}  // namespace Platform
