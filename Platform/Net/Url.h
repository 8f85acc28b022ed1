#pragma once
// URL text helpers shared by the web clients: one escape pair and the form encoding.
#include <string>
#include <utility>
#include <vector>

namespace Platform::Url {

// Percent-escapes every byte outside A-Z a-z 0-9 - _ . ~ (upper-case hex); a blank becomes "+".
std::string Escape(const std::string& text);
// Reverses Escape: "%XX" becomes its byte, "+" a blank; a broken "%" sequence stays as written.
std::string Unescape(const std::string& text);
// application/x-www-form-urlencoded body: fields escaped and joined in the given order.
std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace Platform::Url
