#pragma once
// What a frame drew. A record spans one Player::Step from its Input stage to the next step's, so
// calls made at the end of a frame or between steps land in it; tests read it after the step.
//
// Records hold ids and interned names, never pointers that outlive the frame: a draw names its
// source object by name and instance id. Values copied at the call (snapshots, global values) sit
// in the record's FrameArena, whose chunks are kept from frame to frame, and the item and pass
// lists keep their capacity, so a steady frame allocates nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics/DeviceProfile.h"
#include "Platform/Graphics/NameTable.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Math/Rect.h"

namespace Platform {

class Camera;
enum class Execution : uint8_t;

struct CensusEntry {
    Ref<Renderer> renderer;
    Ref<Mesh> mesh;
    Ref<Material> material;  // the renderer's shared material, empty without one
    int vertexCount = 0;
    std::string objectName;  // the renderer's object
};

// Bump memory for one record: chunks of 256 KiB (a larger request gets a chunk of its own size),
// all kept when the arena is rewound.
class FrameArena {
public:
    static constexpr size_t kChunkBytes = 256 * 1024;
    FrameArena() = default;
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;

    void* Allocate(size_t bytes, size_t align = alignof(std::max_align_t));
    template <typename T>
    T* Copy(const T* from, size_t count) {
        if (count == 0) return nullptr;
        T* to = static_cast<T*>(Allocate(sizeof(T) * count, alignof(T)));
        for (size_t i = 0; i < count; ++i) to[i] = from[i];
        return to;
    }
    // Back to the start; every chunk stays.
    void Rewind();
    size_t chunkCount() const { return chunks_.size(); }

private:
    struct Chunk {
        std::unique_ptr<std::byte[]> bytes;
        size_t size = 0;
    };
    std::vector<Chunk> chunks_;
    size_t chunk_ = 0;   // the chunk being filled
    size_t offset_ = 0;  // into it
};

// An object as a record names it: its name (FrameRecord::Names()) and instance id; name -1 is
// none (the screen, for targets).
struct RecordedObject {
    int name = -1;
    int id = 0;
    bool none() const { return name < 0; }
};

// A value a dispatch saw: Float and Vector in f, Int in i, Buffer and Texture as object.
struct DispatchValue {
    int property = -1;
    uint8_t kind = 0;  // ComputeValue::Kind
    float f[4] = {0, 0, 0, 0};
    int i = 0;
    RecordedObject object;
};

// A material at a draw: shared by the draws of one material version within the record.
struct MaterialSnapshot {
    struct Value {
        int property = -1;  // Shader::PropertyToID
        MaterialValueType type = MaterialValueType::None;
        uint32_t offset = 0;  // into floats
        uint32_t count = 0;
        RecordedObject texture;
    };
    RecordedObject material;
    const Material* source = nullptr;  // identity within the frame only; never read after it
    uint64_t version = 0;
    int shader = -1;  // FrameRecord::Names() id of the shader's name
    int queue = 2000;
    const int* keywords = nullptr;  // property-table ids, in the material's sorted order
    uint32_t keywordCount = 0;
    const Value* values = nullptr;  // by property id
    uint32_t valueCount = 0;
    const float* floats = nullptr;

    const Value* Find(std::string_view property) const;
    // A value read as another type reads as zero, as on the material.
    float Float(std::string_view property) const;
    int Int(std::string_view property) const;
    Vec4 Vector(std::string_view property) const;
    Color GetColor(std::string_view property) const;
    std::string shaderName() const;
    std::vector<std::string> keywordNames() const;
};

// A property block's values as an instanced draw saw them, copied at the call.
struct BlockCopy {
    const MaterialSnapshot::Value* values = nullptr;
    uint32_t valueCount = 0;
    const float* floats = nullptr;

