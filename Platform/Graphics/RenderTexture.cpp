/*
 * Keeps render targets as a descriptor plus CPU texels made on demand, and lends temporaries from
 * a pool. Create checks the descriptor against the device profile; Texels allocates a mip, and
 * SetTexel writes into it after rounding to the format. One state object holds the pool, the
 * active target and the dropped draw count. GetTemporary lends an entry, ReleaseTemporary marks it
 * idle, and EndFrame ages idle entries until they are freed. Nothing here locks, so the shared
 * state must stay on one thread.
 */
#include "Platform/Graphics/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Raster/RasterDevice.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"

namespace Platform {

ORVANE_REGISTER(RenderTexture);

namespace {

struct PoolEntry {
    std::shared_ptr<RenderTexture> texture;
    // True from GetTemporary until ReleaseTemporary; EndFrame neither ages nor frees a lent entry.
    bool lent = false;
    int idleFrames = 0;
};

// Main thread, as every graphics object.
struct RenderTextureState {
    std::vector<PoolEntry> pool;  // in creation order: reuse takes the oldest idle match
    Ref<RenderTexture> active;
    int droppedDraws = 0;
    // ResetAll leaves this set, so a later GetTemporary does not add the stage a second time.
    bool stageJoined = false;
};
// Built at the first call, so it is ready even if another file's static initialisation gets here
// first.
RenderTextureState& State() {
    static RenderTextureState s;
    return s;
}

void JoinFrameLoop() {
    auto& s = State();
    if (s.stageJoined) return;
    s.stageJoined = true;
    Player::AddStage(FrameStage::PostLateUpdate, "render texture pool", [] { RenderTexture::EndFrame(); });
}

std::string Describe(const RenderTexture& rt) {
    const auto& d = rt.descriptor();
    return "\"" + rt.name + "\" " + std::to_string(d.width) + " x " + std::to_string(d.height) + " " +
           RenderTextureFormatName(d.colorFormat);
}

}  // namespace

const char* RenderTextureFormatName(RenderTextureFormat f) {
    switch (f) {
        case RenderTextureFormat::ARGB32: return "ARGB32";
        case RenderTextureFormat::Depth: return "Depth";
        case RenderTextureFormat::ARGBHalf: return "ARGBHalf";
        case RenderTextureFormat::Shadowmap: return "Shadowmap";
        case RenderTextureFormat::Default: return "Default";
        case RenderTextureFormat::DefaultHDR: return "DefaultHDR";
        case RenderTextureFormat::ARGBFloat: return "ARGBFloat";
        case RenderTextureFormat::RG32: return "RG32";
        case RenderTextureFormat::RFloat: return "RFloat";
        case RenderTextureFormat::RHalf: return "RHalf";
        case RenderTextureFormat::R8: return "R8";
        case RenderTextureFormat::RGB111110Float: return "RGB111110Float";
    }
    return "Default";
}

// Decides which pooled texture may be reused. A field added to the descriptor has to be compared
// here too, or the pool could lend a texture that differs in it.
bool operator==(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b) {
    return a.width == b.width && a.height == b.height && a.colorFormat == b.colorFormat &&
           a.depthBufferBits == b.depthBufferBits && a.msaaSamples == b.msaaSamples && a.sRGB == b.sRGB &&
           a.enableRandomWrite == b.enableRandomWrite && a.useMipMap == b.useMipMap &&
           a.autoGenerateMips == b.autoGenerateMips;
}

RenderTexture::RenderTexture(const RenderTextureDescriptor& descriptor) : desc_(descriptor) { SyncSize(); }
RenderTexture::RenderTexture(int w, int h, int depth, RenderTextureFormat format)
    : desc_(w, h, format, depth) {
    SyncSize();
}
// Takes only the base part and the descriptor; texels, filter mode and wrap mode start from their
// defaults.
RenderTexture::RenderTexture(const RenderTexture& other) : Texture(other), desc_(other.desc_) { SyncSize(); }
RenderTexture::~RenderTexture() { RasterDevice::Forget(GetInstanceID()); }

// The base class's width and height mirror the descriptor, and code holding a plain Texture, such
// as the sampler, reads those. Any change of size in desc_ must be followed by this call.
void RenderTexture::SyncSize() {
    width = desc_.width;
    height = desc_.height;
}

int RenderTexture::mipmapCount() const {
    if (!desc_.useMipMap) return 1;
    // Halving rounds down: 300 x 200 runs through 300, 150, 75, 37, 18, 9, 4, 2, 1, so n ends at
    // 9.
    int side = std::max(desc_.width, desc_.height), n = 1;
    while (side > 1) {
        side >>= 1;
        ++n;
    }
    return n;
}

bool RenderTexture::Create() {
    if (created_) return true;
    const DeviceProfile p = GraphicsDevice::profile();
    std::string why;
    if (desc_.width <= 0 || desc_.height <= 0 || desc_.width > p.maxTextureSize || desc_.height > p.maxTextureSize)
        why = "a side is outside 1.." + std::to_string(p.maxTextureSize);
    else if (!p.SupportsRenderTextureFormat(desc_.colorFormat))
        why = std::string("the device cannot render into ") + RenderTextureFormatName(desc_.colorFormat);
    if (!why.empty()) {
        // Only the message is held back on a repeat; the checks run again at each call, and
        // SetSize lets the message through once more.
        if (!refusalLogged_) Log::Error("RenderTexture " + Describe(*this) + " refused: " + why);
        refusalLogged_ = true;
        return false;
    }
    created_ = true;
    return true;
}

// The descriptor stays, so Create can make the same texture again; its texels then start from
// zero.
void RenderTexture::Release() {
    created_ = false;
    texels_.clear();
    RasterDevice::Forget(GetInstanceID());
}

void RenderTexture::SetSize(int w, int h) {
    // Must precede the new size: existing texels are laid out by the old width, while SetTexel and
    // the readers index by the current one.
    Release();
    desc_.width = w;
    desc_.height = h;
    refusalLogged_ = false;
    SyncSize();
}

// The shorter side reaches zero first, hence the floor of 1: mip 3 of 8 x 2 is 1 x 1. A negative
// mip counts as 0.
int RenderTexture::mipWidth(int mip) const { return std::max(1, desc_.width >> std::max(0, mip)); }
int RenderTexture::mipHeight(int mip) const { return std::max(1, desc_.height >> std::max(0, mip)); }

const std::vector<Vec4>& RenderTexture::Texels(int mip) {
    static const std::vector<Vec4> none;
    if (mip < 0 || mip >= mipmapCount() || desc_.width <= 0 || desc_.height <= 0) return none;
    // The cap is tested on the whole chain, not just the requested mip, and only when the outer
    // list must grow. At 16 bytes a texel, 4096 x 4096 without mips is exactly 256 MiB and passes;
    // with mips it does not.
    if (texels_.size() <= static_cast<size_t>(mip)) {
        size_t bytes = 0;
        for (int m = 0; m < mipmapCount(); ++m)
            bytes += static_cast<size_t>(mipWidth(m)) * static_cast<size_t>(mipHeight(m)) * sizeof(Vec4);
        if (bytes > kTexelBytes) {
            if (!texelCapLogged_) Log::Warning("RenderTexture " + Describe(*this) + ": texels above the cap, not kept");
            texelCapLogged_ = true;
            return none;
        }
        // Growing the list can move the levels, so a reference returned earlier for a lower mip
        // may no longer be valid. Skipped mips stay empty until asked for.
        texels_.resize(static_cast<size_t>(mip) + 1);
    }
    auto& level = texels_[static_cast<size_t>(mip)];
    if (level.empty()) level.assign(static_cast<size_t>(mipWidth(mip)) * static_cast<size_t>(mipHeight(mip)), Vec4{});
    return level;
}

void RenderTexture::SetTexel(int mip, int x, int y, const Vec4& value) {
    // Also allocates the level, so texels_ can be indexed below once the list is known not to be
    // empty.
    const auto& level = Texels(mip);
    const int w = mipWidth(mip), h = mipHeight(mip);
    if (level.empty() || x < 0 || y < 0 || x >= w || y >= h) return;
    texels_[static_cast<size_t>(mip)][static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
        StoreThroughFormat(desc_.colorFormat, value);
}

// Finds the spacing of half floats at this magnitude and rounds to a multiple of it. The tie rule
// comes from nearbyint, which follows the current rounding mode, by default to nearest even.
float RenderTexture::RoundHalf(float v) {
    if (!std::isfinite(v) || v == 0) return v;
    const float a = std::fabs(v);
    // 65520 lies midway between 65504 and 65536, and the tie goes up, out of range.
    if (a >= 65520.f) return std::copysign(INFINITY, v);  // past the largest half, 65504
    float step;
    if (a < 6.103515625e-05f) {
        step = 5.9604644775390625e-08f;  // subnormal halves: 2^-24 apart
    } else {
        int e = 0;
        // For 0.1, e is -3 and step is 2^-14; 0.1 / step = 1638.4 rounds to 1638, giving about
        // 0.099976.
        std::frexp(a, &e);               // a in [2^(e-1), 2^e)
        step = std::ldexp(1.f, e - 11);  // ten stored mantissa bits
    }
    return std::copysign(std::nearbyint(a / step) * step, v);
}

Vec4 RenderTexture::StoreThroughFormat(RenderTextureFormat format, const Vec4& v) {
    auto unorm = [](float x, float levels) {
        if (!(x > 0)) return 0.f;  // NaN too
        if (x >= 1) return 1.f;
        // With 255 levels, 0.5 becomes 127.5, which rounds to the even 128 and is kept as 128 /
        // 255.
        return std::nearbyint(x * levels) / levels;
    };
    auto half = [](float x) { return RoundHalf(x); };
    switch (ResolveFormat(format)) {
        case RenderTextureFormat::ARGB32:
            return {unorm(v.x, 255), unorm(v.y, 255), unorm(v.z, 255), unorm(v.w, 255)};
        case RenderTextureFormat::R8: return {unorm(v.x, 255), 0, 0, 1};
        case RenderTextureFormat::ARGBHalf: return {half(v.x), half(v.y), half(v.z), half(v.w)};
        case RenderTextureFormat::RHalf: return {half(v.x), 0, 0, 1};
        case RenderTextureFormat::RG32: return {unorm(v.x, 65535), unorm(v.y, 65535), 0, 1};
        case RenderTextureFormat::RFloat:
        case RenderTextureFormat::Depth:
        case RenderTextureFormat::Shadowmap: return {v.x, 0, 0, 1};
        // Kept at half precision, without sign: close to the packed format's own rounding.
        case RenderTextureFormat::RGB111110Float:
            // With 0 as its first argument, std::max also turns NaN into 0.
            return {half(std::max(0.f, v.x)), half(std::max(0.f, v.y)), half(std::max(0.f, v.z)), 1};
        default: return v;  // ARGBFloat
    }
}

void RenderTexture::GenerateMips() {
    if (!created_ || !desc_.useMipMap) {
        Log::Error("RenderTexture.GenerateMips: " + Describe(*this) + (created_ ? " has no mips" : " is not created"));
        return;
    }
    ++mipsGenerated_;
}

Ref<RenderTexture> RenderTexture::active() { return State().active; }
void RenderTexture::active(const Ref<RenderTexture>& target) { State().active = target; }

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(const RenderTextureDescriptor& descriptor) {
    JoinFrameLoop();
    auto& pool = State().pool;
    for (auto& e : pool) {
        // Every descriptor field has to match, so a request differing only in depth bits or sample
        // count gets its own texture.
        if (e.lent || e.texture->descriptor() != descriptor) continue;
        e.lent = true;
        e.idleFrames = 0;
        e.texture->Create();  // a pooled one stays created unless its holder released it
        return e.texture;
    }
    auto rt = std::make_shared<RenderTexture>(descriptor);
    rt->name = "TempBuffer";  // no id in the name: records of two runs compare equal
    // Pooled only after creation succeeds, so a refused descriptor leaves no entry behind.
    if (!rt->Create()) return nullptr;
    pool.push_back({rt, true, 0});
    return rt;
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int w, int h, int depth, RenderTextureFormat format,
                                                           int antiAliasing) {
    RenderTextureDescriptor d(w, h, format, depth);
    d.msaaSamples = antiAliasing;
    return GetTemporary(d);
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& temporary) {
    if (!temporary) return;
    auto& pool = State().pool;
    // Matched by identity, not by descriptor. The pool keeps its share while a texture is lent,
    // which is how the entry is found again.
    auto it = std::find_if(pool.begin(), pool.end(), [&](const PoolEntry& e) { return e.texture == temporary; });
    if (it == pool.end() || !it->lent) {
        Log::Error("RenderTexture.ReleaseTemporary: " + Describe(*temporary) + " is not a temporary in use");
        return;
    }
    it->lent = false;
    it->idleFrames = 0;
}

int RenderTexture::outstanding() {
    const auto& pool = State().pool;
    return static_cast<int>(std::count_if(pool.begin(), pool.end(), [](const PoolEntry& e) { return e.lent; }));
}
int RenderTexture::pooled() { return static_cast<int>(State().pool.size()) - outstanding(); }

void RenderTexture::EndFrame() {
    auto& pool = State().pool;
    for (auto& e : pool) {
        // The order matters: a lent entry is skipped before its counter is touched. One handed
        // back now survives fourteen calls and is freed in the fifteenth.
        if (e.lent || ++e.idleFrames < kIdleFrames) continue;
        e.texture->Release();
        DestroyAsset(*e.texture);
        // Only emptied here and erased after the loop, since erasing inside would invalidate the
        // loop's iterators.
        e.texture.reset();
    }
    pool.erase(std::remove_if(pool.begin(), pool.end(), [](const PoolEntry& e) { return !e.texture; }), pool.end());
}

void RenderTexture::NoteDroppedDraw() { ++State().droppedDraws; }
int RenderTexture::droppedDraws() { return State().droppedDraws; }

void RenderTexture::ResetAll() {
    auto& s = State();
    for (auto& e : s.pool) {
        // Lent textures are left to their holders; the pool just drops its share, and handing one
        // back later logs an error.
        if (!e.lent) DestroyAsset(*e.texture);
    }
    s.pool.clear();
    s.active = nullptr;
    s.droppedDraws = 0;
}

}  // namespace Platform
