// bundlepack: packs asset bundles (format 1, docs/assets.md) from a JSON layout, with the manifest
// bundle and the two catalogues the bundle back end reads.
//
//   bundlepack <layout.json> <out folder> [--md5]
//
// layout: {"root": "<folder the sources are read from; relative to the layout's folder>",
//          "bundles": [{"name": "ui/common", "dependencies": ["base"],
//                       "assets": [{"source": "icons.png", "path": "ui/common/icons.png"}]}]}
// An asset's kind is its path's extension's ("kind" may say it again); its name is its source
// file's name without the last extension ("icons"); a texture's sprites come from the sidecar
// "<source>.sprites.json" beside it. Written to the out folder:
//   each bundle as <name><bundle suffix> (folders kept), or with --md5 under its MD5 file name;
//   the manifest bundle "streamingassets" (--md5: the MD5 file name of "streamingassets");
//   "localassetsinfo.txt": every file name written, as the back end forms it, LF-joined;
//   "asset2abname.txt": "[" + bundle + ";" + the MD5 keys of its asset paths joined by "|".
// Manifest and catalogues name bundles plainly in both modes. Equal input packs to equal bytes.
// Anything wrong is one line "bundlepack: <where>: <why>" and exit 1, and nothing is written.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneEngineCore/Compress/MD5Utils.h"
#include "Platform/App/Application.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/Bundle.h"
#include "Platform/IO/BundleManifest.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Text/Strings.h"

namespace {

namespace fs = std::filesystem;
using Platform::Json;

constexpr const char* kManifestBundle = "streamingassets";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const std::string& TextMember(const Json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw Failure(where + key + ": a text is needed");
    return it->get_ref<const std::string&>();
}

const Json& ListMember(const Json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) throw Failure(where + key + ": a list is needed");
    return *it;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The file name the bundle back end looks a bundle file up by.
std::string FileName(const std::string& fileWithSuffix, bool md5) {
    std::string lower = Platform::Strings::Lower(fileWithSuffix);
    return md5 ? AssetBundleManager::ResourceManager::Instance()->GetABFileMD5Path(lower) : lower;
}

// A texture's sprites from the sidecar beside its source, when there is one.
std::optional<std::vector<Platform::SpriteSpec>> Sprites(const fs::path& source) {
    fs::path sidecar = source;
    sidecar += std::string(Platform::AssetKinds::kSpritesSidecar);
    if (!Platform::Files::FileExists(sidecar)) return std::nullopt;
    Json j = Json::parse(Platform::Files::ReadAllText(sidecar), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("sprites"))
        throw Failure(sidecar.filename().string() + ": an object with a list \"sprites\" is needed");
    try {
        return Platform::AssetKinds::ReadSprites(j["sprites"], sidecar.filename().string() + ": sprites");
    } catch (const Platform::AssetError& e) {
        throw Failure(e.what());
    }
}

struct Packed {
    fs::path file;
    std::vector<uint8_t> bytes;
};

}  // namespace

