/*
 * Draws meshes, skies and full-screen passes on the CPU into float texels of the screen or a
 * render texture, and reads them back as 8-bit pictures. One shared State holds the screen's
 * colour and depth, depth buffers by texture id, the texel budget and the waiting captures. Clear,
 * Draw and Sky first resolve their Target to a surface and do nothing when that is refused. Sky
 * fills pixels whose depth is still far, so it belongs after the meshes. SetExecution picks the
 * mode and installs the stage in which TakeCaptures fills the requests Capture queued in an
 * earlier frame.
 */
#include "Platform/Graphics/Raster/RasterDevice.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Raster/RasterShading.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Platform {

namespace {

struct DepthBuffer {
    int width = 0, height = 0;
    std::vector<float> values;
};

// Main thread, as every graphics object.
struct State {
    Execution mode = Execution::Record;
    int screenWidth = 0, screenHeight = 0;
    // Linear colour with the bottom row first; Read flips the rows and encodes to sRGB.
    std::vector<Vec4> screenColor;
    std::vector<float> screenDepth;
    std::map<int, DepthBuffer> depths;  // by render texture instance id
    std::map<int, size_t> colorBytes;   // render textures drawn into, by instance id
    // The sum of what Reserve granted and was not given back. Whoever drops a buffer must subtract
    // its size here.
    size_t bytes = 0;
    bool budgetLogged = false;
    std::vector<std::shared_ptr<CaptureRequest>> pending;
    bool stageInstalled = false;
    bool inCameraLoop = false;
    // Reused per draw.
    std::vector<RasterVertex> vertices;
    std::vector<int> indices;
};
// Never deleted, so it can still be used while other statics are being destroyed.
State& S() {
    static auto* s = new State;
    return *s;
}

// The clip-space depth convention of the current device type: reversed has near at 1 and far at 0,
// the other has near at -1 and far at 1.
bool ReversedZ() {
    switch (CurrentGraphicsDeviceType()) {
        case GraphicsDeviceType::OpenGLES2:
        case GraphicsDeviceType::OpenGLES3:
        case GraphicsDeviceType::OpenGLCore:
        case GraphicsDeviceType::Null: return false;
        default: return true;
    }
}

// Reserves bytes of the texel budget; false (one error a reset) past it.
bool Reserve(size_t bytes) {
    State& s = S();
    if (s.bytes + bytes > RasterDevice::kTexelBudget) {
        if (!s.budgetLogged) {
            s.budgetLogged = true;
            Log::Warning("Raster: texels past " + std::to_string(RasterDevice::kTexelBudget >> 20) +
                         " MiB; further draws are recorded only");
        }
        return false;
    }
    s.bytes += bytes;
    return true;
}

// Makes the screen buffers match the current screen size. A change of size discards the old
// picture and starts from opaque black at far depth.
bool ScreenSurface(State& s) {
    const int w = Screen::width(), h = Screen::height();
    if (w == s.screenWidth && h == s.screenHeight && !s.screenColor.empty()) return true;
    const size_t old = static_cast<size_t>(s.screenWidth) * static_cast<size_t>(s.screenHeight) * (sizeof(Vec4) + sizeof(float));
    // The old size is given back before the new one is reserved, so a resize is not charged for
    // both. The min keeps the unsigned total from wrapping below zero.
    s.bytes -= std::min(s.bytes, s.screenColor.empty() ? 0 : old);
    // Swapping with a temporary frees the memory, which clear() would keep as capacity.
    std::vector<Vec4>().swap(s.screenColor);
    std::vector<float>().swap(s.screenDepth);
    // Left at zero if the reservation below is refused, so a later call tries again instead of
    // taking the buffers for ready.
    s.screenWidth = s.screenHeight = 0;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (!Reserve(n * (sizeof(Vec4) + sizeof(float)))) return false;
    s.screenColor.assign(n, Vec4{0, 0, 0, 1});
    s.screenDepth.assign(n, 1.f);
    s.screenWidth = w, s.screenHeight = h;
    return true;
}

// The depth values kept for `owner`, or null when it has no depth or the budget is used up. They
// are keyed by the owner's id, so colour targets that name the same depth texture share one
// buffer.
float* DepthOf(State& s, RenderTexture& owner) {
    const bool has = owner.depth() > 0 || owner.format() == RenderTextureFormat::Depth || owner.format() == RenderTextureFormat::Shadowmap;
    if (!has) return nullptr;
    DepthBuffer& d = s.depths[owner.GetInstanceID()];
    // A new entry is 0 x 0 and so takes this path too. The size is recorded only after the
    // reservation succeeds, so a refused buffer is tried again on the next call.
    if (d.width != owner.width || d.height != owner.height) {
        const size_t n = static_cast<size_t>(owner.width) * static_cast<size_t>(owner.height);
        s.bytes -= std::min(s.bytes, d.values.size() * sizeof(float));
        d.values.clear();
        d.width = d.height = 0;
        if (!Reserve(n * sizeof(float))) return nullptr;
        d.values.assign(n, 1.f);
        d.width = owner.width, d.height = owner.height;
    }
    return d.values.data();
}

// The surface of a target; false when it cannot be drawn (refused, past the budget).
bool Surface(const RasterDevice::Target& t, RasterSurface& out) {
    State& s = S();
    out.viewport = t.viewport;
    // No colour texture means the screen.
    if (!t.color) {
        if (!ScreenSurface(s)) return false;
        out.width = s.screenWidth, out.height = s.screenHeight;
        out.color = s.screenColor.data();
        out.format = RenderTextureFormat::ARGB32;
        out.depth = s.screenDepth.data();
        return true;
    }
    RenderTexture& rt = *t.color;
    if (!rt.Create()) return false;
    auto it = s.colorBytes.find(rt.GetInstanceID());
    const size_t bytes = static_cast<size_t>(rt.width) * static_cast<size_t>(rt.height) * sizeof(Vec4);
    // A texture's colour is charged on its first draw and stays charged until Forget or Reset;
    // later draws find the entry and pay nothing.
    if (it == s.colorBytes.end()) {
        if (!Reserve(bytes)) return false;
        s.colorBytes[rt.GetInstanceID()] = bytes;
    }
    if (rt.Texels(0).empty()) return false;
    out.width = rt.width, out.height = rt.height;
    // For a texture only `texture` is set, not `color`, so callers test `texture` first and write
    // through SetTexel.
    out.texture = &rt;
    out.format = rt.format();
    RenderTexture* depthOwner = t.depth ? t.depth : t.color;
    // A depth texture of another size is not attached, because the colour's pixel index would not
    // fit it.
    if (depthOwner->width == rt.width && depthOwner->height == rt.height) out.depth = DepthOf(s, *depthOwner);
    return true;
}

// A float that reads 0 is looked up again as an integer, so a value held only as an integer still
// counts. The fallback is for a property with no value at all; a stored 0 stays 0.
float Number(const Material& m, int id, float fallback) {
    if (!m.HasValue(id)) return fallback;
    const float f = m.GetFloat(id);
    return f != 0 ? f : static_cast<float>(m.GetInt(id));
}

RasterState StateOf(const Material& m, const RasterDevice::Target& t) {
    // Ids do not change once handed out, so the names are looked up on the first call only.
    static const int cull = Shader::PropertyToID("_Cull"), zWrite = Shader::PropertyToID("_ZWrite"),
                     src = Shader::PropertyToID("_SrcBlend"), dst = Shader::PropertyToID("_DstBlend"),
                     srcA = Shader::PropertyToID("_SrcBlendAlpha"), dstA = Shader::PropertyToID("_DstBlendAlpha");
    RasterState r;
    r.cull = static_cast<int>(Number(m, cull, 2));
    r.zWrite = Number(m, zWrite, 1) != 0;
    r.srcBlend = static_cast<int>(Number(m, src, 1));
    r.dstBlend = static_cast<int>(Number(m, dst, 0));
    // Alpha factors default to the colour factors read just above, so those must come first:
    // _SrcBlend 5 without _SrcBlendAlpha gives 5 for both.
    r.srcBlendAlpha = static_cast<int>(Number(m, srcA, static_cast<float>(r.srcBlend)));
    r.dstBlendAlpha = static_cast<int>(Number(m, dstA, static_cast<float>(r.dstBlend)));
    r.reversedZ = ReversedZ();
    r.flipWinding = t.flipWinding;
    return r;
}

uint8_t ToByte(float v) {
    // Written as a negation so that NaN also gives 0; lround of a NaN has no defined result.
    // Further down, 0.5 becomes 127.5 and rounds to 128.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.f));
}

Image8 ToImage(const Vec4* texels, int w, int h, bool firstRowIsTop) {
    Image8 img;
    img.width = w, img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int row = 0; row < h; ++row) {
        // The image has its top row first. For bottom-first texels of height 4, output row 0 reads
        // source row 3.
        const int src = firstRowIsTop ? row : h - 1 - row;
        const Vec4* in = texels + static_cast<size_t>(src) * static_cast<size_t>(w);
        uint8_t* out = img.rgba.data() + static_cast<size_t>(row) * static_cast<size_t>(w) * 4;
        for (int x = 0; x < w; ++x) {
            out[4 * x + 0] = ToByte(Sampler::LinearToSrgb(in[x].x));
            out[4 * x + 1] = ToByte(Sampler::LinearToSrgb(in[x].y));
            out[4 * x + 2] = ToByte(Sampler::LinearToSrgb(in[x].z));
            // Alpha is coverage, not light, so it is scaled without the sRGB curve.
            out[4 * x + 3] = ToByte(in[x].w);
        }
    }
    return img;
}

}  // namespace

