/*
 * Holds compute buffers, a process-wide table of CPU programs keyed by shader and kernel name, and
 * the binding and dispatch half of ComputeShader. Setters store values by property id: numbers go
 * in one list shared by all kernels, buffers and textures in a list per kernel. Dispatch snapshots
 * those values into the frame record when it is in full mode, looks up the program and calls it
 * with a KernelArgs, which reads the live bindings through Bound. The table is locked for each
 * operation, but a program runs outside that lock.
 */
#include "Platform/Graphics/Compute.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {
// Raised once by the constructor and lowered once by the first Release, whichever thread each
// happens on.
std::atomic<int> g_liveBuffers{0};

struct ProgramEntry {
    uint32_t groupSize[3] = {1, 1, 1};
    KernelProgram program;
};
// Keyed by (shader, kernel) and looked up by views: a dispatch builds no string.
using ProgramKey = std::pair<std::string, std::string>;
using ProgramView = std::pair<std::string_view, std::string_view>;
// is_transparent lets find take a pair of views directly. Both View overloads bring their argument
// to the same form, so stored keys and lookups sort alike: by shader first, then by kernel.
struct KeyLess {
    using is_transparent = void;
    static ProgramView View(const ProgramKey& k) { return {k.first, k.second}; }
    static ProgramView View(const ProgramView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return View(a) < View(b);
    }
};
struct ProgramTable {
    std::mutex lock;
    std::map<ProgramKey, ProgramEntry, KeyLess> byKey;
};
// Made on first use and never destroyed, so static objects elsewhere can register or look up
// programs whatever the order of start-up and shutdown.
ProgramTable& Programs() {
    static ProgramTable* table = new ProgramTable();
    return *table;
}
}  // namespace

// A count of 10 and a stride of 16 give 160 zeroed bytes. A count of 4 and a stride of 6 are
// refused, since 6 is not a multiple of 4; the object still exists, with count, stride and storage
// all zero, and it is still counted as live until released.
ComputeBuffer::ComputeBuffer(int count, int stride) : count_(count), stride_(stride) {
    if (count <= 0 || stride <= 0 || stride % 4 != 0) {
        Log::Error("ComputeBuffer: count " + std::to_string(count) + " and stride " + std::to_string(stride) +
                   " refused (both above 0, stride a multiple of 4)");
        count_ = stride_ = 0;
    }
    // Both factors are widened before the multiplication, so a large buffer does not overflow int.
    bytes_.resize(static_cast<size_t>(count_) * static_cast<size_t>(stride_));
    g_liveBuffers.fetch_add(1);
}

ComputeBuffer::~ComputeBuffer() { Release(); }

// Can be called again at no cost: the flag makes the second call return early, so an explicit
// Release followed by the destructor lowers the live count once. count and stride keep their
// values; only the storage goes.
void ComputeBuffer::Release() {
    if (released_) return;
    released_ = true;
    bytes_.clear();
    // clear alone would keep the capacity, so the memory would not be given back.
    bytes_.shrink_to_fit();
    g_liveBuffers.fetch_sub(1);
}

// A shorter write is allowed and leaves the bytes after it as they were. The size is checked
// before anything is copied, so a refused call changes nothing.
void ComputeBuffer::SetData(const void* data, size_t bytes) {
    if (released_ || bytes > bytes_.size()) {
        Log::Error("ComputeBuffer.SetData: " + std::to_string(bytes) + " bytes into " +
                   (released_ ? std::string("a released buffer") : std::to_string(bytes_.size()) + " bytes"));
        return;
    }
    // memcpy must not be given a null pointer even for zero bytes, and an empty vector may have
    // one.
    if (bytes) std::memcpy(bytes_.data(), data, bytes);
}

int ComputeBuffer::liveCount() { return g_liveBuffers.load(); }

KernelArgs::KernelArgs(ComputeShader& shader, int kernel, const uint32_t groupSize[3]) : shader_(shader), kernel_(kernel) {
    for (int i = 0; i < 3; ++i) groupSize_[i] = groupSize[i];
}