    const MaterialSnapshot::Value* Find(std::string_view property) const;
    // Empty for a name not in the block or of another type.
    std::vector<float> FloatArray(std::string_view property) const;
    std::vector<Vec4> VectorArray(std::string_view property) const;
    // The names in the block's order.
    std::vector<std::string> names() const;
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
enum class CameraHook : uint8_t { PreCull, PreRender, PostRender };
enum class FrameItemKind : uint8_t {
    SetTarget, Clear, Draw, Sky, SetGlobal, GlobalKeyword, Hook,
    // Immediate draws and command buffers
    Blit, Copy, Viewport, ViewProjection, BufferBegin, BufferEnd,
    // Compute
    Dispatch,
};
// Where a camera runs the command buffers attached to it.
enum class CameraEvent : uint8_t { AfterForwardOpaque, AfterSkybox, AfterForwardAlpha };
// What a render target keeps when bound, and what it keeps when left.
enum class RenderBufferLoadAction : uint8_t { Load, Clear, DontCare };
enum class RenderBufferStoreAction : uint8_t { Store, Resolve, StoreAndResolve, DontCare };
enum class RecordMode { Full, Counting };

// One call, in call order; only the members of its kind are meaningful.
struct FrameItem {
    FrameItemKind kind = FrameItemKind::Draw;
    int pass = -1;  // into passes(); -1 outside every pass
    // SetTarget
    RecordedObject colorTarget, depthTarget;
    // Clear
    bool clearColor = false, clearDepth = false;
    Color background;
    // Draw
    RecordedObject source, mesh;
    int submesh = 0;
    int layer = 0;
    int queue = 2000;
    int snapshot = -1;  // into snapshots()
    Mat4 matrix;
    // Instanced draws (instanceCount > 0): the first instanceCount matrices and the block, copied
    // into the arena at the call.
    int instanceCount = 0;
    const Mat4* instanceMatrices = nullptr;
    BlockCopy block;
    ShadowCastingMode castShadows = ShadowCastingMode::On;
    bool receiveShadows = true;
    // SetGlobal, GlobalKeyword (property is the keyword's id)
    int property = -1;
    GlobalType globalType = GlobalType::None;
    const float* values = nullptr;  // in the arena
    uint32_t valueCount = 0;
    RecordedObject texture;
    bool enabled = false;
    // Hook
    CameraHook hook = CameraHook::PreCull;
    // SetTarget: the actions (an immediate bind; a camera's own bind loads and stores)
    RenderBufferLoadAction load = RenderBufferLoadAction::Load;
    RenderBufferStoreAction store = RenderBufferStoreAction::Store;
    // Draw (-1: a renderer's draw, which runs every pass), Blit (-1: all passes)
    int shaderPass = -1;
    // Draw, Blit: whether a pass program filled the target's texels
    bool ran = false;
    // Blit: texture is the source (none without one), colorTarget the destination. Copy: the
    // same. Viewport: the rect. ViewProjection: matrix is the view.
    Rect viewport;
    Mat4 projection;
    // BufferBegin, BufferEnd: the buffer's name (Names() id; -1 unnamed) and, inside a camera,
    // its event (ExecuteCommandBuffer: immediate)
    int bufferName = -1;
    CameraEvent event = CameraEvent::AfterForwardOpaque;
    bool immediate = false;
    // Dispatch: source is the compute shader, ran whether a program ran; the bound values (scalars
    // and the kernel's buffers and textures) copied into the arena at the call.
    int kernel = -1;
    int groups[3] = {0, 0, 0};
    const DispatchValue* bound = nullptr;
    uint32_t boundCount = 0;
    const DispatchValue* FindBound(std::string_view property) const;
};

// A camera render.
struct FramePass {
    int index = 0;
    RecordedObject camera;
    int nesting = 0;  // 1 for a Render() called inside another camera's render
    RecordedObject colorTarget, depthTarget;
    Rect viewport;
    Mat4 view, projection;
    int cullingMask = -1;
    CameraClearFlags clear = CameraClearFlags::Skybox;
    Color background;
    int visible = 0;  // renderers that passed culling
    int replacementShader = -1;  // Names() id, -1 without one
    bool invertCulling = false;  // GL::invertCulling as the pass drew (after OnPreRender)
};

// A line of the debug view (Debug::DrawLine), world space.
struct DebugLine {
    Vec3 from, to;
    Color color;
};

// A label of the immediate-mode GUI (GUI::Label), screen rectangle from the top left.
struct GuiLabel {
    float x = 0, y = 0, width = 0, height = 0;
    std::string text;
    int fontSize = 0;
    Color color;
};

// What counting mode keeps (full mode keeps it too).
struct FrameCounts {
    int passes = 0, draws = 0, instances = 0, setTargets = 0, clears = 0, globals = 0, keywords = 0, hooks = 0, droppedDraws = 0;
    int blits = 0, copies = 0, buffers = 0, dispatches = 0;
    int droppedTriangles = 0;  // executed draws: triangles with a non-finite vertex
};

struct DrawQuery {
    std::string camera;  // empty: any
    std::string shader;
    std::string source;  // the drawing object's name
    int layer = -1;      // -1: any
};

class FrameRecord {
public:
    FrameRecord() = default;
    FrameRecord(const FrameRecord&) = delete;
    FrameRecord& operator=(const FrameRecord&) = delete;

