/*
 * Tracks which users want a colour or depth copy of which camera and turns that into one command
 * buffer. The enable and disable calls edit the lists and end in ResetCommandBuffer, which
 * rewrites the buffer and attaches it again. A null cb marks a device without support, and the
 * request methods test it first. Until OrvaneGraphicsManager is initialised, requests are stored
 * but nothing is attached; a later rebuild for that camera picks them up.
 */
#include "OrvaneEngine/render/Tools/FrameBufferCopy.h"

#include <algorithm>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {
// Holds the instance in a pointer so that Reset can empty it and the next Instance call can build
// a new one.
std::unique_ptr<FrameBufferCopy>& Slot() {
    static std::unique_ptr<FrameBufferCopy> instance;
    return instance;
}

// Indexed by what is copied: 0 colour, 1 depth, 2 both.
const char* const kNames[3] = {"Grab Color", "Grab Depth", " Grab Color & Depth"};
constexpr const char* kScreenCopyTexture = "_ScreenCopyTexture";

// The fraction is cut off: 1125 at scale 1 gives 562, and 1080 at scale 0.75 gives 405.
int Half(int side, float scale) { return static_cast<int>(static_cast<float>(side) * 0.5f * scale); }

std::shared_ptr<Platform::Material> ToolMaterial(const char* shaderName) {
    auto shader = EngineIO::Instance()->ShaderFind(shaderName);
    if (!shader) {
        Platform::Log::Error(std::string("FrameBufferCopy: shader \"") + shaderName + "\" not found; its copy is skipped");
        return nullptr;
    }
    auto mat = std::make_shared<Platform::Material>(shader);
    mat->hideFlags = Platform::HideFlags::HideAndDontSave;
    return mat;
}
}  // namespace

FrameBufferCopy& FrameBufferCopy::Instance() {
    auto& slot = Slot();
    if (!slot) slot.reset(new FrameBufferCopy());
    return *slot;
}

void FrameBufferCopy::Reset() {
    if (auto& slot = Slot()) {
        // Must come before the instance is destroyed, since detaching needs both its camera lists
        // and its command buffer.
        slot->DisableAll();
        slot.reset();
    }
}

FrameBufferCopy::FrameBufferCopy() {
    screenCopyID = Platform::Shader::PropertyToID(kScreenCopyTexture);
    depthCopyID = Platform::Shader::PropertyToID("_ScreenDepthTexture");
    // Leaving here keeps cb null, which turns the later requests into no-ops.
    if (!CheckSupportsRenderTextureFormat::Check(Platform::RenderTextureFormat::RHalf)) return;
    // Scale 1 matches the initial adaptiveScale, so a first request at that scale needs no resize.
    const int w = Half(Platform::Screen::width(), 1), h = Half(Platform::Screen::height(), 1);
    _colorBuffer = std::make_shared<Platform::RenderTexture>(w, h, 0, Platform::RenderTextureFormat::Default);
    _colorBuffer->name = "Screen Color Buffer";
    // Bilinear and clamped, as render textures sample here.
    _depthBuffer = std::make_shared<Platform::RenderTexture>(w, h, 0, Platform::RenderTextureFormat::RHalf);
    _depthBuffer->name = "Screen Depth Buffer";
    depthBlitMat = ToolMaterial(kDepthCopyShader);
    depthBlitMatMS = ToolMaterial(kDepthCopyMSShader);
    cb = std::make_shared<Platform::CommandBuffer>();
}

void FrameBufferCopy::enableFrameColorCopy(const Platform::Ref<Platform::Camera>& cam, User user, const std::string& texName) {
    if (!cam || !cb) return;
    if (OrvaneGraphicsManager::IsInited()) {
        const float scale = OrvaneGraphicsManager::Instance()->DrawBufferScale;
        // Resizes only on a change of scale, because this check runs on each colour request.
        if (adaptiveScale != scale) {
            adaptiveScale = scale;
            ReSize(scale);
        }
    }
    auto* users = colorCopyUsageDic.Find(cam.get());
    if (!users) {
        users = &colorCopyUsageDic.Ensure(cam);
        // The default name is added once per camera. The name lists outlive DisableAll, so a
        // camera that returns may already have one.
        if (!colorBufferNamesDic.Find(cam.get())) colorBufferNamesDic.Ensure(cam).push_back(kScreenCopyTexture);
    }
    auto& names = colorBufferNamesDic.Ensure(cam);
    // Names aren't removed when a user leaves, so an extra name stays published as long as the
    // camera still has a colour user.
    if (!texName.empty() && std::find(names.begin(), names.end(), texName) == names.end()) names.push_back(texName);
    // A user is listed once however often it asks, so a single disable releases it.
    if (std::find(users->begin(), users->end(), user) == users->end()) users->push_back(user);
    ResetCommandBuffer(cam);
}

void FrameBufferCopy::disableFrameColorCopy(const Platform::Ref<Platform::Camera>& cam, User user) {
    if (!cam || !cb) return;
    auto* users = colorCopyUsageDic.Find(cam.get());
    if (!users) return;
    // The camera's entry stays with an empty list, which ResetCommandBuffer treats as no request.
    users->erase(std::remove(users->begin(), users->end(), user), users->end());
    ResetCommandBuffer(cam);
}

