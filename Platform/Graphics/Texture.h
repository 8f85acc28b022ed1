#pragma once
// A texture as the UI and the asset layer pass it around: a named picture of a size. Nothing is
// drawn; the texture kinds of the asset stores derive from it.
#include "Platform/Scene/Object.h"

namespace Platform {

class Texture : public Object {
public:
    int width = 0;
    int height = 0;
};
ORVANE_REFLECT(Texture) { b.NoFactory(); }  // textures come from the asset stores

}  // namespace Platform
