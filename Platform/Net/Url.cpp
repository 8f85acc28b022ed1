/*
 * Rewrites URL text byte by byte and returns a new string each time, with no state and no network
 * access. Escape and Unescape form a pair for single values, and EncodeForm builds its body from
 * Escape, so an "&" or "=" inside a field cannot pass for a separator. EscapePath takes a whole
 * address and Mask hides parts of one.
 */
#include "Platform/Net/Url.h"

namespace Platform::Url {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string Escape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Read as unsigned: where char is signed, a byte above 0x7F would be negative and index hex
    // out of range. The byte 0xC3 gives "%C3".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. A "%4" at the end of the text fails the
            // length test and is copied as written.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        out += Escape(key);
        out += '=';
        out += Escape(value);
    }
    return out;
}

std::string EscapePath(const std::string& url) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Mask(const std::string& url) {
    std::string out = url;
    size_t scheme = out.find("://");
    size_t authority = scheme == std::string::npos ? std::string::npos : scheme + 3;
    if (authority != std::string::npos) {
        size_t end = out.find_first_of("/?#", authority);
        if (end == std::string::npos) end = out.size();
        size_t at = out.rfind('@', end - 1);
        if (at != std::string::npos && at >= authority && end > authority) out.replace(authority, at - authority, "***");
    }
    // Searched only now, because the replacement above may have moved the query.
    size_t query = out.find_first_of("?#", authority == std::string::npos ? 0 : authority);
    if (query != std::string::npos && out[query] == '?') {
        size_t end = out.find('#', query);
        if (end == std::string::npos) end = out.size();
        if (end > query + 1) out.replace(query + 1, end - query - 1, "***");
    }
    return out;
}

}  // namespace Platform::Url
