/*
 * Carries out immediate drawing: the calls share one draw state, work on texels or through the
 * raster where they can, and append items to the frame record. Material::SetPass chooses the
 * material and pass, SetRenderTarget or Blit the target, and DrawMeshNow then draws with both, so
 * a pass must be set before it. Command buffers are replayed through these same calls, between a
 * begin and an end item. A registered pass program computes a texture target's texels one by one;
 * draws that no program handles go to RasterDevice when it executes.
 */
#include "Platform/Graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Raster/RasterDevice.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

// Main thread, as every graphics object.
struct DrawState {
    // Not owned: the material of the last successful SetPass must still be alive when DrawMeshNow
    // reads it.
    const Material* passMaterial = nullptr;
    int passMaterialId = 0;
    int pass = 0;
    // Weak, so this state does not keep a depth texture alive; once it has expired the raster is
    // given a null depth.
    std::weak_ptr<RenderTexture> depth;
    // False means the whole target. Changing the target clears it, so a viewport does not carry
    // over to a target of another size.
    bool viewportSet = false;
    Rect viewport;
    bool matricesSet = false;  // by a running command buffer
    Mat4 view, projection;
};
DrawState& State() {
    static DrawState s;
    return s;
}

// By shader name, then pass; looked up by a view of the name, so a draw allocates nothing.
struct ProgramKeyLess {
    using is_transparent = void;
    // Either side may be a stored key or a pair of name view and pass, as both names are compared
    // as views. The pass only breaks ties: ("A", 2) sorts before ("B", 0).
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        const std::string_view an = a.first, bn = b.first;
        return an != bn ? an < bn : a.second < b.second;
    }
};
using ProgramMap = std::map<std::pair<std::string, int>, PassProgram, ProgramKeyLess>;
ProgramMap& Programs() {
    // Built on first use and never deleted, so static initialisers in other files can register
    // programs, and code running at exit still finds the map.
    static auto* programs = new ProgramMap;
    return *programs;
}

// The current target: the screen (null) or a render texture; `refused` when the device refused it.
std::shared_ptr<RenderTexture> Target(bool& refused) {
    auto t = RenderTexture::active().lock();
    // The screen has nothing to create, so it is never refused. A refused texture is still
    // returned, so callers test the flag before they use the pointer.
    refused = t && !t->Create();
    return t;
}

// Counts the lost draw both with RenderTexture and in the frame's counts. Callers return right
// after it, so a dropped call leaves no item in the record.
bool Drop() {
    RenderTexture::NoteDroppedDraw();
    ++GraphicsDevice::writable().mutableCounts().droppedDraws;
    return false;
}

// The first source present wins: matrices set by a running command buffer, then the camera being
// rendered, then the main camera, and identity when there is none.
Mat4 ViewProjection(bool intoTexture) {
    const DrawState& s = State();
    Mat4 view = Mat4::identity, projection = Mat4::identity;
    if (s.matricesSet) {
        view = s.view, projection = s.projection;
    } else if (Camera* c = Camera::current()) {
        view = c->worldToCameraMatrix(), projection = c->projectionMatrix();
    } else if (Camera* m = Camera::main().get()) {
        view = m->worldToCameraMatrix(), projection = m->projectionMatrix();
    }
    // The view stands on the right so that it applies to a point first; the projection is already
    // in the interface's form, flipped for textures where needed.
    return GL::GetGPUProjectionMatrix(projection, intoTexture) * view;
}

// Whether an immediate item executes: inside a camera render it is that render's own.
bool Executes() { return Camera::current() ? RasterDevice::ExecutesCamera() : RasterDevice::ExecutesImmediate(); }