// The kind must match exactly, and nothing is converted: a value set with SetInt to 3 reads as 3
// here but as 0 through Float.
int KernelArgs::Int(std::string_view name) const {
    const ComputeValue* v = shader_.Bound(kernel_, Shader::PropertyToID(name));
    return v && v->kind == ComputeValue::Kind::Int ? v->i : 0;
}
float KernelArgs::Float(std::string_view name) const {
    const ComputeValue* v = shader_.Bound(kernel_, Shader::PropertyToID(name));
    return v && v->kind == ComputeValue::Kind::Float ? v->f[0] : 0.f;
}
Vec4 KernelArgs::Vector(std::string_view name) const {
    const ComputeValue* v = shader_.Bound(kernel_, Shader::PropertyToID(name));
    return v && v->kind == ComputeValue::Kind::Vector ? Vec4(v->f[0], v->f[1], v->f[2], v->f[3]) : Vec4();
}
// A buffer released after it was bound also reads as null, so a program never receives one whose
// storage is already gone.
ComputeBuffer* KernelArgs::Buffer(std::string_view name) const {
    const ComputeValue* v = shader_.Bound(kernel_, Shader::PropertyToID(name));
    return v && v->kind == ComputeValue::Kind::Buffer && v->buffer && v->buffer->IsValid() ? v->buffer.get() : nullptr;
}
// Bindings hold any Texture, but only a RenderTexture passes the cast; another texture type gives
// null, just like an unbound name.
RenderTexture* KernelArgs::Texture(std::string_view name) const {
    const ComputeValue* v = shader_.Bound(kernel_, Shader::PropertyToID(name));
    return v && v->kind == ComputeValue::Kind::Texture ? dynamic_cast<RenderTexture*>(v->texture.get()) : nullptr;
}

void ComputePrograms::Register(std::string_view shader, std::string_view kernel, const uint32_t groupSize[3], KernelProgram program) {
    ProgramTable& t = Programs();
    std::lock_guard<std::mutex> hold(t.lock);
    ProgramEntry& e = t.byKey[ProgramKey(shader, kernel)];
    // A zero size becomes 1, so {8, 0, 1} is stored as {8, 1, 1} and a dispatch cannot come out
    // with no threads on that axis.
    for (int i = 0; i < 3; ++i) e.groupSize[i] = groupSize[i] ? groupSize[i] : 1;
    e.program = std::move(program);
}

bool ComputePrograms::Remove(std::string_view shader, std::string_view kernel) {
    ProgramTable& t = Programs();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.byKey.find(ProgramView(shader, kernel));
    if (it == t.byKey.end()) return false;
    t.byKey.erase(it);
    return true;
}

// groupSize is written only when an entry is found, so callers put their fallback in it first. The
// returned pointer is used after the lock is released and stays good until that entry is removed
// or the table is cleared.
const KernelProgram* ComputePrograms::Find(std::string_view shader, std::string_view kernel, uint32_t groupSize[3]) {
    ProgramTable& t = Programs();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.byKey.find(ProgramView(shader, kernel));
    if (it == t.byKey.end()) return nullptr;
    if (groupSize)
        for (int i = 0; i < 3; ++i) groupSize[i] = it->second.groupSize[i];
    return &it->second.program;  // map nodes stay put until removed
}

void ComputePrograms::Clear() {
    ProgramTable& t = Programs();
    std::lock_guard<std::mutex> hold(t.lock);
    t.byKey.clear();
}

// ComputeShader's bindings and dispatch.

ComputeValue& ComputeShader::Place(std::vector<ComputeValue>& list, int property) {
    for (auto& v : list)
        if (v.property == property) return v;
    list.emplace_back();
    list.back().property = property;
    return list.back();
}

// Kernel lists are created by the first SetBuffer or SetTexture, so a valid kernel may have none
// yet. It gets the shared empty list, as does an index out of range.
const std::vector<ComputeValue>& ComputeShader::bindings(int kernel) const {
    static const std::vector<ComputeValue> none;
    return kernel >= 0 && static_cast<size_t>(kernel) < kernelBindings_.size() ? kernelBindings_[static_cast<size_t>(kernel)] : none;
}

// The kernel's own buffers and textures are searched before the shared numbers, so on a clash of
// property ids the kernel's binding wins.
const ComputeValue* ComputeShader::Bound(int kernel, int property) const {
    for (const auto& v : bindings(kernel))
        if (v.property == property) return &v;
    for (const auto& v : scalars_)
        if (v.property == property) return &v;
    return nullptr;
}

// For a bad kernel index the three outputs are left untouched.
void ComputeShader::GetKernelThreadGroupSizes(int kernel, uint32_t& x, uint32_t& y, uint32_t& z) const {
    if (kernel < 0 || static_cast<size_t>(kernel) >= kernels.size()) {
        Log::Error("ComputeShader.GetKernelThreadGroupSizes: " + name + " has no kernel " + std::to_string(kernel));
        return;
    }
    uint32_t size[3] = {1, 1, 1};
    // The result is ignored on purpose: without a program, size keeps its 1, 1, 1.
    ComputePrograms::Find(name, kernels[static_cast<size_t>(kernel)], size);
    x = size[0], y = size[1], z = size[2];
}

void ComputeShader::SetFloat(std::string_view n, float value) {
    ComputeValue& v = Place(scalars_, Shader::PropertyToID(n));
    v.kind = ComputeValue::Kind::Float;
    v.f[0] = value;
}

void ComputeShader::SetInt(std::string_view n, int value) {
    ComputeValue& v = Place(scalars_, Shader::PropertyToID(n));
    v.kind = ComputeValue::Kind::Int;
    v.i = value;
}