    // The frame's Time::frameCount() at its Input stage.
    int frame() const { return frame_; }
    // Grows by one each time a record begins (never repeats, unlike frame() across resets).
    uint64_t serial() const { return serial_; }
    RecordMode mode() const { return mode_; }

    // One entry per enabled renderer on an active object with a mesh, in renderer creation order.
    const std::vector<CensusEntry>& census() const { return census_; }
    // The entries whose object has that name.
    std::vector<CensusEntry> CensusOf(const std::string& objectName) const;

    const std::vector<FramePass>& passes() const { return passes_; }
    const std::vector<FrameItem>& items() const { return items_; }
    const std::vector<MaterialSnapshot>& snapshots() const { return snapshots_; }
    const FrameCounts& counts() const { return counts_; }
    const std::vector<DebugLine>& debugLines() const { return debugLines_; }
    void AddDebugLine(const DebugLine& line) { debugLines_.push_back(line); }
    const std::vector<GuiLabel>& guiLabels() const { return guiLabels_; }
    void AddGuiLabel(GuiLabel label) { guiLabels_.push_back(std::move(label)); }

    std::vector<const FramePass*> PassesOf(std::string_view camera) const;
    std::vector<const FrameItem*> Draws(const FramePass& pass) const;
    std::vector<const FrameItem*> Find(const DrawQuery& query) const;
    // The Dispatch items in call order.
    std::vector<const FrameItem*> Dispatches() const;
    // The draw's material snapshot (an empty one for an item without).
    const MaterialSnapshot& Snapshot(const FrameItem& draw) const;
    // The global as an item saw it: its value at frame start, then every SetGlobal before it.
    GlobalValue GlobalSeenBy(const FrameItem& item, std::string_view name) const;
    std::string NameOf(const RecordedObject& o) const;

    // A line per pass, snapshot and item; objects as name#ordinal (the ordinal counts the
    // objects of that name in order of first appearance), floats in their shortest exact form.
    void WriteCanonical(std::ostream& out) const;
    std::string Canonical() const;
    // FNV-1a 64 of the canonical text.
    uint64_t Digest() const;

    // Names of shaders and objects the records hold.
    static NameTable& Names();
    static RecordedObject Name(const Object* o);

    // Written by the camera loop and the global setters.
    void AddItem(const FrameItem& item);
    int BeginPass(const FramePass& pass);  // returns the pass index; later items belong to it
    void EndPass(int outer) { currentPass_ = outer; }
    int currentPass() const { return currentPass_; }
    int SnapshotOf(const Material& m, const Shader* replacement);
    FrameArena& arena() { return arena_; }
    FrameCounts& mutableCounts() { return counts_; }

private:
    friend class GraphicsDevice;
    void Begin(int frame, RecordMode mode);

    int frame_ = 0;
    uint64_t serial_ = 0;
    RecordMode mode_ = RecordMode::Full;
    int currentPass_ = -1;
    std::vector<CensusEntry> census_;
    std::vector<FramePass> passes_;
    std::vector<FrameItem> items_;
    std::vector<MaterialSnapshot> snapshots_;
    std::vector<DebugLine> debugLines_;
    std::vector<GuiLabel> guiLabels_;
    std::vector<GlobalValue> startGlobals_;
    FrameCounts counts_;
    FrameArena arena_;
    std::vector<int> scratchKeywords_;
    std::vector<MaterialSnapshot::Value> scratchValues_;
};

class GraphicsDevice {
public:
    // The record being written (the last frame stepped once its step is over), and the one
    // before.
    static const FrameRecord& record();
    static const FrameRecord& previousRecord();
    static FrameRecord& writable();
    // Joins the frame loop (the record's turn at the Input stage, the camera loop after the
    // canvas rebuild); done by the first renderer or camera made and the first global set.
    static void Install();
    // Full keeps every pass and item; Counting only their counts (and the census).
    static void SetRecordMode(RecordMode mode);
    static RecordMode recordMode();
    // The device's capabilities (compute support on by default).
    static void SetProfile(const DeviceProfile& profile);
    static DeviceProfile profile();
    // Record (the default): nothing executes. Raster: every item executes as it is recorded.
    // RasterOnCapture: a camera render's own items only while a capture waits
    // (Raster/RasterDevice.h), everything else every frame.
    static void SetExecution(Execution mode);
    static Execution execution();
    // Test isolation: the default profile again, the render-texture pool emptied, no immediate
    // target, pass or matrices in force (pass programs stay: ShaderPrograms::Clear).
    static void Reset();
};

}  // namespace Platform
