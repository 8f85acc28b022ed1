#include "Root/sdk/Kit/VornLocalizationManager.h"

namespace VornSpace {

std::string VornLocalizationManager::GetLocalText(const std::string& key) {
    if (key.empty()) return key;
    std::lock_guard<std::mutex> guard(textsLock_);
    auto it = localizationTexts_.find(key);
    return it == localizationTexts_.end() ? key : it->second;
}

}  // namespace VornSpace
