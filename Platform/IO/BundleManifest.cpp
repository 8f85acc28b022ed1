/*
 * Holds a list of bundles with their dependencies and answers questions about that graph. FromJson
 * checks the shape of the JSON and passes the entries to Make, which checks how they refer to each
 * other. Since Make refuses unlisted dependencies, the queries can follow one without testing the
 * lookup. A decoder for the "manifest" kind is registered during static initialization, so bundles
 * can load a manifest like other assets.
 */
#include "Platform/IO/BundleManifest.h"

#include <set>

#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/SafePath.h"

namespace Platform {

namespace {

// Returns a copy of the text, 1 to 1024 bytes long; at is the member's place in the JSON, used in
// messages.
std::string Name(const Json& v, const std::string& at) {
    if (!v.is_string() || v.get_ref<const std::string&>().empty()) throw AssetError(at + ": a non-empty text is needed");
    if (v.get_ref<const std::string&>().size() > 1024) throw AssetError(at + ": longer than 1024 bytes");
    return v.get<std::string>();
}

// The variable exists only so that its initializer runs. That happens before main in a usual
// build, so SetDecoder cannot depend on setup done there.
[[maybe_unused]] const bool decoderInstalled = [] {
    AssetKinds::SetDecoder("manifest", [](const AssetSource& s) {
        Json j = Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false);
        if (j.is_discarded()) throw AssetError("not a manifest: no JSON");
        return LoadedAsset{BundleManifest::FromJson(j), {}};
    });
    return true;
}();

}  // namespace

std::shared_ptr<BundleManifest> BundleManifest::FromJson(const Json& j) {
    if (!j.is_object()) throw AssetError("not a manifest: no JSON object");
    auto list = j.find("bundles");
    if (list == j.end() || !list->is_array()) throw AssetError("bundles: a list is needed");
    std::vector<Entry> entries;
    entries.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string at = "bundles[" + std::to_string(i) + "]";
        const Json& b = (*list)[i];
        if (!b.is_object()) throw AssetError(at + ": not an object");
        auto name = b.find("name");
        auto deps = b.find("dependencies");
        if (name == b.end()) throw AssetError(at + ".name: missing");
        Entry e{Name(*name, at + ".name"), {}};
        // A bundle without this member has no dependencies; a member that is present but not a
        // list is refused.
        if (deps != b.end()) {
            if (!deps->is_array()) throw AssetError(at + ".dependencies: a list is needed");
            for (size_t d = 0; d < deps->size(); ++d)
                e.dependencies.push_back(Name((*deps)[d], at + ".dependencies[" + std::to_string(d) + "]"));
        }
        entries.push_back(std::move(e));
    }
    return Make(std::move(entries));
}

// All names are entered before any dependency is checked, so a bundle may depend on one listed
// later. Cycles are accepted here and handled in GetAllDependencies.
std::shared_ptr<BundleManifest> BundleManifest::Make(std::vector<Entry> entries) {
    auto m = std::make_shared<BundleManifest>();
    for (size_t i = 0; i < entries.size(); ++i)
        if (!m->byName_.emplace(entries[i].name, i).second)
            throw AssetError("bundles[" + std::to_string(i) + "].name: \"" + SafePath::Printable(entries[i].name) + "\" twice");
    for (size_t i = 0; i < entries.size(); ++i) {
        std::set<std::string_view> seen;
        for (const auto& d : entries[i].dependencies) {
            const std::string at = "bundles[" + std::to_string(i) + "] \"" + SafePath::Printable(entries[i].name) + "\": ";
            if (!m->byName_.count(d)) throw AssetError(at + "depends on \"" + SafePath::Printable(d) + "\", which is not listed");
            if (!seen.insert(d).second) throw AssetError(at + "depends on \"" + SafePath::Printable(d) + "\" twice");
        }
    }
    m->entries_ = std::move(entries);
    m->name = kAssetName;
    return m;
}

Json BundleManifest::ToJson() const {
    Json list = Json::array();
    for (const auto& e : entries_) list.push_back(Json{{"name", e.name}, {"dependencies", e.dependencies}});
    return Json{{"bundles", std::move(list)}};
}

std::vector<std::string> BundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.name);
    return out;
}

// An unknown bundle gives the same empty list as one without dependencies.
std::vector<std::string> BundleManifest::GetDirectDependencies(std::string_view bundle) const {
    auto it = byName_.find(bundle);
    return it == byName_.end() ? std::vector<std::string>{} : entries_[it->second].dependencies;
}

// Walks depth first and lists each bundle when first reached: if A needs B and C, and B needs D,
// the result for A is B, D, C. A dependency can therefore come after the bundle that needs it.
std::vector<std::string> BundleManifest::GetAllDependencies(std::string_view bundle) const {
    std::vector<std::string> out;
    auto root = byName_.find(bundle);
    if (root == byName_.end()) return out;
    // An explicit stack (the graph comes from a file): each entry is a bundle and how many of its
    // dependencies were visited.
    std::vector<bool> seen(entries_.size(), false);
    // Marking the root keeps it out of its own result when a cycle leads back to it.
    seen[root->second] = true;
    std::vector<std::pair<size_t, size_t>> stack{{root->second, 0}};
    while (!stack.empty()) {
        auto& [at, next] = stack.back();
        const auto& deps = entries_[at].dependencies;
        if (next == deps.size()) {
            stack.pop_back();
            continue;
        }
        // Make has checked that the name is listed, so find cannot miss. The count is advanced
        // here because emplace_back below may move the stack and leave at and next dangling.
        size_t dep = byName_.find(deps[next++])->second;
        if (seen[dep]) continue;
        seen[dep] = true;
        out.push_back(entries_[dep].name);
        stack.emplace_back(dep, 0);
    }
    return out;
}

}  // namespace Platform
