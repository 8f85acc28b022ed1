/*
 * The Blit and BlitCB forms branch on the EnableClear flag. When it is off, the call goes straight
 * to the renderer or the command buffer. When it is on, the shared quads and tool materials are
 * built on first use, the target is prepared and one quad is drawn over it. The DrawTexture forms
 * do not look at the flag and draw into whatever target is bound. All state is static, so textures
 * set on a material and the global keyword outlast the call that set them.
 */
#include "OrvaneEngine/render/Tools/GraphicsEx.h"

#include <algorithm>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Graphics;
using Platform::GraphicsDevice;

namespace {
const Platform::Color kClear{0, 0, 0, 0};

// Looked up on the first call and then kept, so no lookup runs during static initialisation. This
// name is set on materials of the caller's, the one below on the tool material.
int MainTex() {
    static const int id = Platform::Shader::PropertyToID("_MainTex");
    return id;
}
int ToolTex() {
    static const int id = Platform::Shader::PropertyToID("g_MainTex");
    return id;
}

// Both quads share positions and indices and differ only in texture coordinates. The triangles
// 0-2-1 and 0-3-2 meet along the diagonal from corner 0 (-1, -1) to corner 2 (1, 1) and together
// cover the whole square from -1 to 1.
std::shared_ptr<Platform::Mesh> Quad(const std::vector<Platform::Vec2>& uv, const char* name) {
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->name = name;
    mesh->hideFlags = Platform::HideFlags::HideAndDontSave;
    mesh->SetVertices(GraphicsEx::vertices);
    mesh->SetUVs(uv);
    mesh->SetTriangles(GraphicsEx::triangles);
    mesh->RecalculateBounds();
    return mesh;
}
}  // namespace

// Flag and keyword must change together. Code that writes _enableClear directly leaves the keyword
// behind until the next Init.
void GraphicsEx::EnableClear(bool value) {
    _enableClear = value;
    if (value) Platform::Shader::EnableKeyword(kClipSpaceKeyword);
    else Platform::Shader::DisableKeyword(kClipSpaceKeyword);
}

void GraphicsEx::Init() {
    if (_initDone) return;
    // Set before the shader lookup, so a missing shader is reported once and not searched for
    // again on each draw; only Reset allows another try.
    _initDone = true;
    // The quads come before the shader lookup because the forms with a caller's material need them
    // even when the tool shader is missing.
    _mesh = Quad(uvs, "GraphicsEx Quad");
    _meshUV = Quad(uvsFlipped, "GraphicsEx Quad UV");
    _matrix = Platform::Mat4::identity;
    // The flag starts as true without the keyword ever having been switched, so the current value
    // is applied again here.
    EnableClear(_enableClear);
    auto shader = EngineIO::Instance()->ShaderFind(kShaderName);
    if (!shader) {
        Platform::Log::Error(std::string("GraphicsEx: shader \"") + kShaderName + "\" not found; its full-screen draws are skipped");
        return;
    }
    // Immediate draws store their source on _mat. Recorded draws leave _matCB alone and set a
    // global texture, so an immediate draw cannot change what a recorded one uses later.
    _mat = std::make_shared<Platform::Material>(shader);
    _matCB = std::make_shared<Platform::Material>(shader);
    _mat->hideFlags = _matCB->hideFlags = Platform::HideFlags::HideAndDontSave;
}

bool GraphicsEx::CheckUVFlip() { return Platform::TopOriginInterface(Platform::CurrentGraphicsDeviceType()); }

Platform::Camera* GraphicsEx::GetCamera() {
    if (Platform::Camera* c = Platform::Camera::current()) return c;
    return Platform::Camera::main().get();
}

