#pragma once
// The load state of an asset-layer record (a bundle, an asset, a resource, a sprite folder).
#include <cstdint>
#include <string>

namespace AssetBundleManager {

enum class LoadState : int32_t { Unloaded = 0, Waiting = 1, Loading = 2, Loaded = 3, Dispatch = 4 };

// The member's name, as log lines print a state; the number for any other value.
std::string LoadStateName(LoadState state);

}  // namespace AssetBundleManager