void RasterDevice::SetExecution(Execution mode) {
    State& s = S();
    s.mode = mode;
    // The stage is added once, however often the mode changes.
    if (!s.stageInstalled) {
        s.stageInstalled = true;
        // After the cameras (100) and the canvas: what the frame's cameras left.
        Player::AddStage(FrameStage::PostLateUpdate, "captures", [] { TakeCaptures(); }, 1000);
    }
}

Execution RasterDevice::execution() { return S().mode; }

// In RasterOnCapture the cameras of the loop are drawn only while a capture is pending; a camera
// rendered outside the loop is drawn regardless.
bool RasterDevice::ExecutesCamera() {
    const State& s = S();
    return s.mode == Execution::Raster || (s.mode == Execution::RasterOnCapture && (!s.pending.empty() || !s.inCameraLoop));
}

void RasterDevice::InCameraLoop(bool inLoop) { S().inCameraLoop = inLoop; }

bool RasterDevice::ExecutesImmediate() { return S().mode != Execution::Record; }

// Queues a request and returns it at once, its image still to come; null, with an error line, when
// it cannot be served. The target is resolved through lock() later, so the request does not keep
// it alive.
std::shared_ptr<CaptureRequest> RasterDevice::Capture(const std::shared_ptr<RenderTexture>& target) {
    State& s = S();
    if (s.mode == Execution::Record) {
        Log::Error("Raster.Capture: the device only records (SetExecution)");
        return nullptr;
    }
    const int w = target ? target->width : Screen::width(), h = target ? target->height : Screen::height();
    if (w > kMaxCaptureWidth || h > kMaxCaptureHeight) {
        Log::Error("Raster.Capture: " + std::to_string(w) + " x " + std::to_string(h) + " is above " +
                   std::to_string(kMaxCaptureWidth) + " x " + std::to_string(kMaxCaptureHeight));
        return nullptr;
    }
    // Created now so that a refusal reaches the caller here rather than in a later frame.
    if (target && !target->Create()) {
        Log::Error("Raster.Capture: \"" + target->name + "\" is refused by the device");
        return nullptr;
    }
    auto r = std::make_shared<CaptureRequest>();
    r->target_ = target;
    r->screen_ = !target;
    r->requested_ = Time::frameCount();
    s.pending.push_back(r);
    return r;
}

