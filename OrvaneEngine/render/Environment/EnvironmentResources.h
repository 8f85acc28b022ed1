#pragma once
// Where the environment's assets come from. The authoring tool sets GetAssetPath (asset to its
// project path); the run time leaves it empty.
#include <functional>
#include <string>

#include "Platform/Scene/Object.h"

namespace OrvaneEngine {

using DelegateGetAssetPath = std::function<std::string(const Platform::Object& asset)>;

struct EnvironmentResources {
    static inline DelegateGetAssetPath GetAssetPath;
};

}  // namespace OrvaneEngine
