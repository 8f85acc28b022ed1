/*
 * Builds the single configuration manager on first use and answers settings queries from either
 * the packed asset or VornConfig. One mutex guards creation and reset.
 */
#include "Root/sdk/Config/VornConfigManager.h"

#include "Root/sdk/Base/Exceptions.h"
#include "Platform/IO/Resources.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {

VornConfigManager& VornConfigManager::Instance() {
    std::lock_guard<std::mutex> guard(lock_);
    if (_instance) return *_instance;
    // Must come before the load: asset fields missing from the record take their defaults from
    // VornConfig when the object is constructed.
    VornConfig::LoadSettings();
    // The lock is held and not recursive, so nothing called from here may call Instance().
    RegisterRecord();
    auto asset = Platform::Resources::Load<VornConfigScriptable>(VornConfigScriptable::RESOURCE);
    if (!asset) {
        Log::e(std::string("VornConfigManager: 未找到或无法读取配置资源 ") + VornConfigScriptable::RESOURCE);
        throw InvalidOperationException(std::string("the configuration asset is not packed: ") + VornConfigScriptable::RESOURCE);
    }
    // _instance is set only after everything succeeded; after a throw the next call tries again.
    std::unique_ptr<VornConfigManager> m(new VornConfigManager());
    m->ConfigScriptable = std::move(asset);
    m->isEnableScriptableObj = m->ConfigScriptable->isEnableScriptableObject;
    _instance = std::move(m);
    return *_instance;
}

// The flag is the copy taken at creation, but the value is read from the live asset.
std::string VornConfigManager::GetDomain() const { return isEnableScriptableObj ? ConfigScriptable->domain : VornConfig::domain; }

std::string VornConfigManager::GetChannelId() const {
    return isEnableScriptableObj ? ConfigScriptable->channelId : VornConfig::channelId;
}

bool VornConfigManager::IsLandscape() const {
    return isEnableScriptableObj ? ConfigScriptable->isLandscape : VornConfig::isLandscape;
}

bool VornConfigManager::IsInHouse() const { return isEnableScriptableObj ? ConfigScriptable->inHouse : VornConfig::inHouse; }

void VornConfigManager::RegisterRecord() {
    Platform::Resources::RegisterRecord<VornConfigScriptable>("VornConfigScriptable", [](const Platform::Json& j) {
        return std::make_shared<VornConfigScriptable>(VornConfigScriptable::FromJson(j));
    });
}

void VornConfigManager::ResetForTests() {
    std::lock_guard<std::mutex> guard(lock_);
    // References handed out by Instance() dangle after this.
    _instance.reset();
}

}  // namespace VornSpace
