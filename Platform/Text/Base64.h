#pragma once
// Strict standard base64 (padding optional): nothing when any character is off.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform::Base64 {

std::optional<std::vector<uint8_t>> Decode(std::string_view text);

}  // namespace Platform::Base64
