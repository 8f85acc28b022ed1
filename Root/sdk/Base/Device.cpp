/*
 * Reads device facts from the operating system and keeps the one instance that the SDK layer asks.
 * DeviceFacts::Get creates the host version on first use, and Set swaps it under the same lock.
 * Callers hold a shared pointer, so an instance already handed out survives a swap.
 */
#include "Root/sdk/Base/Device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace VornSpace {
namespace {

std::mutex factsLock;
std::shared_ptr<IDeviceFacts> facts;

// Returns the entry with this name, adding an empty one if there is none. The reference points
// into the vector and may dangle after the next insertion, so use it only until the next call.
NetInterface& Find(std::vector<NetInterface>& list, const std::string& name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const NetInterface& n) { return n.name == name; });
    if (it != list.end()) return *it;
    list.push_back({name, {}, {}, {}});
    return list.back();
}

}  // namespace

int HostDeviceFacts::NetworkReachability() { return 2; }

std::string HostDeviceFacts::DeviceUniqueIdentifier() {
    char host[256] = {0};
    // One byte is held back because a truncated name may come without a terminator; the zeroed
    // buffer supplies it.
    gethostname(host, sizeof host - 1);
    return host;
}

std::string HostDeviceFacts::SystemLanguage() {
    const char* lang = std::getenv("LANG");
    std::string l = lang ? lang : "";
    // Matches by prefix, so "en_US.UTF-8" gives English. An unset LANG becomes empty text and ends
    // as Unknown.
    if (l.rfind("en", 0) == 0) return "English";
    if (l.rfind("fr", 0) == 0) return "French";
    if (l.rfind("de", 0) == 0) return "German";
    if (l.rfind("ja", 0) == 0) return "Japanese";
    if (l.rfind("ko", 0) == 0) return "Korean";
    if (l.rfind("ru", 0) == 0) return "Russian";
    if (l.rfind("vi", 0) == 0) return "Vietnamese";
    // Must stand before the plain "zh" test, which would also match "zh_TW" and report it as
    // simplified.
    if (l.rfind("zh_TW", 0) == 0 || l.rfind("zh_HK", 0) == 0) return "ChineseTraditional";
    if (l.rfind("zh", 0) == 0) return "ChineseSimplified";
    return "Unknown";
}

std::vector<NetInterface> HostDeviceFacts::NetworkInterfaces() {
    std::vector<NetInterface> list;
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0) return list;
    // The system lists one entry per address, so an interface with a hardware address and two IP
    // addresses appears three times and is merged by name.
    for (ifaddrs* a = head; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_name) continue;
        NetInterface& n = Find(list, a->ifa_name);
        int family = a->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            auto* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
            bool allZero = true;
            std::string hex;
            // sll_addr holds eight bytes, so the reported length is capped at that.
            for (int i = 0; i < ll->sll_halen && i < 8; ++i) {
                char b[3];
                std::snprintf(b, sizeof b, "%02X", ll->sll_addr[i]);
                hex += b;
                if (ll->sll_addr[i]) allZero = false;
            }
            // A loopback reports zeros: no physical address.
            if (!allZero && hex.size() == 12) n.physicalAddress = hex;
        } else if (family == AF_INET || family == AF_INET6) {
            char buf[INET6_ADDRSTRLEN] = {0};
            const void* src = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr)
                                                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr);
            if (inet_ntop(family, src, buf, sizeof buf)) (family == AF_INET ? n.ipv4 : n.ipv6).push_back(buf);
        }
    }
    freeifaddrs(head);
    return list;
}

bool HostDeviceFacts::SupportsIPv6() {
    // Opening a socket shows that the system knows the address family, not that an IPv6 network is
    // reachable.
    int fd = socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void HostDeviceFacts::Quit() {}

std::shared_ptr<IDeviceFacts> DeviceFacts::Get() {
    std::lock_guard<std::mutex> guard(factsLock);
    if (!facts) facts = std::make_shared<HostDeviceFacts>();
    return facts;
}

void DeviceFacts::Set(std::shared_ptr<IDeviceFacts> replacement) {
    std::lock_guard<std::mutex> guard(factsLock);
    facts = std::move(replacement);
}

}  // namespace VornSpace
