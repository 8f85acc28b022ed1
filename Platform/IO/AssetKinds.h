#pragma once
// The one list of asset kinds, shared by the resource store, bundles and the packer
// (docs/assets.md). A file's extension names its kind; the layer that owns a kind's class
// installs its decoder (IO: text, records, the bundle manifest; Graphics: textures, materials,
// shaders; Audio: clips; Scene: templates, controllers), so the stores reach upper layers only
// through what those register.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Math/Rect.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Object.h"

namespace Platform {

class Sprite;

// A refused asset: bytes that do not decode as their kind, a sprite outside its texture.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sprite as an index or a sidecar lists it: its name (case kept), its rectangle in whole pixels
// from the texture's lower-left corner, its pivot (0..1 across the rectangle).
struct SpriteSpec {
    std::string name;
    Rect rect;
    Vec2 pivot{0.5f, 0.5f};
};

// What a decoder is given.
struct AssetSource {
    std::string name;   // the asset's own name; a texture without sprites listed gets one of this name
    std::string label;  // where it comes from, for messages
    std::vector<uint8_t> bytes;
    const std::vector<SpriteSpec>* sprites = nullptr;  // a texture's, when listed
};

struct LoadedAsset {
    std::shared_ptr<Object> object;
    std::vector<std::shared_ptr<Sprite>> sprites;  // a texture's, in listed order
};

class AssetKinds {
public:
    static constexpr size_t kMaxSprites = 65536;  // per texture

    // "text", "texture", "material", "shader", "compute", "template", "audio", "controller",
    // "record", "manifest", "terraindata", "cubemap" or "mesh" by the path's last extension (ASCII case folded); "" for none.
    static std::string_view KindOf(std::string_view path);
    static bool IsKnown(std::string_view kind);

    // Builds the object (named source.name unless the kind names it itself, as shaders and
    // templates do); AssetError with the reason when the bytes are refused or the kind has no
    // decoder installed.
    using Decoder = std::function<LoadedAsset(const AssetSource& source)>;
    static void SetDecoder(std::string_view kind, Decoder decoder);
    static LoadedAsset Decode(std::string_view kind, const AssetSource& source);

    // A sprite list ([{"name", "rect": [x, y, w, h], "pivot": [px, py]}], pivot optional) read
    // with every rule checked; AssetError naming `where` and the member at fault.
    static std::vector<SpriteSpec> ReadSprites(const Json& list, const std::string& where);
    static Json SpritesToJson(const std::vector<SpriteSpec>& sprites);
    // The sidecar of a texture file: "<file>.sprites.json".
    static constexpr std::string_view kSpritesSidecar = ".sprites.json";
};

}  // namespace Platform
