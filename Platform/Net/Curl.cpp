#include "Platform/Net/Curl.h"

#include <curl/curl.h>

#include <mutex>

namespace Platform::NetDetail {

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace Platform::NetDetail