void FrameBufferCopy::enableFrameDepthCopy(const Platform::Ref<Platform::Camera>& cam, User user,
                                           const std::shared_ptr<Platform::RenderTexture>& depthBuffer) {
    if (!cam || !cb) return;
    auto& users = depthCopyUsageDic.Ensure(cam);
    if (std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
    // A single flag and a single source serve all cameras, so the latest depth request sets them;
    // a null buffer counts as not multisampled.
    _msaa = depthBuffer && depthBuffer->antiAliasing() > 1;
    currentCameraDepthBuffer = depthBuffer;
    ResetCommandBuffer(cam);
}

void FrameBufferCopy::disableFrameDepthCopy(const Platform::Ref<Platform::Camera>& cam, User user) {
    if (!cam || !cb) return;
    auto* users = depthCopyUsageDic.Find(cam.get());
    if (!users) return;
    users->erase(std::remove(users->begin(), users->end(), user), users->end());
    ResetCommandBuffer(cam);
}

void FrameBufferCopy::ReSize(float scale) {
    const int w = Half(Platform::Screen::width(), scale), h = Half(Platform::Screen::height(), scale);
    if (_colorBuffer) _colorBuffer->SetSize(w, h);
    if (_depthBuffer) _depthBuffer->SetSize(w, h);
}

void FrameBufferCopy::Detach(Platform::Camera& cam) {
    if (!cb) return;
    // The event last used isn't recorded, so the buffer is taken off all three that
    // ResetCommandBuffer can choose.
    cam.RemoveCommandBuffer(Platform::CameraEvent::AfterSkybox, cb);
    cam.RemoveCommandBuffer(Platform::CameraEvent::AfterForwardOpaque, cb);
    cam.RemoveCommandBuffer(Platform::CameraEvent::AfterForwardAlpha, cb);
}

void FrameBufferCopy::DisableAll() {
    if (!cb) return;
    // Collected before the maps are cleared, as they are the only record of the cameras. One
    // camera may appear twice, once from each map.
    std::vector<Platform::Ref<Platform::Camera>> cameras;
    for (auto& e : colorCopyUsageDic.entries) cameras.push_back(e.first);
    for (auto& e : depthCopyUsageDic.entries) cameras.push_back(e.first);
    colorCopyUsageDic.Clear();
    depthCopyUsageDic.Clear();
    for (auto& cam : cameras)
        if (Platform::Camera* c = cam.get()) Detach(*c);
}

void FrameBufferCopy::ResetCommandBuffer(const Platform::Ref<Platform::Camera>& cam) {
    Platform::Camera* camera = cam.get();
    if (!camera || !cb || !OrvaneGraphicsManager::IsInited()) return;
    cb->Clear();
    const auto* colorUsers = colorCopyUsageDic.Find(camera);
    const auto* depthUsers = depthCopyUsageDic.Find(camera);
    // An entry can exist with no users left, so both its presence and its size are tested.
    const bool color = colorUsers && !colorUsers->empty();
    const bool depth = depthUsers && !depthUsers->empty();
    if (color) {
        const auto& pipeline = OrvaneGraphicsManager::Instance()->Pipeline();
        GraphicsEx::BlitCB(*cb, pipeline ? pipeline->currentColorBuffer() : nullptr, _colorBuffer);
        if (const auto* names = colorBufferNamesDic.Find(camera))
            for (const auto& name : *names) cb->SetGlobalTexture(name, _colorBuffer);
    }
    if (depth) {
        // The source is published ahead of the blit, so the blit's shader can read it under this
        // name.
        cb->SetGlobalTexture("_DepthBuffer", currentCameraDepthBuffer);
        GraphicsEx::BlitCB(*cb, currentCameraDepthBuffer, _depthBuffer, _msaa ? depthBlitMatMS : depthBlitMat, false);
        cb->SetGlobalTexture("_ScreenDepthTexture", _depthBuffer);
    }
    if (color || depth) {
        // Both wanted gives 2, depth alone 1, colour alone 0. m_nameLast starts at -1, so the
        // first rebuild sets a name.
        const int index = color && depth ? 2 : depth ? 1 : 0;
        if (index != m_nameLast) {
            cb->name = kNames[index];
            m_nameLast = index;
        }
    }
    // Done before attaching so that the buffer can't run twice or remain at an earlier event; with
    // no users left, this is the whole release.
    Detach(*camera);
    if (!color && !depth) return;
    Platform::CameraEvent event = Platform::CameraEvent::AfterForwardOpaque;
    // Depth alone, or the force flag, waits until after the transparent pass. Otherwise a skybox
    // camera copies after its skybox, and another camera right after the opaque pass.
    if (_forceExecuteAfterTransparent || !color) event = Platform::CameraEvent::AfterForwardAlpha;
    else if (camera->clearFlags == Platform::CameraClearFlags::Skybox) event = Platform::CameraEvent::AfterSkybox;
    camera->AddCommandBuffer(event, cb);
}

}  // namespace OrvaneEngine
