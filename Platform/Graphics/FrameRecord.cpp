/*
 * Keeps what each frame drew and turns it into text that can be compared. Two records take turns:
 * at the Input stage the older one is wiped and becomes current, and the one just finished stays
 * readable as the previous. During the frame, calls are appended as items tagged with the camera
 * pass in force, and values they point at are copied into the record's arena, so later changes to
 * a material do not alter what was recorded. Queries scan those lists afterwards, and the
 * canonical writer prints them with ordinals in place of instance ids, which the digest then
 * hashes.
 */
#include "Platform/Graphics/FrameRecord.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/Time.h"

namespace Platform {

// ---- arena

void* FrameArena::Allocate(size_t bytes, size_t align) {
    // A zero-byte request still takes one byte, so the pointer returned is not shared with the
    // next allocation.
    if (bytes == 0) bytes = 1;
    // Runs until a chunk fits the request. Moving on leaves the rest of the current chunk unused
    // until Rewind, and after a rewind the same walk goes through the kept chunks again before a
    // new one is made.
    for (;;) {
        if (chunk_ < chunks_.size()) {
            Chunk& c = chunks_[chunk_];
            // Rounds the offset up to a multiple of align: offset 10 with align 8 gives 17 / 8 * 8
            // = 16. Only the offset is rounded, so the alignment of the result also rests on that
            // of the chunk's own start.
            const size_t start = (offset_ + align - 1) / align * align;
            if (start + bytes <= c.size) {
                offset_ = start + bytes;
                return c.bytes.get() + start;
            }
            ++chunk_;
            offset_ = 0;
            continue;
        }
        Chunk c;
        // The extra align bytes guarantee that the request fits the new chunk, so the next turn of
        // the loop succeeds. A 300 KiB request gets a chunk slightly over 300 KiB, while a small
        // one gets the standard 256 KiB.
        c.size = std::max(kChunkBytes, bytes + align);
        c.bytes = std::make_unique<std::byte[]>(c.size);
        chunks_.push_back(std::move(c));
    }
}

// Nothing is freed or zeroed, so pointers handed out earlier stay readable but will be overwritten
// by the next allocations. Begin empties the items and snapshots that hold such pointers before it
// calls this.
void FrameArena::Rewind() {
    chunk_ = 0;
    offset_ = 0;
}

// ---- snapshots

const MaterialSnapshot::Value* MaterialSnapshot::Find(std::string_view property) const {
    const int id = NameTable::Properties().Find(property);
    // A name the property table does not know cannot be in the snapshot, so the scan is skipped.
    if (id < 0) return nullptr;
    for (uint32_t i = 0; i < valueCount; ++i)
        if (values[i].property == id) return &values[i];
    return nullptr;
}

float MaterialSnapshot::Float(std::string_view property) const {
    const Value* v = Find(property);
    // A missing property and one of another type both give zero, so a caller that must tell them
    // apart has to use Find and look at the type.
    return v && v->type == MaterialValueType::Float ? floats[v->offset] : 0.f;
}

int MaterialSnapshot::Int(std::string_view property) const {
    const Value* v = Find(property);
    int out = 0;
    // An int is stored as its raw bits in a float slot. Copying the bits restores it exactly,
    // where a numeric conversion from float would give a different number.
    if (v && v->type == MaterialValueType::Int) std::memcpy(&out, floats + v->offset, sizeof out);
    return out;
}

Vec4 MaterialSnapshot::Vector(std::string_view property) const {
    const Value* v = Find(property);
    if (!v || v->type != MaterialValueType::Vector) return {};
    const float* f = floats + v->offset;
    return {f[0], f[1], f[2], f[3]};
}

Color MaterialSnapshot::GetColor(std::string_view property) const {
    const Value* v = Find(property);
    if (!v || v->type != MaterialValueType::Color) return {0, 0, 0, 0};
    const float* f = floats + v->offset;
    return {f[0], f[1], f[2], f[3]};
}

std::string MaterialSnapshot::shaderName() const { return FrameRecord::Names().NameOf(shader); }

std::vector<std::string> MaterialSnapshot::keywordNames() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < keywordCount; ++i) out.push_back(NameTable::Properties().NameOf(keywords[i]));
    return out;
}

