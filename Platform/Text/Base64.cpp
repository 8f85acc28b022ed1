/*
 * Turns base64 text into bytes by shifting six bits per character into an accumulator and taking a
 * byte out whenever eight are waiting.
 */
#include "Platform/Text/Base64.h"

namespace Platform::Base64 {

std::optional<std::vector<uint8_t>> Decode(std::string_view text) {
    while (!text.empty() && text.back() == '=' && text.size() % 4 != 1) {
        text.remove_suffix(1);
        if (text.size() % 4 == 0) return std::nullopt;  // padding where none belongs
    }
    // A lone last character carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = c >= 'A' && c <= 'Z' ? c - 'A'
              : c >= 'a' && c <= 'z' ? c - 'a' + 26
              : c >= '0' && c <= '9' ? c - '0' + 52
              : c == '+' ? 62 : c == '/' ? 63 : -1;
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // The cast drops bits already written: "QQ" holds 12 bits, giving 0x41 and four left
            // over.
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

}  // namespace Platform::Base64