// The raster's view of the immediate target.
RasterDevice::Target RasterTarget(RenderTexture* color) {
    const DrawState& s = State();
    RasterDevice::Target t;
    t.color = color;
    auto depth = s.depth.lock();
    t.depth = depth ? depth.get() : nullptr;
    const float w = color ? static_cast<float>(color->width) : static_cast<float>(Screen::width());
    const float h = color ? static_cast<float>(color->height) : static_cast<float>(Screen::height());
    t.viewport = s.viewportSet ? s.viewport : Rect(0, 0, w, h);
    t.viewProjection = ViewProjection(color != nullptr);
    if (s.matricesSet) {
        // The eye is the point the view matrix sends to the origin, so the inverse view of zero
        // gives it. A view that moves the world by (0, 0, -5) has its eye at (0, 0, 5).
        t.eye = s.view.inverse().MultiplyPoint(Vec3::zero);
    } else if (Camera* c = Camera::current()) {
        t.eye = c->transform() ? c->transform()->position() : Vec3::zero;
    } else if (Camera* m = Camera::main().get()) {
        t.eye = m->transform() ? m->transform()->position() : Vec3::zero;
    }
    // Two reversals cancel. The y flip for a texture on a top-origin interface turns triangles
    // round, and invertCulling turns them once more, so the winding is flipped when exactly one of
    // the two holds.
    t.flipWinding = (color && TopOriginInterface(CurrentGraphicsDeviceType())) != GL::invertCulling;
    return t;
}

// The keyword counts whether it is on globally or on this material alone. When true, callers put
// identity in place of the view-projection, since the vertices are already in clip space.
bool ClipSpace(const Material& m) {
    if (!m.shader || m.shader->clipSpaceKeyword.empty()) return false;
    return Shader::IsKeywordEnabled(m.shader->clipSpaceKeyword) || m.IsKeywordEnabled(m.shader->clipSpaceKeyword);
}

// The view borrows the name held by the shader or the material, so it must not outlive them or a
// change of that name.
std::string_view ShaderOf(const Material& m) { return m.shader ? std::string_view(m.shader->name) : std::string_view(m.shaderName); }

// The texture coordinates at the four corners of clip space, by (x > 0) + 2 (y > 0), when the
// mesh's four vertices land on them.
bool FullScreenCorners(const Mesh& mesh, const Mat4& transform, Vec2 corners[4]) {
    // Each vertex is transformed and divided by w, must land within 0.001 of a corner, and no
    // corner may be hit twice. On a false return the corners may be partly written, so callers use
    // them only after true.
    if (mesh.vertexCount() != 4) return false;
    const auto& v = mesh.vertices();
    const auto& uv = mesh.uv();
    bool seen[4] = {false, false, false, false};
    for (size_t i = 0; i < 4; ++i) {
        const Vec4 c = transform * Vec4{v[i].x, v[i].y, v[i].z, 1};
        if (c.w == 0) return false;
        const float x = c.x / c.w, y = c.y / c.w;
        if (std::fabs(std::fabs(x) - 1) > 1e-3f || std::fabs(std::fabs(y) - 1) > 1e-3f) return false;
        // The corner index: (1, -1) gives 1 + 0 = 1, (-1, 1) gives 0 + 2 = 2 and (1, 1) gives 3.
        const int corner = (x > 0 ? 1 : 0) + (y > 0 ? 2 : 0);
        if (seen[corner]) return false;
        seen[corner] = true;
        // A mesh with fewer coordinates than vertices gets a default one here instead of a read
        // past the end.
        corners[corner] = i < uv.size() ? uv[i] : Vec2{};
    }
    return true;
}

