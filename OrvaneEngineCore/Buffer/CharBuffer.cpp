/*
 * Builds UTF-16 text in one vector that serves as both filled text and spare room. Text enters at
 * _top, and the cursor reads come out at _offset. Bulk writes and the append family go through
 * setCapacity before storing, while single-unit writes work only within the present store. Numbers
 * and other values are turned into units first and then take the same path. Failed checks throw
 * through fail, which puts the buffer's current state ahead of the message.
 */
#include "OrvaneEngineCore/Buffer/CharBuffer.h"

#include <climits>
#include <limits>
#include <cstring>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Buffer/BufferRules.h"
#include "Platform/Text/Utf.h"

namespace OrvaneEngineCore {

namespace {
std::string n2s(int64_t v) { return std::to_string(v); }
}  // namespace

CharBuffer::CharBuffer() : array(CAPACITY) {}

CharBuffer::CharBuffer(int capacity) {
    detail::CheckInitCapacity(capacity);
    array.resize(capacity);
}

// The size is taken from the member because the parameter has already been moved from.
CharBuffer::CharBuffer(std::vector<char16_t> data) : array(std::move(data)) {
    _top = detail::CheckInitSize(array.size());
}

// Units after index + length stay in the store but count as spare room, so the next append
// overwrites them.
CharBuffer::CharBuffer(std::vector<char16_t> data, int index, int length) : array(std::move(data)) {
    detail::CheckInitRange(array.size(), index, length);
    _offset = index;
    _top = index + length;
}

CharBuffer::CharBuffer(std::u16string_view str) : array(str.size() + 32) {
    std::copy(str.begin(), str.end(), array.begin());
    _top = static_cast<int>(str.size());
}

std::string CharBuffer::ToString() const {
    return "OrvaneEngineCore.CharBuffer[" + n2s(_top) + "," + n2s(_offset) + "," + n2s(capacity()) + "]";
}

// Never shrinks. Only units below _top are carried over, and growth replaces the storage, so
// pointers or spans into the old array become invalid.
void CharBuffer::setCapacity(int len) {
    if (capacity() >= len) return;
    std::vector<char16_t> store(static_cast<size_t>(detail::GrownCapacity(capacity(), len)));
    std::copy(array.begin(), array.begin() + _top, store.begin());
    array.swap(store);
}

// Raising top exposes whatever the store holds there: zeros after growth, but possibly old units
// when the capacity already sufficed, for instance after clear().
void CharBuffer::setTop(int top) {
    if (top < _offset) fail<ArgumentException>(" setTop, invalid top:" + n2s(top));
    setCapacity(top);
    _top = top;
}

void CharBuffer::setOffset(int offset) {
    if (offset < 0 || offset > _top) fail<ArgumentException>(" setOffset, invalid offset:" + n2s(offset));
    _offset = offset;
}

char16_t CharBuffer::read() {
    if (_offset >= capacity()) fail<IndexOutOfRangeException>(" read, invalid offset:" + n2s(_offset));
    return array[_offset++];
}

char16_t CharBuffer::read(int pos) const {
    if (pos < 0 || pos >= capacity()) fail<IndexOutOfRangeException>(" read, invalid pos:" + n2s(pos));
    return array[pos];
}

void CharBuffer::write(char16_t c) {
    if (_top >= capacity()) fail<IndexOutOfRangeException>(" write, invalid top:" + n2s(_top));
    array[_top++] = c;
}

void CharBuffer::write(char16_t c, int pos) {
    if (pos < 0 || pos >= capacity()) fail<IndexOutOfRangeException>(" write, invalid pos:" + n2s(pos));
    array[pos] = c;
}

void CharBuffer::read(std::span<char16_t> data, int pos, int len) {
    if (len <= 0) return;
    // The sums are done in 64 bits so that a large pos or len cannot wrap past the check.
    if (pos < 0 || static_cast<int64_t>(pos) + len > static_cast<int64_t>(data.size()) ||
        static_cast<int64_t>(_offset) + len > capacity())
        fail<IndexOutOfRangeException>(" read, invalid pos:" + n2s(pos) + ",len:" + n2s(len));
    std::memcpy(data.data() + pos, array.data() + _offset, len * sizeof(char16_t));
    _offset += len;
}

void CharBuffer::write(std::span<const char16_t> data, int pos, int len) {
    if (len <= 0) return;
    if (pos < 0 || static_cast<int64_t>(pos) + len > static_cast<int64_t>(data.size()))
        fail<IndexOutOfRangeException>(" write, invalid pos:" + n2s(pos) + ",len:" + n2s(len));
    // Keeps the int sum _top + len below from overflowing; a top of 2147483640 with len 10 is
    // refused here.
    if (static_cast<int64_t>(_top) + len > INT_MAX) fail<ArgumentException>(" write, invalid len:" + n2s(len));
    // data may view this store, which growth replaces.
    std::vector<char16_t> copy;
    const char16_t* src = data.data() + pos;
    // Units taken from this buffer are copied out before setCapacity can free the storage they lie
    // in.
    if (src >= array.data() && src < array.data() + array.size()) {
        copy.assign(src, src + len);
        src = copy.data();
    }
    setCapacity(_top + len);
    std::memmove(array.data() + _top, src, len * sizeof(char16_t));
    _top += len;
}

CharBuffer& CharBuffer::append(std::u16string_view str) {
    if (str.empty()) return *this;
    write(std::span<const char16_t>(str.data(), str.size()), 0, static_cast<int>(str.size()));
    return *this;
}

CharBuffer& CharBuffer::append(const std::vector<char16_t>& data) {
    write(std::span<const char16_t>(data), 0, static_cast<int>(data.size()));
    return *this;
}

CharBuffer& CharBuffer::append(const std::vector<char16_t>* data, int pos, int len) {
    // A null array appends the whole word, whatever pos and len say.
    if (!data) return append(NULL_TEXT);
    write(std::span<const char16_t>(*data), pos, len);
    return *this;
}

CharBuffer& CharBuffer::append(bool b) {
    std::u16string_view text = b ? u"true" : u"false";
    // The text has at most five units, so asking for 32 more is enough: at top 30 of 32, "true"
    // requests 62.
    if (_top + static_cast<int>(text.size()) > capacity()) setCapacity(_top + 32);
    std::copy(text.begin(), text.end(), array.begin() + _top);
    _top += static_cast<int>(text.size());
    return *this;
}

CharBuffer& CharBuffer::append(char16_t c) {
    if (_top >= capacity()) setCapacity(_top + 32);
    array[_top++] = c;
    return *this;
}

template <typename I>
CharBuffer& CharBuffer::appendDigits(I value) {
    // The minimum has no positive counterpart in its type, so negating it below would overflow;
    // its text is written out instead.
    if (value == std::numeric_limits<I>::min())
        return append(sizeof(I) == 4 ? std::u16string_view(u"-2147483648") : std::u16string_view(u"-9223372036854775808"));
    bool negative = value < 0;
    I v = negative ? -value : value;
    int digits = 1;
    for (I t = v; t >= 10; t /= 10) ++digits;
    int n = digits + (negative ? 1 : 0);
    setCapacity(_top + n);
    if (negative) array[_top] = u'-';
    // Digits come out lowest first, so they are stored from the right. For -205, n is 4: the sign
    // goes to _top, then 5, 0 and 2 go to _top + 3, + 2 and + 1.
    int at = _top + n - 1;
    do {
        array[at--] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v > 0);
    _top += n;
    return *this;
}

CharBuffer& CharBuffer::append(int32_t i) { return appendDigits(i); }
CharBuffer& CharBuffer::append(int64_t i) { return appendDigits(i); }
CharBuffer& CharBuffer::append(float value) { return appendUtf8(Platform::FormatFloat(value)); }
CharBuffer& CharBuffer::append(double value) { return appendUtf8(Platform::FormatDouble(value)); }

// A temporary from the conversion lives until the full expression ends, so the view stays valid
// while append copies it.
CharBuffer& CharBuffer::appendUtf8(const std::string& text) { return append(std::u16string_view(Platform::Utf8ToUtf16(text))); }

int32_t CharBuffer::hashCode() const {
    uint32_t h = 0;
    // Unsigned arithmetic lets the hash wrap without undefined behaviour. "ab" gives 31 * 97 + 98
    // = 3105, and an empty range gives 0.
    for (int i = _offset; i < _top; ++i) h = 31u * h + array[i];
    return static_cast<int32_t>(h);
}

bool CharBuffer::equals(const CharBuffer* obj) const {
    if (obj == this) return true;
    if (!obj) return false;
    if (_top != obj->_top || _offset != obj->_offset) return false;
    // Units before the offset are compared too, though hashCode skips them: "ab" and "xb", both at
    // offset 1, hash alike but are not equal.
    for (int i = _top - 1; i >= 0; --i)
        if (array[i] != obj->array[i]) return false;
    return true;
}

}  // namespace OrvaneEngineCore
