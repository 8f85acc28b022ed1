/*
 * Packs numbers, counts, text and byte runs into one growable big-endian store and reads them back
 * in the same order. Writes go in at top through put or reserve, which grow the store first; reads
 * go through take or an equal check, which refuse a read past top before the cursor moves. Every
 * change of either end ends in sync, so that bytesAvailable stays right. Payloads are framed by
 * writeLength and readLength, whose count is one more than the payload size, leaving count zero
 * for null. The cursor setters are unchecked, so methods clamp top to the capacity or test the
 * cursor before touching the store.
 */
#include "OrvaneEngineCore/Buffer/ByteBuffer.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <functional>

#include "OrvaneEngineCore/Buffer/BufferRules.h"
#include "OrvaneEngineCore/Buffer/ByteKit.h"
#include "Platform/Text/Utf.h"

namespace OrvaneEngineCore {

const std::vector<uint8_t> ByteBuffer::EMPTY_ARRAY;

namespace {

std::string n2s(int64_t v) { return std::to_string(v); }

enum class Charset { Utf8, Latin1, Ascii };

// Returns false for a name this build does not know.
bool parseCharset(std::optional<std::string_view> name, Charset& out) {
    // No name means UTF-8, while an unknown name returns false and leaves out unset, so callers
    // must test the result before using it.
    if (!name) {
        out = Charset::Utf8;
        return true;
    }
    // Dashes, underscores and case are dropped before comparing, so "ISO-8859-1" becomes
    // "iso88591" and "US_ASCII" becomes "usascii".
    std::string n;
    for (char c : *name)
        if (c != '-' && c != '_') n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (n == "utf8") out = Charset::Utf8;
    else if (n == "iso88591" || n == "latin1") out = Charset::Latin1;
    else if (n == "usascii" || n == "ascii") out = Charset::Ascii;
    else return false;
    return true;
}

// Bytes decoded as UTF-8 the way a lenient decoder does: bad sequences become U+FFFD.
std::string decodeUtf8(const uint8_t* p, size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    // Plain ASCII cannot hold a bad sequence, so it skips the round trip through UTF-16 that does
    // the replacing.
    bool ascii = std::all_of(p, p + n, [](uint8_t b) { return b < 0x80; });
    return ascii ? s : Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(s));
}

}  // namespace

// Construction

ByteBuffer::ByteBuffer() : array(CAPACITY) {}

ByteBuffer::ByteBuffer(int capacity) {
    // Checked before resize, where a negative int would turn into a huge unsigned size. Both ends
    // stay 0, so no sync is needed.
    detail::CheckInitCapacity(capacity);
    array.resize(capacity);
}

ByteBuffer::ByteBuffer(std::vector<uint8_t> data) : array(std::move(data)) {
    // capacity() and both ends are ints, so a store longer than INT_MAX is refused here.
    _top = detail::CheckInitSize(array.size());
    sync();
}

ByteBuffer::ByteBuffer(std::vector<uint8_t> data, int index, int length) : array(std::move(data)) {
    // A 10-byte array with index 2 and length 5 passes and gives position 2, top 7 and 5 unread
    // bytes.
    detail::CheckInitRange(array.size(), index, length);
    _position = index;
    _top = index + length;
    sync();
}

std::string ByteBuffer::ToString() const {
    return "OrvaneEngineCore.ByteBuffer[" + n2s(_top) + "," + n2s(_position) + "," + n2s(capacity()) + "]";
}

std::shared_ptr<ByteBuffer> ByteBuffer::Clone() const {
    // The capacity constructor refuses 0, so the copy starts with one byte; its store is replaced
    // below, and may then be empty.
    auto copy = std::make_shared<ByteBuffer>(1);
    try {
        // top may lie past the store after an unchecked top(int). Only bytes that exist are
        // copied, and the resize fills the rest up to top with zeros.
        int n = std::clamp(_top, 0, capacity());
        copy->array.assign(array.begin(), array.begin() + n);
        copy->array.resize(std::max(_top, 0));
    } catch (const std::exception& e) {
        // A failure while copying, such as a refused allocation, is reported as this type with the
        // source's state in the text.
        fail<InvalidOperationException>(" clone, capacity=" + n2s(capacity()) + " " + e.what());
    }
    copy->_top = _top;
    copy->_position = _position;
    copy->sync();
    return copy;
}

