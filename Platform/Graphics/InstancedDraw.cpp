/*
 * Checks queued mesh draws and keeps them in one list that belongs to the frame record being
 * written. Both public draw calls end in Queue, which copies matrices and property values into the
 * record's arena, so the caller's arrays may change or go away after the call. Writers and readers
 * alike reach the list through Current, which empties it when the record's serial has changed.
 * Reaches then decides, for one camera at a time, whether an entry applies.
 */
#include "Platform/Graphics/InstancedDraw.h"

#include <algorithm>
#include <new>
#include <string>

#include "Platform/Graphics/Camera.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {
std::vector<InstancedQueue::Entry>& List() {
    static auto* list = new std::vector<InstancedQueue::Entry>;
    return *list;
}
// Serial of the record whose draws the list holds.
uint64_t g_serial = 0;

// The list of the record being written: a new record starts it empty (capacity kept).
std::vector<InstancedQueue::Entry>& Current() {
    auto& list = List();
    const uint64_t serial = GraphicsDevice::writable().serial();
    // Entries hold pointers into their own record's arena, so they must not be carried into
    // another record. The meshes and materials they share are released here too, at the first
    // access under the new serial.
    if (serial != g_serial) {
        list.clear();
        g_serial = serial;
    }
    return list;
}

// Flattens the block into two arena arrays: one Value per property, and the floats of all
// properties end to end. Two properties of 4 and 8 floats get offsets 0 and 4 in an array of 12.
// The block's counts must agree with what ForEachValue visits, as they size the arrays.
BlockCopy CopyBlock(FrameArena& arena, const MaterialPropertyBlock& block) {
    BlockCopy copy;
    if (block.isEmpty()) return copy;
    using Value = MaterialSnapshot::Value;
    auto* values = static_cast<Value*>(arena.Allocate(sizeof(Value) * block.valueCount(), alignof(Value)));
    // At least one float is requested, so the arena is never asked for zero bytes.
    auto* floats = static_cast<float*>(arena.Allocate(sizeof(float) * std::max<size_t>(block.floatCount(), 1), alignof(float)));
    uint32_t at = 0, n = 0;
    block.ForEachValue([&](int id, MaterialValueType type, const float* f, uint32_t count) {
        // The arena hands out raw memory, so each Value is constructed in place before its members
        // are set.
        Value* v = new (&values[n++]) Value();
        v->property = id;
        v->type = type;
        v->offset = at;
        v->count = count;
        std::copy_n(f, count, floats + at);
        at += count;
    });
    copy.values = values;
    copy.valueCount = n;
    copy.floats = floats;
    return copy;
}

void Refuse(const std::string& why) { Log::Error("Graphics.DrawMeshInstanced: " + why); }

void Queue(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material, const Mat4* matrices,
           int count, const MaterialPropertyBlock* properties, ShadowCastingMode castShadows, bool receiveShadows, int layer,
           Camera* camera);
}  // namespace

// Passes the address of the caller's matrix as an array of one; Queue copies it or leaves it out,
// but does not keep the address. Submesh 0 and count 1 pass Queue's checks, so its messages, which
// name DrawMeshInstanced, do not arise from here.
void Graphics::DrawMesh(const std::shared_ptr<Mesh>& mesh, const Mat4& matrix, const std::shared_ptr<Material>& material, int layer,
                        Camera* camera) {
    if (!mesh || mesh->IsDestroyed()) return Log::Error("Graphics.DrawMesh: no mesh");
    if (!material) return Log::Error("Graphics.DrawMesh: no material");
    Queue(mesh, 0, material, &matrix, 1, nullptr, ShadowCastingMode::On, true, layer, camera);
}

void Graphics::DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material,
                       const Mat4* matrices, int count, const MaterialPropertyBlock* properties,
                       ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera* camera) {
    if (!mesh || mesh->IsDestroyed()) return Refuse("no mesh");
    if (!material) return Refuse("no material");
    if (!material->enableInstancing) return Refuse("material " + material->name + " does not enable instancing");
    Queue(mesh, submeshIndex, material, matrices, count, properties, castShadows, receiveShadows, layer, camera);
}

namespace {
void Queue(const std::shared_ptr<Mesh>& mesh, int submeshIndex, const std::shared_ptr<Material>& material, const Mat4* matrices,
           int count, const MaterialPropertyBlock* properties, ShadowCastingMode castShadows, bool receiveShadows, int layer,
           Camera* camera) {
    // A mesh that reports no submeshes still accepts index 0.
    if (submeshIndex < 0 || submeshIndex >= std::max(1, mesh->subMeshCount()))
        return Refuse("mesh " + mesh->name + " has no submesh " + std::to_string(submeshIndex));
    if (count < 0 || count > kMaxInstancedCount)
        return Refuse("count " + std::to_string(count) + " outside 0.." + std::to_string(kMaxInstancedCount));
    // Tested before the matrices, so an empty vector, whose data() may be null, is no error.
    if (count == 0) return;
    if (!matrices) return Refuse("no matrices");

    FrameRecord& rec = GraphicsDevice::writable();
    auto& list = Current();
    InstancedQueue::Entry q;
    q.mesh = mesh;
    q.material = material;
    q.submesh = submeshIndex;
    q.count = count;
    q.castShadows = castShadows;
    q.receiveShadows = receiveShadows;
    q.layer = layer;
    // An explicit camera wins over the one now rendering. Its id is stored rather than a pointer,
    // so the entry cannot dangle if the camera goes away.
    const Camera* target = camera ? camera : Camera::current();
    q.camera = target ? target->GetInstanceID() : 0;
    // In other modes matrices stays null and the block empty while count keeps its value, so a
    // reader must not use count alone to index matrices.
    if (rec.mode() == RecordMode::Full) {
        q.matrices = rec.arena().Copy(matrices, static_cast<size_t>(count));
        if (properties) q.block = CopyBlock(rec.arena(), *properties);
    }
    list.push_back(std::move(q));
}
}  // namespace

namespace InstancedQueue {
const std::vector<Entry>& Queued() { return Current(); }

// The layer range is tested before the shift, which is undefined for counts outside 0 to 31; layer
// 5 tests mask bit 32. The mesh is checked again because it can be destroyed between the call and
// the camera's render.
bool Reaches(const Entry& draw, const Camera& camera) {
    if (draw.camera != 0 && draw.camera != camera.GetInstanceID()) return false;
    if (draw.layer < 0 || draw.layer > 31 || !(camera.cullingMask & (1 << draw.layer))) return false;
    return draw.mesh && !draw.mesh->IsDestroyed();
}
}  // namespace InstancedQueue

}  // namespace Platform
