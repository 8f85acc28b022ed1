#pragma once
// Draws issued by code rather than by renderers; they land in the frame record
// (GraphicsDevice::record()).
#include <memory>
#include <vector>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Math/Matrix.h"

namespace Platform {

class Camera;
class Material;
class MaterialPropertyBlock;
class Mesh;

class Graphics {
public:
    // The queued instanced draw (InstancedDraw.h): up to 1023 matrices of one mesh and material
    // with per-instance arrays in `properties`. Outside camera renders it reaches every camera
    // rendered later in the frame; issued while a camera renders, in its OnPreCull or OnPreRender,
    // that camera only (in its OnPostRender, none); given a camera, only that one. The record copies the first `count`
    // matrices and the block's arrays at the call. Refused with one error: no mesh or material, a
    // material without instancing switched on, a submesh the mesh lacks, a count outside 0..1023,
    // no matrices. A count of 0 draws nothing.
    static void DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material,
                                  const Mat4* matrices, int count, const MaterialPropertyBlock* properties = nullptr,
                                  ShadowCastingMode castShadows = ShadowCastingMode::On, bool receiveShadows = true,
                                  int layer = 0, Camera* camera = nullptr);
    static void DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material,
                                  const std::vector<Mat4>& matrices, const MaterialPropertyBlock* properties = nullptr) {
        DrawMeshInstanced(mesh, submeshIndex, material, matrices.data(), static_cast<int>(matrices.size()), properties);
    }
};

}  // namespace Platform
