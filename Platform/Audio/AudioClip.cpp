/*
 * Builds audio clips from WAV bytes, copying only header facts, and registers that conversion with
 * AssetKinds under "audio".
 */
#include "Platform/Audio/AudioClip.h"

#include "Platform/Audio/WavReader.h"
#include "Platform/IO/AssetKinds.h"

namespace Platform {

namespace {

// The lambda runs for its side effect: the decoder is registered when this constant is
// initialized, without an explicit call.
[[maybe_unused]] const bool decoderInstalled = [] {
    AssetKinds::SetDecoder("audio", [](const AssetSource& s) {
        return LoadedAsset{AudioClip::FromWav(s.bytes.data(), s.bytes.size()), {}};
    });
    return true;
}();

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromWav(const uint8_t* data, size_t size) {
    const WavInfo w = WavReader::Read(data, size);
    auto clip = std::make_shared<AudioClip>();
    clip->channels = w.channels;
    clip->frequency = w.frequency;
    clip->samples = static_cast<int>(w.samples);  // under the file cap, far below 2^31
    clip->length = static_cast<float>(w.length);
    return clip;
}

}  // namespace Platform
