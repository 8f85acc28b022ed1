/*
 * Walks the chunks of a WAV file up to its data chunk and returns the format, the frame count and
 * where the data lies. Read bounds each chunk against the RIFF size before ReadFormat or the data
 * branch uses its length. The fmt chunk has to come first, because the frame count divides by its
 * block align. A broken rule throws through Refuse, so a caller gets no half-filled result.
 */
#include "Platform/Audio/WavReader.h"

#include <atomic>
#include <cstring>
#include <string>

namespace Platform {

namespace {

// Atomic, so the cap can be changed while another thread reads a file.
std::atomic<uint64_t> maxFileBytes{WavReader::kMaxFileBytes};

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

[[noreturn]] void Refuse(const std::string& reason) { throw AudioFormatError("WAV " + reason); }

// A chunk id as a message shows it: bytes outside printable ASCII as '?'.
std::string ChunkId(const uint8_t* id) {
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i)
        if (id[i] >= 0x20 && id[i] < 0x7F) s[i] = static_cast<char>(id[i]);
    return s;
}

// The tail every extensible sub-format GUID shares after its leading format code.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Fills w from the fmt body at f; the length check comes first because the fields up to offset 16
// are read unconditionally.
void ReadFormat(const uint8_t* f, uint64_t length, WavInfo& w) {
    if (length < 16 || length > 40) Refuse("fmt chunk of " + std::to_string(length) + " bytes");
    int format = Le16(f);
    if (format == 0xFFFE) {
        // The extension must declare at least 22 bytes, which with the 18 before it make the 40
        // required here.
        if (length < 40 || Le16(f + 16) < 22) Refuse("extensible fmt chunk of " + std::to_string(length) + " bytes");
        const uint8_t* guid = f + 24;
        format = Le16(guid);
        // The GUID's first two bytes are the format code; bytes 2 and 3 are tested by hand, so the
        // compare skips two bytes of the tail and covers the last 12.
        if (guid[2] != 0 || guid[3] != 0 || std::memcmp(guid + 4, kGuidTail + 2, 12) != 0)
            Refuse("extensible sub-format is not PCM or float");
    }
    if (format != 1 && format != 3) Refuse("format " + std::to_string(format) + " is not PCM or float");
    w.format = format;
    w.channels = Le16(f + 2);
    const uint32_t rate = Le32(f + 4);
    const uint32_t byteRate = Le32(f + 8);
    w.blockAlign = Le16(f + 12);
    w.bitsPerSample = Le16(f + 14);
    if (w.channels < 1 || w.channels > 8) Refuse(std::to_string(w.channels) + " channels");
    if (rate < 1 || rate > 384000) Refuse(std::to_string(rate) + " Hz");
    w.frequency = static_cast<int>(rate);
    const int bits = w.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) Refuse(std::to_string(bits) + " bits a sample");
    if (format == 3 && bits != 32) Refuse("float samples of " + std::to_string(bits) + " bits");
    // Stereo at 16 bits needs 2 * 16 / 8 = 4, and at 44100 Hz a byte rate of 176400. With the
    // checks above, this also keeps blockAlign at 1 or more, so Read can divide by it.
    if (w.blockAlign != w.channels * bits / 8) Refuse("block align " + std::to_string(w.blockAlign));
    if (byteRate != uint64_t(rate) * w.blockAlign) Refuse("byte rate " + std::to_string(byteRate));
}

}  // namespace

uint64_t WavReader::MaxFileBytes() { return maxFileBytes.load(); }
void WavReader::SetMaxFileBytes(uint64_t bytes) { maxFileBytes.store(bytes); }

WavInfo WavReader::Read(const uint8_t* data, size_t size) {
    if (size > MaxFileBytes()) Refuse("file of " + std::to_string(size) + " bytes is over the cap");
    if (!data || size < 12) Refuse("file shorter than its RIFF header");
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) Refuse("no RIFF/WAVE header");
    const uint64_t riff = Le32(data + 4);
    // The subtraction cannot wrap, as size is at least 12 here.
    if (riff > size - 8) Refuse("RIFF size " + std::to_string(riff) + " beyond the file");
    // Bytes after the RIFF size are ignored. A size below 4 puts the end before the first chunk,
    // so the loop is skipped and the file refused.
    const uint64_t end = 8 + riff;
    WavInfo w;
    bool haveFormat = false;
    uint64_t at = 12;
    for (int chunks = 0; at < end; ++chunks) {
        if (chunks == kMaxChunks) Refuse("file of more than " + std::to_string(kMaxChunks) + " chunks");
        if (end - at < 8) Refuse("truncated chunk header");
        const uint8_t* chunk = data + at;
        const uint64_t length = Le32(chunk + 4);
        const uint64_t left = end - at - 8;
        if (length > left)
            Refuse(ChunkId(chunk) + " chunk of " + std::to_string(length) + " bytes, " +
                   std::to_string(left) + " left");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat) Refuse("with a second fmt chunk");
            ReadFormat(chunk + 8, length, w);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) Refuse("data chunk before its fmt chunk");
            w.dataOffset = at + 8;
            w.dataSize = length;
            // Rounds down: 10 data bytes at block align 4 count as 2 frames.
            w.samples = static_cast<int64_t>(length / static_cast<uint64_t>(w.blockAlign));
            w.length = static_cast<double>(w.samples) / w.frequency;
            return w;
        }
        // A 5-byte chunk advances 8 + 5 + 1 = 14. If the last chunk lacks its pad byte, the
        // position passes the end by one and the loop simply stops.
        at += 8 + length + (length & 1);  // chunks are padded to even lengths
    }
    Refuse(haveFormat ? "without a data chunk" : "without a fmt chunk");
}

}  // namespace Platform