// ---- property block copies

const MaterialSnapshot::Value* BlockCopy::Find(std::string_view property) const {
    const int id = NameTable::Properties().Find(property);
    if (id < 0) return nullptr;
    // A linear scan that returns the first match. The pointer leads into the arena, so it is good
    // only until the record begins again.
    for (uint32_t i = 0; i < valueCount; ++i)
        if (values[i].property == id) return &values[i];
    return nullptr;
}

std::vector<float> BlockCopy::FloatArray(std::string_view property) const {
    const MaterialSnapshot::Value* v = Find(property);
    if (!v || v->type != MaterialValueType::FloatArray) return {};
    return std::vector<float>(floats + v->offset, floats + v->offset + v->count);
}

std::vector<Vec4> BlockCopy::VectorArray(std::string_view property) const {
    const MaterialSnapshot::Value* v = Find(property);
    std::vector<Vec4> out;
    if (!v || v->type != MaterialValueType::VectorArray) return out;
    // The count is in floats, four to a vector, and an incomplete group at the end is ignored: a
    // count of 10 reads the groups at 0 and 4, then stops because 8 + 4 exceeds 10.
    for (uint32_t i = 0; i + 4 <= v->count; i += 4) {
        const float* f = floats + v->offset + i;
        out.push_back({f[0], f[1], f[2], f[3]});
    }
    return out;
}

std::vector<std::string> BlockCopy::names() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < valueCount; ++i) out.push_back(NameTable::Properties().NameOf(values[i].property));
    return out;
}

// ---- record

NameTable& FrameRecord::Names() {
    // Allocated once and never destroyed, so ids can still be turned into names while other static
    // objects are being torn down. Both records share the table, which makes ids comparable
    // between them.
    static NameTable* table = new NameTable();
    return *table;
}

// Interns the name the object has at this moment, so renaming or destroying it later does not
// change what the record says. A null object becomes the none value.
RecordedObject FrameRecord::Name(const Object* o) {
    if (!o) return {};
    return {Names().ToID(o->name), o->GetInstanceID()};
}

// Starts the record over for a new frame. Lists are cleared rather than replaced to keep their
// capacity, and the mode is fixed here for the whole frame. The census is not cleared: its entries
// stay until TakeCensus overwrites them later in the frame.
void FrameRecord::Begin(int frame, RecordMode mode) {
    frame_ = frame;
    static uint64_t begun = 0;  // over both records: they take turns
    serial_ = ++begun;
    mode_ = mode;
    currentPass_ = -1;
    passes_.clear();
    items_.clear();
    snapshots_.clear();
    debugLines_.clear();
    guiLabels_.clear();
    counts_ = {};
    arena_.Rewind();
    const auto& table = Shader::GlobalTable();
    // The copy is indexed by property id, like the global table, which is how GlobalSeenBy looks
    // values up. It only grows, so the value storage of each entry is reused by assign.
    if (startGlobals_.size() < table.size()) startGlobals_.resize(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        startGlobals_[i].type = table[i].type;
        startGlobals_[i].values.assign(table[i].values.begin(), table[i].values.end());
        startGlobals_[i].texture = table[i].texture;
    }
    // Slots past the end of the table are marked None so that values from an earlier frame are not
    // taken for globals of this one.
    for (size_t i = table.size(); i < startGlobals_.size(); ++i) startGlobals_[i].type = GlobalType::None;
}

// Counts the call in either mode, but stores it only in Full. The pass in the caller's item is
// ignored and replaced by the current one.
void FrameRecord::AddItem(const FrameItem& item) {
    switch (item.kind) {
        case FrameItemKind::SetTarget: ++counts_.setTargets; break;
        case FrameItemKind::Clear: ++counts_.clears; break;
        case FrameItemKind::Draw:
            ++counts_.draws;
            // An ordinary draw has an instance count of zero and adds nothing here, so this total
            // covers instanced draws alone.
            counts_.instances += item.instanceCount;
            break;
        case FrameItemKind::Sky: break;
        case FrameItemKind::SetGlobal: ++counts_.globals; break;
        case FrameItemKind::GlobalKeyword: ++counts_.keywords; break;
        case FrameItemKind::Hook: ++counts_.hooks; break;
        case FrameItemKind::Blit: ++counts_.blits; break;
        case FrameItemKind::Copy: ++counts_.copies; break;
        case FrameItemKind::BufferBegin: ++counts_.buffers; break;
        case FrameItemKind::Dispatch: ++counts_.dispatches; break;
        // These kinds have no counter, but Full mode still stores them. The switch has no default,
        // so a compiler that checks enum switches can point out a new kind that is not handled
        // here.
        case FrameItemKind::Viewport:
        case FrameItemKind::ViewProjection:
        case FrameItemKind::BufferEnd: break;
    }
    if (mode_ != RecordMode::Full) return;
    items_.push_back(item);
    items_.back().pass = currentPass_;
}