// Runs the program over the viewport of the target; row 0 at clip -1 or, top-origin, at +1.
void RunProgram(const PassProgram& program, const Material* material, RenderTexture& target, const Vec2 corners[4]) {
    const auto& texels = target.Texels(0);
    if (texels.empty()) return;
    const int w = target.width, h = target.height;
    const DrawState& s = State();
    Rect vp = s.viewportSet ? s.viewport : Rect(0, 0, static_cast<float>(w), static_cast<float>(h));
    // Edges are rounded outward and clipped to the target, so partly covered texels run too. A
    // viewport at x = 10.5 with width 4 covers columns 10 to 14, as floor gives 10 and ceil(14.5)
    // gives an exclusive end of 15.
    const int x0 = std::max(0, static_cast<int>(std::floor(vp.x))), y0 = std::max(0, static_cast<int>(std::floor(vp.y)));
    const int x1 = std::min(w, static_cast<int>(std::ceil(vp.x + vp.width))),
              y1 = std::min(h, static_cast<int>(std::ceil(vp.y + vp.height)));
    // Must come before the loops, which divide by both sizes.
    if (vp.width <= 0 || vp.height <= 0) return;
    const bool top = TopOriginInterface(CurrentGraphicsDeviceType());
    PassTexel t;
    t.material = material;
    t.target = &target;
    for (int y = y0; y < y1; ++y) {
        // The half takes the texel's centre. In a viewport 4 high starting at 0, rows 0 to 3 give
        // 0.125, 0.375, 0.625 and 0.875; a top-origin interface then reverses them to 0.875 down
        // to 0.125.
        float fy = (static_cast<float>(y) + 0.5f - vp.y) / vp.height;  // 0..1 from the first row
        if (top) fy = 1 - fy;                                           // 0..1 from clip -1
        for (int x = x0; x < x1; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f - vp.x) / vp.width;
            // Bilinear: first along the clip edges y = -1 and y = +1 by fx, then from the lower to
            // the upper by fy.
            const Vec2 bottom = corners[0] + (corners[1] - corners[0]) * fx;
            const Vec2 upper = corners[2] + (corners[3] - corners[2]) * fx;
            t.x = x, t.y = y;
            t.uv = bottom + (upper - bottom) * fy;
            target.SetTexel(0, x, y, program(t));
        }
    }
}

// A full-screen draw of one pass: runs its program when there is one. True when it ran.
bool FullScreenPass(const Material* material, int pass, RenderTexture* target, const Vec2 corners[4]) {
    if (!material || !target) return false;
    // The screen and passes without a program give false, which tells the caller that no texel was
    // computed.
    const PassProgram* program = ShaderPrograms::FindPass(ShaderOf(*material), pass);
    if (!program) return false;
    RunProgram(*program, material, *target, corners);
    return true;
}

// In the corner order of FullScreenCorners, so (0, 0) lies at clip (-1, -1) and (1, 1) at clip (1,
// 1).
const Vec2 kBlitCorners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// Takes the nearest source texel and scales to the destination's size: from 4 columns to 8,
// columns 0 to 7 read 0, 0, 1, 1, 2, 2, 3, 3. Callers rule out copying a texture onto itself.
void CopyTexels(RenderTexture& from, RenderTexture& to) {
    if (!from.HasTexels()) return;
    const auto& src = from.Texels(0);
    const int sw = from.width, sh = from.height;
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            const int sx = std::min(sw - 1, x * sw / std::max(1, to.width)), sy = std::min(sh - 1, y * sh / std::max(1, to.height));
            to.SetTexel(0, x, y, src[static_cast<size_t>(sy) * static_cast<size_t>(sw) + static_cast<size_t>(sx)]);
        }
}

