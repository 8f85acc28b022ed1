#pragma once
// Immediate draws: render targets, clears and viewports, mesh draws with a material's pass, the
// renderer's blit, texture copies and command buffers run at once. Every call lands in the frame
// record (GraphicsDevice::record()) in call order.
//
// A draw is transformed with the view and projection in force: the ones a running command buffer
// set (SetViewProjectionMatrices), else the rendering camera's, else the main camera's, else
// identities; the projection is taken through GL::GetGPUProjectionMatrix for the target (screen
// or texture). A shader's clip-space keyword (Shader::clipSpaceKeyword), on globally or on the
// material, takes the positions untransformed.
//
// Pass programs (ShaderPrograms) make full-screen draws real: a blit, or a four-vertex mesh whose
// transformed corners are the corners of clip space, runs the program of that shader pass once per
// texel of the current viewport of a render-texture target, writing the target's texels through
// its format. Texel rows follow the device: on a top-origin interface (TopOriginInterface) row 0
// is clip y = +1, else y = -1. Without a program only the record changes.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/Graphics/CommandBuffer.h"
#include "Platform/Graphics/DeviceProfile.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/GL.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Rect.h"

namespace Platform {

class Camera;
class Material;
class MaterialPropertyBlock;
class Mesh;
class RenderTexture;
class Texture;

// Direct3D 11 and 12, Metal, Vulkan and the two consoles of the Direct3D family: render-texture
// coordinates start at the top.
bool TopOriginInterface(GraphicsDeviceType type);
// The profile's graphics interface, read without copying the profile (per-draw code asks it).
GraphicsDeviceType CurrentGraphicsDeviceType();

class Graphics {
public:
    // Binds colour and depth (depth null: the colour's own; colour null: the screen). The viewport
    // becomes the whole target. A target the device refuses takes no draws (counted as dropped).
    static void SetRenderTarget(const std::shared_ptr<RenderTexture>& color, const std::shared_ptr<RenderTexture>& depth = nullptr,
                                RenderBufferLoadAction load = RenderBufferLoadAction::Load,
                                RenderBufferStoreAction store = RenderBufferStoreAction::Store);
    // One draw of a submesh with the pass set by Material::SetPass; an error without one.
    static void DrawMeshNow(const std::shared_ptr<Mesh>& mesh, const Mat4& matrix, int submesh = 0);
    // The renderer's blit: dest (null: the screen) becomes the target and is covered by one
    // full-screen draw of mat's pass (-1: every pass in order), source bound to mat as "_MainTex";
    // without mat a plain copy of source (texel for texel, nearest, when source has texels).
    // dest stays the target.
    static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest,
                     const std::shared_ptr<Material>& mat = nullptr, int pass = -1);
    // The texels of a render texture into another of the same size (an error otherwise).
    static void CopyTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest);
    // Runs the buffer's commands now.
    static void ExecuteCommandBuffer(const CommandBuffer& buffer);

    // The camera loop's: runs a buffer attached to the rendering camera at that event (the
    // camera's target bound first, the previous target back after).
    static void RunAtCameraEvent(const CommandBuffer& buffer, CameraEvent event);
    // Test isolation: no target, pass or matrices in force.
    static void ResetState();

    // The queued instanced draw (InstancedDraw.h): up to 1023 matrices of one mesh and material
    // with per-instance arrays in `properties`. Outside camera renders it reaches every camera
    // rendered later in the frame; issued while a camera renders, in its OnPreCull or OnPreRender,
    // that camera only (in its OnPostRender, none); given a camera, only that one. The record copies
    // the first `count` matrices and the block's arrays at the call. Refused with one error: no mesh
    // or material, a material without instancing switched on, a submesh the mesh lacks, a count
    // outside 0..1023, no matrices. A count of 0 draws nothing.
    static void DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material,
                                  const Mat4* matrices, int count, const MaterialPropertyBlock* properties = nullptr,
                                  ShadowCastingMode castShadows = ShadowCastingMode::On, bool receiveShadows = true,
                                  int layer = 0, Camera* camera = nullptr);
    // One queued draw of the whole mesh (submesh 0) for `camera` only (null: every camera, as
    // above) on `layer`; queued and refused like an instanced draw of count 1, instancing not
    // needed.
    static void DrawMesh(const std::shared_ptr<Mesh>& mesh, const Mat4& matrix, const std::shared_ptr<Material>& material, int layer,
                         Camera* camera = nullptr);
    static void DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material,
                                  const std::vector<Mat4>& matrices, const MaterialPropertyBlock* properties = nullptr) {
        DrawMeshInstanced(mesh, submeshIndex, material, matrices.data(), static_cast<int>(matrices.size()), properties);
    }
};

// What a pass program sees at one texel.
struct PassTexel {
    int x = 0, y = 0;        // the texel in the target's mip 0
    Vec2 uv;                 // the quad's texture coordinate there
    const Material* material = nullptr;
    RenderTexture* target = nullptr;
};
using PassProgram = std::function<Vec4(const PassTexel&)>;

class ShaderPrograms {
public:
    // Replaces a program registered for the same shader pass.
    static void RegisterPass(std::string_view shader, int pass, PassProgram program);
    static bool RemovePass(std::string_view shader, int pass);
    static const PassProgram* FindPass(std::string_view shader, int pass);
    static void Clear();
    // A texture at uv, nearest texel, clamped: a render texture's texels, a Texture2D's pixels;
    // (0, 0, 0, 0) for none.
    static Vec4 Sample(Texture* texture, Vec2 uv);
};

}  // namespace Platform
