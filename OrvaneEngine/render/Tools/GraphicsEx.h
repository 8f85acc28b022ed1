#pragma once
// Draws a texture over a whole render target: through the renderer's own blit while EnableClear
// is off, else by drawing an own full-screen quad with an own tool material, immediately or
// recorded into a command buffer. Every post step, blur, wave texture and snapshot uses it.
//
// The quads' vertices are clip-space positions; the global keyword "DISABLE_MVP" is on exactly
// while EnableClear is on, for tool shaders that then take them untransformed. Into a render
// texture on a top-origin interface (CheckUVFlip) the quad with flipped texture coordinates is
// drawn. Forms with a material of the caller's draw the quad with the matrix that cancels the
// camera's view and projection, so a shader applying the usual transform reproduces the quad.
//
// Preparing the destination: on an Adreno GPU or for the screen it is bound and cleared to
// (0, 0, 0, 0); any other render texture is bound with a don't-care load and a store, so nothing
// is read back. Main thread only.
#include <memory>
#include <vector>

#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/CommandBuffer.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Math/Matrix.h"

namespace OrvaneEngine {

class GraphicsEx {
public:
    static constexpr const char* kShaderName = "OrvaneEngine/Tools/DrawFullScreen";
    static constexpr const char* kClipSpaceKeyword = "DISABLE_MVP";

    static inline std::shared_ptr<Platform::Material> _mat;    // immediate draws
    static inline std::shared_ptr<Platform::Material> _matCB;  // recorded draws
    static inline std::shared_ptr<Platform::Mesh> _mesh;
    static inline std::shared_ptr<Platform::Mesh> _meshUV;     // texture coordinates flipped vertically
    static inline Platform::Mat4 _matrix = Platform::Mat4::identity;
    static inline bool _enableClear = true;
    static inline const std::vector<Platform::Vec3> vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    static inline const std::vector<Platform::Vec2> uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    static inline const std::vector<Platform::Vec2> uvsFlipped = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    static inline const std::vector<int> triangles = {0, 2, 1, 0, 3, 2};

    static bool EnableClear() { return _enableClear; }
    // Also switches the global keyword "DISABLE_MVP".
    static void EnableClear(bool value);

    // Builds the quads and the two tool materials once (the keyword set to match EnableClear).
    // Without the tool shader the materials stay none: one error naming it, and the forms that
    // need them draw nothing.
    static void Init();
    // The interface's render-texture coordinates start at the top.
    static bool CheckUVFlip();
    // The camera rendering now, else the main camera; null without either.
    static Platform::Camera* GetCamera();

    static void Blit(const std::shared_ptr<Platform::Texture>& source, const std::shared_ptr<Platform::RenderTexture>& dest);
    static void Blit(const std::shared_ptr<Platform::Texture>& source, const std::shared_ptr<Platform::RenderTexture>& dest,
                     const std::shared_ptr<Platform::Material>& mat);
    static void Blit(const std::shared_ptr<Platform::Texture>& source, const std::shared_ptr<Platform::RenderTexture>& dest,
                     const std::shared_ptr<Platform::Material>& mat, int pass);
    static void BlitCB(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::Texture>& source,
                       const std::shared_ptr<Platform::RenderTexture>& dest);
    // The source is not bound: mat must already read its input.
    static void BlitCB(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::Texture>& source,
                       const std::shared_ptr<Platform::RenderTexture>& dest, const std::shared_ptr<Platform::Material>& mat,
                       bool bAutoFlipUV);
    // Into the current target with the tool material's pass.
    static void DrawTexture(const std::shared_ptr<Platform::Texture>& texture, int shaderPass);
    static void DrawTextureCB(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::Texture>& texture, int shaderPass);
    // mat's pass over the current target; the texture is not bound.
    static void DrawTexture(const std::shared_ptr<Platform::Texture>& texture, const std::shared_ptr<Platform::Material>& mat,
                            int shaderPass);

    // The model matrix that cancels the camera's view and projection into the screen (dest none)
    // or into a render texture.
    static Platform::Mat4 CancelViewProjection(const Platform::Camera& camera, bool intoTexture);

    // Test isolation: nothing built, EnableClear on.
    static void Reset();

private:
    static const std::shared_ptr<Platform::Mesh>& FlipRuleQuad(bool intoTexture);
    static void Prepare(const std::shared_ptr<Platform::RenderTexture>& dest);
    static void Prepare(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::RenderTexture>& dest);
    static inline bool _initDone = false;
};

}  // namespace OrvaneEngine