// Size and cursor

void ByteBuffer::setCapacity(int len) {
    // The store never shrinks here; a smaller or equal request changes nothing.
    if (capacity() >= len) return;
    // Growing by doubling keeps repeated small writes cheap: a request for 40 on a 32-byte store
    // gives 65. The new store is zeroed and only bytes below top are carried over, so anything put
    // past top with write(b, pos) is lost on growth. Pointers into the old store are invalid
    // afterwards.
    std::vector<uint8_t> store(static_cast<size_t>(detail::GrownCapacity(capacity(), len)));
    int keep = std::clamp(_top, 0, capacity());
    if (keep > 0) std::memcpy(store.data(), array.data(), keep);
    array.swap(store);
}

void ByteBuffer::setTop(int top) {
    // top may not fall behind the cursor, which would make length() negative.
    if (top < _position) fail<ArgumentException>(" setTop, invalid top:" + n2s(top));
    // Grown before top moves, so top stays within the store. Without growth, the bytes between the
    // old and new top are whatever the store already held.
    setCapacity(top);
    _top = top;
    sync();
}

void ByteBuffer::setOffset(int offset) {
    if (offset < 0 || offset > _top) fail<ArgumentException>(" setOffset, invalid offset:" + n2s(offset));
    _position = offset;
    sync();
}

std::vector<uint8_t> ByteBuffer::toArray() const {
    int t = std::min(_top, capacity());
    // An out-of-range or exhausted cursor gives an empty array, not an error; the cursor does not
    // move.
    if (_position < 0 || _position >= t) return {};
    return std::vector<uint8_t>(array.begin() + _position, array.begin() + t);
}

void ByteBuffer::zeroOffset() {
    if (_position < 1) return;
    int t = std::min(_top, capacity());
    int n = std::max(t - _position, 0);
    // Source and target overlap, hence memmove. With position 4 and top 10, bytes 4 to 9 move to 0
    // to 5, and top becomes 6 with the same 6 bytes unread.
    if (n > 0) std::memmove(array.data(), array.data() + _position, n);
    _top = std::max(_top - _position, 0);
    _position = 0;
    sync();
}

int ByteBuffer::read(int pos) const {
    if (pos < 0 || pos >= capacity()) fail<IndexOutOfRangeException>(" read, invalid pos:" + n2s(pos));
    return array[pos];
}

void ByteBuffer::write(int b, int pos) {
    if (pos < 0 || pos >= capacity()) fail<IndexOutOfRangeException>(" write, invalid pos:" + n2s(pos));
    // Only the low eight bits are kept, so 0x1FF stores 0xFF.
    array[pos] = static_cast<uint8_t>(b);
}

// Failures

void ByteBuffer::failShort(int64_t n, const char* op) const {
    fail<BrokenDataException>(std::string(op) + ", data overflow:" + n2s(n));
}

// Reached when the unchecked top setter has left a negative top, where a write would land before
// the store.
void ByteBuffer::failTop() const { fail<IndexOutOfRangeException>(" write, invalid top:" + n2s(_top)); }

// Leaves top alone: the caller fills the bytes, then adds n to top and calls sync. The returned
// pointer holds only until the next growth. With top 30 and capacity 32, reserving 10 asks for 40
// and grows the store to 65.
uint8_t* ByteBuffer::reserve(int64_t n) {
    if (_top < 0) failTop();
    if (_top + n > INT_MAX) fail<ArgumentException>(" write, data too long:" + n2s(n));
    setCapacity(static_cast<int>(_top + n));
    return array.data() + _top;
}

// Raw bulk transfers

