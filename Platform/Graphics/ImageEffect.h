#pragma once
// A full-screen step on a camera's object. While a camera's object has enabled image effects the
// camera renders into a temporary texture; after its OnPostRender each effect, in component order,
// gets the image so far (`source`) and draws into `destination`: the next temporary, and for the
// last effect the camera's own target (null: the screen). An effect that draws nothing leaves the
// destination as it was.
#include <memory>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class RenderTexture;

class ImageEffect : public Behaviour {
public:
    virtual void OnRenderImage(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& destination) = 0;
};
ORVANE_REFLECT(ImageEffect) {
    b.template Base<Behaviour>();
    b.NoFactory();
}

}  // namespace Platform