// The current texels as a picture, or an empty image when the screen was never allocated or the
// texture has none. Screen rows are bottom first; a texture's row order follows the device type.
Image8 RasterDevice::Read(RenderTexture* target) {
    State& s = S();
    if (!target) {
        if (s.screenColor.empty()) return {};
        return ToImage(s.screenColor.data(), s.screenWidth, s.screenHeight, false);
    }
    if (!target->IsCreated() || !target->HasTexels()) return {};
    const auto& texels = target->Texels(0);
    if (texels.empty()) return {};
    return ToImage(texels.data(), target->width, target->height, TopOriginInterface(CurrentGraphicsDeviceType()));
}

void RasterDevice::TakeCaptures() {
    State& s = S();
    const int frame = Time::frameCount();
    for (size_t i = 0; i < s.pending.size();) {
        auto& r = *s.pending[i];
        // A request made in frame 10 is taken in frame 11 at the earliest. Until then it stays
        // pending, which makes ExecutesCamera true for the cameras of that frame.
        if (frame <= r.requested_) {
            ++i;
            continue;
        }
        if (r.screen_) {
            ScreenSurface(s);  // a screen no camera drew reads as cleared
            r.image_ = Read(nullptr);
        } else if (auto t = r.target_.lock()) {
            r.image_ = Read(t.get());
        } else {
            Log::Error("Raster.Capture: the target was freed before its capture");
        }
        // Set for a freed target as well, so a caller waiting on the request is released, with no
        // picture.
        r.taken_ = true;
        r.takenFrame_ = frame;
        // The next request moves into slot i, so i does not advance. `r` refers into the erased
        // entry and must not be used after this.
        s.pending.erase(s.pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void RasterDevice::Clear(const Target& t, bool color, bool depth, const Color& background) {
    RasterSurface surface;
    if (!Surface(t, surface)) return;
    // Rounded outwards and cut to the surface: x 10.5 with width 20 covers pixels 10 to 30.
    const int x0 = std::max(0, static_cast<int>(std::floor(t.viewport.x))), y0 = std::max(0, static_cast<int>(std::floor(t.viewport.y)));
    const int x1 = std::min(surface.width, static_cast<int>(std::ceil(t.viewport.x + t.viewport.width)));
    const int y1 = std::min(surface.height, static_cast<int>(std::ceil(t.viewport.y + t.viewport.height)));
    const Vec4 bg{background.r, background.g, background.b, background.a};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(surface.width) + static_cast<size_t>(x);
            if (color) {
                if (surface.texture) surface.texture->SetTexel(0, x, y, bg);
                else surface.color[at] = RenderTexture::StoreThroughFormat(surface.format, bg);
            }
            // Stored depth has 1 as far whatever the device's convention; Sky relies on that.
            if (depth && surface.depth) surface.depth[at] = 1.f;
        }
}

// Transforms the vertices, picks what shades the fragments and runs the rasterizer. Returns the
// rasterizer's non-finite count, or 0 when the surface or the submesh is refused.
int RasterDevice::Draw(const Target& t, const Mesh& mesh, int submesh, const Mat4& model, const Material& material,
                       const Shader* replacement, int pass) {
    RasterSurface surface;
    if (!Surface(t, surface)) return 0;
    State& s = S();
    const auto& pos = mesh.vertices();
    const auto& uv = mesh.uv();
    const auto& normals = mesh.normals();
    const auto& colors = mesh.colors();
    const Mat4 mvp = t.viewProjection * model;
    // Normals by the inverse transpose, right under non-uniform scale too.
    const Mat4 inverse = model.inverse();
    auto normalOf = [&inverse](const Vec3& n) {
        // The row index runs along the sum, which is the transpose. Scaling x by 2 turns normal
        // (1, 1, 0) into (0.5, 1, 0). The length is not restored here.
        return Vec3{inverse(0, 0) * n.x + inverse(1, 0) * n.y + inverse(2, 0) * n.z,
                    inverse(0, 1) * n.x + inverse(1, 1) * n.y + inverse(2, 1) * n.z,
                    inverse(0, 2) * n.x + inverse(1, 2) * n.y + inverse(2, 2) * n.z};
    };
    s.vertices.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        RasterVertex& v = s.vertices[i];
        v.clip = mvp * Vec4{pos[i].x, pos[i].y, pos[i].z, 1};
        v.world = model.MultiplyPoint(pos[i]);
        // A stream shorter than the vertices is filled in: zero uv, zero normal, white colour.
        v.uv = i < uv.size() ? uv[i] : Vec2{};
        v.normal = i < normals.size() ? normalOf(normals[i]) : Vec3{};
        v.color = i < colors.size() ? Vec4{colors[i].r, colors[i].g, colors[i].b, colors[i].a} : Vec4{1, 1, 1, 1};
    }
    // The max lets submesh 0 pass even for a mesh that reports none.
    if (submesh < 0 || submesh >= std::max(1, mesh.subMeshCount())) return 0;
    // One submesh: its triangles are the mesh's, read in place.
    const bool whole = mesh.subMeshCount() <= 1;
    if (!whole) s.indices = mesh.GetTriangles(submesh);
    const std::vector<int>& indices = whole ? mesh.triangles() : s.indices;
    // The replacement's name wins, then the material's shader, then its stored shader name. The
    // view borrows the string, which must last for the draw.
    const std::string_view shader = replacement ? std::string_view(replacement->name)
                                    : material.shader ? std::string_view(material.shader->name)
                                                      : std::string_view(material.shaderName);
    // A negative pass means no pass program. A program that is found takes precedence, and the
    // shading function is then not looked up.
    const PassProgram* program = pass >= 0 ? ShaderPrograms::FindPass(shader, pass) : nullptr;
    // What a fragment needs, behind one pointer so the function holds it without the heap.
    struct Context {
        const PassProgram* program;
        const ShadingFunction* shading;
        const Material* material;
        ShadingGlobals globals;
        PassTexel texel;
    } ctx{program, program ? nullptr : RasterShading::Find(shader), &material, RasterShading::Globals(t.eye), {}};
    if (!program && !ctx.shading) RasterShading::NoteMissing(shader);
    ctx.texel.material = &material;
    ctx.texel.target = t.color;
    Context* c = &ctx;
    const FragmentFunction shade = [c](const Fragment& f, Vec4& out) {
        static const Sampler sampler;
        if (c->program) {
            c->texel.x = f.x, c->texel.y = f.y, c->texel.uv = f.uv;
            out = (*c->program)(c->texel);
        } else if (c->shading) {
            out = (*c->shading)(f, *c->material, c->globals, sampler);
        } else {
            // A shader with neither a program nor a shading function still draws, in flat grey, so
            // its shape and depth show.
            out = {RasterShading::kGrey, RasterShading::kGrey, RasterShading::kGrey, 1};
        }
        return true;
    };
    RasterStats stats;
    Rasterizer::Draw(surface, StateOf(material, t), s.vertices.data(), s.vertices.size(), indices.data(), indices.size(), shade, stats);
    return stats.nonFinite;
}

// Shades the background by view direction. It needs a depth buffer and a skybox material, and
// writes colour but no depth.
void RasterDevice::Sky(const Target& t, const Mat4& inverseViewProjection) {
    const std::shared_ptr<Material> sky = RenderSettings::skybox;
    if (!sky) return;
    RasterSurface surface;
    if (!Surface(t, surface) || !surface.depth) return;
    const bool reversed = ReversedZ();
    const std::string_view shader = sky->shader ? std::string_view(sky->shader->name) : std::string_view(sky->shaderName);
    const ShadingGlobals globals = RasterShading::Globals(t.eye);
    const ShadingFunction* fn = RasterShading::Find(shader);
    if (!fn) RasterShading::NoteMissing(shader);
    static const Sampler sampler;
    const int x0 = std::max(0, static_cast<int>(std::floor(t.viewport.x))), y0 = std::max(0, static_cast<int>(std::floor(t.viewport.y)));
    const int x1 = std::min(surface.width, static_cast<int>(std::ceil(t.viewport.x + t.viewport.width)));
    const int y1 = std::min(surface.height, static_cast<int>(std::ceil(t.viewport.y + t.viewport.height)));
    // A viewport without area would divide by zero in the mapping below.
    if (t.viewport.width <= 0 || t.viewport.height <= 0) return;
    Fragment f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(surface.width) + static_cast<size_t>(x);
            if (surface.depth[at] < 1.f) continue;  // something nearer was drawn
            // Maps the pixel's centre to -1..1 across the viewport: with x 0 and width 4, pixel 0
            // gives -0.75 and pixel 3 gives 0.75.
            const float nx = (static_cast<float>(x) + 0.5f - t.viewport.x) / t.viewport.width * 2 - 1;
            const float ny = (static_cast<float>(y) + 0.5f - t.viewport.y) / t.viewport.height * 2 - 1;
            // The pixel is unprojected at the near and the far plane; their difference is the view
            // ray, handed to the shading function as the normal.
            const Vec3 nearPoint = inverseViewProjection.MultiplyPoint({nx, ny, reversed ? 1.f : -1.f});
            const Vec3 farPoint = inverseViewProjection.MultiplyPoint({nx, ny, reversed ? 0.f : 1.f});
            f.x = x, f.y = y;
            f.depth = 1;
            f.normal = (farPoint - nearPoint).Normalized();
            f.world = t.eye + f.normal;
            f.uv = {(nx + 1) * 0.5f, (ny + 1) * 0.5f};
            const Vec4 c = fn ? (*fn)(f, *sky, globals, sampler) : Vec4{RasterShading::kGrey, RasterShading::kGrey, RasterShading::kGrey, 1};
            if (surface.texture) surface.texture->SetTexel(0, x, y, c);
            else surface.color[at] = RenderTexture::StoreThroughFormat(surface.format, c);
        }
}

