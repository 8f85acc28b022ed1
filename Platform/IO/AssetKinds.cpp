/*
 * Maps file extensions to asset kinds and hands an asset's bytes to the decoder registered for its
 * kind. Decoders are put in a table under a lock, some during static initialisation, and Decode
 * looks them up there by kind. Sprite lists are read from JSON and written back under the same
 * rules, so that texture decoders receive checked rectangles. Refusals are thrown as AssetError,
 * with the path of the member at fault for sprite lists.
 */
#include "Platform/IO/AssetKinds.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "Platform/IO/SafePath.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Text/Strings.h"

namespace Platform {

namespace {

// Unused extension slots stay empty and KindOf skips them. A kind with a fourth extension needs a
// larger array.
struct KindRow {
    std::string_view kind;
    std::string_view extensions[3];
};
// The list docs/assets.md shows.
constexpr KindRow kKinds[] = {
    {"text", {".txt", ".bytes", ".json"}}, {"texture", {".png"}},       {"material", {".mat"}},
    {"shader", {".shader"}},                {"compute", {".compute"}},   {"template", {".prefab"}},
    {"audio", {".wav"}},                    {"controller", {".controller"}}, {"record", {".asset"}},
    {"manifest", {".manifest"}},            {"terraindata", {".terraindata"}},
    {"cubemap", {".cubemap"}},              {"mesh", {".mesh"}},
};

struct Decoders {
    std::mutex lock;
    std::map<std::string, AssetKinds::Decoder, std::less<>> byKind;
};
// A local static is built on first use, so a registration from another source file's static
// initialiser finds the table ready whatever the order of initialisation.
Decoders& D() {
    static Decoders d;
    return d;
}

[[maybe_unused]] const bool textDecoderInstalled = [] {
    AssetKinds::SetDecoder("text", [](const AssetSource& s) {
        return LoadedAsset{std::make_shared<TextAsset>(s.name, s.bytes), {}};
    });
    return true;
}();

float Number(const Json& v, const std::string& at) {
    if (!v.is_number()) throw AssetError(at + ": not a number");
    double d = v.get<double>();
    // The bound also keeps the narrowing to float from overflowing.
    if (!std::isfinite(d) || std::fabs(d) > 1e9) throw AssetError(at + ": not a finite number");
    return static_cast<float>(d);
}

float Pixels(const Json& v, const std::string& at) {
    if (!v.is_number_integer() && !v.is_number_unsigned()) throw AssetError(at + ": not a whole number");
    int64_t n = v.get<int64_t>();
    // Up to 2^24 a float holds every whole number exactly, so the cast loses nothing. An unsigned
    // value too large for int64_t turns negative and is refused here too.
    if (n < 0 || n > (1 << 24)) throw AssetError(at + ": " + std::to_string(n) + " is outside 0 to 16777216");
    return static_cast<float>(n);
}

}  // namespace

// A template is a scene object and goes through the scene's own destruction. Other assets drop
// their data first and are then marked destroyed.
void DestroyAsset(Object& asset) {
    if (auto* template_ = dynamic_cast<SceneObject*>(&asset)) {
        DestroyNow(Ref<SceneObject>(template_->shared_from_this()));
        return;
    }
    asset.ReleaseAssetData();
    asset.MarkDestroyed();
}

std::string_view AssetKinds::KindOf(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = leaf.rfind('.');
    // A leading dot is part of the name, not an extension: "ui/.png" has no kind, while
    // "ui/a.b.PNG" is a texture. The returned view points into the constant table, so it outlives
    // `path`.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext = Strings::Lower(leaf.substr(dot));
    for (const auto& row : kKinds)
        for (std::string_view e : row.extensions)
            if (!e.empty() && e == ext) return row.kind;
    return {};
}

bool AssetKinds::IsKnown(std::string_view kind) {
    for (const auto& row : kKinds)
        if (row.kind == kind) return true;
    return false;
}

void AssetKinds::SetDecoder(std::string_view kind, Decoder decoder) {
    std::lock_guard<std::mutex> lock(D().lock);
    D().byKind[std::string(kind)] = std::move(decoder);
}

LoadedAsset AssetKinds::Decode(std::string_view kind, const AssetSource& source) {
    // The decoder is copied under the lock and run after it is released. A decoder may therefore
    // call Decode or SetDecoder itself without deadlock, and slow decoding does not hold up other
    // threads.
    Decoder decoder;
    {
        std::lock_guard<std::mutex> lock(D().lock);
        auto it = D().byKind.find(kind);
        if (it != D().byKind.end()) decoder = it->second;
    }
    if (!decoder) throw AssetError("no decoder for the kind \"" + std::string(kind) + "\"");
    LoadedAsset made = decoder(source);
    if (!made.object) throw AssetError("decoded to nothing");
    if (made.object->name.empty()) made.object->name = source.name;
    return made;
}

std::vector<SpriteSpec> AssetKinds::ReadSprites(const Json& list, const std::string& where) {
    if (!list.is_array()) throw AssetError(where + ": not a list");
    if (list.size() > kMaxSprites) throw AssetError(where + ": more than " + std::to_string(kMaxSprites) + " sprites");
    std::vector<SpriteSpec> out;
    // This reserve is needed for correctness: `names` holds views into the strings in `out`, and a
    // reallocation would leave them dangling.
    out.reserve(list.size());
    std::set<std::string_view> names;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        const Json& s = list[i];
        if (!s.is_object()) throw AssetError(at + ": not an object");
        SpriteSpec spec;
        auto name = s.find("name");
        if (name == s.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
            throw AssetError(at + ".name: a non-empty text is needed");
        spec.name = name->get<std::string>();
        if (spec.name.size() > 1024) throw AssetError(at + ".name: longer than 1024 bytes");
        auto rect = s.find("rect");
        if (rect == s.end() || !rect->is_array() || rect->size() != 4)
            throw AssetError(at + ".rect: four whole numbers [x, y, width, height] are needed");
        spec.rect = {Pixels((*rect)[0], at + ".rect[0]"), Pixels((*rect)[1], at + ".rect[1]"),
                     Pixels((*rect)[2], at + ".rect[2]"), Pixels((*rect)[3], at + ".rect[3]")};
        if (spec.rect.width < 1 || spec.rect.height < 1) throw AssetError(at + ".rect: an empty rectangle");
        if (auto pivot = s.find("pivot"); pivot != s.end()) {
            if (!pivot->is_array() || pivot->size() != 2) throw AssetError(at + ".pivot: two numbers are needed");
            spec.pivot = {Number((*pivot)[0], at + ".pivot[0]"), Number((*pivot)[1], at + ".pivot[1]")};
        }
        // The spec is stored before its name is checked, because the view must refer to the string
        // in `out` and not to the local one. A duplicate throws, which discards the whole list.
        out.push_back(std::move(spec));
        if (!names.insert(out.back().name).second)
            throw AssetError(at + ".name: \"" + SafePath::Printable(out.back().name) + "\" twice");
    }
    return out;
}

// Rectangle values are written as integers because ReadSprites refuses 16.0 where it accepts 16.
// Any fraction is cut off.
Json AssetKinds::SpritesToJson(const std::vector<SpriteSpec>& sprites) {
    Json list = Json::array();
    for (const auto& s : sprites)
        list.push_back(Json{{"name", s.name},
                            {"rect", Json::array({static_cast<int64_t>(s.rect.x), static_cast<int64_t>(s.rect.y),
                                                  static_cast<int64_t>(s.rect.width), static_cast<int64_t>(s.rect.height)})},
                            {"pivot", Json::array({s.pivot.x, s.pivot.y})}});
    return list;
}

}  // namespace Platform
