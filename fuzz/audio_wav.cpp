// WAV files are outside bytes: any input must either give a consistent header that stays inside
// the bytes or be refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Audio/WavReader.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const WavInfo w = WavReader::Read(data, size);
        if (w.channels < 1 || w.channels > 8 || w.frequency < 1 || w.frequency > 384000) __builtin_trap();
        if (w.blockAlign != w.channels * w.bitsPerSample / 8) __builtin_trap();
        if (w.dataOffset > size || w.dataSize > size - w.dataOffset) __builtin_trap();
        if (w.samples != static_cast<int64_t>(w.dataSize / static_cast<uint64_t>(w.blockAlign))) __builtin_trap();
    } catch (const AudioFormatError& e) {
        if (std::string(e.what()).size() <= 4) __builtin_trap();  // a refusal says why
    }
    return 0;
}
