#pragma once
// Runs one load callback of the asset layer: what it raises is logged with its stack through the
// core logger and the dispatch goes on with the next one.
#include <exception>

#include "OrvaneEngineCore/Log/Log.h"

namespace AssetBundleManager {

template <typename Cb, typename... A>
void Guarded(const Cb& cb, const A&... args) {
    if (!cb) return;
    try {
        cb(args...);
    } catch (const std::exception& e) {
        OrvaneEngineCore::Log::Error(e);
    } catch (...) {
        OrvaneEngineCore::Log::Error("a load callback raised an error that is no exception");
    }
}

}  // namespace AssetBundleManager
