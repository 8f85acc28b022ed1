#pragma once
// URL text helpers shared by the web clients: one escape pair, the form encoding, the escape of
// an address as it is sent and its masked form for log lines.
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
// An address as it goes on the wire: blanks, control characters and bytes above 0x7E become
// "%XX" (upper-case hex); every other byte stays, "%XX" escapes already there included.
std::string EscapePath(const std::string& url);
// An address for log lines: the user part ("user:password@") and the query become "***", since
// either may carry a signed token. Text without a scheme is treated as a path.
std::string Mask(const std::string& url);

}  // namespace Platform::Url