// Returns M = (P * V)^-1. A shader computing P * V * M * vertex then gets the vertex back, so
// corner (-1, 1, 0) stays at (-1, 1, 0). The projection must be the one the draw will really use,
// hence the separate case for a render texture.
Platform::Mat4 GraphicsEx::CancelViewProjection(const Platform::Camera& camera, bool intoTexture) {
    const Platform::Mat4 view = camera.worldToCameraMatrix();
    const Platform::Mat4 projection =
        intoTexture ? Platform::GL::GetGPUProjectionMatrix(camera.projectionMatrix(), true) : camera.projectionMatrix();
    const Platform::Mat4 viewProjection = projection * view;
    // Post steps blit many times a frame through one camera: the inverse of an equal product is kept.
    static Platform::Mat4 lastProduct, lastInverse;
    // Tells an empty slot from a filled one; otherwise a first product equal to the initial
    // lastProduct would be answered with an inverse nobody computed.
    static bool kept = false;
    // There is one slot, so cameras or targets that alternate recompute each time. A tolerance
    // here would hand out the inverse of a slightly different camera. A product containing NaN
    // never compares equal and is inverted anew.
    if (!kept || !std::equal(viewProjection.m, viewProjection.m + 16, lastProduct.m)) {  // exactly equal
        lastProduct = viewProjection;
        lastInverse = viewProjection.inverse();
        kept = true;
    }
    return lastInverse;
}

// Returns a reference to a static slot that is null before Init and after Reset, so callers run
// Init first. With the flipped quad, corner (-1, -1) reads texture coordinate (0, 1) instead of
// (0, 0).
const std::shared_ptr<Platform::Mesh>& GraphicsEx::FlipRuleQuad(bool intoTexture) {
    return intoTexture && CheckUVFlip() ? _meshUV : _mesh;
}

// The target is bound before the clear because the clear acts on the bound target. After a
// don't-care load the old pixels are undefined, so the draw that follows has to cover the whole
// target.
void GraphicsEx::Prepare(const std::shared_ptr<Platform::RenderTexture>& dest) {
    if (!dest || GPUDeviceInfo::CheckIsAdreno()) {
        Graphics::SetRenderTarget(dest);
        Platform::GL::Clear(true, true, kClear);
    } else {
        Graphics::SetRenderTarget(dest, dest, Platform::RenderBufferLoadAction::DontCare, Platform::RenderBufferStoreAction::Store);
    }
}

// The same choice as the immediate form, made while recording; the commands take effect when the
// buffer is executed.
void GraphicsEx::Prepare(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::RenderTexture>& dest) {
    if (!dest || GPUDeviceInfo::CheckIsAdreno()) {
        cb.SetRenderTarget(dest);
        cb.ClearRenderTarget(true, true, kClear);
    } else {
        cb.SetRenderTarget(dest, dest, Platform::RenderBufferLoadAction::DontCare, Platform::RenderBufferStoreAction::Store);
    }
}

void GraphicsEx::Blit(const std::shared_ptr<Platform::Texture>& source, const std::shared_ptr<Platform::RenderTexture>& dest) {
    if (!_enableClear) {
        Graphics::Blit(source, dest);
        return;
    }
    Init();
    if (!_mat) return;
    Prepare(dest);
    _mat->SetTexture(ToolTex(), source);
    if (!_mat->SetPass(0)) return;
    Graphics::DrawMeshNow(FlipRuleQuad(dest != nullptr), _matrix);
}

void GraphicsEx::Blit(const std::shared_ptr<Platform::Texture>& source, const std::shared_ptr<Platform::RenderTexture>& dest,
                      const std::shared_ptr<Platform::Material>& mat) {
    if (!_enableClear) {
        // Without a pass the renderer's own overload decides which passes run; the quad path below
        // draws pass 0 alone.
        Graphics::Blit(source, dest, mat);
        return;
    }
    Blit(source, dest, mat, 0);
}

