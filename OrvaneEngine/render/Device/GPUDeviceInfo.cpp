/*
 * Works out what the device can do by searching the names the platform reports, and keeps each
 * verdict in a static field where None or -1 means not asked yet. The answers build on one
 * another: multisampling asks for the emulator, instancing, device-type and GPU verdicts in turn.
 * A value stored by a setter therefore also steers the answers derived from it.
 */
#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"

#include <string>

#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"

namespace OrvaneEngine {

namespace {
bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}  // namespace

GPUType GPUDeviceInfo::GetGPUType() {
    // Unknown is cached like a match, so an unrecognised name is searched only once.
    if (_GPUType != GPUType::None) return _GPUType;
    const std::string name = Platform::GraphicsDevice::profile().graphicsDeviceName;
    if (Holds(name, "Mali"))
        _GPUType = GPUType::Mali;
    else if (Holds(name, "Adreno"))
        _GPUType = GPUType::Adreno;
    else if (Holds(name, "PowerVR"))
        _GPUType = GPUType::PowerVR;
    else
        _GPUType = GPUType::Unknown;
    return _GPUType;
}

bool GPUDeviceInfo::CheckIsMali() { return GetGPUType() == GPUType::Mali; }
bool GPUDeviceInfo::CheckIsAdreno() { return GetGPUType() == GPUType::Adreno; }

bool GPUDeviceInfo::CheckIsHuaWei() { return Holds(Platform::Application::deviceModel(), "HUAWEI") && CheckIsMali(); }

bool GPUDeviceInfo::IsSimulator() {
    // The cache holds the network answer, so the result is its inverse: one interface stores 1 and
    // returns false.
    if (_CheckSimulator == -1) _CheckSimulator = HasNetInfo() ? 1 : 0;
    return _CheckSimulator == 0;
}

bool GPUDeviceInfo::HasNetInfo() { return !Platform::Application::networkInterfaces().empty(); }

DeviceType GPUDeviceInfo::GetDeviceType() {
    if (_Type != DeviceType::None) return _Type;
    if (IsSimulator())
        _Type = DeviceType::Simulator;
    else if (CheckIsMali())
        _Type = DeviceType::HuaWei;
    else
        _Type = DeviceType::Unknown;
    return _Type;
}

// IsSimulator does not read this value, but SupportsMSAA does.
void GPUDeviceInfo::SetDeviceType(DeviceType type) { _Type = type; }

bool GPUDeviceInfo::SupportsInstancing() {
    if (_CheckInstancing == -1) {
        const auto profile = Platform::GraphicsDevice::profile();
        bool usable = profile.supportsInstancing;
        // On a "Tencent" model without network interfaces, a device name holding "OpenGL" keeps
        // instancing and one without it loses it.
        if (usable && IsSimulator() && Holds(Platform::Application::deviceModel(), "Tencent") &&
            !Holds(profile.graphicsDeviceName, "OpenGL"))
            usable = false;
        _CheckInstancing = usable ? 1 : 0;
    }
    return _CheckInstancing == 1;
}

// Any value other than 1 and -1 reads as not usable.
void GPUDeviceInfo::SetSupportsInstancing(int state) { _CheckInstancing = state; }

bool GPUDeviceInfo::SupportsMSAA() {
    if (IsSimulator() || !SupportsInstancing() || GetDeviceType() == DeviceType::HuaWei) return false;
    // Detection already turns a Mali into HuaWei, so this matters when SetDeviceType has stored
    // another type on a Mali device.
    return !CheckIsMali();
}

// The render-texture format map is separate and has its own Reset.
void GPUDeviceInfo::Reset() {
    _Type = DeviceType::None;
    _GPUType = GPUType::None;
    _CheckSimulator = -1;
    _CheckInstancing = -1;
}

bool CheckSupportsRenderTextureFormat::Check(Platform::RenderTextureFormat rtFormat) {
    auto it = m_SupportsTextureFormatD.find(rtFormat);
    // Presence in the map is what counts, so a cached false is returned without asking again.
    if (it != m_SupportsTextureFormatD.end()) return it->second;
    const bool supported = Platform::GraphicsDevice::profile().SupportsRenderTextureFormat(rtFormat);
    m_SupportsTextureFormatD.emplace(rtFormat, supported);
    return supported;
}

namespace Render {
void InstallDeviceAnswers() {
    auto& device = SceneLayers::Hooks().device;
    // The hook asks on each call instead of storing a value now, so later setter calls and resets
    // show through it.
    device.supportsInstancing = [] { return GPUDeviceInfo::SupportsInstancing(); };
    device.supportsRenderTextureFormat = [](Platform::RenderTextureFormat format) {
        return CheckSupportsRenderTextureFormat::Check(format);
    };
}
}  // namespace Render

}  // namespace OrvaneEngine
