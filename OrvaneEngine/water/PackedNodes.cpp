/*
 * Turns river and road nodes into text and back. Write lays each field at a fixed offset, notes
 * where genuine '0' bytes stand and only then replaces the zero bytes; Read checks the size and
 * the keys, decodes the characters, puts the genuine '0' bytes back and assembles the nodes. Both
 * take the record size from the caller, and it must match between them, as the text does not carry
 * it.
 */
#include "OrvaneEngine/water/PackedNodes.h"

#include <cstring>

namespace OrvaneEngine::PackedNodes {
namespace {

// Lowest byte first: 0x01020304 is stored as 4, 3, 2, 1.
void Put32(std::u16string& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char16_t>((v >> (8 * i)) & 0xFF);
}
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Copies the bit pattern instead of converting the value, so negative zero and fractions survive
// the round trip exactly.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
float Float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

std::optional<std::vector<int32_t>> SpecialList(const std::u16string& chars, char16_t c) {
    std::vector<int32_t> out;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i] == c) out.push_back(static_cast<int32_t>(i));
    if (out.empty()) return std::nullopt;
    return out;
}

Packed Write(const std::vector<Node>& nodes, std::size_t record) {
    Packed p;
    if (record != kRiverRecord && record != kRoadRecord) return p;
    p.text.assign(nodes.size() * record, u'\0');
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const Node& node = nodes[n];
        const std::size_t at = n * record;
        Put32(p.text, at, Bits(node.vPos.x));
        Put32(p.text, at + 4, Bits(node.vPos.y));
        Put32(p.text, at + 8, Bits(node.vPos.z));
        Put32(p.text, at + 12, static_cast<uint32_t>(node.nSegment));
        if (record == kRiverRecord) {
            Put32(p.text, at + 16, Bits(node.fLWidth));
            Put32(p.text, at + 20, Bits(node.fRWidth));
        }
    }
    // Must run before the replacement below, or every zero byte would be listed as a genuine '0'.
    // The bytes 00 30 05 become '0', '0', 5 with the key list {1}.
    p.byteKey = SpecialList(p.text, u'0');
    for (auto& c : p.text)
        if (c == 0) c = u'0';
    return p;
}

std::optional<std::vector<Node>> Read(const std::optional<std::u16string>& text,
                                      const std::optional<std::vector<int32_t>>& byteKey, std::size_t record,
                                      std::string* error) {
    auto refuse = [&](std::string why) -> std::optional<std::vector<Node>> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::vector<Node> nodes;
    // Besides refusing unknown layouts, this keeps a record size of zero away from the divisions
    // below.
    if (record != kRiverRecord && record != kRoadRecord) return refuse("record size " + std::to_string(record));
    if (!text) return nodes;
    const std::size_t length = text->size();
    if (length / record > kMaxRecords)
        return refuse("packed nodes of " + std::to_string(length / record) + " records are above the cap of " +
                      std::to_string(kMaxRecords));
    // Checked before the short-text return, so a bad key is refused even when the text holds no
    // full record.
    if (byteKey) {
        for (int32_t p : *byteKey)
            if (p < 0 || static_cast<std::size_t>(p) >= length)
                return refuse("ByteKey entry " + std::to_string(p) + " is outside the " + std::to_string(length) +
                              " packed characters");
    }
    if (length < record) return nodes;
    std::vector<uint8_t> bytes(length);
    for (std::size_t k = 0; k < length; ++k) {
        const char16_t c = (*text)[k];
        bytes[k] = c == u'0' ? 0 : static_cast<uint8_t>(c & 0xFF);
    }
    // Has to follow the loop above, which turned these positions into zero. A position listed
    // twice does no harm.
    if (byteKey)
        for (int32_t p : *byteKey) bytes[static_cast<std::size_t>(p)] = 0x30;
    // Integer division drops the tail: 50 characters of 24-byte records give 2 nodes.
    const std::size_t count = length / record;
    nodes.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t at = n * record;
        Node& node = nodes[n];
        node.vPos = Platform::Vec3(Float(Get32(bytes, at)), Float(Get32(bytes, at + 4)), Float(Get32(bytes, at + 8)));
        node.nSegment = static_cast<int32_t>(Get32(bytes, at + 12));
        if (record == kRiverRecord) {
            node.fLWidth = Float(Get32(bytes, at + 16));
            node.fRWidth = Float(Get32(bytes, at + 20));
        }
    }
    return nodes;
}

}  // namespace OrvaneEngine::PackedNodes
