#pragma once
// Executing the recorded frame on the CPU (GraphicsDevice::SetExecution). The camera loop and the
// immediate draws call in here as they record; in Record mode every call returns at once and no
// texel is made.
//
// Raster keeps the screen as linear colour (four floats a pixel, stored as 8-bit) and depth, and
// a depth buffer beside each render texture drawn with depth; a render texture's colour is its
// Texels(0). All of it counts against kTexelBudget: past it, draws are recorded only (one warning).
//
// A capture asked in frame n is taken at the end of frame n + 1 (the "captures" stage after the
// cameras): the screen or a render texture as that frame's cameras left it, converted from linear
// to sRGB. RasterOnCapture runs the cameras' own items only while a capture waits.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Graphics/Raster/Image8.h"
#include "Platform/Graphics/Raster/Rasterizer.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Rect.h"

namespace Platform {

class Camera;
class Material;
class Mesh;
class RenderTexture;
class Shader;
struct PassTexel;

enum class Execution : uint8_t { Record, Raster, RasterOnCapture };

class CaptureRequest {
public:
    bool taken() const { return taken_; }
    int requestedFrame() const { return requested_; }
    int takenFrame() const { return takenFrame_; }
    // Empty until taken.
    const Image8& image() const { return image_; }

private:
    friend class RasterDevice;
    std::weak_ptr<RenderTexture> target_;
    bool screen_ = true;
    bool taken_ = false;
    int requested_ = 0;
    int takenFrame_ = -1;
    Image8 image_;
};

class RasterDevice {
public:
    static constexpr int kMaxCaptureWidth = 1920, kMaxCaptureHeight = 1080;
    static constexpr size_t kTexelBudget = size_t{256} << 20;

    static void SetExecution(Execution mode);
    static Execution execution();
    // Whether a camera render's own items execute now; whether other items do. RasterOnCapture
    // holds back only the renders of the frame's camera loop (and what runs inside them); a
    // camera rendered on its own outside the loop, as a texture task does, executes every frame.
    static bool ExecutesCamera();
    static void InCameraLoop(bool inLoop);
    static bool ExecutesImmediate();

    // Asks for a picture of the screen (null) or a render texture. Null with one error in Record
    // mode, for a target above 1920 x 1080 or one the device refuses.
    static std::shared_ptr<CaptureRequest> Capture(const std::shared_ptr<RenderTexture>& target = nullptr);
    // The picture of a surface now, converted to sRGB (empty for a texture without texels).
    static Image8 Read(RenderTexture* target);

    // ---- called by the camera loop and the immediate draws
    struct Target {
        RenderTexture* color = nullptr;  // null: the screen
        RenderTexture* depth = nullptr;  // the depth buffer's owner (null with color: the screen's)
        Rect viewport;                   // pixels
        Mat4 viewProjection;             // with the GPU projection for the target
        Vec3 eye;
        bool flipWinding = false;
    };
    static void Clear(const Target& target, bool color, bool depth, const Color& background);
    // One mesh draw: material pass `pass` (-1: the renderer's, all passes shaded as one), shaded by
    // `shader`'s name when given (a replacement), else the material's. Returns triangles dropped
    // for non-finite vertices.
    static int Draw(const Target& target, const Mesh& mesh, int submesh, const Mat4& model, const Material& material,
                    const Shader* replacement, int pass);
    // The sky of a camera's render: RenderSettings::skybox shaded where nothing was drawn, each
    // pixel's fragment normal its view ray.
    static void Sky(const Target& target, const Mat4& inverseViewProjection);
    // A blit's pass program over the whole screen (target null in its texels).
    static void ProgramToScreen(const std::function<Vec4(const PassTexel&)>& program, const Material& material);
    // Copies a render texture's texels onto the screen (a blit to the screen).
    static void BlitToScreen(RenderTexture& source);

    // A render texture released or freed: its depth buffer and budget share go.
    static void Forget(int textureId);

    static int screenWidth();
    static int screenHeight();
    static bool HoldsTexels();
    // Test isolation: Record, no surfaces, no pending captures.
    static void Reset();

private:
    static void TakeCaptures();
};

}  // namespace Platform
