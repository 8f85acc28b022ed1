#pragma once
// The bundle back end's roots and suffix, which the launcher and the asset facade set and read
// before the back end itself exists.
#include <string>

#include "Platform/App/Application.h"

namespace AssetBundleManager {

class AbManager {
public:
    // Prefixes put directly before bundle file names (so each ends with '/'): the hot-update
    // root, set by the launcher to the patch folder, and a second root set by the game code.
    static inline std::string RESROOT;
    static inline std::string RESROOTZIP;

    // The file suffix of every bundle file.
    static std::string BundleNameSuffix() { return Platform::Application::bundleSuffix(); }
};

}  // namespace AssetBundleManager
