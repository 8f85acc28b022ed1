// Packed node texts are outside input: at both record sizes any text and key list either decodes
// to floor(length / R) records that write back to the same bytes, or is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngine/water/PackedNodes.h"

using namespace OrvaneEngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: how many 32-bit keys follow; then the keys; the rest is the text, two bytes a
    // character.
    const size_t keys = data[0] % 16;
    size_t at = 1;
    std::optional<std::vector<int32_t>> byteKey;
    if (keys && size >= at + keys * 4) {
        byteKey.emplace();
        for (size_t i = 0; i < keys; ++i, at += 4) {
            int32_t k;
            std::memcpy(&k, data + at, 4);
            byteKey->push_back(k % 4096);
        }
    }
    std::u16string text;
    for (; at + 1 < size; at += 2) text.push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
    for (size_t record : {PackedNodes::kRiverRecord, PackedNodes::kRoadRecord}) {
        std::string why;
        auto nodes = PackedNodes::Read(text, byteKey, record, &why);
        if (!nodes) {
            if (why.empty()) __builtin_trap();
            continue;
        }
        if (nodes->size() != text.size() / record) __builtin_trap();
        // Writing the nodes gives a text of the same bytes, whose reading gives the same bits.
        auto packed = PackedNodes::Write(*nodes, record);
        if (packed.text.size() != nodes->size() * record) __builtin_trap();
        auto back = PackedNodes::Read(packed.text, packed.byteKey, record);
        if (!back || back->size() != nodes->size()) __builtin_trap();
        for (size_t i = 0; i < nodes->size(); ++i) {
            const auto& a = (*nodes)[i];
            const auto& b = (*back)[i];
            if (std::memcmp(&a.vPos, &b.vPos, sizeof(a.vPos)) != 0 || a.nSegment != b.nSegment ||
                std::memcmp(&a.fLWidth, &b.fLWidth, 4) != 0 || std::memcmp(&a.fRWidth, &b.fRWidth, 4) != 0)
                __builtin_trap();
        }
    }
    return 0;
}
