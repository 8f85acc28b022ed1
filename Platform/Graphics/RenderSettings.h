#pragma once
// The scene's render settings. For now only the fog switch; nothing is drawn with it.
namespace Platform {

class RenderSettings {
public:
    static bool fog();
    static void fog(bool on);
    // Test isolation: fog off.
    static void Reset();
};

}  // namespace Platform
