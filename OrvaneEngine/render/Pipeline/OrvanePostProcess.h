#pragma once
// One step run after its renderer's camera has rendered, owned by the renderer's list.
#include <memory>

#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/Object.h"

namespace OrvaneEngine {

class OrvaneRenderer;

class OrvanePostProcess {
public:
    virtual ~OrvanePostProcess() = default;

    std::shared_ptr<Platform::RenderTexture> SrcTarget;
    std::shared_ptr<Platform::RenderTexture> DstTarget;
    std::shared_ptr<Platform::Material> Material;
    Platform::Ref<OrvaneRenderer> Renderer;  // set by AddPostProcess

    bool Enable() const { return _enable; }
    void Enable(bool value) { _enable = value; }

    virtual void Setup() {}
    // The base copies SrcTarget into DstTarget, with Material when set, through GraphicsEx.
    virtual void Render() {
        if (Material) GraphicsEx::Blit(SrcTarget, DstTarget, Material);
        else GraphicsEx::Blit(SrcTarget, DstTarget);
    }
    virtual void Tick() {}
    virtual void OnResize(int width, int height) {
        (void)width;
        (void)height;
    }
    virtual void OnEnvironmentChange(const std::shared_ptr<Environment>& env) { (void)env; }

protected:
    bool _enable = true;
};

}  // namespace OrvaneEngine
