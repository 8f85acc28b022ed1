#pragma once
// Process-wide device answers the renderer, terrain, water, entities and weather consult before
// choosing a path: the GPU family, whether the device counts as an emulator, whether instancing
// and multisampling may be used, and whether a render-texture format can be rendered into.
//
// Each answer is asked of the platform (the device profile, Application's model and network
// interfaces) once and cached for the process unless a setter replaces it; CheckIsHuaWei and
// HasNetInfo ask again on every call. Main thread: the caches are plain fields.
#include <map>

#include "Platform/Graphics/RenderTextureFormat.h"

namespace OrvaneEngine {

// The device class. Detection assigns only Simulator, HuaWei and Unknown; the others are for
// SetDeviceType. Apart from Platform::DeviceType (handheld, desktop, ...).
enum class DeviceType { None = 0, Unknown = 1, Simulator = 2, HuaWei = 3, XiaoMi = 4, Oppo = 5, Vivo = 6, Samsung = 7, Apple = 8 };

enum class GPUType { None = 0, Unknown = 1, Mali = 2, Adreno = 3, PowerVR = 4 };

class GPUDeviceInfo {
public:
    static inline DeviceType _Type = DeviceType::None;
    static inline GPUType _GPUType = GPUType::None;
    static inline int _CheckSimulator = -1;   // -1 not asked, 1 the device reports network interfaces, 0 none
    static inline int _CheckInstancing = -1;  // -1 not asked, 1 usable, 0 not

    // From the renderer's device name, case-sensitive, in this order: "Mali", "Adreno", "PowerVR";
    // else Unknown.
    static GPUType GetGPUType();
    static bool CheckIsMali();
    static bool CheckIsAdreno();
    // The device model holds "HUAWEI" and the GPU is a Mali.
    static bool CheckIsHuaWei();
    // No network interface at all.
    static bool IsSimulator();
    static bool HasNetInfo();
    // Simulator on an emulator, else HuaWei for any Mali GPU, else Unknown.
    static DeviceType GetDeviceType();
    // None makes the next GetDeviceType detect again.
    static void SetDeviceType(DeviceType type);
    // False when the renderer has no instancing, or on an emulator whose model holds "Tencent" and
    // whose device name lacks "OpenGL".
    static bool SupportsInstancing();
    // 1 usable, 0 not, -1 detect again on the next question.
    static void SetSupportsInstancing(int state);
    // False on an emulator, without instancing or for HuaWei; else true unless the GPU is a Mali.
    static bool SupportsMSAA();

    // Test isolation: every cache as at start.
    static void Reset();
};

class CheckSupportsRenderTextureFormat {
public:
    static inline std::map<Platform::RenderTextureFormat, bool> m_SupportsTextureFormatD;

    // Whether the device renders into the format, asked once per format.
    static bool Check(Platform::RenderTextureFormat rtFormat);

    // Test isolation: the map empty.
    static void Reset() { m_SupportsTextureFormatD.clear(); }
};

namespace Render {
// Fills the scene's device-answers hook (instancing, render-texture formats) from the caches above.
void InstallDeviceAnswers();
}  // namespace Render

}  // namespace OrvaneEngine
