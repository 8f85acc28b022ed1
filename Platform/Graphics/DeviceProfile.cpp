#include "Platform/Graphics/DeviceProfile.h"

#include <mutex>

#include "Platform/Graphics/FrameRecord.h"

namespace Platform {

namespace {
std::mutex g_profileLock;
DeviceProfile g_profile;
}  // namespace

void GraphicsDevice::SetProfile(const DeviceProfile& profile) {
    std::lock_guard<std::mutex> lock(g_profileLock);
    g_profile = profile;
}

DeviceProfile GraphicsDevice::profile() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return g_profile;
}

}  // namespace Platform
