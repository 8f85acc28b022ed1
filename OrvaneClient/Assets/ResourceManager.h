#pragma once
// The asset layer's reference keeper in its least form: reference calls do nothing.
#include <string>

namespace AssetBundleManager {

class ResourceManager {
public:
    static ResourceManager& Instance() {
        static ResourceManager instance;
        return instance;
    }
    void AddRefCount(const std::string& path, const std::string& assetName) {}
    void ReduceRefCount(const std::string& path, const std::string& assetName) {}
};

}  // namespace AssetBundleManager
