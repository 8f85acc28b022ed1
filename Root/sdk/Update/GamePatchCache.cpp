/*
 * Keeps the process-wide choice of content servers and hot version. Init rebuilds the server list
 * and moves a counter on, and GetBaseCdn reduces that counter to an index, so successive checks
 * take the servers in turn. IsInit tells whether both halves of the choice are present.
 */
#include "Root/sdk/Update/GamePatchCache.h"

#include "Platform/IO/SafePath.h"
#include "Platform/Net/Url.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

// WebRequest also reads file:// URLs and local paths: a server-named root must be web.
bool IsWebRoot(const std::string& root) {
    auto scheme = Platform::Url::Scheme(root);
    return scheme && (*scheme == "http" || *scheme == "https");
}

}  // namespace

void GamePatchCache::Init(const Platform::Json* cdns, const std::string& hotVersion) {
    // Emptied before the check, so after a refused list IsInit is false although hotVer keeps its
    // value.
    baseCdns.clear();
    if (!cdns || !cdns->is_array() || cdns->empty()) {
        Log::e("cdn地址无效！");
        return;
    }
    // Wraps instead of overflowing; the index below stays within the list either way.
    requestCount = static_cast<int32_t>(static_cast<uint32_t>(requestCount) + 1u);
    for (const auto& item : *cdns) {
        std::string root = VornUtils::ValueText(item);
        if (root.empty()) continue;
        if (root.back() == '/') root.pop_back();
        if (!IsWebRoot(root)) {
            Log::e("content server skipped, its scheme is not http or https: " +
                   Platform::SafePath::Printable(Log::RedactText(root)));
            continue;
        }
        baseCdns.push_back(root);
    }
    hotVer = hotVersion;
}

bool GamePatchCache::IsInit() { return !baseCdns.empty() && hotVer && !hotVer->empty(); }

std::string GamePatchCache::GetHotVer() { return hotVer.value_or(""); }

std::string GamePatchCache::GetBaseCdn() {
    if (baseCdns.empty()) return "";
    const auto count = static_cast<int64_t>(baseCdns.size());
    int64_t index = static_cast<int64_t>(requestCount) % count;
    // With 3 servers the first Init gives index 0 and the fourth 3 % 3 = 0 again; after the wrap,
    // -2147483648 % 3 is -2, which becomes 1.
    if (index < 0) index += count;
    return baseCdns[static_cast<size_t>(index)];
}

void GamePatchCache::ResetForTests() {
    baseCdns.clear();
    hotVer.reset();
    requestCount = -1;
}

}  // namespace VornSpace
