// bundlepack: packs asset bundles (format 1, docs/assets.md) from a JSON layout.
//
//   bundlepack <layout.json> <out folder>
//
// layout: {"root": "<folder the sources are read from; relative to the layout's folder>",
//          "bundles": [{"name": "bytes",
//                       "assets": [{"source": "Game.bytes", "path": "code/game.bytes", "kind": "text"}]}]}
// Each bundle is written to <out folder>/<name><bundle suffix>; an asset's name is its source
// file's name without the last extension ("Game"). Equal input packs to equal bytes. Anything
// wrong is one line "bundlepack: <why>" and exit 1, and no bundle is written.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Bundle.h"
#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"

namespace {

namespace fs = std::filesystem;
using Platform::Json;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bundlepack <layout.json> <out folder>\n");
        return 2;
    }
    const fs::path layoutPath = argv[1];
    const fs::path out = argv[2];
    try {
        Json layout = Json::parse(Platform::Files::ReadAllText(layoutPath), nullptr, false);
        if (layout.is_discarded() || !layout.is_object()) throw Failure(layoutPath.string() + ": not a JSON object");
        fs::path root = TextMember(layout, "root", "");
        if (root.is_relative()) root = layoutPath.parent_path() / root;

        std::vector<std::pair<fs::path, std::vector<uint8_t>>> packed;
        const Json& bundles = ListMember(layout, "bundles", "");
        for (size_t b = 0; b < bundles.size(); ++b) {
            const std::string at = "bundles[" + std::to_string(b) + "].";
            const Json& bundle = bundles[b];
            if (!bundle.is_object()) throw Failure("bundles[" + std::to_string(b) + "]: an object is needed");
            const std::string& name = TextMember(bundle, "name", at);
            if (name.find('/') != std::string::npos || name == "." || name == "..")
                throw Failure(at + "name: \"" + name + "\" is no file name");
            for (const auto& done : packed)
                if (done.first.filename() == name + Platform::Application::bundleSuffix()) throw Failure(at + "name: \"" + name + "\" twice");
            std::vector<Platform::BundleSource> sources;
            const Json& assets = ListMember(bundle, "assets", at);
            for (size_t i = 0; i < assets.size(); ++i) {
                const std::string where = at + "assets[" + std::to_string(i) + "].";
                if (!assets[i].is_object()) throw Failure(where + ": an object is needed");
                Platform::BundleSource s;
                fs::path source = root / TextMember(assets[i], "source", where);
                s.path = TextMember(assets[i], "path", where);
                s.kind = TextMember(assets[i], "kind", where);
                s.name = source.stem().string();
                s.bytes = Platform::Files::ReadAllBytes(source);
                sources.push_back(std::move(s));
            }
            try {
                packed.emplace_back(out / (name + Platform::Application::bundleSuffix()), Platform::Bundle::Pack(name, std::move(sources)));
            } catch (const std::exception& e) {
                throw Failure(at.substr(0, at.size() - 1) + " \"" + name + "\": " + e.what());
            }
        }
        Platform::Files::CreateDirectories(out);
        for (const auto& [path, bytes] : packed) {
            Platform::Files::WriteAtomic(path, bytes.data(), bytes.size());
            std::printf("bundlepack: %s, %zu bytes\n", path.string().c_str(), bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bundlepack: %s\n", e.what());
        return 1;
    }
    return 0;
}