int main(int argc, char** argv) {
    const bool md5 = argc == 4 && std::strcmp(argv[3], "--md5") == 0;
    if (argc != 3 && !md5) {
        std::fprintf(stderr, "usage: bundlepack <layout.json> <out folder> [--md5]\n");
        return 2;
    }
    const fs::path layoutPath = argv[1];
    const fs::path out = argv[2];
    const std::string suffix = Platform::Application::bundleSuffix();
    try {
        Json layout = Json::parse(Platform::Files::ReadAllText(layoutPath), nullptr, false);
        if (layout.is_discarded() || !layout.is_object()) throw Failure(layoutPath.string() + ": not a JSON object");
        fs::path root = TextMember(layout, "root", "");
        if (root.is_relative()) root = layoutPath.parent_path() / root;

        const Json& bundles = ListMember(layout, "bundles", "");
        std::set<std::string> defined;
        for (size_t b = 0; b < bundles.size(); ++b) {
            const std::string at = "bundles[" + std::to_string(b) + "].";
            if (!bundles[b].is_object()) throw Failure("bundles[" + std::to_string(b) + "]: an object is needed");
            const std::string& name = TextMember(bundles[b], "name", at);
            std::string why;
            if (!Platform::SafePath::IsSafeRelative(name, &why)) throw Failure(at + "name: \"" + name + "\": " + why);
            if (name != Platform::Strings::Lower(name)) throw Failure(at + "name: \"" + name + "\" is not in lower case");
            if (name == kManifestBundle) throw Failure(at + "name: \"" + name + "\" is the manifest bundle's");
            if (!defined.insert(name).second) throw Failure(at + "name: \"" + name + "\" twice");
        }

        std::vector<Packed> packed;
        std::vector<Platform::BundleManifest::Entry> manifest;
        std::vector<std::string> localFiles;
        std::string asset2abname;
        for (size_t b = 0; b < bundles.size(); ++b) {
            const std::string at = "bundles[" + std::to_string(b) + "].";
            const Json& bundle = bundles[b];
            const std::string& name = bundle["name"].get_ref<const std::string&>();
            Platform::BundleManifest::Entry entry{name + suffix, {}};
            if (bundle.contains("dependencies")) {
                const Json& deps = ListMember(bundle, "dependencies", at);
                for (size_t d = 0; d < deps.size(); ++d) {
                    const std::string where = at + "dependencies[" + std::to_string(d) + "]";
                    if (!deps[d].is_string() || !defined.count(deps[d].get<std::string>()))
                        throw Failure(where + ": " + deps[d].dump() + " is no bundle of the layout");
                    entry.dependencies.push_back(deps[d].get<std::string>() + suffix);
                }
            }
            std::vector<Platform::BundleSource> sources;
            std::vector<std::string> keys;
            const Json& assets = ListMember(bundle, "assets", at);
            for (size_t i = 0; i < assets.size(); ++i) {
                const std::string where = at + "assets[" + std::to_string(i) + "].";
                if (!assets[i].is_object()) throw Failure(where + ": an object is needed");
                const std::string& sourceName = TextMember(assets[i], "source", where);
                std::string why;
                auto source = Platform::SafePath::Join(root, sourceName, &why);
                if (!source) throw Failure(where + "source: \"" + sourceName + "\": " + why);
                Platform::BundleSource s;
                s.path = TextMember(assets[i], "path", where);
                if (assets[i].contains("kind")) s.kind = TextMember(assets[i], "kind", where);
                s.name = source->stem().string();
                s.bytes = Platform::Files::ReadAllBytes(*source);
                if (Platform::AssetKinds::KindOf(s.path) == "texture") {
                    try {
                        s.sprites = Sprites(*source);
                    } catch (const Failure& e) {
                        throw Failure(where + "source: " + e.what());
                    }
                }
                auto dot = s.path.rfind('.');
                keys.push_back(OrvaneEngineCore::MD5Utils::GetMD5(dot == std::string::npos ? s.path : s.path.substr(0, dot)));
                sources.push_back(std::move(s));
            }
            try {
                packed.push_back({out / FileName(name + suffix, md5), Platform::Bundle::Pack(name, std::move(sources))});
            } catch (const std::exception& e) {
                throw Failure(at.substr(0, at.size() - 1) + " \"" + name + "\": " + e.what());
            }
            localFiles.push_back(FileName(name + suffix, md5));
            if (!keys.empty()) {
                asset2abname += "[" + name + ";";
                for (size_t k = 0; k < keys.size(); ++k) asset2abname += (k ? "|" : "") + keys[k];
            }
            manifest.push_back(std::move(entry));
        }

        std::string manifestText = Platform::BundleManifest::Make(std::move(manifest))->ToJson().dump(2) + "\n";
        packed.push_back({out / FileName(kManifestBundle, md5),
                          Platform::Bundle::Pack(kManifestBundle, {{Platform::BundleManifest::kAssetPath, Platform::BundleManifest::kAssetName,
                                                                    "manifest", Bytes(manifestText)}})});
        localFiles.push_back(FileName(kManifestBundle, md5));
        std::string local;
        for (size_t i = 0; i < localFiles.size(); ++i) local += (i ? "\n" : "") + localFiles[i];
        packed.push_back({out / "localassetsinfo.txt", Bytes(local)});
        packed.push_back({out / "asset2abname.txt", Bytes(asset2abname)});

        for (const auto& p : packed) {
            Platform::Files::CreateDirectories(p.file.parent_path());
            Platform::Files::WriteAtomic(p.file, p.bytes.data(), p.bytes.size());
            std::printf("bundlepack: %s, %zu bytes\n", p.file.string().c_str(), p.bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bundlepack: %s\n", e.what());
        return 1;
    }
    return 0;
}
