#pragma once
// What a frame drew: made in the PostLateUpdate stage of Player::Step, read by tests after it.
#include <string>
#include <vector>

#include "Platform/Graphics/DeviceProfile.h"
#include "Platform/Graphics/Renderer.h"

namespace Platform {

struct CensusEntry {
    Ref<Renderer> renderer;
    Ref<Mesh> mesh;
    Ref<Material> material;  // the renderer's shared material, empty without one
    int vertexCount = 0;
    std::string objectName;  // the renderer's object
};

class FrameRecord {
public:
    // One entry per enabled renderer on an active object with a mesh, in renderer creation order.
    const std::vector<CensusEntry>& census() const { return census_; }
    // The entries whose object has that name.
    std::vector<CensusEntry> CensusOf(const std::string& objectName) const;

private:
    friend class GraphicsDevice;
    std::vector<CensusEntry> census_;
};

class GraphicsDevice {
public:
    // The record of the last frame stepped, and the one before.
    static const FrameRecord& record();
    static const FrameRecord& previousRecord();
    // Joins the frame loop; done by the first renderer made.
    static void Install();
    // The device's capabilities (compute support on by default).
    static void SetProfile(const DeviceProfile& profile);
    static DeviceProfile profile();
    // Test isolation: the default profile again, the render-texture pool emptied.
    static void Reset();
};

}  // namespace Platform
