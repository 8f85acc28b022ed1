#pragma once
// URL text helpers shared by the web clients: one escape pair, the form encoding, the escape of
// an address as it is sent and its masked form for log lines; URL parts and the desktop opener.
#include <functional>
#include <optional>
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

// Parts of an absolute URL, by libcurl's URL parser (any scheme): the scheme in lower case, and
// the host name (an IPv6 address keeps its brackets). nullopt when the text does not parse as an
// absolute URL or the part is absent or empty ("file:///x" has no host).
std::optional<std::string> Scheme(const std::string& url);
std::optional<std::string> Host(const std::string& url);

// All parts of an absolute URL at once, by the same parser: scheme (lower case) and host as
// above, the port (the scheme's default when none is written, 0 when the scheme has none), the
// path ("/" when empty) and the query without "?" (empty when absent). nullopt for a text that
// is not an absolute URL with a host.
struct UrlParts {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;
    std::string query;
};
std::optional<UrlParts> Split(const std::string& url);

// Hands a URL to the desktop's opener: "xdg-open" started with posix_spawnp from an argument
// vector, never through a shell, so no text of the URL can become a command. Every call is
// recorded (OpenedUrls). False when the opener could not be started, and for an empty text or
// one that starts with "-" (the opener would read it as an option).
bool OpenUrl(const std::string& url);
// Tests: the URLs given to OpenUrl, oldest first.
std::vector<std::string> OpenedUrls();
// Tests: replaces the opener (empty: xdg-open again) and forgets the recorded URLs.
void SetOpener(std::function<bool(const std::string& url)> opener);

}  // namespace Platform::Url