void ByteBuffer::readBytes(std::span<uint8_t> bytes, int pos, int len) {
    if (len <= 0) return;
    // The target range is checked before take, so a refused call leaves the cursor in place. The
    // sum is made in 64 bits because pos + len may exceed an int.
    if (pos < 0 || static_cast<int64_t>(pos) + len > static_cast<int64_t>(bytes.size()))
        fail<IndexOutOfRangeException>(" readBytes, invalid pos:" + n2s(pos));
    const uint8_t* p = take(len, " readBytes");
    std::memcpy(bytes.data() + pos, p, len);
}

void ByteBuffer::readBytes(ByteBuffer& data, int pos, int len) {
    if (len < 0 || pos < 0) fail<ArgumentException>(" readBytes, invalid len:" + n2s(len));
    // The source is checked before data is grown or changed.
    if (_position < 0 || _top > capacity() || _top - _position < len) failShort(len, " readBytes");
    int64_t end = static_cast<int64_t>(pos) + len;
    // Grows even when the bytes would just fit. The target counts from data's top, not from pos,
    // so a far pos can still miss.
    if (end + 1 > data.capacity()) {
        int64_t target = std::max<int64_t>(data._top, 0) + len + 32;
        if (target > INT_MAX) fail<ArgumentException>(" readBytes, invalid len:" + n2s(len));
        data.setCapacity(static_cast<int>(target));
    }
    // With data empty at capacity 32, pos 100 and len 10, the target 42 grows the store to 65, but
    // the bytes would end at 110, so the call is refused.
    if (end > data.capacity())
        data.fail<IndexOutOfRangeException>(" readBytes, invalid pos:" + n2s(pos));
    // data may be this buffer: the source pointer is taken after any growth.
    if (len > 0) std::memmove(data.array.data() + pos, array.data() + _position, len);
    _position += len;
    sync();
    // Set after this buffer's own cursor, so when data is this buffer the target's ends win:
    // position pos, top pos + len.
    data._position = pos;
    data._top = static_cast<int>(end);
    data.sync();
}

void ByteBuffer::writeBytes(std::span<const uint8_t> b, int offset, int len) {
    if (len < 1) return;
    if (offset < 0 || static_cast<int64_t>(offset) + len > static_cast<int64_t>(b.size()))
        fail<IndexOutOfRangeException>(" writeBytes, invalid offset:" + n2s(offset));
    // b may view this buffer's own store, which growth replaces: copy it out first then.
    const uint8_t* src = b.data() + offset;
    // The two pointers may belong to different arrays, where the built-in comparison gives no
    // dependable order; std::less_equal does.
    std::less_equal<const uint8_t*> le;
    bool own = le(array.data(), src) && !le(array.data() + array.size(), src);
    if (own && static_cast<int64_t>(_top) + len > capacity()) {
        std::vector<uint8_t> tmp(src, src + len);
        std::memcpy(reserve(len), tmp.data(), len);
    } else {
        // When the store does not grow, b may still overlap the target range in this buffer, so
        // memcpy would not do.
        std::memmove(reserve(len), src, len);
    }
    _top += len;
    sync();
}

void ByteBuffer::writeBytes(const ByteBuffer& b, uint32_t offset, uint32_t len) {
    int t = std::min(b._top, b.capacity());
    int64_t unread = (b._position < 0 || b._position > t) ? 0 : t - b._position;
    // Both values are unsigned 32-bit, so the sum is widened before the test to keep it from
    // wrapping. The check comes before the zero-length exit, so a bad offset fails even for no
    // bytes.
    if (static_cast<int64_t>(offset) + len > unread)
        fail<IndexOutOfRangeException>(" writeBytes, invalid offset:" + n2s(offset) + ",len:" + n2s(len));
    if (len == 0) return;
    int64_t start = static_cast<int64_t>(b._position) + offset;
    // With b's position 4, offset 2 and len 3, bytes 6 to 8 are copied. b may be this buffer,
    // because the span overload copies out its own bytes before growing.
    writeBytes(std::span<const uint8_t>(b.array.data() + start, len), 0, static_cast<int>(len));
}

// Numbers

