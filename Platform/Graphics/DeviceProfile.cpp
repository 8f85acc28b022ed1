/*
 * Keeps the one device profile the process pretends to run on, together with ready-made profiles
 * for several kinds of device. Each preset starts from the defaults or from MidPhone and changes
 * only what differs. SetProfile stores a copy under a lock and then hands the model and network
 * interfaces to Application, while readers get copies under the same lock. Reset returns the
 * profile and the graphics state to their starting point.
 */
#include "Platform/Graphics/DeviceProfile.h"

#include <mutex>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/GL.h"
#include "Platform/Graphics/LightProbes.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Raster/RasterDevice.h"
#include "Platform/Graphics/RenderTexture.h"

namespace Platform {

namespace {
std::mutex g_profileLock;
DeviceProfile g_profile;

std::vector<NetworkInterfaceInfo> OneWifi() { return {{"wlan0", "02AABBCCDDEE", {"192.168.1.20"}}}; }
}  // namespace

const char* GraphicsDeviceTypeName(GraphicsDeviceType t) {
    // There is no default case, so a compiler can warn when an enumerator is added without a name.
    // A value outside the enumeration falls through to the return below.
    switch (t) {
        case GraphicsDeviceType::Null: return "Null";
        case GraphicsDeviceType::OpenGLES2: return "OpenGLES2";
        case GraphicsDeviceType::OpenGLES3: return "OpenGLES3";
        case GraphicsDeviceType::OpenGLCore: return "OpenGLCore";
        case GraphicsDeviceType::Vulkan: return "Vulkan";
        case GraphicsDeviceType::Direct3D11: return "Direct3D11";
        case GraphicsDeviceType::Direct3D12: return "Direct3D12";
        case GraphicsDeviceType::Metal: return "Metal";
        case GraphicsDeviceType::PlayStation4: return "PlayStation4";
        case GraphicsDeviceType::PlayStation5: return "PlayStation5";
        case GraphicsDeviceType::XboxOne: return "XboxOne";
        case GraphicsDeviceType::Switch: return "Switch";
        case GraphicsDeviceType::XboxOneD3D12: return "XboxOneD3D12";
    }
    return "Null";
}

// The base of the other phone presets: a change here also reaches Mali, Adreno and PowerVR unless
// they override the field.
DeviceProfile DeviceProfile::MidPhone() {
    DeviceProfile p;
    p.deviceModel = "Generic Phone M1";
    p.networkInterfaces = OneWifi();
    return p;
}

DeviceProfile DeviceProfile::Mali() {
    DeviceProfile p = MidPhone();
    p.graphicsDeviceName = "Mali-G57 MC2";
    p.deviceModel = "Generic Phone M2";
    return p;
}

DeviceProfile DeviceProfile::Adreno() {
    DeviceProfile p = MidPhone();
    p.graphicsDeviceName = "Adreno (TM) 640";
    p.graphicsDeviceType = GraphicsDeviceType::Vulkan;
    p.maxTextureSize = 8192;
    p.deviceModel = "Generic Phone A3";
    return p;
}

DeviceProfile DeviceProfile::PowerVR() {
    DeviceProfile p = MidPhone();
    p.graphicsDeviceName = "PowerVR Rogue GE8320";
    p.supportsMotionVectors = false;
    // The two lists are separate: RGB111110Float loses only rendering, RFloat only filtering, and
    // ARGBFloat both.
    p.renderableFormats.Remove(RenderTextureFormat::RGB111110Float).Remove(RenderTextureFormat::ARGBFloat);
    p.filterableFormats.Remove(RenderTextureFormat::RFloat).Remove(RenderTextureFormat::ARGBFloat);
    p.deviceModel = "Generic Phone P1";
    return p;
}

DeviceProfile DeviceProfile::Emulator() {
    DeviceProfile p;
    p.graphicsDeviceName = "Emulated OpenGL ES 3.0 Renderer";
    p.supportsComputeShaders = false;
    p.supportsMotionVectors = false;
    // Built from an empty set instead of trimmed from the defaults, so a format added to the
    // defaults later does not appear here.
    p.renderableFormats = RenderTextureFormatSet()
                              .Add(RenderTextureFormat::ARGB32)
                              .Add(RenderTextureFormat::Depth)
                              .Add(RenderTextureFormat::Shadowmap)
                              .Add(RenderTextureFormat::ARGBHalf)
                              .Add(RenderTextureFormat::RHalf)
                              .Add(RenderTextureFormat::R8);
    p.filterableFormats = p.renderableFormats;
    p.deviceModel = "Generic Emulator";
    // An empty list is not the same as an unset one: SetProfile passes it on, so Application is
    // told there are no interfaces, whereas an unset field would leave its present ones alone.
    p.networkInterfaces = std::vector<NetworkInterfaceInfo>{};
    return p;
}

DeviceProfile DeviceProfile::Desktop() {
    DeviceProfile p;
    p.graphicsDeviceName = "Generic Desktop GPU";
    p.graphicsDeviceType = GraphicsDeviceType::Vulkan;
    p.maxTextureSize = 16384;
    p.colorSpace = ColorSpace::Linear;
    p.deviceModel = "Generic Desktop";
    p.networkInterfaces = std::vector<NetworkInterfaceInfo>{{"eth0", "02AABBCCDDEF", {"192.168.1.30"}}};
    return p;
}

void GraphicsDevice::SetProfile(const DeviceProfile& profile) {
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        g_profile = profile;
    }
    // Done after the lock is released, so code called from here may read the profile without
    // deadlocking. Unset fields keep whatever Application already has.
    if (profile.deviceModel) Application::deviceModel(*profile.deviceModel);
    if (profile.networkInterfaces) Application::networkInterfaces(*profile.networkInterfaces);
}

// Returns a copy, so the caller's profile stays consistent even if another thread sets a new one;
// changes to the copy have no effect on the device.
DeviceProfile GraphicsDevice::profile() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return g_profile;
}

// Reads the one field under the lock, without copying the whole profile with its strings and
// lists.
GraphicsDeviceType CurrentGraphicsDeviceType() {
    std::lock_guard<std::mutex> lock(g_profileLock);
    return g_profile.graphicsDeviceType;
}

void GraphicsDevice::Reset() {
    {
        std::lock_guard<std::mutex> lock(g_profileLock);
        // This assignment bypasses SetProfile, so it does not itself change the model or
        // interfaces held by Application.
        g_profile = DeviceProfile();
    }
    // The default profile is in place before these resets, and the lock is free again, so any of
    // them that asks for the profile gets the default one and does not block.
    RenderTexture::ResetAll();
    GL::invertCulling = false;
    Graphics::ResetState();
    LightProbes::Reset();
    RasterDevice::Reset();
}

}  // namespace Platform