// Replays the commands in their recorded order. The view and projection are saved first and put
// back at the end; the target, viewport, globals and pass that the buffer sets are not restored
// here.
void RunCommands(const CommandBuffer& buffer) {
    DrawState& s = State();
    const bool hadMatrices = s.matricesSet;
    const Mat4 view = s.view, projection = s.projection;
    for (const auto& c : buffer.commands()) {
        switch (c.kind) {
            case CommandBuffer::Kind::SetRenderTarget: Graphics::SetRenderTarget(c.color, c.depth, c.load, c.store); break;
            case CommandBuffer::Kind::ClearRenderTarget: GL::Clear(c.clearDepth, c.clearColor, c.background); break;
            case CommandBuffer::Kind::SetGlobal:
                switch (c.globalType) {
                    case GlobalType::Float: Shader::SetGlobalFloat(c.property, c.values[0]); break;
                    case GlobalType::Int: {
                        int v = 0;
                        // The int is stored as raw bits in the first float's place, so it is
                        // copied byte for byte; a numeric conversion from float would give another
                        // value.
                        std::memcpy(&v, c.values.data(), sizeof v);
                        Shader::SetGlobalInt(c.property, v);
                        break;
                    }
                    case GlobalType::Color:
                        Shader::SetGlobalColor(c.property, {c.values[0], c.values[1], c.values[2], c.values[3]});
                        break;
                    case GlobalType::Vector:
                        Shader::SetGlobalVector(c.property, {c.values[0], c.values[1], c.values[2], c.values[3]});
                        break;
                    case GlobalType::Matrix: Shader::SetGlobalMatrix(c.property, c.matrix); break;
                    case GlobalType::Texture: Shader::SetGlobalTexture(c.property, c.texture); break;
                    default: break;
                }
                break;
            case CommandBuffer::Kind::Blit: Graphics::Blit(c.texture, c.color, c.material, c.pass); break;
            case CommandBuffer::Kind::DrawMesh:
                // A negative pass means pass 0 here, while Blit takes it as all passes. When
                // SetPass refuses, the draw is skipped, so the mesh is not drawn with the material
                // set before.
                if (c.material && c.material->SetPass(c.pass < 0 ? 0 : c.pass)) Graphics::DrawMeshNow(c.mesh, c.matrix, c.submesh);
                break;
            case CommandBuffer::Kind::SetViewProjection: {
                // From here to the end of the buffer these matrices take precedence over any
                // camera. They are kept and recorded as given; the interface's conversion happens
                // later, in ViewProjection.
                s.matricesSet = true;
                s.view = c.matrix;
                s.projection = c.projection;
                FrameItem item;
                item.kind = FrameItemKind::ViewProjection;
                item.matrix = c.matrix;
                item.projection = c.projection;
                GraphicsDevice::writable().AddItem(item);
                break;
            }
            case CommandBuffer::Kind::SetViewport: GL::Viewport(c.viewport); break;
        }
    }
    s.matricesSet = hadMatrices;
    s.view = view;
    s.projection = projection;
}

void BufferBounds(FrameItemKind kind, const CommandBuffer& buffer, bool immediate, CameraEvent event) {
    FrameItem item;
    item.kind = kind;
    // A buffer without a name is marked by -1 and adds nothing to the name table.
    item.bufferName = buffer.name.empty() ? -1 : FrameRecord::Names().ToID(buffer.name);
    item.immediate = immediate;
    item.event = event;
    GraphicsDevice::writable().AddItem(item);
}

}  // namespace

// Decides both the y flip of projections into textures and the row order in RunProgram, so the two
// must go on using the same list. Types not listed count as bottom-origin.
bool TopOriginInterface(GraphicsDeviceType type) {
    switch (type) {
        case GraphicsDeviceType::Direct3D11:
        case GraphicsDeviceType::Direct3D12:
        case GraphicsDeviceType::Metal:
        case GraphicsDeviceType::Vulkan:
        case GraphicsDeviceType::XboxOne:
        case GraphicsDeviceType::XboxOneD3D12: return true;
        default: return false;
    }
}

// ---- Material's pass

bool Material::SetPass(int pass) {
    // A material without a shader counts as having one pass, so pass 0 is accepted. A refused pass
    // leaves the previously set material and pass in force.
    const int passes = shader ? shader->passCount : 1;
    if (pass < 0 || pass >= passes) {
        Log::Error("Material.SetPass: \"" + name + "\" has no pass " + std::to_string(pass));
        return false;
    }
    DrawState& s = State();
    s.passMaterial = this;
    s.passMaterialId = GetInstanceID();
    s.pass = pass;
    return true;
}

// ---- Graphics

void Graphics::SetRenderTarget(const std::shared_ptr<RenderTexture>& color, const std::shared_ptr<RenderTexture>& depth,
                               RenderBufferLoadAction load, RenderBufferStoreAction store) {
    DrawState& s = State();
    RenderTexture::active(color ? Ref<RenderTexture>(color) : Ref<RenderTexture>());
    // Without a separate depth texture the colour texture supplies the depth too; with neither,
    // the pointer is empty.
    s.depth = depth ? depth : color;
    s.viewportSet = false;
    // Also true when the same texture is given for both, so it is created once and recorded under
    // one name.
    const bool ownDepth = !depth || depth == color;
    if (color) color->Create();  // a refusal is logged once; its draws are dropped
    if (!ownDepth) depth->Create();
    FrameItem item;
    item.kind = FrameItemKind::SetTarget;
    item.colorTarget = FrameRecord::Name(color.get());
    item.depthTarget = ownDepth ? item.colorTarget : FrameRecord::Name(depth.get());
    item.load = load;
    item.store = store;
    GraphicsDevice::writable().AddItem(item);
}

