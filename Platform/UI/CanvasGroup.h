#pragma once
// The opacity of a UI object and the objects under it, as a value the fades tween; nothing in
// this layer draws with it.
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class CanvasGroup : public Component {
public:
    float alpha = 1;
};

ORVANE_REFLECT(CanvasGroup) {
    b.template Base<Component>();
    b.Field(ORVANE_F(alpha), Reflect::Saved);
}

}  // namespace Platform
