#pragma once
// Chooses between the packed asset "VornConfigScriptable" and the built-in defaults. The asset's
// enabled flag is read once, when the manager is created; later changes of it have no effect.
#include <memory>
#include <mutex>
#include <string>

#include "Root/sdk/Config/VornConfigScriptable.h"

namespace VornSpace {

class VornConfigManager {
public:
    // The first use loads the asset (and the deployment settings of VornConfig). Throws
    // InvalidOperationException when the asset is not packed or unreadable.
    static VornConfigManager& Instance();

    // The loaded asset itself: what the launcher writes into it, every reader sees.
    VornConfigScriptable& GetConfig() { return *ConfigScriptable; }
    std::string GetDomain() const;
    std::string GetChannelId() const;
    bool IsLandscape() const;
    bool IsInHouse() const;

    std::shared_ptr<VornConfigScriptable> ConfigScriptable;
    bool isEnableScriptableObj = true;

    // Registers the asset's record loader with the resources (Instance does it too).
    static void RegisterRecord();
    // Test isolation: the next Instance() creates the manager again.
    static void ResetForTests();

private:
    VornConfigManager() = default;
    static inline std::mutex lock_;
    static inline std::unique_ptr<VornConfigManager> _instance;
};

}  // namespace VornSpace
