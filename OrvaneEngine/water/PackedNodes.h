#pragma once
// The packed node form shared by the river and road files: node records of R bytes (24 for a
// river: x, y, z, segments, left and right width factors; 16 for a road: x, y, z, segments),
// little-endian, kept as text with one character per byte. A byte 0 is written as the
// character '0'; the positions of real '0' bytes are listed apart (the byte keys, null when
// there is none).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Math/Vector.h"

namespace OrvaneEngine::PackedNodes {

inline constexpr std::size_t kRiverRecord = 24;
inline constexpr std::size_t kRoadRecord = 16;
// The most records a packed text may hold (the sample cap of the curves: more nodes could
// never be sampled).
inline constexpr std::size_t kMaxRecords = 1'000'000;

struct Node {
    Platform::Vec3 vPos;
    int32_t nSegment = 0;
    float fLWidth = 0;  // river records only
    float fRWidth = 0;
};

struct Packed {
    std::u16string text;
    std::optional<std::vector<int32_t>> byteKey;
};

// Indexes of the characters equal to c, ascending; null when there is none.
std::optional<std::vector<int32_t>> SpecialList(const std::u16string& chars, char16_t c);

// record is kRiverRecord or kRoadRecord (anything else writes nothing).
Packed Write(const std::vector<Node>& nodes, std::size_t record);

// The nodes of a packed text: none for a null text or one shorter than a record, a short tail
// ignored. Null (with the reason in *error) when a byte key lies outside the text or the text
// is above kMaxRecords records.
std::optional<std::vector<Node>> Read(const std::optional<std::u16string>& text,
                                      const std::optional<std::vector<int32_t>>& byteKey, std::size_t record,
                                      std::string* error = nullptr);

}  // namespace OrvaneEngine::PackedNodes
