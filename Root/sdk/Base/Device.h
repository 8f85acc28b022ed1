#pragma once
// Device and application facts the SDK layer reads, behind one replaceable instance so tests
// set them: reachability, device id, system language, network interfaces, quitting.
#include <memory>
#include <string>
#include <vector>

namespace VornSpace {

struct NetInterface {
    std::string name;
    std::string physicalAddress;  // 12 upper-case hex digits; empty when the interface has none
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
};

class IDeviceFacts {
public:
    virtual ~IDeviceFacts() = default;
    // 0 unreachable, 1 through the carrier's data network, 2 through a local network.
    virtual int NetworkReachability() = 0;
    virtual std::string DeviceUniqueIdentifier() = 0;
    // The platform's name of the system language ("English", "ChineseTraditional", ...).
    virtual std::string SystemLanguage() = 0;
    virtual std::vector<NetInterface> NetworkInterfaces() = 0;
    virtual bool SupportsIPv6() = 0;
    virtual void Quit() = 0;
};

// The host's facts: interfaces from the operating system, the rest from the platform layer.
class HostDeviceFacts : public IDeviceFacts {
public:
    int NetworkReachability() override;
    std::string DeviceUniqueIdentifier() override;
    std::string SystemLanguage() override;
    std::vector<NetInterface> NetworkInterfaces() override;
    bool SupportsIPv6() override;
    void Quit() override;
};

class DeviceFacts {
public:
    static std::shared_ptr<IDeviceFacts> Get();
    // nullptr restores the host's facts.
    static void Set(std::shared_ptr<IDeviceFacts> facts);
};

}  // namespace VornSpace