std::vector<const FrameItem*> FrameRecord::Dispatches() const {
    std::vector<const FrameItem*> out;
    // The pointers lead into items_, so another AddItem may move what they point at and Begin
    // discards it.
    for (const auto& i : items_)
        if (i.kind == FrameItemKind::Dispatch) out.push_back(&i);
    return out;
}

const DispatchValue* FrameItem::FindBound(std::string_view property) const {
    const int id = Shader::PropertyToID(property);
    for (uint32_t v = 0; v < boundCount; ++v)
        if (bound[v].property == id) return &bound[v];
    return nullptr;
}

// Opens a pass and returns the one that was in force, which the caller must hand to EndPass. With
// pass 0 open, a nested call makes pass 1 current and returns 0, and EndPass(0) puts later items
// back in pass 0. For an outermost pass the value returned is -1.
int FrameRecord::BeginPass(const FramePass& pass) {
    ++counts_.passes;
    const int outer = currentPass_;
    // Counting mode stores no pass, so the current pass stays at -1 and EndPass sets it to the
    // same value again.
    if (mode_ != RecordMode::Full) return outer;
    passes_.push_back(pass);
    passes_.back().index = static_cast<int>(passes_.size()) - 1;
    currentPass_ = passes_.back().index;
    return outer;
}

// Returns the index of a snapshot matching the material's present state, making one if needed. An
// index is returned because snapshots_ may move its elements as it grows.
int FrameRecord::SnapshotOf(const Material& m, const Shader* replacement) {
    const uint64_t version = m.changeCount();
    // The name comes from the replacement shader if there is one, then from the material's shader
    // object, then from the shader name stored on the material.
    const int shader = Names().ToID(replacement ? replacement->name : m.shader ? m.shader->name : m.shaderName);
    const int queue = m.renderQueue();
    // Searched from the newest back, so consecutive draws with the same material match at once.
    // The instance id is compared as well as the address, because a new material may be allocated
    // where a destroyed one was. Shader and queue are part of the match since a replacement shader
    // changes the name without changing the material's version.
    for (size_t i = snapshots_.size(); i-- > 0;) {
        const MaterialSnapshot& s = snapshots_[i];
        if (s.source == &m && s.material.id == m.GetInstanceID() && s.version == version && s.shader == shader &&
            s.queue == queue)
            return static_cast<int>(i);
    }
    MaterialSnapshot s;
    s.material = Name(&m);
    s.source = &m;
    s.version = version;
    s.shader = shader;
    s.queue = queue;
    scratchKeywords_.clear();
    for (const auto& k : m.shaderKeywords()) scratchKeywords_.push_back(Shader::PropertyToID(k));
    s.keywords = arena_.Copy(scratchKeywords_.data(), scratchKeywords_.size());
    s.keywordCount = static_cast<uint32_t>(scratchKeywords_.size());
    scratchValues_.clear();
    uint32_t floats = 0;
    // The first walk lays out the values without copying them: counts of 1, 4 and 1 get offsets 0,
    // 1 and 5, for 6 floats in total. Knowing the total allows a single arena block for all of
    // them.
    m.ForEachValue([&](int id, MaterialValueType type, const float*, uint32_t count, const Texture* t) {
        MaterialSnapshot::Value v;
        v.property = id;
        v.type = type;
        v.offset = floats;
        v.count = count;
        v.texture = Name(t);
        floats += count;
        scratchValues_.push_back(v);
    });
    float* block = static_cast<float*>(arena_.Allocate(sizeof(float) * std::max<uint32_t>(floats, 1), alignof(float)));
    size_t at = 0;
    // The second walk copies the floats. It must visit the values in the same order as the first,
    // since the offsets were assigned in that order, and the material must not change in between.
    m.ForEachValue([&](int, MaterialValueType, const float* f, uint32_t count, const Texture*) {
        std::copy_n(f, count, block + at);
        at += count;
    });
    s.floats = block;
    s.values = arena_.Copy(scratchValues_.data(), scratchValues_.size());
    s.valueCount = static_cast<uint32_t>(scratchValues_.size());
    snapshots_.push_back(s);
    return static_cast<int>(snapshots_.size()) - 1;
}