float ByteBuffer::readFloat() { return std::bit_cast<float>(be32(take(4, " readFloat"))); }
double ByteBuffer::readDouble() { return std::bit_cast<double>(be64(take(8, " readDouble"))); }
// The bit pattern travels, not a rounded number: 1.5f is written as 3F C0 00 00.
void ByteBuffer::writeFloat(float f) { store32(put(4), std::bit_cast<uint32_t>(f)); }
void ByteBuffer::writeDouble(double d) { store64(put(8), std::bit_cast<uint64_t>(d)); }

// Counts and payloads

void ByteBuffer::writeLength(int len) {
    if (len < 0 || len >= 0x20000000) fail<ArgumentException>(" writeLength, invalid len:" + n2s(len));
    // The top bits of the first byte tell the size: 5 becomes 85, 300 becomes 41 2C, and 0x4000
    // becomes 20 00 40 00. The limit 0x1FFFFFFF starts with 3F, still below the two-byte mark
    // 0x40.
    if (len <= 0x7F) writeByte(len + 0x80);
    else if (len < 0x4000) writeShort(len + 0x4000);
    else writeInt(len + 0x20000000);
}

int ByteBuffer::readLength() {
    if (_position < 0 || _top > capacity() || _top - _position < 1) failShort(1, " readLength");
    // Only peeked at, since the size of the count depends on it; take then consumes the whole
    // count or, if it is cut short, nothing.
    uint8_t b = array[_position];
    if (b >= 0x80) {
        readUnsignedByte();
        return b - 0x80;
    }
    if (b >= 0x40) return be16(take(2, " readLength")) - 0x4000;
    if (b >= 0x20) return static_cast<int>(be32(take(4, " readLength")) - 0x20000000u);
    // A first byte below 0x20 starts no count, and the cursor stays on it.
    fail<BrokenDataException>(" readLength, invalid number:" + n2s(b));
}

void ByteBuffer::writeData(const std::vector<uint8_t>* data) {
    if (!data) {
        writeByte(0x80);
        return;
    }
    writeData(std::span<const uint8_t>(*data), 0, static_cast<int>(data->size()));
}

void ByteBuffer::writeData(const std::vector<uint8_t>* data, int pos, int len) {
    if (!data) {
        writeByte(0x80);
        return;
    }
    writeData(std::span<const uint8_t>(*data), pos, len);
}

void ByteBuffer::writeData(std::span<const uint8_t> data, int pos, int len) {
    if (len < 0 || pos < 0 || static_cast<int64_t>(pos) + len > static_cast<int64_t>(data.size()))
        fail<IndexOutOfRangeException>(" writeData, invalid pos:" + n2s(pos) + ",len:" + n2s(len));
    // len + 1 must itself be a legal count. Testing first also keeps the addition from overflowing
    // an int.
    if (len >= 0x1FFFFFFF) fail<ArgumentException>(" writeLength, invalid len:" + n2s(int64_t(len) + 1));
    // Three bytes are framed as 84 and then the bytes, because 80 is null and 81 is empty.
    writeLength(len + 1);
    writeBytes(data, pos, len);
}

// The next n payload bytes after a count that has already been consumed.
std::vector<uint8_t> ByteBuffer::readPayload(int n, const char* op) {
    // take proves that the n bytes are there before a vector of that size is allocated.
    const uint8_t* p = take(n, op);
    return std::vector<uint8_t>(p, p + n);
}

std::optional<std::vector<uint8_t>> ByteBuffer::readData() {
    // Undoes the extra one in the count, so -1 stands for null and 0 for empty. The count is
    // already consumed if a later check fails.
    int n = readLength() - 1;
    if (n < 0) return std::nullopt;
    if (n > MAX_DATA_LENGTH) fail<BrokenDataException>(" readData, data overflow:" + n2s(n));
    if (n == 0) return EMPTY_ARRAY;
    return readPayload(n, " readData");
}

void ByteBuffer::writeString(std::optional<std::string_view> str) { writeString(str, std::nullopt); }

