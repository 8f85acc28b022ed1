#include "Platform/Audio/AudioClip.h"

#include <cstring>
#include <string>

#include "Platform/IO/AssetKinds.h"

namespace Platform {

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

[[maybe_unused]] const bool decoderInstalled = [] {
    AssetKinds::SetDecoder("audio", [](const AssetSource& s) {
        WavHeader h = AudioClip::ReadWavHeader(s.bytes.data(), s.bytes.size());
        if (h.samples > INT32_MAX) throw AssetError("WAV of " + std::to_string(h.samples) + " samples is too long");
        auto clip = std::make_shared<AudioClip>();
        clip->channels = h.channels;
        clip->frequency = h.frequency;
        clip->samples = static_cast<int>(h.samples);
        clip->length = static_cast<float>(static_cast<double>(h.samples) / h.frequency);
        return LoadedAsset{clip, {}};
    });
    return true;
}();

}  // namespace

WavHeader AudioClip::ReadWavHeader(const uint8_t* data, size_t size) {
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        throw AssetError("not a WAV file (no RIFF/WAVE header)");
    WavHeader h;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        const uint64_t length = Le32(chunk + 4);
        const size_t left = size - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > left) throw AssetError("WAV fmt chunk of " + std::to_string(length) + " bytes does not fit");
            const uint8_t* f = chunk + 8;
            if (Le16(f) != 1) throw AssetError("WAV format " + std::to_string(Le16(f)) + " is not integer PCM");
            h.channels = Le16(f + 2);
            h.frequency = static_cast<int>(std::min<uint32_t>(Le32(f + 4), INT32_MAX));
            h.bitsPerSample = Le16(f + 14);
            if (h.channels < 1 || h.channels > 8) throw AssetError("WAV with " + std::to_string(h.channels) + " channels");
            if (h.frequency < 1 || h.frequency > 768000) throw AssetError("WAV at " + std::to_string(h.frequency) + " Hz");
            if (h.bitsPerSample != 8 && h.bitsPerSample != 16 && h.bitsPerSample != 24 && h.bitsPerSample != 32)
                throw AssetError("WAV of " + std::to_string(h.bitsPerSample) + " bits a sample");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) throw AssetError("WAV data chunk before its fmt chunk");
            if (length > left) throw AssetError("WAV data chunk of " + std::to_string(length) + " bytes, " + std::to_string(left) + " left");
            h.dataOffset = at + 8;
            h.dataSize = length;
            h.samples = static_cast<int64_t>(length / (uint64_t(h.channels) * (h.bitsPerSample / 8)));
            return h;
        } else if (length > left) {
            throw AssetError("WAV chunk of " + std::to_string(length) + " bytes, " + std::to_string(left) + " left");
        }
        at += 8 + static_cast<size_t>(length) + (length & 1);  // chunks are padded to even lengths
    }
    throw AssetError(haveFormat ? "WAV without a data chunk" : "WAV without a fmt chunk");
}

}  // namespace Platform
