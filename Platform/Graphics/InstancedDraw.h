#pragma once
// The queued instanced draw: one mesh and material, up to 1023 matrices, per-instance arrays in a
// property block. Issued outside camera renders it reaches every camera rendered later in the
// frame; issued while a camera renders it reaches that camera only, and only before the camera
// culls (its OnPreCull hook); given a camera, only that one. The record copies the first `count` matrices and the block's arrays at the call,
// so the caller may rewrite its buffers at once. A camera takes a queued draw when the draw's
// layer is in its culling mask (the caller culls its instances itself), and sorts it with its
// renderers by queue, after them within one queue, in call order.
#include <memory>
#include <vector>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/MaterialPropertyBlock.h"

namespace Platform {

class Camera;

namespace Graphics {

constexpr int kMaxInstancedCount = 1023;

// Refused with one error: no mesh or material, a material without instancing switched on, a
// submesh the mesh lacks, a count outside 0..1023, no matrices. A count of 0 draws nothing.
void DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material,
                       const Mat4* matrices, int count, const MaterialPropertyBlock* properties = nullptr,
                       ShadowCastingMode castShadows = ShadowCastingMode::On, bool receiveShadows = true, int layer = 0,
                       Camera* camera = nullptr);
inline void DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material,
                              const std::vector<Mat4>& matrices, const MaterialPropertyBlock* properties = nullptr) {
    DrawMeshInstanced(mesh, submeshIndex, material, matrices.data(), static_cast<int>(matrices.size()), properties);
}

// The camera loop's side.
namespace detail {
struct QueuedInstanced {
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
const std::vector<QueuedInstanced>& Queued();
// Whether `camera` takes queued draw i.
bool Reaches(const QueuedInstanced& draw, const Camera& camera);
}  // namespace detail

}  // namespace Graphics
}  // namespace Platform
