// remotepack: writes remote packages and their catalogue "ABConfig.bytes" from a JSON layout of
// bundle files (as bundlepack writes them).
//
//   remotepack <layout.json> <out folder>
//
// layout: {"root": "<folder of the bundle files; relative to the layout's folder>",
//          "packages": [{"path": "a.bytes", "priority": 1},
//                       {"path": "packs/ui.pack", "packer": "default" | "zip", "priority": 2,
//                        "bundles": ["ui/main", "ui/icons"]}],
//          "groups": [{"name": "g", "packages": ["a.bytes"], "children": [...]}]}
// A package without "bundles" is the single bundle file at its path; one with "bundles" packs
// those files (default packer unless "zip"). Each package is written at its path under the out
// folder with its size and CRC in the catalogue. Equal input gives equal bytes.
// Anything wrong is one line "remotepack: <where>: <why>" and exit 1.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Reflect/Json.h"
#include "Remotepackage/Package/RemoteResConfig.h"
#include "Remotepackage/Packer/PackageDefaultPacker.h"
#include "Remotepackage/Packer/PackageUtils.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"

namespace {

namespace fs = std::filesystem;
using Json = Platform::Json;
using namespace Remotepackage;

// Builds every package and the catalogue in memory first, then writes them out. main packs or
// copies each entry's files, fills a PackageInfo and registers it with the config; a map from path
// to that same info then lets AddGroups attach packages to nested groups, so packages must be read
// before groups. The helpers check one JSON value or path at a time and throw Failure naming the
// place, which main prints as its error line.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The at prefix brings its own separator, so "packages[2]." and "path" give "packages[2].path:
// missing". The result refers into object, which must outlive it.
const Json& Member(const Json& object, const char* name, const std::string& at) {
    if (!object.is_object() || !object.contains(name)) throw Failure(at + name + ": missing");
    return object[name];
}

std::string Text(const Json& object, const char* name, const std::string& at) {
    const Json& v = Member(object, name, at);
    if (!v.is_string()) throw Failure(at + name + ": a text is needed");
    return v.get<std::string>();
}

// Join returns nothing when it refuses the relative path and leaves its reason in why, which goes
// into the message.
fs::path Under(const fs::path& root, const std::string& relative, const std::string& at) {
    std::string why;
    auto p = Platform::SafePath::Join(root, relative, &why);
    if (!p) throw Failure(at + ": \"" + relative + "\": " + why);
    return *p;
}

// The add callback lets one function serve each depth: main passes config.AddGroup for the top
// list, and a recursive call passes AddGroup of the group just made. Place names grow with the
// depth, as in "groups[0].children[1].name".
void AddGroups(const Json& list, const std::string& at, const std::map<std::string, std::shared_ptr<PackageInfo>>& byPath,
               const std::function<std::shared_ptr<PackageGroupInfo>(const std::string&)>& add) {
    if (!list.is_array()) throw Failure(at + ": a list is needed");
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string where = at + "[" + std::to_string(i) + "].";
        auto group = add(Text(list[i], "name", where));
        if (list[i].contains("packages")) {
            const Json& packages = list[i]["packages"];
            if (!packages.is_array()) throw Failure(where + "packages: a list is needed");
            for (const auto& p : packages) {
                // An entry that is no text is treated like an unknown path, so one message covers
                // both.
                auto it = p.is_string() ? byPath.find(p.get<std::string>()) : byPath.end();
                if (it == byPath.end()) throw Failure(where + "packages: " + p.dump() + " is no package of the layout");
                group->AbList.push_back(it->second);
            }
        }
        if (list[i].contains("children"))
            AddGroups(list[i]["children"], where + "children", byPath,
                      [&](const std::string& name) { return group->AddGroup(name); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: remotepack <layout.json> <out folder>\n");
        return 2;
    }
    const fs::path layoutPath = argv[1];
    const fs::path out = argv[2];
    try {
        // The last argument turns parse exceptions off: bad JSON comes back as a discarded value,
        // so the failure can name the layout file.
        Json layout = Json::parse(Platform::Files::ReadAllText(layoutPath), nullptr, false);
        if (layout.is_discarded() || !layout.is_object()) throw Failure(layoutPath.string() + ": not a JSON object");
        fs::path root = layout.contains("root") ? fs::path(Text(layout, "root", "")) : fs::path(".");
        // With "work/layout.json" and root "built", bundles are read from "work/built", whatever
        // the working directory is. An absolute root is used as it stands.
        if (root.is_relative()) root = layoutPath.parent_path() / root;

        RemoteResConfig config;
        std::map<std::string, std::shared_ptr<PackageInfo>> byPath;
        std::vector<std::pair<fs::path, std::vector<uint8_t>>> written;
        const Json& packages = Member(layout, "packages", "");
        if (!packages.is_array()) throw Failure("packages: a list is needed");
        PackageDefaultPacker defaultPacker;
        PackageZIPPacker zipPacker;
        for (size_t i = 0; i < packages.size(); ++i) {
            const std::string at = "packages[" + std::to_string(i) + "].";
            const Json& p = packages[i];
            const std::string path = Text(p, "path", at);
            const fs::path target = Under(out, path, at + "path");
            std::shared_ptr<PackageInfo> info;
            Platform::MemoryStream content;
            if (p.contains("bundles")) {
                const Json& bundles = p["bundles"];
                if (!bundles.is_array()) throw Failure(at + "bundles: a list is needed");
                PackFileList files;
                std::vector<std::string> names;
                for (const auto& b : bundles) {
                    if (!b.is_string()) throw Failure(at + "bundles: " + b.dump() + " is no text");
                    files.emplace_back(b.get<std::string>(), Under(root, b.get<std::string>(), at + "bundles").string());
                    names.push_back(b.get<std::string>());
                }
                const std::string packer = p.contains("packer") ? Text(p, "packer", at) : "default";
                if (packer == "default") defaultPacker.Pack(files, content);
                else if (packer == "zip") zipPacker.Pack(files, content);
                else throw Failure(at + "packer: \"" + packer + "\" is neither default nor zip");
                auto multi = std::make_shared<MultiABPackageInfo>();
                multi->AbList(std::move(names));
                info = multi;
            } else {
                // Without bundles the path serves twice: it is read under root here and written
                // under out later, with the bytes unchanged.
                auto bytes = Platform::Files::ReadAllBytes(Under(root, path, at + "path"));
                content.Write(bytes.data(), bytes.size());
                info = std::make_shared<SingleABPackageInfo>();
            }
            // Size is a signed 32-bit number, so this must come before the cast below: 2147483647
            // bytes pass, 2147483648 are refused.
            if (content.Length() > INT32_MAX) throw Failure(at + "path: \"" + path + "\" is 2 GiB or more");
            info->Path = path;
            // Ids are positions in the packages list: the third entry gets 2, and reordering the
            // list changes ids.
            info->Id = static_cast<int32_t>(i);
            info->Size = static_cast<int32_t>(content.Length());
            info->Priority = p.contains("priority") && p["priority"].is_number_integer() ? p["priority"].get<int32_t>() : 0;
            // Writing moved the position on; the CRC has to start from the first byte.
            content.Position(0);
            info->Crc = PackageUtils::StreamCrc(content);
            // emplace keeps the first entry and reports false for a known path, so a repeated path
            // is an error instead of two packages written to one target.
            if (!byPath.emplace(path, info).second) throw Failure(at + "path: \"" + path + "\" twice");
            try {
                config.AddRemotePackage(info);
            } catch (const std::exception& e) {
                throw Failure(at + "bundles: " + e.what());
            }
            written.emplace_back(target, content.ToArray());
        }
        if (layout.contains("groups"))
            AddGroups(layout["groups"], "groups", byPath, [&](const std::string& name) { return config.AddGroup(name); });
        // Serialised before the first write, so a failure here leaves the out folder untouched.
        std::vector<uint8_t> catalogue = config.ToBytes();

        // Everything is known to be right before anything is written.
        for (const auto& [target, bytes] : written) {
            Platform::Files::CreateDirectories(target.parent_path());
            Platform::Files::WriteAtomic(target, bytes.data(), bytes.size());
        }
        // Still needed when the package list is empty, as the loop then made no folder.
        Platform::Files::CreateDirectories(out);
        // The catalogue goes last, so a failed package write ends the run before a new catalogue
        // can list that package.
        Platform::Files::WriteAtomic(out / "ABConfig.bytes", catalogue.data(), catalogue.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "remotepack: %s\n", e.what());
        return 1;
    }
    return 0;
}
