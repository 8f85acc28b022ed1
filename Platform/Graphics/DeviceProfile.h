#pragma once
// The facts of the graphics device the engine pretends to run on, set by tests and the player
// (GraphicsDevice::SetProfile) and read by code that picks a path by capability. A default
// profile is MidPhone()'s graphics facts.
//
// The device model and the network interfaces are Application facts: a preset carries the values
// it stands for, and SetProfile hands the ones present to Application.
#include <optional>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Graphics/RenderTextureFormat.h"

namespace Platform {

// The graphics interface the renderer runs over.
enum class GraphicsDeviceType {
    Null,
    OpenGLES2,
    OpenGLES3,
    OpenGLCore,
    Vulkan,
    Direct3D11,
    Direct3D12,
    Metal,
    PlayStation4,
    PlayStation5,
    XboxOne,
    Switch,
    XboxOneD3D12,
};
const char* GraphicsDeviceTypeName(GraphicsDeviceType t);

enum class ColorSpace { Gamma, Linear };

struct DeviceProfile {
    // First, so a profile can be written {compute}.
    bool supportsComputeShaders = true;
    // The renderer's name of the GPU, read for the GPU family.
    std::string graphicsDeviceName = "Generic Mobile GPU";
    GraphicsDeviceType graphicsDeviceType = GraphicsDeviceType::OpenGLES3;
    bool supportsInstancing = true;
    bool supportsMotionVectors = true;
    RenderTextureFormatSet renderableFormats = RenderTextureFormatSet::All();
    // Formats sampled with bilinear filtering.
    RenderTextureFormatSet filterableFormats = RenderTextureFormatSet::All();
    int maxTextureSize = 4096;
    ColorSpace colorSpace = ColorSpace::Gamma;

    // Application facts the preset stands for; left as they are when empty.
    std::optional<std::string> deviceModel = std::nullopt;
    std::optional<std::vector<NetworkInterfaceInfo>> networkInterfaces = std::nullopt;

    bool SupportsRenderTextureFormat(RenderTextureFormat f) const { return renderableFormats.Has(ResolveFormat(f)); }
    bool SupportsFiltering(RenderTextureFormat f) const { return filterableFormats.Has(ResolveFormat(f)); }

    // A mid-range phone: OpenGLES3, a GPU of no known family, everything on, 4096.
    static DeviceProfile MidPhone();
    static DeviceProfile Mali();
    static DeviceProfile Adreno();
    static DeviceProfile PowerVR();
    // A phone emulator on a PC: no network interface, OpenGL translated, no compute.
    static DeviceProfile Emulator();
    static DeviceProfile Desktop();
};

}  // namespace Platform