// Tries the pass's program first, which needs a texture target and a mesh landing on the four clip
// corners; failing that, the raster draws if it executes. The item is recorded either way, and its
// ran flag is set only by the program.
void Graphics::DrawMeshNow(const std::shared_ptr<Mesh>& mesh, const Mat4& matrix, int submesh) {
    const DrawState& s = State();
    if (!mesh) {
        Log::Error("Graphics.DrawMeshNow: no mesh");
        return;
    }
    if (!s.passMaterial) {
        Log::Error("Graphics.DrawMeshNow: no pass set (Material.SetPass)");
        return;
    }
    bool refused = false;
    auto target = Target(refused);
    if (refused) {
        Drop();
        return;
    }
    const Material& m = *s.passMaterial;
    FrameRecord& rec = GraphicsDevice::writable();
    FrameItem draw;
    draw.kind = FrameItemKind::Draw;
    draw.shaderPass = s.pass;
    // Only a pass with a program needs to know where the mesh lands.
    if (const PassProgram* program = target ? ShaderPrograms::FindPass(ShaderOf(m), s.pass) : nullptr) {
        Vec2 corners[4];
        // A program is looked up only for a texture target, hence the projection for textures. In
        // clip space the object's matrix is left out of this test as well.
        const Mat4 transform = ClipSpace(m) ? Mat4::identity : ViewProjection(true) * matrix;
        if (FullScreenCorners(*mesh, transform, corners)) {
            RunProgram(*program, &m, *target, corners);
            draw.ran = true;
        }
    }
    if (!draw.ran && Executes()) {
        RasterDevice::Target t = RasterTarget(target.get());
        // Only the matrix is replaced; target, viewport, eye and winding stay as RasterTarget
        // worked them out.
        if (ClipSpace(m)) t.viewProjection = Mat4::identity;
        rec.mutableCounts().droppedTriangles += RasterDevice::Draw(t, *mesh, submesh, matrix, m, nullptr, s.pass);
    }
    // Names, matrix and material snapshot are gathered in full recording only; in other modes the
    // item still carries its kind, pass and ran flag.
    if (rec.mode() == RecordMode::Full) {
        draw.mesh = FrameRecord::Name(mesh.get());
        draw.submesh = submesh;
        draw.queue = m.renderQueue();
        draw.matrix = matrix;
        draw.snapshot = rec.SnapshotOf(m, nullptr);
    }
    rec.AddItem(draw);
}

// Makes the destination the current target, null being the screen, with its full viewport, and
// leaves it current afterwards. With a material its passes run; without one a render texture's
// texels are copied or shown on the screen.
void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest,
                    const std::shared_ptr<Material>& mat, int pass) {
    RenderTexture::active(dest ? Ref<RenderTexture>(dest) : Ref<RenderTexture>());
    State().depth = dest;
    State().viewportSet = false;
    if (dest && !dest->Create()) {
        Drop();
        return;
    }
    static const int mainTex = Shader::PropertyToID("_MainTex");
    // This changes the caller's material, and the source stays set on it after the blit.
    if (mat && source) mat->SetTexture(mainTex, source);
    FrameRecord& rec = GraphicsDevice::writable();
    FrameItem item;
    item.kind = FrameItemKind::Blit;
    item.shaderPass = pass;
    if (mat) {
        const int passes = mat->shader ? mat->shader->passCount : 1;
        // A negative pass runs them all: with 3 passes, -1 gives 0, 1, 2, while pass 1 gives just
        // 1.
        for (int p = pass < 0 ? 0 : pass; p < (pass < 0 ? passes : pass + 1); ++p) {
            if (!dest) {
                // Onto the screen only when the raster executes; the record says it did not run.
                if (const PassProgram* program = ShaderPrograms::FindPass(ShaderOf(*mat), p); program && Executes())
                    RasterDevice::ProgramToScreen(*program, *mat);
                continue;
            }
            // The call stands before the || on purpose: the other way round, one pass that ran
            // would short-circuit those after it.
            item.ran = FullScreenPass(mat.get(), p, dest.get(), kBlitCorners) || item.ran;
        }
    } else if (auto* from = dynamic_cast<RenderTexture*>(source.get()); from && dest && from != dest.get()) {
        CopyTexels(*from, *dest);
    } else if (from && !dest && Executes()) {
        RasterDevice::BlitToScreen(*from);
    }
    if (rec.mode() == RecordMode::Full) {
        item.texture = FrameRecord::Name(source.get());
        item.colorTarget = FrameRecord::Name(dest.get());
        if (mat) item.snapshot = rec.SnapshotOf(*mat, nullptr);
    }
    rec.AddItem(item);
}

