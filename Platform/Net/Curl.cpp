#include "Platform/Net/Curl.h"

#include <curl/curl.h>

#include <mutex>

#include "Platform/Net/Net.h"

namespace Platform {

namespace {
struct Settings {
    std::mutex lock;
    std::string caFile;
};
Settings& TheSettings() {
    static Settings* s = new Settings;  // used by requests still running while statics go
    return *s;
}
}  // namespace

namespace NetDetail {

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplySettings(CURL* easy) {
    std::string ca = Net::CaFile();
    // libcurl copies the text; the system's certificate folder (CAPATH) stays in use beside it.
    if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
}

}  // namespace NetDetail

namespace Net {

void SetCaFile(const std::string& path) {
    std::lock_guard<std::mutex> l(TheSettings().lock);
    TheSettings().caFile = path;
}

std::string CaFile() {
    std::lock_guard<std::mutex> l(TheSettings().lock);
    return TheSettings().caFile;
}

}  // namespace Net

}  // namespace Platform