void GraphicsEx::Blit(const std::shared_ptr<Platform::Texture>& source, const std::shared_ptr<Platform::RenderTexture>& dest,
                      const std::shared_ptr<Platform::Material>& mat, int pass) {
    if (!_enableClear) {
        Graphics::Blit(source, dest, mat, pass);
        return;
    }
    Platform::Camera* camera = GetCamera();
    // Tested before Prepare, so a refused call neither binds nor clears the destination.
    if (!mat || !camera) return;
    Init();
    Prepare(dest);
    // A null source leaves the texture already on the material in place.
    if (source) mat->SetTexture(MainTex(), source);
    if (!mat->SetPass(pass)) return;
    // The quad and the matrix both depend on whether dest is a texture and must agree with the
    // target Prepare has bound.
    Graphics::DrawMeshNow(FlipRuleQuad(dest != nullptr), CancelViewProjection(*camera, dest != nullptr));
}

void GraphicsEx::BlitCB(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::Texture>& source,
                        const std::shared_ptr<Platform::RenderTexture>& dest) {
    if (!_enableClear) {
        cb.Blit(source, dest);
        return;
    }
    Init();
    if (!_matCB) return;
    Prepare(cb, dest);
    // Recorded as a command rather than set on the material, so several blits in one buffer each
    // draw with their own source.
    cb.SetGlobalTexture("g_MainTex", source);
    cb.DrawMesh(FlipRuleQuad(dest != nullptr), _matrix, _matCB, 0, 0);
}

void GraphicsEx::BlitCB(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::Texture>& source,
                        const std::shared_ptr<Platform::RenderTexture>& dest, const std::shared_ptr<Platform::Material>& mat,
                        bool bAutoFlipUV) {
    if (!_enableClear) {
        cb.Blit(source, dest, mat);
        return;
    }
    if (!mat) return;
    Init();
    Prepare(cb, dest);
    // Identity view and projection replace the cancelling matrix, so this form needs no camera and
    // the quad's positions reach the shader as clip space. The setting also holds for commands
    // recorded after it.
    cb.SetViewProjectionMatrices(Platform::Mat4::identity, Platform::Mat4::identity);
    cb.DrawMesh(bAutoFlipUV ? FlipRuleQuad(dest != nullptr) : _mesh, _matrix, mat, 0, 0);
}

void GraphicsEx::DrawTexture(const std::shared_ptr<Platform::Texture>& texture, int shaderPass) {
    Init();
    if (!_mat) return;
    _mat->SetTexture(ToolTex(), texture);
    if (!_mat->SetPass(shaderPass)) return;
    // Nothing here knows the target, so it is treated as a texture: the flip then depends on the
    // interface alone.
    Graphics::DrawMeshNow(FlipRuleQuad(true), _matrix);
}

void GraphicsEx::DrawTextureCB(Platform::CommandBuffer& cb, const std::shared_ptr<Platform::Texture>& texture, int shaderPass) {
    Init();
    if (!_matCB) return;
    cb.SetGlobalTexture("g_MainTex", texture);
    cb.DrawMesh(FlipRuleQuad(true), _matrix, _matCB, 0, shaderPass);
}

void GraphicsEx::DrawTexture(const std::shared_ptr<Platform::Texture>& texture, const std::shared_ptr<Platform::Material>& mat,
                             int shaderPass) {
    (void)texture;
    Platform::Camera* camera = GetCamera();
    if (!mat || !camera) return;
    Init();
    if (!mat->SetPass(shaderPass)) return;
    // The projection follows the target bound now, while the quad below keeps the fixed texture
    // rule.
    const bool intoTexture = static_cast<bool>(Platform::RenderTexture::active());
    Graphics::DrawMeshNow(FlipRuleQuad(true), CancelViewProjection(*camera, intoTexture));
}

// The inverse kept in CancelViewProjection may stay, since it is looked up by its product. The
// keyword is not switched here; the next Init brings it in line with the flag.
void GraphicsEx::Reset() {
    _mat.reset();
    _matCB.reset();
    _mesh.reset();
    _meshUV.reset();
    _matrix = Platform::Mat4::identity;
    _enableClear = true;
    _initDone = false;
}

}  // namespace OrvaneEngine
