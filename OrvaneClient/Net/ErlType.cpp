#include "OrvaneClient/Net/ErlType.h"

#include "OrvaneEngineCore/Buffer/ByteKit.h"
#include "Platform/Text/Utf.h"

namespace OrvaneClient {

using OrvaneEngineCore::BrokenDataException;

void ErlType::bytesRead(ByteBuffer& data) { readTag(data); }

std::string ErlType::getString(const std::optional<std::string>& key) const {
    return (key ? *key : std::string("empty")) + ":" + getValueString();
}

int ErlType::readValueLength(ByteBuffer& data, std::string_view who) {
    // The tag has just been read: the length sits in the two bytes before it.
    int at = data.position() - 3;
    if (at < 0) broken(data, who, " no value length before the tag, position:", data.position() - 1);
    data.position(at);
    int length = data.readUnsignedShort();
    data.readUnsignedByte();
    if (length < 1) broken(data, who, " invalid value length:", length);
    int n = length - 1;
    if (n > data.length()) broken(data, who, " data overflow:", n);
    return n;
}

void ErlType::broken(const ByteBuffer& data, std::string_view who, std::string_view what, int64_t number) {
    throw BrokenDataException(data.ToString() + " " + std::string(who) + std::string(what) + std::to_string(number));
}

// Nesting depth and the element budget of the outermost term being read on this thread.
namespace {
struct ReadState {
    int depth = 0;
    int64_t budget = 0;
};
// Read once per tuple or list; the static TLS model (see ErlTermPool.cpp) spares the loader call.
#if defined(__GNUC__) && !defined(__APPLE__)
thread_local constinit ReadState readState __attribute__((tls_model("initial-exec"))){};
#else
thread_local constinit ReadState readState{};
#endif
}  // namespace

ErlNestingGuard::ErlNestingGuard(const ByteBuffer& data, int64_t count, std::string_view who) {
    auto fail = [&](std::string_view what, int64_t number) {
        throw BrokenDataException(data.ToString() + " " + std::string(who) + std::string(what) + std::to_string(number));
    };
    ReadState& state = readState;
    if (state.depth >= ErlType::MAX_NESTING.load(std::memory_order_relaxed)) fail(" nesting too deep:", state.depth + 1);
    if (state.depth == 0) state.budget = data.length();
    // Absent elements consume nothing, so each count is also charged against what the outermost
    // term started with: nested containers cannot claim the same bytes again.
    if (count < 0 || count > data.length() || count > state.budget) fail(" invalid count:", count);
    state.budget -= count;
    ++state.depth;
}

ErlNestingGuard::~ErlNestingGuard() { --readState.depth; }

void ErlWrite::elements(ByteBuffer& data, const ErlTypeArray& elements) {
    for (const auto& element : elements) {
        if (element) element->bytesWrite(data);
        else data.writeByte(106);
    }
}

namespace ErlText {

std::string fromLatin1(const uint8_t* bytes, size_t n) {
    // Atoms and keys are nearly always ASCII, which is its own UTF-8.
    size_t i = 0;
    while (i < n && bytes[i] < 0x80) ++i;
    if (i == n) return std::string(reinterpret_cast<const char*>(bytes), n);
    return OrvaneEngineCore::ByteKit::readISO8859_1(std::span<const uint8_t>(bytes, n));
}

std::string joinValueTexts(const ErlTypeArray& elements, char open, char close) {
    std::string text(1, open);
    bool first = true;
    for (auto& element : elements) {
        if (!element) continue;
        if (!first) text.push_back(',');
        first = false;
        text += element->getValueString();
    }
    text.push_back(close);
    return text;
}

std::optional<std::vector<uint8_t>> toLatin1(std::string_view utf8) {
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint8_t b = static_cast<uint8_t>(utf8[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<uint8_t>(utf8[i + 1]) & 0xC0) == 0x80) {
            out.push_back(static_cast<uint8_t>(((b & 0x1F) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3F)));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string fromUtf8(const uint8_t* bytes, size_t n) {
    std::string_view raw(reinterpret_cast<const char*>(bytes), n);
    bool ascii = true;
    for (char c : raw) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    if (ascii) return std::string(raw);
    return Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(raw));
}

std::string joinBytes(const uint8_t* bytes, size_t n) {
    std::string text = "[";
    for (size_t i = 0; i < n; ++i) {
        if (i) text.push_back(',');
        text += std::to_string(bytes[i]);
    }
    text.push_back(']');
    return text;
}

}  // namespace ErlText

}  // namespace OrvaneClient
