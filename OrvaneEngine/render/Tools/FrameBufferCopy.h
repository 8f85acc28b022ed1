#pragma once
// Half-size copies of a camera's colour and depth during the frame, for shaders that read what
// was drawn (fog, ambient occlusion, heat distortion, water). Users ask for a copy of a camera and
// release it again; one command buffer, attached to that camera at the right event, makes the
// copies and publishes them as global textures ("_ScreenCopyTexture" and the names asked for,
// "_ScreenDepthTexture").
//
// The copier holds one command buffer for all cameras: each rebuild (on every request and
// release, never per frame) rewrites it for the camera being rebuilt, so the copies follow the
// last camera rebuilt. On a device that cannot render into RHalf textures it is inert: every
// request is accepted and nothing is copied. Main thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/CommandBuffer.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/RenderTexture.h"

namespace OrvaneEngine {

class FrameBufferCopy {
public:
    // Users are compared by identity.
    using User = const void*;
    template <typename T>
    struct CameraMap {
        std::vector<std::pair<Platform::Ref<Platform::Camera>, T>> entries;  // in order of first request
        T* Find(const Platform::Camera* cam) {
            for (auto& e : entries)
                if (e.first.get() == cam) return &e.second;
            return nullptr;
        }
        T& Ensure(const Platform::Ref<Platform::Camera>& cam) {
            if (T* t = Find(cam.get())) return *t;
            entries.emplace_back(cam, T{});
            return entries.back().second;
        }
        void Clear() { entries.clear(); }
    };

    static constexpr const char* kDepthCopyShader = "OrvaneEngine/Tools/DepthCopy";
    static constexpr const char* kDepthCopyMSShader = "OrvaneEngine/Tools/DepthCopyMS";

    int screenCopyID = 0;
    int depthCopyID = 0;
    std::shared_ptr<Platform::RenderTexture> _colorBuffer;
    std::shared_ptr<Platform::RenderTexture> _depthBuffer;
    CameraMap<std::vector<std::string>> colorBufferNamesDic;
    std::shared_ptr<Platform::RenderTexture> currentCameraDepthBuffer;
    bool _msaa = false;
    std::shared_ptr<Platform::Material> depthBlitMat;
    std::shared_ptr<Platform::Material> depthBlitMatMS;
    std::shared_ptr<Platform::CommandBuffer> cb;
    CameraMap<std::vector<User>> colorCopyUsageDic;
    CameraMap<std::vector<User>> depthCopyUsageDic;
    bool _forceExecuteAfterTransparent = false;
    float adaptiveScale = 1;
    int m_nameLast = -1;

    // The copier, made on first use.
    static FrameBufferCopy& Instance();
    // Test isolation: the copier forgotten (detached from every camera it knows).
    static void Reset();

    // texName, when not empty, is one more global name for the copy.
    void enableFrameColorCopy(const Platform::Ref<Platform::Camera>& cam, User user, const std::string& texName = "");
    void disableFrameColorCopy(const Platform::Ref<Platform::Camera>& cam, User user);
    // depthBuffer is the pipeline's currentDepthBuffer(); none is recorded as none.
    void enableFrameDepthCopy(const Platform::Ref<Platform::Camera>& cam, User user,
                              const std::shared_ptr<Platform::RenderTexture>& depthBuffer);
    void disableFrameDepthCopy(const Platform::Ref<Platform::Camera>& cam, User user);
    // Takes effect at the next rebuild.
    void ForceExecuteAfterTransparent(bool force) { _forceExecuteAfterTransparent = force; }
    // Both copies released and sized (int)(screen x 0.5 x scale); made again on next use.
    // adaptiveScale stays.
    void ReSize(float scale);
    // Every user of every camera forgotten, the buffer detached from each; the name lists stay.
    void DisableAll();

    // Rebuilds the command buffer for cam and attaches it at its event.
    void ResetCommandBuffer(const Platform::Ref<Platform::Camera>& cam);

private:
    FrameBufferCopy();
    void Detach(Platform::Camera& cam);
};

}  // namespace OrvaneEngine
