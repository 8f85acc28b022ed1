#pragma once
// The content-server list of the zip resources and of the second hot-update form: every choice
// of servers is appended to the list (nothing empties it) and the counter, raised once per
// choice, picks list[counter mod count]. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

struct UpdateServers {
    // For a list with elements: raises counter (wrapping) and appends each element's text without
    // one trailing "/"; empty ones are skipped, and so are roots whose scheme is not http or https
    // (an error line each). Answers whether at least one server was taken from this list. No
    // list, or an empty one: the error "cdn地址无效！" and nothing changes.
    static bool Append(const Platform::Json* cdns, std::vector<std::string>& servers, int32_t& counter);
    // "" without servers, else servers[counter mod count].
    static std::string Pick(const std::vector<std::string>& servers, int32_t counter);
};

}  // namespace VornSpace
