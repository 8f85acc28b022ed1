/*
 * Collects web roots from a JSON list and picks one by a running counter. Append checks and stores
 * the roots, and Pick turns the counter into an index, so successive choices rotate through the
 * list.
 */
#include "Root/sdk/Update/UpdateServers.h"

#include "Platform/IO/SafePath.h"
#include "Platform/Net/Url.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

bool UpdateServers::Append(const Platform::Json* cdns, std::vector<std::string>& servers, int32_t& counter) {
    if (!cdns || !cdns->is_array() || cdns->empty()) {
        Log::e("cdn地址无效！");
        return false;
    }
    // Added as unsigned because signed overflow is undefined: 2147483647 becomes -2147483648. It
    // is raised even if every element is then skipped.
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    bool taken = false;
    for (const auto& item : *cdns) {
        std::string root = VornUtils::ValueText(item);
        if (root.empty()) continue;
        if (root.back() == '/') root.pop_back();
        // The downloader also reads file:// URLs and local paths: a server-named root must be web.
        auto scheme = Platform::Url::Scheme(root);
        if (!scheme || (*scheme != "http" && *scheme != "https")) {
            Log::e("content server skipped, its scheme is not http or https: " +
                   Platform::SafePath::Printable(Log::RedactText(root)));
            continue;
        }
        servers.push_back(root);
        taken = true;
    }
    return taken;
}

std::string UpdateServers::Pick(const std::vector<std::string>& servers, int32_t counter) {
    if (servers.empty()) return "";
    const auto count = static_cast<int64_t>(servers.size());
    int64_t index = static_cast<int64_t>(counter) % count;
    // In C++ the remainder takes the counter's sign: -2147483648 with 3 servers gives -2, which
    // becomes index 1.
    if (index < 0) index += count;
    return servers[static_cast<size_t>(index)];
}

}  // namespace VornSpace
