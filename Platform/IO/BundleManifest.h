#pragma once
// The manifest of a set of bundles: every bundle's file name (name + bundle suffix) in order with
// its direct dependencies. The manifest bundle holds it as its one asset, "manifest" at the path
// "manifest.manifest"; the file is JSON:
//   {"bundles": [{"name": "base.ovb", "dependencies": []},
//                {"name": "ui/common.ovb", "dependencies": ["base.ovb"]}]}
// Names are unique and every dependency names a listed bundle.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Object.h"

namespace Platform {

class BundleManifest : public Object {
public:
    static constexpr const char* kAssetName = "manifest";
    static constexpr const char* kAssetPath = "manifest.manifest";

    struct Entry {
        std::string name;
        std::vector<std::string> dependencies;
    };

    // AssetError naming the member at fault.
    static std::shared_ptr<BundleManifest> FromJson(const Json& j);
    static std::shared_ptr<BundleManifest> Make(std::vector<Entry> entries);
    Json ToJson() const;

    std::vector<std::string> GetAllAssetBundles() const;
    // Nothing for a bundle that is not listed.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // Depth first in listed order: each dependency, then its own, each once; never the bundle
    // itself, so cycles end.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

protected:
    void ReleaseAssetData() override {
        entries_.clear();
        byName_.clear();
    }

private:
    std::vector<Entry> entries_;
    std::map<std::string, size_t, std::less<>> byName_;
};
ORVANE_REFLECT(BundleManifest) { b.NoFactory(); }

}  // namespace Platform