// Runs the program once for each screen pixel, with uv at the pixel's centre, and overwrites the
// colour without blending or a depth test.
void RasterDevice::ProgramToScreen(const PassProgram& program, const Material& material) {
    State& s = S();
    if (!ScreenSurface(s)) return;
    PassTexel t;
    t.material = &material;
    for (int y = 0; y < s.screenHeight; ++y)
        for (int x = 0; x < s.screenWidth; ++x) {
            t.x = x, t.y = y;
            t.uv = {(static_cast<float>(x) + 0.5f) / static_cast<float>(s.screenWidth),
                    (static_cast<float>(y) + 0.5f) / static_cast<float>(s.screenHeight)};
            s.screenColor[static_cast<size_t>(y) * static_cast<size_t>(s.screenWidth) + static_cast<size_t>(x)] =
                RenderTexture::StoreThroughFormat(RenderTextureFormat::ARGB32, program(t));
        }
}

void RasterDevice::BlitToScreen(RenderTexture& source) {
    State& s = S();
    if (!source.HasTexels() || !ScreenSurface(s)) return;
    const auto& src = source.Texels(0);
    const int sw = source.width, sh = source.height;
    for (int y = 0; y < s.screenHeight; ++y)
        for (int x = 0; x < s.screenWidth; ++x) {
            // Nearest texel by integer division: a source 2 wide on a screen 4 wide gives columns
            // 0, 0, 1, 1. The min keeps the index inside the source.
            const int sx = std::min(sw - 1, x * sw / std::max(1, s.screenWidth));
            const int sy = std::min(sh - 1, y * sh / std::max(1, s.screenHeight));
            s.screenColor[static_cast<size_t>(y) * static_cast<size_t>(s.screenWidth) + static_cast<size_t>(x)] =
                RenderTexture::StoreThroughFormat(RenderTextureFormat::ARGB32,
                                                  src[static_cast<size_t>(sy) * static_cast<size_t>(sw) + static_cast<size_t>(sx)]);
        }
}

