#pragma once
// Process-wide libcurl set-up shared by both HTTP clients (internal to Platform/Net).
#include <algorithm>
#include <cctype>
#include <string>

namespace Platform::NetDetail {

// Header names compare without case.
inline bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Initialises libcurl once, before the first handle is made on any thread.
void EnsureCurl();

}  // namespace Platform::NetDetail