// Unlike Blit, it neither scales nor changes the current target. Missing textures and unequal
// sizes are logged and leave no item in the record.
void Graphics::CopyTexture(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& dest) {
    if (!source || !dest) {
        Log::Error("Graphics.CopyTexture: no source or destination");
        return;
    }
    if (source->width != dest->width || source->height != dest->height) {
        Log::Error("Graphics.CopyTexture: \"" + source->name + "\" and \"" + dest->name + "\" differ in size");
        return;
    }
    if (!dest->Create()) {
        Drop();
        return;
    }
    // The sizes are equal by now, so the copy is texel for texel; a texture copied onto itself
    // needs no work but is still recorded.
    if (auto* from = dynamic_cast<RenderTexture*>(source.get()); from && from != dest.get()) CopyTexels(*from, *dest);
    FrameItem item;
    item.kind = FrameItemKind::Copy;
    item.texture = FrameRecord::Name(source.get());
    item.colorTarget = FrameRecord::Name(dest.get());
    GraphicsDevice::writable().AddItem(item);
}

// No camera event applies to an immediate run, so the bounds carry the immediate flag and a fixed
// event. A target set by the buffer stays current afterwards.
void Graphics::ExecuteCommandBuffer(const CommandBuffer& buffer) {
    BufferBounds(FrameItemKind::BufferBegin, buffer, true, CameraEvent::AfterForwardOpaque);
    RunCommands(buffer);
    BufferBounds(FrameItemKind::BufferEnd, buffer, true, CameraEvent::AfterForwardOpaque);
}

// Starts the buffer on the current camera's own target and depth, and puts the earlier ones back
// afterwards, so a buffer that switches targets does not redirect the camera's later draws. With
// no current camera it starts on whatever target is set.
void Graphics::RunAtCameraEvent(const CommandBuffer& buffer, CameraEvent event) {
    DrawState& s = State();
    const Ref<RenderTexture> before = RenderTexture::active();
    const auto depthBefore = s.depth;
    if (Camera* cam = Camera::current()) {
        RenderTexture::active(cam->targetTexture ? Ref<RenderTexture>(cam->targetTexture) : Ref<RenderTexture>());
        s.depth = cam->depthTarget();
    }
    // The viewport is reset rather than saved: the buffer starts on the full target, and so do the
    // draws after it.
    s.viewportSet = false;
    BufferBounds(FrameItemKind::BufferBegin, buffer, false, event);
    RunCommands(buffer);
    BufferBounds(FrameItemKind::BufferEnd, buffer, false, event);
    RenderTexture::active(before);
    s.depth = depthBefore;
    s.viewportSet = false;
}

// Returns to the screen and forgets pass, depth, viewport and matrices, so SetPass is needed again
// before DrawMeshNow. Registered programs are kept.
void Graphics::ResetState() {
    State() = DrawState{};
    RenderTexture::active(Ref<RenderTexture>());
}

// ---- GL

void GL::Clear(bool clearDepth, bool clearColor, const Color& background) {
    bool refused = false;
    auto target = Target(refused);
    if (refused) {
        Drop();
        return;
    }
    // Cleared texels read the clear colour.
    if (clearColor && target && target->HasTexels()) {
        // The loops cover the whole target and do not consult the viewport.
        for (int y = 0; y < target->height; ++y)
            for (int x = 0; x < target->width; ++x) target->SetTexel(0, x, y, {background.r, background.g, background.b, background.a});
    }
    // With neither flag set the raster is not called, though the item is still recorded.
    if (Executes() && (clearColor || clearDepth))
        RasterDevice::Clear(RasterTarget(target.get()), clearColor, clearDepth, background);
    FrameItem item;
    item.kind = FrameItemKind::Clear;
    item.clearColor = clearColor;
    item.clearDepth = clearDepth;
    item.background = background;
    GraphicsDevice::writable().AddItem(item);
}

