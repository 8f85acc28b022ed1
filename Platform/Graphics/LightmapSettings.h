#pragma once
// The process's light maps: what baked-light renderers index by their light-map slot. A world
// that ships its own light maps replaces the array when it loads and empties it when it goes.
#include <memory>
#include <vector>

#include "Platform/Graphics/Texture2D.h"

namespace Platform {

class LightmapData {
public:
    std::shared_ptr<Texture2D> lightmapColor;
};

class LightmapSettings {
public:
    static std::vector<LightmapData>& lightmaps() {
        static std::vector<LightmapData> maps;
        return maps;
    }
    static void SetLightmaps(std::vector<LightmapData> maps) { lightmaps() = std::move(maps); }
};

}  // namespace Platform
