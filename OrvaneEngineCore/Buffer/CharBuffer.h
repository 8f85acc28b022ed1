#pragma once
// Growable array of UTF-16 units with a write end (top) and a read cursor (offset), used to
// assemble text without intermediate strings; the append family returns the buffer for chaining.
// Not thread-safe. Errors begin with the text form "OrvaneEngineCore.CharBuffer[top,offset,capacity]".
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Platform/Text/ToText.h"

namespace OrvaneEngineCore {

class CharBuffer {
public:
    static constexpr int32_t CAPACITY = 32;
    // What append writes for a null object, text or array. (Named NULL in the system; NULL is a
    // macro in C++.)
    static constexpr std::u16string_view NULL_TEXT = u"null";

    // Construction
    CharBuffer();
    explicit CharBuffer(int capacity);
    // Takes the array as the store (move it in to avoid a copy); top = its length.
    explicit CharBuffer(std::vector<char16_t> data);
    CharBuffer(std::vector<char16_t> data, int index, int length);
    // A copy of the text with 32 spare units.
    explicit CharBuffer(std::u16string_view str);
    virtual ~CharBuffer() = default;

    virtual std::string ToString() const;

    // Size and cursor
    int capacity() const { return static_cast<int>(array.size()); }
    void setCapacity(int len);
    int top() const { return _top; }
    void setTop(int top);
    int offset() const { return _offset; }
    void setOffset(int offset);
    int length() const { return _top - _offset; }
    std::vector<char16_t>& getArray() { return array; }
    const std::vector<char16_t>& getArray() const { return array; }
    void clear() { _top = _offset = 0; }
    std::vector<char16_t> toArray() const { return {array.begin() + _offset, array.begin() + _top}; }
    std::u16string getString() const { return {array.begin() + _offset, array.begin() + _top}; }

    // Raw access, bounded by the store (not by top or offset)
    char16_t read();
    char16_t read(int pos) const;
    // Does not grow the store: at a full store it raises IndexOutOfRangeException.
    void write(char16_t c);
    void write(char16_t c, int pos);
    void read(std::span<char16_t> data, int pos, int len);
    void write(std::span<const char16_t> data, int pos, int len);

    // Appending
    CharBuffer& append(std::nullptr_t) { return append(NULL_TEXT); }
    CharBuffer& append(std::u16string_view str);
    CharBuffer& append(const std::u16string& str) { return append(std::u16string_view(str)); }
    CharBuffer& append(const char16_t* str) { return str ? append(std::u16string_view(str)) : append(NULL_TEXT); }
    CharBuffer& append(const std::u16string* str) { return str ? append(std::u16string_view(*str)) : append(NULL_TEXT); }
    CharBuffer& append(const std::vector<char16_t>& data);
    CharBuffer& append(const std::vector<char16_t>* data) { return data ? append(*data) : append(NULL_TEXT); }
    CharBuffer& append(const std::vector<char16_t>* data, int pos, int len);
    CharBuffer& append(bool b);
    CharBuffer& append(char16_t c);
    CharBuffer& append(int32_t i);
    CharBuffer& append(int64_t i);
    // The system's default number text (Platform::FormatFloat / FormatDouble).
    CharBuffer& append(float value);
    CharBuffer& append(double value);
    // Any other value: its text form (Platform::ToText); "null" for a null pointer.
    template <typename T>
    CharBuffer& append(const T& obj) {
        if constexpr (std::is_pointer_v<T> || std::is_same_v<T, std::shared_ptr<typename PointeeOf<T>::type>>) {
            if (!obj) return append(NULL_TEXT);
        }
        return appendUtf8(Platform::ToText(obj));
    }

    // Values
    int32_t hashCode() const;
    bool equals(const CharBuffer* obj) const;
    bool equals(const CharBuffer& obj) const { return equals(&obj); }

private:
    template <typename T>
    struct PointeeOf {
        using type = void;
    };
    template <typename T>
    struct PointeeOf<std::shared_ptr<T>> {
        using type = T;
    };
    CharBuffer& appendUtf8(const std::string& text);
    template <typename I>
    CharBuffer& appendDigits(I value);
    template <typename E>
    [[noreturn]] void fail(const std::string& message) const {
        throw E(ToString() + message);
    }

    std::vector<char16_t> array;
    int32_t _top = 0;
    int32_t _offset = 0;
};

}  // namespace OrvaneEngineCore