// Stored as given, even if it reaches outside the target; RunProgram clips it when it draws.
void GL::Viewport(const Rect& pixels) {
    State().viewportSet = true;
    State().viewport = pixels;
    FrameItem item;
    item.kind = FrameItemKind::Viewport;
    item.viewport = pixels;
    GraphicsDevice::writable().AddItem(item);
}

Mat4 GL::GetGPUProjectionMatrix(const Mat4& p, bool renderIntoTexture) {
    const GraphicsDeviceType type = CurrentGraphicsDeviceType();
    if (type == GraphicsDeviceType::OpenGLES2 || type == GraphicsDeviceType::OpenGLES3 || type == GraphicsDeviceType::OpenGLCore ||
        type == GraphicsDeviceType::Null)
        return p;
    // New rows are computed from p, so a row already written is never read back. After the divide
    // by w, near z = -1 gives (1 + 1) / 2 = 1 and far z = 1 gives 0.
    Mat4 out = p;
    // z' = (w - z) / 2: clip z from -w..w (near..far) to w..0.
    for (int c = 0; c < 4; ++c) out(2, c) = 0.5f * p(3, c) - 0.5f * p(2, c);
    // Negating the y row sends the picture's bottom, clip y = -1, to +1, which is row 0 on these
    // interfaces; textures thus keep their bottom row first, as on OpenGL. It also reverses
    // winding, which RasterTarget makes up for.
    if (renderIntoTexture && TopOriginInterface(type))
        for (int c = 0; c < 4; ++c) out(1, c) = -p(1, c);
    return out;
}

// ---- pass programs

void ShaderPrograms::RegisterPass(std::string_view shader, int pass, PassProgram program) {
    // Registering the same shader and pass again replaces the earlier program.
    Programs()[{std::string(shader), pass}] = std::move(program);
}

bool ShaderPrograms::RemovePass(std::string_view shader, int pass) {
    auto& programs = Programs();
    auto it = programs.find(std::make_pair(shader, pass));
    if (it == programs.end()) return false;
    programs.erase(it);
    return true;
}

// The pointer leads into the map itself: adding other entries leaves it valid, but RemovePass on
// this entry or Clear ends it. An entry holding an empty program counts as not found.
const PassProgram* ShaderPrograms::FindPass(std::string_view shader, int pass) {
    auto& programs = Programs();
    if (programs.empty()) return nullptr;
    auto it = programs.find(std::make_pair(shader, pass));
    return it == programs.end() || !it->second ? nullptr : &it->second;
}

void ShaderPrograms::Clear() { Programs().clear(); }

// Reads the nearest texel and clamps at the edges. With width 4, u = 0.5 reads column 2, u = 1
// gives 4 and is clamped to 3, and u = -0.1 gives -1 and is clamped to 0. A null or zero-sized
// texture, or one without texels, gives a default Vec4.
Vec4 ShaderPrograms::Sample(Texture* texture, Vec2 uv) {
    if (!texture || texture->width <= 0 || texture->height <= 0) return {};
    const int w = texture->width, h = texture->height;
    const int x = std::clamp(static_cast<int>(std::floor(uv.x * static_cast<float>(w))), 0, w - 1);
    const int y = std::clamp(static_cast<int>(std::floor(uv.y * static_cast<float>(h))), 0, h - 1);
    if (auto* rt = dynamic_cast<RenderTexture*>(texture)) {
        const auto& texels = rt->Texels(0);
        return texels.empty() ? Vec4{} : texels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
    if (auto* t2 = dynamic_cast<Texture2D*>(texture)) {
        const Color c = t2->GetPixel(x, y);
        return {c.r, c.g, c.b, c.a};
    }
    return {};
}

}  // namespace Platform
