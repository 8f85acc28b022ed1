#pragma once
// Sprite atlases for text with inline pictures: the records made in the editor (loaded by the
// asset stores as the record "OrvaneCoreSpriteAsset") and one sprite placed in a text.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Texture.h"
#include "Platform/Math/Rect.h"
#include "Platform/Math/Vector.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneClient {

struct OrvaneCoreSpriteInfor {
    std::string name;
    Platform::Vec2 pivot;
    Platform::Rect rect;
    std::array<Platform::Vec2, 4> uv{};
};

// One sprite: its frames, a single one for a still picture.
struct OrvaneCoreSpriteInforGroup {
    std::string name;
    std::vector<OrvaneCoreSpriteInfor> infos;
};

class OrvaneCoreSpriteAsset {
public:
    std::string atlasName;
    std::shared_ptr<Platform::Texture> texSource;  // null: graphics draw with the white texture
    std::vector<OrvaneCoreSpriteInforGroup> spriteGroupDic;

    // {"atlasName": "emoji", "texSource": "<resource key of a PNG, no extension>" (may be absent),
    //  "spriteGroupDic": [{"name": "smile", "infos": [{"name": "smile_0", "pivot": [x, y],
    //  "rect": [x, y, w, h], "uv": [[u, v] x 4]}, ...]}, ...]}
    // Throws std::runtime_error naming the atlas, the group and the member for anything else,
    // a group without frames and a frame without exactly four coordinates included.
    using TextureLookup = std::function<std::shared_ptr<Platform::Texture>(const std::string& key)>;
    static std::shared_ptr<OrvaneCoreSpriteAsset> FromJson(const Platform::Json& json, const TextureLookup& textures);
    // Registers the record with the asset stores (textures from the resource folder); done once,
    // also by Load.
    static void Register();
    // Resources::Load of the record at key: null when absent or refused (one error line).
    static std::shared_ptr<OrvaneCoreSpriteAsset> Load(const std::string& key);
};

ORVANE_REFLECT(OrvaneCoreSpriteAsset) { b.Field(ORVANE_F(atlasName)); }

// One sprite placed in a text; shared by the text that made it and the graphic drawing it.
class OrvaneCoreSpriteShowInfo {
public:
    std::string atlasId;
    int showIndex = 0;
    int animationIndex = 0;  // the current frame
    float pixels = 0;
    Platform::Vec3 offset;
    std::array<Platform::Vec3, 4> position{};
    std::vector<OrvaneCoreSpriteInfor> infos;  // the frames
    bool overdue = false;                      // no longer shown

    // Steps to the next frame (back to the first after the last) and gives its coordinates.
    std::array<Platform::Vec2, 4> GetUv();
    std::array<Platform::Vec2, 4> GetNowUv() const;
};

}  // namespace OrvaneClient