void ByteBuffer::writeString(std::optional<std::string_view> str, std::optional<std::string_view> charsetName) {
    Charset cs;
    // The name is checked before any byte goes out, and even a null string needs a known one.
    if (!parseCharset(charsetName, cs))
        fail<ArgumentException>(" writeString, invalid charsetName:" + std::string(*charsetName) + " unsupported character set");
    if (!str) {
        writeByte(0x80);
        return;
    }
    if (str->empty()) {
        writeByte(0x81);
        return;
    }
    // The bytes are passed on as they are; bad sequences are replaced only when read back.
    if (cs == Charset::Utf8) {
        writeData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(str->data()), str->size()), 0,
                  static_cast<int>(str->size()));
        return;
    }
    std::u16string units = Platform::Utf8ToUtf16(*str);
    char16_t limit = cs == Charset::Latin1 ? 0xFF : 0x7F;
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size());
    // One byte per UTF-16 unit: U+00E9 is E9 in Latin-1 but '?' in ASCII. A character made of a
    // surrogate pair becomes two question marks.
    for (char16_t c : units) bytes.push_back(c <= limit ? static_cast<uint8_t>(c) : '?');
    writeData(bytes);
}

std::optional<std::string> ByteBuffer::readString() { return readString(std::nullopt); }

std::optional<std::string> ByteBuffer::readString(std::optional<std::string_view> charsetName) {
    Charset cs;
    // Done before readLength, so an unknown name leaves the cursor on the count.
    if (!parseCharset(charsetName, cs))
        fail<ArgumentException>(" readString, invalid charsetName:" + std::string(*charsetName) + " unsupported character set");
    int n = readLength() - 1;
    if (n < 0) return std::nullopt;
    if (n > MAX_DATA_LENGTH) fail<BrokenDataException>(" readString, data overflow:" + n2s(n));
    if (n == 0) return std::string(EMPTY_STRING);
    const uint8_t* p = take(n, " readString");
    switch (cs) {
        case Charset::Latin1:
            // The result is UTF-8 like that of the other branches, so bytes from 0x80 up become
            // two bytes each.
            return ByteKit::readISO8859_1(std::span<const uint8_t>(p, n));
        case Charset::Ascii: {
            std::string s(reinterpret_cast<const char*>(p), n);
            for (char& c : s)
                if (static_cast<unsigned char>(c) >= 0x80) c = '?';
            return s;
        }
        default:
            return decodeUtf8(p, n);
    }
}

void ByteBuffer::writeUTF(std::optional<std::u16string_view> str) {
    if (!str) {
        writeByte(0x80);
        return;
    }
    writeUTF(str, 0, static_cast<int>(str->size()));
}

void ByteBuffer::writeUTF(std::optional<std::u16string_view> str, int index, int end) {
    if (!str) {
        writeByte(0x80);
        return;
    }
    // end is a position, so index equal to end is a legal empty range and writes 81.
    if (index < 0 || end > static_cast<int>(str->size()) || index > end)
        fail<IndexOutOfRangeException>(" writeUTF, invalid range:" + n2s(index) + "," + n2s(end));
    // The count comes before the payload, so the encoded size must be known first. 'A', U+00E9 and
    // NUL take 1 + 2 + 2 = 5 bytes, giving the count byte 86.
    size_t k = detail::modifiedUtf8Length(str->data() + index, static_cast<size_t>(end - index));
    if (k >= 0x1FFFFFFF) fail<ArgumentException>(" writeLength, invalid len:" + n2s(int64_t(k) + 1));
    reserve(static_cast<int64_t>(k));
    writeLength(static_cast<int>(k) + 1);
    // Reserved again because the count has moved top and may have replaced the store; an earlier
    // pointer could be stale.
    uint8_t* p = reserve(static_cast<int64_t>(k));
    detail::encodeModifiedUtf8(str->data() + index, static_cast<size_t>(end - index), p);
    _top += static_cast<int>(k);
    sync();
}

