#pragma once
// Render targets. Nothing is drawn into them: a render texture is its descriptor and whether the
// device accepted it. Creation checks the device profile (GraphicsDevice::profile()): a side
// <= 0 or above the profile's maximum texture size, or a format the device cannot render into, is
// refused with one error naming the texture and its size; the texture then stays uncreated and
// the draws aimed at it are dropped and counted (NoteDroppedDraw).
//
// The pool of temporaries (GetTemporary / ReleaseTemporary) reuses an idle texture of an equal
// descriptor and frees one idle for kIdleFrames frames. It ages in EndFrame(), which the pool's
// own PostLateUpdate stage "render texture pool" calls once a frame; the stage joins the frame
// loop with the first temporary taken.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/RenderTextureFormat.h"
#include "Platform/Graphics/Texture.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

struct RenderTextureDescriptor {
    int width = 0;
    int height = 0;
    RenderTextureFormat colorFormat = RenderTextureFormat::Default;
    int depthBufferBits = 0;  // 0, 16, 24 or 32
    int msaaSamples = 1;
    bool sRGB = false;  // colour read and written through sRGB conversion
    bool enableRandomWrite = false;
    bool useMipMap = false;
    bool autoGenerateMips = true;

    RenderTextureDescriptor() = default;
    RenderTextureDescriptor(int w, int h, RenderTextureFormat format = RenderTextureFormat::Default, int depth = 0)
        : width(w), height(h), colorFormat(format), depthBufferBits(depth) {}

    friend bool operator==(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b);
    friend bool operator!=(const RenderTextureDescriptor& a, const RenderTextureDescriptor& b) { return !(a == b); }
};

class RenderTexture : public Texture {
public:
    static constexpr int kIdleFrames = 15;  // a pooled temporary idle this long is freed

    explicit RenderTexture(const RenderTextureDescriptor& descriptor);
    RenderTexture(int width, int height, int depth, RenderTextureFormat format = RenderTextureFormat::Default);
    RenderTexture(const RenderTexture& other);  // the same descriptor, not created
    ~RenderTexture() override;

    // State only: how the tools list it and whether it is meant as a power-of-two texture.
    HideFlags hideFlags = HideFlags::None;
    bool isPowerOfTwo = false;
    // How samplers read it (ShaderPrograms::Sample is nearest either way).
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Clamp;
    int anisoLevel = 1;  // state only

    const RenderTextureDescriptor& descriptor() const { return desc_; }
    RenderTextureFormat format() const { return desc_.colorFormat; }
    int depth() const { return desc_.depthBufferBits; }
    int antiAliasing() const { return desc_.msaaSamples; }
    bool sRGB() const { return desc_.sRGB; }
    bool enableRandomWrite() const { return desc_.enableRandomWrite; }
    bool useMipMap() const { return desc_.useMipMap; }
    bool autoGenerateMips() const { return desc_.autoGenerateMips; }
    // 1 + log2 of the larger side with mips, else 1.
    int mipmapCount() const;

    // Makes the device texture: true when created (now or before). A refusal logs its error once
    // per texture and returns false.
    bool Create();
    void Release();
    bool IsCreated() const { return created_; }
    // Fills the mip chain of a created texture with mips; an error otherwise.
    void GenerateMips();
    int generateMipsCount() const { return mipsGenerated_; }

    // A new size for an uncreated texture (a created one is released first): made at that size on
    // next use.
    void SetSize(int width, int height);

    // The CPU copy of a mip's texels: four floats each, rows from the first the device stores,
    // made (zero) at first access and dropped on Release. What the pass programs write and the
    // GPU readers read; kept only up to kTexelBytes per texture (beyond, an empty list and one
    // warning).
    static constexpr size_t kTexelBytes = size_t{256} << 20;
    const std::vector<Vec4>& Texels(int mip = 0);
    bool HasTexels() const { return !texels_.empty(); }
    // Stores a texel as the format keeps it (StoreThroughFormat); outside the mip: nothing.
    void SetTexel(int mip, int x, int y, const Vec4& value);
    // A value as a texel of that format holds it: channels the format lacks read (0, 0, 0, 1)
    // order-wise, 8-bit channels clamp to 0..1 and round to 1/255, half floats round to nearest
    // even (overflow to infinity), 16-bit unsigned channels to 1/65535.
    static Vec4 StoreThroughFormat(RenderTextureFormat format, const Vec4& value);
    static float RoundHalf(float value);
    int mipWidth(int mip) const;
    int mipHeight(int mip) const;

    // The render target of immediate draws; null for the screen. Weak: a freed texture reads null.
    static Ref<RenderTexture> active();
    static void active(const Ref<RenderTexture>& target);

    // A created texture of that descriptor from the pool (an idle one of an equal descriptor, else
    // a new one), or null when creation is refused.
    static std::shared_ptr<RenderTexture> GetTemporary(const RenderTextureDescriptor& descriptor);
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                                       RenderTextureFormat format = RenderTextureFormat::Default,
                                                       int antiAliasing = 1);
    // Hands a temporary back to the pool; an error for one the pool did not lend or has back.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& temporary);
    // Temporaries lent and not handed back; pooled idle ones.
    static int outstanding();
    static int pooled();
    // One frame of the pool: idle temporaries age, the ones idle for kIdleFrames are freed.
    static void EndFrame();

    // A draw aimed at a texture that is not created, dropped: counted for tests and the record.
    static void NoteDroppedDraw();
    static int droppedDraws();

    // Test isolation (GraphicsDevice::Reset): pool emptied, lent ones forgotten, counters zero,
    // no active target.
    static void ResetAll();

private:
    void SyncSize();
    RenderTextureDescriptor desc_;
    bool created_ = false;
    bool refusalLogged_ = false;
    int mipsGenerated_ = 0;
    std::vector<std::vector<Vec4>> texels_;  // by mip
    bool texelCapLogged_ = false;
};
ORVANE_REFLECT(RenderTexture) {
    b.template Base<Texture>();
    b.NoFactory();
}

}  // namespace Platform
