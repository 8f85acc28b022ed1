// The whole split of an absolute URL through libcurl's parser.
#include <curl/curl.h>

#include "Platform/Net/Curl.h"
#include "Platform/Net/Url.h"
#include "Platform/Text/Strings.h"

namespace Platform::Url {
namespace {

// Frees the parser handle on every return path of Split. h is null when libcurl could not allocate
// it. A copy would free the same handle twice.
struct Handle {
    CURLU* h = curl_url();
    ~Handle() { curl_url_cleanup(h); }
};

// Unlike a missing part, an empty one comes back as an empty string; Split decides what that means
// for each part.
std::optional<std::string> Get(CURLU* h, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    std::optional<std::string> out;
    if (curl_url_get(h, part, &value, flags) == CURLUE_OK && value) out = value;
    curl_free(value);
    return out;
}

}  // namespace

std::optional<UrlParts> Split(const std::string& url) {
    if (url.find('\0') != std::string::npos) return std::nullopt;
    NetDetail::EnsureCurl();
    Handle u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = Get(u.h, CURLUPART_SCHEME);
    auto host = Get(u.h, CURLUPART_HOST);
    if (!scheme || scheme->empty() || !host || host->empty()) return std::nullopt;
    UrlParts parts;
    parts.scheme = Strings::Lower(*scheme);
    parts.host = *host;
    if (auto port = Get(u.h, CURLUPART_PORT, CURLU_DEFAULT_PORT))
        parts.port = Strings::ParseInteger<int>(*port).value_or(0);
    parts.path = Get(u.h, CURLUPART_PATH).value_or("/");
    if (parts.path.empty()) parts.path = "/";
    parts.query = Get(u.h, CURLUPART_QUERY).value_or("");
    return parts;
}

}  // namespace Platform::Url
