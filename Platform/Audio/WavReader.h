#pragma once
// The one reader of WAV headers, for every place a clip comes from (resource store, bundles, a
// web request). Outside bytes: every size is checked against what is left, nothing is clamped,
// and a refusal names its reason.
#include <cstddef>
#include <cstdint>

#include "Platform/IO/AssetKinds.h"

namespace Platform {

// A WAV file refused, with the reason. An AssetError, so the stores answer with no clip.
class AudioFormatError : public AssetError {
public:
    using AssetError::AssetError;
};

struct WavInfo {
    int format = 0;  // 1 integer PCM, 3 IEEE float (an extensible header gives its sub-format)
    int channels = 0;
    int frequency = 0;  // frames a second
    int bitsPerSample = 0;
    int blockAlign = 0;
    int64_t samples = 0;  // frames: data bytes / block align
    double length = 0;    // seconds: samples / frequency
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
};

class WavReader {
public:
    static constexpr uint64_t kMaxFileBytes = 256u << 20;
    static constexpr int kMaxChunks = 64;

    // "RIFF" with a size inside the file, "WAVE", at most kMaxChunks chunks (odd sizes padded),
    // a "fmt " of 16 to 40 bytes (PCM, float or extensible over either; 1 to 8 channels;
    // 1 to 384,000 Hz; 8, 16, 24 or 32 bits; consistent block align and byte rate) and then one
    // "data" chunk that fits. AudioFormatError otherwise.
    static WavInfo Read(const uint8_t* data, size_t size);

    // The cap on a file's size, kMaxFileBytes unless set (tests, smaller devices).
    static uint64_t MaxFileBytes();
    static void SetMaxFileBytes(uint64_t bytes);
};

}  // namespace Platform
