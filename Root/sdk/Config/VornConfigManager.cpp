#include "Root/sdk/Config/VornConfigManager.h"

#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Base/Host.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {

VornConfigManager& VornConfigManager::Instance() {
    std::lock_guard<std::mutex> guard(lock_);
    if (_instance) return *_instance;
    VornConfig::LoadSettings();
    auto text = Host::Get()->LoadText(VornConfigScriptable::RESOURCE);
    if (!text) {
        Log::e(std::string("VornConfigManager: 未找到配置资源 ") + VornConfigScriptable::RESOURCE);
        throw InvalidOperationException(std::string("the configuration asset is not packed: ") + VornConfigScriptable::RESOURCE);
    }
    Platform::Json record = Platform::Json::parse(*text, nullptr, false);
    std::unique_ptr<VornConfigManager> m(new VornConfigManager());
    try {
        m->ConfigScriptable = VornConfigScriptable::FromJson(record);
    } catch (const std::exception& e) {
        Log::e(std::string("VornConfigManager: ") + e.what());
        throw InvalidOperationException(e.what());
    }
    m->isEnableScriptableObj = m->ConfigScriptable.isEnableScriptableObject;
    _instance = std::move(m);
    return *_instance;
}

std::string VornConfigManager::GetDomain() const { return isEnableScriptableObj ? ConfigScriptable.domain : VornConfig::domain; }

std::string VornConfigManager::GetChannelId() const {
    return isEnableScriptableObj ? ConfigScriptable.channelId : VornConfig::channelId;
}

bool VornConfigManager::IsLandscape() const {
    return isEnableScriptableObj ? ConfigScriptable.isLandscape : VornConfig::isLandscape;
}

bool VornConfigManager::IsInHouse() const { return isEnableScriptableObj ? ConfigScriptable.inHouse : VornConfig::inHouse; }

void VornConfigManager::ResetForTests() {
    std::lock_guard<std::mutex> guard(lock_);
    _instance.reset();
}

}  // namespace VornSpace
