/*
 * Reads a sprite atlas from JSON and supplies frame coordinates for sprites placed in texts.
 * FromJson walks atlas, groups and frames, passing down a text that names the current place; a
 * value the helpers refuse ends the whole load with a runtime_error naming that place. Register
 * installs FromJson as the resource reader and has to run before a load. Once placed, a show info
 * steps through its own frames, wrapping at the end.
 */
#include "OrvaneClient/MixText/SpriteAtlas.h"

#include <mutex>
#include <stdexcept>

#include "Platform/Graphics/Sprite.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/SceneFile.h"

namespace OrvaneClient {

namespace {

// Thrown by the helpers and caught in FromJson, which adds the class prefix; an exception from the
// texture lookup passes through unchanged.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

float Number(const Platform::Json& j, const std::string& at) {
    if (!j.is_number()) throw Refusal(at + ": not a number");
    return j.get<float>();
}

std::vector<float> Numbers(const Platform::Json& j, size_t count, const std::string& at) {
    if (!j.is_array() || j.size() != count) throw Refusal(at + ": " + std::to_string(count) + " numbers are needed");
    std::vector<float> out;
    // The place grows with each level, so a bad third number is reported like atlas 'ui' group
    // 'smile'.infos[0].rect[2]: not a number.
    for (size_t i = 0; i < count; ++i) out.push_back(Number(j[i], at + "[" + std::to_string(i) + "]"));
    return out;
}

std::string Text(const Platform::Json& j, const char* key, const std::string& at, bool required) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) throw Refusal(at + "." + key + ": missing");
        return {};
    }
    // An optional key may be absent, but when present it must be a text; a JSON null is refused
    // too.
    if (!it->is_string()) throw Refusal(at + "." + key + ": not a text");
    return it->get<std::string>();
}

const Platform::Json& Array(const Platform::Json& j, const char* key, const std::string& at) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) throw Refusal(at + "." + key + ": an array is needed");
    // The result refers into j, so j must outlive its use.
    return *it;
}

OrvaneCoreSpriteInfor Frame(const Platform::Json& j, const std::string& at) {
    if (!j.is_object()) throw Refusal(at + ": not an object");
    OrvaneCoreSpriteInfor f;
    f.name = Text(j, "name", at, false);
    // Name, pivot and rect may be absent and then keep their defaults; uv is required.
    if (auto it = j.find("pivot"); it != j.end()) {
        auto p = Numbers(*it, 2, at + ".pivot");
        f.pivot = {p[0], p[1]};
    }
    if (auto it = j.find("rect"); it != j.end()) {
        auto r = Numbers(*it, 4, at + ".rect");
        f.rect = Platform::Rect(r[0], r[1], r[2], r[3]);
    }
    const auto& uv = Array(j, "uv", at);
    if (uv.size() != 4) throw Refusal(at + ".uv: exactly 4 coordinates are needed, not " + std::to_string(uv.size()));
    // uv[k] is paired with the show info's position[k], and the graphic draws 0-1-2 and 0-2-3, so
    // the four corners must run around the quad in order.
    for (size_t k = 0; k < 4; ++k) {
        auto c = Numbers(uv[k], 2, at + ".uv[" + std::to_string(k) + "]");
        f.uv[k] = {c[0], c[1]};
    }
    return f;
}

}  // namespace

std::shared_ptr<OrvaneCoreSpriteAsset> OrvaneCoreSpriteAsset::FromJson(const Platform::Json& json,
                                                                       const TextureLookup& textures) {
    if (!json.is_object()) throw std::runtime_error("OrvaneCoreSpriteAsset: not a JSON object");
    std::string atlas = "?";
    try {
        auto asset = std::make_shared<OrvaneCoreSpriteAsset>();
        asset->atlasName = Text(json, "atlasName", "OrvaneCoreSpriteAsset", true);
        atlas = asset->atlasName;
        std::string texKey = Text(json, "texSource", "atlas '" + atlas + "'", false);
        // Without a key or a lookup the texture stays null, and the graphic then falls back to
        // plain white.
        if (!texKey.empty() && textures) asset->texSource = textures(texKey);
        const auto& groups = Array(json, "spriteGroupDic", "atlas '" + atlas + "'");
        for (size_t g = 0; g < groups.size(); ++g) {
            std::string at = "atlas '" + atlas + "' spriteGroupDic[" + std::to_string(g) + "]";
            if (!groups[g].is_object()) throw Refusal(at + ": not an object");
            OrvaneCoreSpriteInforGroup group;
            group.name = Text(groups[g], "name", at, true);
            // Once the name is known, errors give it instead of the group's index.
            at = "atlas '" + atlas + "' group '" + group.name + "'";
            const auto& frames = Array(groups[g], "infos", at);
            if (frames.empty()) throw Refusal(at + ": no frames");
            for (size_t i = 0; i < frames.size(); ++i)
                group.infos.push_back(Frame(frames[i], at + ".infos[" + std::to_string(i) + "]"));
            // A group name used twice is accepted here; the graphic's Init refuses it.
            asset->spriteGroupDic.push_back(std::move(group));
        }
        return asset;
    } catch (const Refusal& e) {
        throw std::runtime_error(std::string("OrvaneCoreSpriteAsset: ") + e.what());
    }
}

void OrvaneCoreSpriteAsset::Register() {
    // Register is reached from Load and from the initialiser below; the flag keeps the reader from
    // being installed twice.
    static std::once_flag once;
    std::call_once(once, [] {
        Platform::Resources::RegisterRecord<OrvaneCoreSpriteAsset>("OrvaneCoreSpriteAsset", [](const Platform::Json& j) {
            return FromJson(j, [](const std::string& key) -> std::shared_ptr<Platform::Texture> {
                auto sprite = Platform::Resources::LoadSprite(key);
                return sprite ? sprite->texture : nullptr;
            });
        });
        Platform::SceneFile::RegisterRecordResource<OrvaneCoreSpriteAsset>();
    });
}

std::shared_ptr<OrvaneCoreSpriteAsset> OrvaneCoreSpriteAsset::Load(const std::string& key) {
    // Covers a Load made during static initialisation, before the initialiser below has run.
    Register();
    return Platform::Resources::Load<OrvaneCoreSpriteAsset>(key);
}

namespace {
// Registers at start-up, so that resources and scene files can read these records without an
// earlier call to Load.
const bool registered = (OrvaneCoreSpriteAsset::Register(), true);
}

std::array<Platform::Vec2, 4> OrvaneCoreSpriteShowInfo::GetUv() {
    if (infos.empty()) return {};
    // Steps before reading: with 3 frames, index 0 goes to 1, 1 to 2, and 2 back to 0.
    animationIndex = animationIndex + 1 >= static_cast<int>(infos.size()) ? 0 : animationIndex + 1;
    return GetNowUv();
}

std::array<Platform::Vec2, 4> OrvaneCoreSpriteShowInfo::GetNowUv() const {
    // An index out of range gives default coordinates, so an info without frames still fills its
    // quad and later quads keep their places.
    if (animationIndex < 0 || animationIndex >= static_cast<int>(infos.size())) return {};
    return infos[animationIndex].uv;
}

}  // namespace OrvaneClient
