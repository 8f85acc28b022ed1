#pragma once
// The colour and depth formats a render texture can have: what the device profile lists as
// renderable or filterable and what RenderTexture creation checks.
namespace Platform {

enum class RenderTextureFormat {
    ARGB32,          // four 8-bit channels
    Depth,           // depth only
    ARGBHalf,        // four 16-bit float channels
    Shadowmap,       // depth for hardware comparison
    Default,         // the device's colour format: ARGB32
    DefaultHDR,      // the device's high-range colour format: ARGBHalf
    ARGBFloat,       // four 32-bit float channels
    RG32,            // two 16-bit channels
    RFloat,          // one 32-bit float channel
    RHalf,           // one 16-bit float channel
    R8,              // one 8-bit channel
    RGB111110Float,  // packed 11/11/10-bit float colour
};
inline constexpr int kRenderTextureFormatCount = 12;
static_assert(static_cast<int>(RenderTextureFormat::RGB111110Float) + 1 == kRenderTextureFormatCount);

// Default and DefaultHDR as the device's formats; every other format as it is.
constexpr RenderTextureFormat ResolveFormat(RenderTextureFormat f) {
    return f == RenderTextureFormat::Default      ? RenderTextureFormat::ARGB32
           : f == RenderTextureFormat::DefaultHDR ? RenderTextureFormat::ARGBHalf
                                                  : f;
}

// "ARGB32", "RHalf", ...
const char* RenderTextureFormatName(RenderTextureFormat f);

// A set of formats, one bit each.
class RenderTextureFormatSet {
public:
    constexpr RenderTextureFormatSet() = default;
    static constexpr RenderTextureFormatSet All() { return RenderTextureFormatSet((1u << kRenderTextureFormatCount) - 1); }
    constexpr bool Has(RenderTextureFormat f) const { return (bits_ & Bit(f)) != 0; }
    constexpr RenderTextureFormatSet& Add(RenderTextureFormat f) {
        bits_ |= Bit(f);
        return *this;
    }
    constexpr RenderTextureFormatSet& Remove(RenderTextureFormat f) {
        bits_ &= ~Bit(f);
        return *this;
    }
    constexpr bool operator==(const RenderTextureFormatSet& o) const { return bits_ == o.bits_; }

private:
    explicit constexpr RenderTextureFormatSet(unsigned bits) : bits_(bits) {}
    static constexpr unsigned Bit(RenderTextureFormat f) { return 1u << static_cast<int>(f); }
    unsigned bits_ = 0;
};

}  // namespace Platform
