#pragma once
// Growable big-endian byte buffer: one write end (top) and one read cursor (position) over one
// store. It encodes everything the core packs into bytes: server frames, Erlang terms, packed
// configuration tables. Not thread-safe; a buffer belongs to one thread at a time.
//
// Reads never pass top: a read that needs more bytes than [position, top) holds raises
// BrokenDataException and leaves the cursor where it was (a reused buffer would otherwise hand
// out stale bytes of an earlier message).
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore {

class ByteBuffer {
public:
    static constexpr int32_t CAPACITY = 32;
    // Largest payload the length-prefixed readers accept.
    static constexpr int32_t MAX_DATA_LENGTH = 409600;
    static const std::vector<uint8_t> EMPTY_ARRAY;
    static constexpr const char* EMPTY_STRING = "";

    // Always |top - position|; kept by every operation that moves either end.
    uint32_t bytesAvailable = 0;

    // Construction
    ByteBuffer();
    explicit ByteBuffer(int capacity);
    // Takes the array as the store (move it in to avoid a copy); top = its length.
    explicit ByteBuffer(std::vector<uint8_t> data);
    // Takes the array as the store; position = index, top = index + length.
    ByteBuffer(std::vector<uint8_t> data, int index, int length);
    virtual ~ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = default;
    ByteBuffer& operator=(const ByteBuffer&) = default;
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    // "OrvaneEngineCore.ByteBuffer[top,position,capacity]"; every error text starts with it.
    virtual std::string ToString() const;
    // Same top and position, own store of exactly top bytes.
    virtual std::shared_ptr<ByteBuffer> Clone() const;

    // Size and cursor. The property setters top(int) and position(int) store unchecked values
    // (term readers move the cursor both ways); every access still checks its own range.
    int top() const { return _top; }
    void top(int value) { _top = value; sync(); }
    int position() const { return _position; }
    void position(int value) { _position = value; sync(); }
    int capacity() const { return static_cast<int>(array.size()); }
    void setCapacity(int len);
    void setTop(int top);
    int offset() const { return _position; }
    void setOffset(int offset);
    int length() const { return _top - _position; }
    std::vector<uint8_t>& getArray() { return array; }
    const std::vector<uint8_t>& getArray() const { return array; }
    std::vector<uint8_t> toArray() const;
    void clear() { _top = _position = 0; sync(); }
    void zeroOffset();

    // Random access bounded by the capacity; nothing moves.
    int read(int pos) const;
    void write(int b, int pos);

    // Raw bulk transfers
    void read(std::span<uint8_t> data, int pos, int len) { readBytes(data, pos, len); }
    void readBytes(std::span<uint8_t> bytes, int pos, int len);
    // Copies len bytes into data's store at pos; data then holds exactly them as unread bytes.
    void readBytes(ByteBuffer& data, int pos, int len);
    void write(std::span<const uint8_t> data, int pos, int len) { writeBytes(data, pos, len); }
    void writeBytes(std::span<const uint8_t> b, int offset, int len);
    void writeBytes(std::span<const uint8_t> b) { writeBytes(b, 0, static_cast<int>(b.size())); }
    // len bytes of b's unread bytes, from offset bytes after b's cursor; b is not changed.
    void writeBytes(const ByteBuffer& b, uint32_t offset, uint32_t len);

    // Numbers, big-endian
    bool readBoolean() { return take(1, " readBoolean")[0] != 0; }
    int8_t readByte() { return static_cast<int8_t>(take(1, " readByte")[0]); }
    uint8_t readUnsignedByte() { return take(1, " readUnsignedByte")[0]; }
    int32_t readUnsignedShort() { return be16(take(2, " readUnsignedShort")); }
    int16_t readShort() { return static_cast<int16_t>(be16(take(2, " readShort"))); }
    char16_t readChar() { return static_cast<char16_t>(be16(take(2, " readChar"))); }
    int32_t readInt() { return static_cast<int32_t>(be32(take(4, " readInt"))); }
    uint32_t readUInt() { return be32(take(4, " readUInt")); }
    int64_t readLong() { return static_cast<int64_t>(be64(take(8, " readLong"))); }
    uint64_t readULong() { return be64(take(8, " readULong")); }
    float readFloat();
    double readDouble();

    void writeBoolean(bool b) { put(1)[0] = b ? 1 : 0; }
    void writeByte(int32_t b) { put(1)[0] = static_cast<uint8_t>(b); }
    void writeShort(int32_t s) { store16(put(2), static_cast<uint16_t>(s)); }
    void writeChar(int32_t c) { store16(put(2), static_cast<uint16_t>(c)); }
    void writeInt(int32_t i) { store32(put(4), static_cast<uint32_t>(i)); }
    void writeLong(int64_t l) { store64(put(8), static_cast<uint64_t>(l)); }
    void writeFloat(float f);
    void writeDouble(double d);

    // Counts and length-prefixed payloads (count k + 1 before k bytes; 0x80 is null, 0x81 empty)
    void writeLength(int len);
    int readLength();
    void writeData(const std::vector<uint8_t>& data) { writeData(&data); }
    void writeData(const std::vector<uint8_t>* data);  // null writes 0x80
    void writeData(std::span<const uint8_t> data, int pos, int len);
    void writeData(const std::vector<uint8_t>* data, int pos, int len);
    std::optional<std::vector<uint8_t>> readData();
    // Text in a named character set (UTF-8 when none): UTF-8, ISO-8859-1 (latin1), US-ASCII.
    void writeString(std::optional<std::string_view> str);
    void writeString(std::optional<std::string_view> str, std::optional<std::string_view> charsetName);
    std::optional<std::string> readString();
    std::optional<std::string> readString(std::optional<std::string_view> charsetName);
    // Modified UTF-8 of UTF-16 units (NUL as C0 80, each surrogate on its own).
    void writeUTF(std::optional<std::u16string_view> str);
    // Units from index up to, not including, end (an end position, not a count).
    void writeUTF(std::optional<std::u16string_view> str, int index, int end);
    std::optional<std::u16string> readUTF();
    // Standard UTF-8 without a count.
    void writeUTFBytes(std::string_view str);
    std::optional<std::string> readUTFBytes(int len);

    // Buffers as values
    void bytesWrite(ByteBuffer& data) const;
    // Reads a length-prefixed payload of data into this buffer; nullptr for the null marker.
    ByteBuffer* bytesRead(ByteBuffer& data);
    bool equals(const ByteBuffer* obj) const;
    bool equals(const ByteBuffer& obj) const { return equals(&obj); }
    int32_t getHashCode() const;
    bool checkClass(const ByteBuffer* obj) const { return obj != nullptr; }

private:
    void sync() {
        int64_t d = static_cast<int64_t>(_top) - _position;
        bytesAvailable = static_cast<uint32_t>(d < 0 ? -d : d);
    }
    // The unread bytes, or a failure when fewer than n of them are there; moves the cursor.
    const uint8_t* take(int n, const char* op) {
        if (_position < 0 || _top > capacity() || _top - _position < n) failShort(n, op);
        const uint8_t* p = array.data() + _position;
        _position += n;
        sync();
        return p;
    }
    // Room for n bytes at top (growing to top + 32 as the number writers do); moves top.
    uint8_t* put(int n) {
        if (_top < 0) failTop();
        if (static_cast<int64_t>(_top) + n > capacity()) setCapacity(_top + 32);
        uint8_t* p = array.data() + _top;
        _top += n;
        sync();
        return p;
    }
    // Ensures room for n bytes at top with the bulk target top + n; returns where they go.
    uint8_t* reserve(int64_t n);
    [[noreturn]] void failShort(int64_t n, const char* op) const;
    [[noreturn]] void failTop() const;
    template <typename E>
    [[noreturn]] void fail(const std::string& message) const {
        throw E(ToString() + message);
    }
    std::vector<uint8_t> readPayload(int n, const char* op);

    static uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
    static uint32_t be32(const uint8_t* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    static uint64_t be64(const uint8_t* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }
    static void store16(uint8_t* p, uint16_t v) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
    static void store32(uint8_t* p, uint32_t v) {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    }
    static void store64(uint8_t* p, uint64_t v) {
        store32(p, uint32_t(v >> 32));
        store32(p + 4, uint32_t(v));
    }

    std::vector<uint8_t> array;
    int32_t _top = 0;
    int32_t _position = 0;
};

}  // namespace OrvaneEngineCore