void ComputeShader::SetVector(std::string_view n, const Vec4& value) {
    ComputeValue& v = Place(scalars_, Shader::PropertyToID(n));
    v.kind = ComputeValue::Kind::Vector;
    v.f[0] = value.x, v.f[1] = value.y, v.f[2] = value.z, v.f[3] = value.w;
}

void ComputeShader::SetBuffer(int kernel, std::string_view n, std::shared_ptr<ComputeBuffer> buffer) {
    if (kernel < 0 || static_cast<size_t>(kernel) >= kernels.size()) {
        Log::Error("ComputeShader.SetBuffer: " + name + " has no kernel " + std::to_string(kernel));
        return;
    }
    // Sized to every kernel at once, so the index checked above is valid here; growing keeps the
    // lists already filled.
    if (kernelBindings_.size() < kernels.size()) kernelBindings_.resize(kernels.size());
    ComputeValue& v = Place(kernelBindings_[static_cast<size_t>(kernel)], Shader::PropertyToID(n));
    v.kind = ComputeValue::Kind::Buffer;
    // The slot may have held a texture under the same name. Dropping it keeps the entry to one
    // object and does not hold the old one alive.
    v.texture.reset();
    v.buffer = std::move(buffer);
}

void ComputeShader::SetTexture(int kernel, std::string_view n, std::shared_ptr<Texture> texture) {
    if (kernel < 0 || static_cast<size_t>(kernel) >= kernels.size()) {
        Log::Error("ComputeShader.SetTexture: " + name + " has no kernel " + std::to_string(kernel));
        return;
    }
    if (kernelBindings_.size() < kernels.size()) kernelBindings_.resize(kernels.size());
    ComputeValue& v = Place(kernelBindings_[static_cast<size_t>(kernel)], Shader::PropertyToID(n));
    v.kind = ComputeValue::Kind::Texture;
    v.buffer.reset();
    v.texture = std::move(texture);
}

// Group counts are in groups, not threads: (2, 1, 1) with a registered group size of 8, 8, 1 makes
// ForEachThread visit 16 x 8 x 1 = 128 threads. A refused call records no item.
void ComputeShader::Dispatch(int kernel, int x, int y, int z) {
    if (kernel < 0 || static_cast<size_t>(kernel) >= kernels.size() || x < 1 || y < 1 || z < 1) {
        Log::Error("ComputeShader.Dispatch: " + name + " kernel " + std::to_string(kernel) + " groups (" + std::to_string(x) +
                   ", " + std::to_string(y) + ", " + std::to_string(z) + ") refused");
        return;
    }
    const int groups[3] = {x, y, z};
    uint32_t size[3] = {1, 1, 1};
    FrameRecord& rec = GraphicsDevice::writable();
    FrameItem item;
    item.kind = FrameItemKind::Dispatch;
    item.kernel = kernel;
    for (int i = 0; i < 3; ++i) item.groups[i] = groups[i];
    // The record keeps the values as the kernel is about to see them.
    if (rec.mode() == RecordMode::Full) {
        item.source = FrameRecord::Name(this);
        const auto& own = bindings(kernel);
        const size_t n = scalars_.size() + own.size();
        // Room for one value is requested even when nothing is bound, so the arena is never asked
        // for zero bytes; boundCount still says 0.
        auto* bound = static_cast<DispatchValue*>(rec.arena().Allocate(sizeof(DispatchValue) * (n ? n : 1), alignof(DispatchValue)));
        size_t at = 0;
        auto copy = [&](const ComputeValue& v) {
            DispatchValue* d = new (bound + at++) DispatchValue();
            d->property = v.property;
            d->kind = static_cast<uint8_t>(v.kind);
            for (int i = 0; i < 4; ++i) d->f[i] = v.f[i];
            d->i = v.i;
            if (v.kind == ComputeValue::Kind::Buffer) d->object = FrameRecord::Name(v.buffer.get());
            if (v.kind == ComputeValue::Kind::Texture) d->object = FrameRecord::Name(v.texture.get());
        };
        // Shared numbers come first, then the kernel's own objects. Bound searches the other way
        // round, so a reader of the record can't take the first match as the one the kernel saw.
        for (const auto& v : scalars_) copy(v);
        for (const auto& v : own) copy(v);
        item.bound = bound;
        item.boundCount = static_cast<uint32_t>(n);
    }
    // By now the snapshot is complete, so a program that rebinds values or writes to the shader
    // does not alter what was recorded.
    if (const KernelProgram* program = ComputePrograms::Find(name, kernels[static_cast<size_t>(kernel)], size)) {
        KernelArgs args(*this, kernel, size);
        (*program)(args, groups);
        item.ran = true;
    }
    // Added last, so the item carries its final ran flag; it stays unset when no program was
    // found.
    rec.AddItem(item);
}

}  // namespace Platform