// Drops the depth buffer and the colour charge kept under this id and returns both to the budget.
// An unknown id does nothing. The colour texels themselves belong to the texture.
void RasterDevice::Forget(int textureId) {
    State& s = S();
    if (auto d = s.depths.find(textureId); d != s.depths.end()) {
        s.bytes -= std::min(s.bytes, d->second.values.size() * sizeof(float));
        s.depths.erase(d);
    }
    if (auto c = s.colorBytes.find(textureId); c != s.colorBytes.end()) {
        s.bytes -= std::min(s.bytes, c->second);
        s.colorBytes.erase(c);
    }
}

int RasterDevice::screenWidth() { return S().screenWidth; }
int RasterDevice::screenHeight() { return S().screenHeight; }
bool RasterDevice::HoldsTexels() {
    const State& s = S();
    return !s.screenColor.empty() || !s.depths.empty() || !s.colorBytes.empty();
}

void RasterDevice::Reset() {
    State& s = S();
    const bool installed = s.stageInstalled;
    // Returns to Record mode, frees the buffers and drops pending requests, which are then never
    // marked as taken.
    s = State{};
    // The player stage was not removed, so forgetting it here would make the next SetExecution add
    // a second one.
    s.stageInstalled = installed;
}

}  // namespace Platform

namespace Platform {
void GraphicsDevice::SetExecution(Execution mode) { RasterDevice::SetExecution(mode); }
Execution GraphicsDevice::execution() { return RasterDevice::execution(); }
}  // namespace Platform