std::vector<CensusEntry> FrameRecord::CensusOf(const std::string& objectName) const {
    std::vector<CensusEntry> out;
    for (const auto& e : census_)
        if (e.objectName == objectName) out.push_back(e);
    return out;
}

std::string FrameRecord::NameOf(const RecordedObject& o) const { return o.none() ? std::string() : Names().NameOf(o.name); }

std::vector<const FramePass*> FrameRecord::PassesOf(std::string_view camera) const {
    std::vector<const FramePass*> out;
    const int name = Names().Find(camera);
    // The check on the name keeps an unknown camera name from matching a pass whose camera is
    // none, as both would be -1.
    for (const auto& p : passes_)
        if (name >= 0 && p.camera.name == name) out.push_back(&p);
    return out;
}

std::vector<const FrameItem*> FrameRecord::Draws(const FramePass& pass) const {
    std::vector<const FrameItem*> out;
    for (const auto& i : items_)
        if (i.kind == FrameItemKind::Draw && i.pass == pass.index) out.push_back(&i);
    return out;
}

std::vector<const FrameItem*> FrameRecord::Find(const DrawQuery& q) const {
    std::vector<const FrameItem*> out;
    for (const auto& i : items_) {
        if (i.kind != FrameItemKind::Draw) continue;
        // The pass is checked before it is used as an index. A draw outside every pass therefore
        // never matches a query that names a camera, though it can match one that does not.
        if (!q.camera.empty() && (i.pass < 0 || NameOf(passes_[static_cast<size_t>(i.pass)].camera) != q.camera)) continue;
        if (!q.source.empty() && NameOf(i.source) != q.source) continue;
        if (q.layer >= 0 && i.layer != q.layer) continue;
        if (!q.shader.empty() && Snapshot(i).shaderName() != q.shader) continue;
        out.push_back(&i);
    }
    return out;
}

const MaterialSnapshot& FrameRecord::Snapshot(const FrameItem& draw) const {
    // One shared empty snapshot lets a reference be returned for items without a valid index. It
    // has no values, so reading a property from it gives zero.
    static const MaterialSnapshot empty;
    return draw.snapshot >= 0 && static_cast<size_t>(draw.snapshot) < snapshots_.size()
               ? snapshots_[static_cast<size_t>(draw.snapshot)]
               : empty;
}

// Replays the recorded global changes up to the item. If a global starts at 0.2, is set to 0.5,
// then a draw happens and it is set to 0.8, the draw sees 0.5. Counting mode keeps no items, so
// there only the value from the start of the frame is available.
GlobalValue FrameRecord::GlobalSeenBy(const FrameItem& item, std::string_view name) const {
    GlobalValue out;
    const int id = NameTable::Properties().Find(name);
    if (id < 0) return out;
    if (static_cast<size_t>(id) < startGlobals_.size()) out = startGlobals_[static_cast<size_t>(id)];
    for (const auto& i : items_) {
        // The item is recognised by address, so it must be a reference into items(). A copy
        // matches nothing and gets the value after the last change. A SetGlobal item sees the
        // value from before its own change.
        if (&i == &item) break;
        if (i.kind != FrameItemKind::SetGlobal || i.property != id) continue;
        out.type = i.globalType;
        out.values.assign(i.values, i.values + i.valueCount);
        out.texture.reset();  // the record names textures; it keeps none alive
    }
    return out;
}

// ---- canonical text

