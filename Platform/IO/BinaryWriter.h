#pragma once
// Little-endian numbers and length-prefixed UTF-8 strings written to a Stream, the counterpart
// of BinaryReader: a string is its byte count in 7-bit groups (low group first, the top bit set
// on every byte but the last), then its bytes.
#include <cstdint>
#include <string_view>

#include "Platform/IO/Stream.h"

namespace Platform {

class BinaryWriter {
public:
    // The stream is the caller's and stays open.
    explicit BinaryWriter(Stream& output) : out_(output) {}

    void Write(uint8_t value) { out_.Write(&value, 1); }
    void Write(bool value) { Write(static_cast<uint8_t>(value ? 1 : 0)); }
    void Write(uint16_t value);
    void Write(int16_t value) { Write(static_cast<uint16_t>(value)); }
    void Write(uint32_t value);
    void Write(int32_t value) { Write(static_cast<uint32_t>(value)); }
    void Write(uint64_t value);
    void Write(int64_t value) { Write(static_cast<uint64_t>(value)); }
    // A prefixed string (the bytes as given; callers hold UTF-8).
    void Write(std::string_view text);
    void Write(const char* text) { Write(std::string_view(text)); }
    void Write7BitEncodedInt(uint32_t value);
    void WriteBytes(const void* data, size_t count) { out_.Write(data, count); }

    Stream& BaseStream() { return out_; }
    void Flush() { out_.Flush(); }

private:
    Stream& out_;
};

}  // namespace Platform