std::optional<std::u16string> ByteBuffer::readUTF() {
    int n = readLength() - 1;
    if (n < 0) return std::nullopt;
    if (n == 0) return std::u16string();
    if (n > MAX_DATA_LENGTH) fail<BrokenDataException>(" readUTF, data overflow:" + n2s(n));
    // Checked without take, because the cursor may pass the payload only once it has decoded; a
    // format error leaves it just after the count.
    if (_top > capacity() || _top - _position < n) failShort(n, " readUTF");
    // Each unit comes from at least one byte, so n units are always enough; the surplus is cut off
    // after decoding.
    std::u16string out(static_cast<size_t>(n), u'\0');
    int units = detail::decodeModifiedUtf8(array.data() + _position, static_cast<size_t>(n), out.data());
    if (units < 0) fail<BrokenDataException>(" readUTF, format err, len=" + n2s(n));
    out.resize(units);
    _position += n;
    sync();
    return out;
}

void ByteBuffer::writeUTFBytes(std::string_view str) {
    if (str.empty()) return;
    writeBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(str.data()), str.size()));
}

std::optional<std::string> ByteBuffer::readUTFBytes(int len) {
    // A negative length gives no value and touches nothing.
    if (len < 0) return std::nullopt;
    if (len == 0) return std::string(EMPTY_STRING);
    if (len > MAX_DATA_LENGTH) fail<BrokenDataException>(" readUTF, data overflow:" + n2s(len));
    const uint8_t* p = take(len, " readUTF");
    return decodeUtf8(p, len);
}

// Buffers as values

void ByteBuffer::bytesWrite(ByteBuffer& data) const {
    int t = std::min(_top, capacity());
    int n = (_position < 0 || _position > t) ? 0 : t - _position;
    // Writing the count may grow and replace the store, so this buffer's own unread bytes are
    // copied out first. Its cursor does not move.
    if (&data == this) {
        std::vector<uint8_t> copy(array.begin() + _position, array.begin() + _position + n);
        data.writeData(std::span<const uint8_t>(copy), 0, n);
    } else {
        data.writeData(std::span<const uint8_t>(array), _position < 0 ? 0 : _position, n);
    }
}

ByteBuffer* ByteBuffer::bytesRead(ByteBuffer& data) {
    int n = data.readLength() - 1;
    if (n < 0) return nullptr;
    if (n > MAX_DATA_LENGTH) fail<BrokenDataException>(" bytesRead, data overflow:" + n2s(n));
    const uint8_t* p = data.take(n, " bytesRead");
    // p points into this store, which assign may replace or overwrite, hence the copy.
    if (&data == this) {
        std::vector<uint8_t> copy(p, p + n);
        if (n > capacity()) array.assign(n, 0);
        if (n > 0) std::memcpy(array.data(), copy.data(), n);
    } else {
        if (n > capacity()) array.assign(n, 0);
        if (n > 0) std::memcpy(array.data(), p, n);
    }
    // The payload becomes the whole content, with the cursor at its start. After the null marker
    // the old content stays instead.
    _top = n;
    _position = 0;
    sync();
    return this;
}

bool ByteBuffer::equals(const ByteBuffer* obj) const {
    if (obj == this) return true;
    if (!checkClass(obj)) return false;
    // Already read bytes count too: two buffers with the same unread bytes but different cursors
    // are unequal. Capacity alone makes no difference while top is within both stores.
    if (_top != obj->_top || _position != obj->_position) return false;
    int t = std::min(_top, capacity());
    if (t != std::min(obj->_top, obj->capacity())) return false;
    for (int i = t - 1; i >= 0; --i)
        if (array[i] != obj->array[i]) return false;
    return true;
}

int32_t ByteBuffer::getHashCode() const {
    // Unsigned, so that overflow wraps. An empty buffer gives 17 and the single byte 1 gives 17 *
    // 65537 + 1 = 1114130. The cursor is left out, which still gives equal buffers equal hashes;
    // any write below top may change the result.
    uint32_t h = 17;
    for (int i = std::min(_top, capacity()) - 1; i >= 0; --i) h = h * 65537u + array[i];
    return static_cast<int32_t>(h);
}

}  // namespace OrvaneEngineCore
