#pragma once
// The queue behind Graphics::DrawMeshInstanced (Graphics.h), read by the camera loop. A camera
// takes a queued draw when the draw's layer is in its culling mask (the caller culls its instances
// itself) and sorts it with its renderers by queue, after them within one queue, in call order.
#include <memory>
#include <vector>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/MaterialPropertyBlock.h"

namespace Platform {

constexpr int kMaxInstancedCount = 1023;

namespace InstancedQueue {
struct Entry {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    int submesh = 0;
    int count = 0;
    const Mat4* matrices = nullptr;  // in the record's arena (full mode)
    BlockCopy block;
    ShadowCastingMode castShadows = ShadowCastingMode::On;
    bool receiveShadows = true;
    int layer = 0;
    int camera = 0;  // the camera's instance id; 0: every camera rendered after the call
};
// The draws queued in the record being written, in call order (emptied when a record begins).
const std::vector<Entry>& Queued();
// Whether `camera` takes queued draw `draw`.
bool Reaches(const Entry& draw, const Camera& camera);
}  // namespace InstancedQueue

}  // namespace Platform