namespace {

void Num(std::ostream& out, float v) {
    if (v == 0) v = 0;  // -0 is an artefact of the arithmetic, not a value
    char buf[32];
    // Writes the shortest digits that read back as the same float, whatever the stream's locale or
    // precision: 0.1f comes out as 0.1. The text for a float in this form fits well within 32
    // characters.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.write(buf, r.ptr - buf);
}

const char* ClearName(CameraClearFlags c) {
    switch (c) {
        case CameraClearFlags::Skybox: return "Skybox";
        case CameraClearFlags::SolidColor: return "SolidColor";
        case CameraClearFlags::Depth: return "Depth";
        case CameraClearFlags::Nothing: return "Nothing";
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return "?";
}

const char* TypeName(MaterialValueType t) {
    switch (t) {
        case MaterialValueType::Float: return "Float";
        case MaterialValueType::Int: return "Int";
        case MaterialValueType::Color: return "Color";
        case MaterialValueType::Vector: return "Vector";
        case MaterialValueType::Matrix: return "Matrix";
        case MaterialValueType::Texture: return "Texture";
        case MaterialValueType::FloatArray: return "FloatArray";
        case MaterialValueType::VectorArray: return "VectorArray";
        case MaterialValueType::None: break;
    }
    return "None";
}

const char* TypeName(GlobalType t) {
    switch (t) {
        case GlobalType::Float: return "Float";
        case GlobalType::Int: return "Int";
        case GlobalType::Color: return "Color";
        case GlobalType::Vector: return "Vector";
        case GlobalType::Matrix: return "Matrix";
        case GlobalType::Texture: return "Texture";
        case GlobalType::FloatArray: return "FloatArray";
        case GlobalType::VectorArray: return "VectorArray";
        case GlobalType::None: break;
    }
    return "None";
}

const char* EventName(CameraEvent e) {
    switch (e) {
        case CameraEvent::AfterForwardOpaque: return "AfterForwardOpaque";
        case CameraEvent::AfterSkybox: return "AfterSkybox";
        case CameraEvent::AfterForwardAlpha: return "AfterForwardAlpha";
    }
    return "?";
}

const char* LoadName(RenderBufferLoadAction a) {
    switch (a) {
        case RenderBufferLoadAction::Load: return "Load";
        case RenderBufferLoadAction::Clear: return "Clear";
        case RenderBufferLoadAction::DontCare: return "DontCare";
    }
    return "?";
}

const char* StoreName(RenderBufferStoreAction a) {
    switch (a) {
        case RenderBufferStoreAction::Store: return "Store";
        case RenderBufferStoreAction::Resolve: return "Resolve";
        case RenderBufferStoreAction::StoreAndResolve: return "StoreAndResolve";
        case RenderBufferStoreAction::DontCare: return "DontCare";
    }
    return "?";
}

const char* HookName(CameraHook h) {
    switch (h) {
        case CameraHook::PreCull: return "OnPreCull";
        case CameraHook::PreRender: return "OnPreRender";
        case CameraHook::PostRender: return "OnPostRender";
    }
    return "?";
}

// Objects as name#n: n counts the objects of one name in order of first appearance.
struct Ordinals {
    // Ordinals are found by instance id and handed out per name. If objects with ids 512 and 77
    // are both called Cube and appear in that order, they are written Cube#1 and Cube#2. Instance
    // ids themselves stay out of the text, so runs that number their objects differently can still
    // match.
    std::map<int, int> byId;
    std::map<int, int> perName;
    void Write(std::ostream& out, const RecordedObject& o) {
        if (o.none()) {
            out << "none";
            return;
        }
        auto it = byId.find(o.id);
        if (it == byId.end()) it = byId.emplace(o.id, ++perName[o.name]).first;
        out << FrameRecord::Names().NameOf(o.name) << '#' << it->second;
    }
};

void Floats(std::ostream& out, const float* f, size_t n, bool ints = false) {
    out << '[';
    for (size_t i = 0; i < n; ++i) {
        if (i) out << ' ';
        if (ints) {  // integers travel as their bits in the float slots
            int v;
            std::memcpy(&v, &f[i], sizeof v);
            out << v;
        } else {
            Num(out, f[i]);
        }
    }
    out << ']';
}

void Target(std::ostream& out, Ordinals& names, const RecordedObject& o) {
    // For a render target, none means the screen, whereas Ordinals would write it as none.
    if (o.none()) out << "screen";
    else names.Write(out, o);
}

}  // namespace

// Writes the header, then passes, snapshots, items and labels. This order is part of the result,
// because one Ordinals serves the whole text and numbers objects as they first appear. Any change
// to wording or order changes every digest. Debug lines and the census are not written.
void FrameRecord::WriteCanonical(std::ostream& out) const {
    Ordinals names;
    // The totals come from the counters, not the lists, so they are right in Counting mode too,
    // where no pass or item lines follow.
    out << "frame " << frame_ << " passes " << counts_.passes << " draws " << counts_.draws;
    if (counts_.instances > 0) out << " instances " << counts_.instances;
    out << '\n';
    for (const auto& p : passes_) {
        out << "pass " << p.index << " camera ";
        names.Write(out, p.camera);
        out << " nesting " << p.nesting << " target ";
        Target(out, names, p.colorTarget);
        out << " depth ";
        Target(out, names, p.depthTarget);
        out << " viewport ";
        const float vp[4] = {p.viewport.x, p.viewport.y, p.viewport.width, p.viewport.height};
        Floats(out, vp, 4);
        out << " mask " << p.cullingMask << " clear " << ClearName(p.clear) << " background ";
        const float bg[4] = {p.background.r, p.background.g, p.background.b, p.background.a};
        Floats(out, bg, 4);
        out << " visible " << p.visible;
        if (p.replacementShader >= 0) out << " replacement " << Names().NameOf(p.replacementShader);
        out << " view ";
        Floats(out, p.view.m, 16);
        out << " projection ";
        Floats(out, p.projection.m, 16);
        out << '\n';
    }
    for (size_t si = 0; si < snapshots_.size(); ++si) {
        const MaterialSnapshot& s = snapshots_[si];
        out << "snapshot " << si << " material ";
        names.Write(out, s.material);
        out << " shader " << Names().NameOf(s.shader) << " queue " << s.queue << " keywords [";
        for (uint32_t k = 0; k < s.keywordCount; ++k) out << (k ? " " : "") << NameTable::Properties().NameOf(s.keywords[k]);
        out << "]";
        for (uint32_t v = 0; v < s.valueCount; ++v) {
            const auto& val = s.values[v];
            out << ' ' << NameTable::Properties().NameOf(val.property) << '=' << TypeName(val.type);
            if (val.type == MaterialValueType::Texture) {
                out << '(';
                names.Write(out, val.texture);
                out << ')';
            }
            // For a texture this follows the object's name and writes the floats stored with the
            // value, if any. Ints need the flag, or their bits would be printed as a float.
            Floats(out, s.floats + val.offset, val.count, val.type == MaterialValueType::Int);
        }
        out << '\n';
    }
    for (size_t ii = 0; ii < items_.size(); ++ii) {
        const FrameItem& i = items_[ii];
        out << "item " << ii << " pass " << i.pass << ' ';
        switch (i.kind) {
            case FrameItemKind::SetTarget:
                out << "SetTarget ";
                Target(out, names, i.colorTarget);
                out << ' ';
                Target(out, names, i.depthTarget);
                // Only immediate binds carry actions other than the camera's load and store.
                if (i.load != RenderBufferLoadAction::Load || i.store != RenderBufferStoreAction::Store)
                    out << " load " << LoadName(i.load) << " store " << StoreName(i.store);
                break;
            case FrameItemKind::Clear: {
                out << "Clear" << (i.clearColor ? " color" : "") << (i.clearDepth ? " depth" : "") << ' ';
                const float bg[4] = {i.background.r, i.background.g, i.background.b, i.background.a};
                Floats(out, bg, 4);
                break;
            }
            case FrameItemKind::Draw:
                out << "Draw ";
                names.Write(out, i.source);
                out << " mesh ";
                names.Write(out, i.mesh);
                out << " submesh " << i.submesh << " layer " << i.layer << " queue " << i.queue << " snapshot " << i.snapshot
                    << " matrix ";
                Floats(out, i.matrix.m, 16);
                // Shadow settings, matrices and the property block are written for instanced draws
                // only; an ordinary draw goes straight on to the shader pass.
                if (i.instanceCount > 0) {
                    out << " shadows " << static_cast<int>(i.castShadows) << (i.receiveShadows ? " receive" : "")
                        << " instances " << i.instanceCount;
                    for (int k = 0; k < i.instanceCount && i.instanceMatrices; ++k) {
                        out << ' ';
                        Floats(out, i.instanceMatrices[k].m, 16);
                    }
                    for (uint32_t v = 0; v < i.block.valueCount; ++v) {
                        const auto& val = i.block.values[v];
                        out << ' ' << NameTable::Properties().NameOf(val.property) << '=' << TypeName(val.type);
                        Floats(out, i.block.floats + val.offset, val.count);
                    }
                }
                if (i.shaderPass >= 0) out << " shaderPass " << i.shaderPass << (i.ran ? " ran" : "");
                break;
            case FrameItemKind::Blit:
            case FrameItemKind::Copy:
                out << (i.kind == FrameItemKind::Blit ? "Blit " : "Copy ");
                if (i.texture.none()) out << "none";
                else names.Write(out, i.texture);
                out << " -> ";
                Target(out, names, i.colorTarget);
                // A copy involves no material, so only a blit writes a snapshot and a shader pass.
                // For a blit, -1 is written out and stands for all passes.
                if (i.kind == FrameItemKind::Blit)
                    out << " snapshot " << i.snapshot << " shaderPass " << i.shaderPass << (i.ran ? " ran" : "");
                break;
            case FrameItemKind::Viewport: {
                out << "Viewport ";
                const float vp[4] = {i.viewport.x, i.viewport.y, i.viewport.width, i.viewport.height};
                Floats(out, vp, 4);
                break;
            }
            case FrameItemKind::ViewProjection:
                out << "ViewProjection view ";
                Floats(out, i.matrix.m, 16);
                out << " projection ";
                Floats(out, i.projection.m, 16);
                break;
            case FrameItemKind::BufferBegin:
            case FrameItemKind::BufferEnd:
                out << (i.kind == FrameItemKind::BufferBegin ? "BufferBegin " : "BufferEnd ");
                // The event is written only for a buffer run by a camera. An immediate one still
                // holds the default event, which would be misleading in the text.
                out << '"' << (i.bufferName >= 0 ? Names().NameOf(i.bufferName) : std::string()) << "\" "
                    << (i.immediate ? "immediate" : EventName(i.event));
                break;
            case FrameItemKind::Dispatch:
                out << "Dispatch ";
                names.Write(out, i.source);
                out << " kernel " << i.kernel << " groups " << i.groups[0] << ' ' << i.groups[1] << ' ' << i.groups[2];
                for (uint32_t v = 0; v < i.boundCount; ++v) {
                    const DispatchValue& b = i.bound[v];
                    out << ' ' << NameTable::Properties().NameOf(b.property) << '=';
                    // The item stores the kind as a plain byte, so it is cast back to the enum
                    // here. Unlike ints among material and global values, an int here has its own
                    // field and needs no bit copy.
                    switch (static_cast<ComputeValue::Kind>(b.kind)) {
                        case ComputeValue::Kind::Float: Floats(out, b.f, 1); break;
                        case ComputeValue::Kind::Vector: Floats(out, b.f, 4); break;
                        case ComputeValue::Kind::Int: out << b.i; break;
                        case ComputeValue::Kind::Buffer:
                        case ComputeValue::Kind::Texture:
                            if (b.object.none()) out << "none";
                            else names.Write(out, b.object);
                            break;
                    }
                }
                if (i.ran) out << " ran";
                break;
            case FrameItemKind::Sky: out << "Sky"; break;
            case FrameItemKind::SetGlobal:
                out << "SetGlobal " << NameTable::Properties().NameOf(i.property) << ' ' << TypeName(i.globalType);
                if (i.globalType == GlobalType::Texture) {
                    out << '(';
                    names.Write(out, i.texture);
                    out << ')';
                }
                Floats(out, i.values, i.valueCount, i.globalType == GlobalType::Int);
                break;
            case FrameItemKind::GlobalKeyword:
                out << "GlobalKeyword " << NameTable::Properties().NameOf(i.property) << (i.enabled ? " on" : " off");
                break;
            case FrameItemKind::Hook: out << "Hook " << HookName(i.hook); break;
        }
        out << '\n';
    }
    for (const auto& l : guiLabels_) {
        out << "label ";
        const float r[4] = {l.x, l.y, l.width, l.height};
        Floats(out, r, 4);
        out << " size " << l.fontSize << " color ";
        const float c[4] = {l.color.r, l.color.g, l.color.b, l.color.a};
        Floats(out, c, 4);
        out << " \"" << l.text << "\"\n";
    }
}

std::string FrameRecord::Canonical() const {
    std::ostringstream out;
    WriteCanonical(out);
    return out.str();
}

uint64_t FrameRecord::Digest() const {
    // The FNV offset basis and, below, its 64-bit prime. Each byte is mixed in before the
    // multiplication, and the product wraps modulo 2 to the 64th.
    uint64_t h = 14695981039346656037ull;
    // Read as unsigned char, so that a byte above 127 in a name is not sign-extended into the
    // upper bits, which would make the digest depend on the platform's char type.
    for (unsigned char c : Canonical()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// ---- device

namespace {
FrameRecord& Slot(int i) {
    static FrameRecord* records = new FrameRecord[2];  // outlive static objects setting globals
    return records[i];
}
// The slot being written, 0 or 1. The other slot, 1 - current, is the previous frame.
int current = 0;
// Read when a record begins, so a change made during a frame takes effect from the next one.
RecordMode g_mode = RecordMode::Full;

// The census, reusing the entries' storage.
void TakeCensus(std::vector<CensusEntry>& census) {
    // Counts the entries filled so far. Old entries are overwritten in place to reuse their string
    // storage, which means each field has to be assigned below; one left out would keep the value
    // of whichever renderer had the slot before.
    size_t n = 0;
    for (Renderer* r : Renderer::All()) {
        if (r->IsDestroyed() || !r->isActiveAndEnabled()) continue;
        auto mesh = r->drawnMesh();
        if (!mesh || mesh->IsDestroyed()) continue;
        if (n == census.size()) census.emplace_back();
        CensusEntry& e = census[n++];
        e.renderer = r->ref();
        e.mesh = mesh;
        e.material = r->sharedMaterial ? Ref<Material>(r->sharedMaterial) : Ref<Material>();
        e.vertexCount = mesh->vertexCount();
        e.objectName = r->owner()->name;
    }
    // Drops the leftovers when fewer renderers qualify than last time: with 5 old entries and 3
    // filled, the last 2 go.
    census.resize(n);
}
}  // namespace

const FrameRecord& GraphicsDevice::record() { return Slot(current); }
const FrameRecord& GraphicsDevice::previousRecord() { return Slot(1 - current); }
FrameRecord& GraphicsDevice::writable() { return Slot(current); }

void GraphicsDevice::SetRecordMode(RecordMode mode) { g_mode = mode; }
RecordMode GraphicsDevice::recordMode() { return g_mode; }

namespace {
// Every frame has its record, whether or not anything draws yet.
[[maybe_unused]] const bool kInstalled = (GraphicsDevice::Install(), true);
}  // namespace

void GraphicsDevice::Install() {
    static bool installed = false;
    if (installed) return;
    // Set before the stages are added, so that they are registered once however often this is
    // called.
    installed = true;
    // First in the Input slot: everything after this belongs to the new frame.
    Player::AddStage(FrameStage::Input, "frame record", [] {
        // The flip has to come before Begin. Going from 0 to 1 wipes slot 1, the older record, and
        // leaves slot 0 as the previous one; without the flip first, the frame just finished would
        // be erased.
        current = 1 - current;
        Slot(current).Begin(Time::frameCount(), g_mode);
    }, -1000);
    // After the canvas rebuild (order 0), before the GUI.
    Player::AddStage(FrameStage::PostLateUpdate, "cameras", [] {
        // Taken before the cameras render, so it does not depend on culling and lists renderers
        // that no camera sees. This code can reach the private census_ and Begin because it sits
        // inside a member of GraphicsDevice, a friend of FrameRecord.
        TakeCensus(Slot(current).census_);
        Camera::RenderCameras();
    }, 100);
}

}  // namespace Platform
