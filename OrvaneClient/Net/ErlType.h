#pragma once
// Base of the Erlang term values exchanged with the game server. Terms are shared objects; an
// absent term (an unknown tag, a missing element) is a null pointer.
//
// Two families of byte forms: value forms (a message entry's value; simple values carry a u16
// length in front of their tag) and nested forms (inside tuples and lists; the standard term
// format without any length). Every reader checks counts against the bytes left before it
// allocates and raises BrokenDataException on truncated, oversized or malformed bytes.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneClient/Net/ErlTermPool.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Buffer/ByteBuffer.h"

namespace OrvaneClient {

using OrvaneEngineCore::ByteBuffer;

class ErlType;
using ErlTypePtr = std::shared_ptr<ErlType>;
// Elements and raw bytes of decoded terms come from the term pool (see ErlTermPool.h): a body
// decodes into thousands of small arrays released together.
using ErlTypeArray = std::vector<ErlTypePtr, ErlTermPool::Allocator<ErlTypePtr>>;
using ErlRawBytes = std::vector<uint8_t, ErlTermPool::Allocator<uint8_t>>;

class ErlBytesReader {
public:
    virtual ~ErlBytesReader() = default;
    virtual void bytesRead(ByteBuffer& data) = 0;
};

class ErlBytesWriter {
public:
    virtual ~ErlBytesWriter() = default;
    virtual void bytesWrite(ByteBuffer& data) = 0;
};

class ErlType : public ErlBytesReader, public ErlBytesWriter {
public:
    // Tuples and lists nested deeper than this are broken data (the readers recurse).
    static inline std::atomic<int> MAX_NESTING{128};

    // The tag byte last read.
    int32_t _tag = 0;

    virtual bool isTag(int tag) const { return tag == _tag; }
    // Reads the tag byte; a tag that does not match puts the position back and reads nothing.
    void bytesRead(ByteBuffer& data) override;
    void bytesWrite(ByteBuffer& data) override {}
    virtual void writeToJson(const void* target, const void* options) {}
    // "key:value text"; an absent key is written "empty".
    virtual std::string getString(const std::optional<std::string>& key) const;
    virtual std::string getValueString() const { return {}; }

    // The class's own name, for the debug texts that print it.
    virtual std::string_view className() const { return "ErlType"; }

protected:
    // Reads the tag byte into _tag; false (position put back) when isTag rejects it.
    bool readTag(ByteBuffer& data) {
        _tag = data.readUnsignedByte();
        if (isTag(_tag)) return true;
        data.position(data.position() - 1);
        return false;
    }
    // The value forms step back over the u16 length before the tag: [u16 n+1][tag][n bytes].
    // Returns n, checked against the bytes left; the position ends after the tag.
    static int readValueLength(ByteBuffer& data, std::string_view who);
    [[noreturn]] static void broken(const ByteBuffer& data, std::string_view who, std::string_view what,
                                    int64_t number);
};

// Held while a tuple or list reads its elements: refuses nesting beyond ErlType::MAX_NESTING,
// and element counts that the bytes left (and, over one whole term, the bytes it started with)
// cannot hold, since every present element takes at least one byte.
class ErlNestingGuard {
public:
    ErlNestingGuard(const ByteBuffer& data, int64_t count, std::string_view who);
    ~ErlNestingGuard();
    ErlNestingGuard(const ErlNestingGuard&) = delete;
    ErlNestingGuard& operator=(const ErlNestingGuard&) = delete;
};

// Writing a term's bytes. A term is several small writes, each with its own checks; when the
// store already has room for all of them they are written straight into it, and the buffer ends
// exactly as the single writes would leave it (none of them would have grown it).
namespace ErlWrite {
// Where n bytes go at top; null, with nothing written, when the room is not there.
inline uint8_t* room(ByteBuffer& data, size_t n) {
    int64_t top = data.top();
    if (top < 0 || data.capacity() - top < static_cast<int64_t>(n)) return nullptr;
    return data.getArray().data() + top;
}
// After n bytes were written at room().
inline void wrote(ByteBuffer& data, size_t n) { data.top(static_cast<int>(data.top() + static_cast<int64_t>(n))); }
// The elements of a tuple or list in order, an absent one as nil [106].
void elements(ByteBuffer& data, const ErlTypeArray& elements);
}  // namespace ErlWrite

// Text helpers shared by the term classes and the message codec.
namespace ErlText {
// Each byte one character (code 0..255), as UTF-8.
std::string fromLatin1(const uint8_t* bytes, size_t n);
// The code points of a UTF-8 text as bytes; nullopt when one is above 255 or the text is not UTF-8.
std::optional<std::vector<uint8_t>> toLatin1(std::string_view utf8);
// Decoded UTF-8 with malformed sequences replaced by U+FFFD.
std::string fromUtf8(const uint8_t* bytes, size_t n);
// open + the value texts of the present elements joined by "," + close.
std::string joinValueTexts(const ErlTypeArray& elements, char open, char close);
// Decimal bytes joined by ",".
std::string joinBytes(const uint8_t* bytes, size_t n);
}  // namespace ErlText

}  // namespace OrvaneClient
