// The global shader values and keywords: one flat table by property id. Each call also lands in
// the frame record being written.
#include <algorithm>
#include <cstring>

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Shader.h"

namespace Platform {

namespace {

// The two id tables grow separately: a keyword shares the id space of properties but takes up only
// a change count, so an id inside one table may lie past the end of the other.
struct Globals {
    std::vector<GlobalValue> values;  // by id
    std::vector<uint64_t> changes;    // by id
    std::vector<std::string> keywords;  // sorted
};
Globals& G() {
    static Globals* g = new Globals();  // outlives static objects that set globals when they go
    return *g;
}

// Needs an id of 0 or more, since the cast would turn -1 into a huge index; Place tests for that
// before calling.
void Count(int id) {
    auto& c = G().changes;
    if (static_cast<size_t>(id) >= c.size()) c.resize(static_cast<size_t>(id) + 1, 0);
    ++c[static_cast<size_t>(id)];
}

void Record(int id, const GlobalValue& v) {
    GraphicsDevice::Install();
    FrameRecord& rec = GraphicsDevice::writable();
    FrameItem item;
    item.kind = FrameItemKind::SetGlobal;
    // Outside Full mode the item carries its kind alone, so the call still appears in the record
    // but its id and values do not.
    if (rec.mode() == RecordMode::Full) {
        item.property = id;
        item.globalType = v.type;
        item.valueCount = static_cast<uint32_t>(v.values.size());
        item.values = rec.arena().Copy(v.values.data(), v.values.size());
        item.texture = FrameRecord::Name(v.texture.get());
    }
    rec.AddItem(item);
}

// Sets the slot's type and size and hands out its floats; null for a negative id.
GlobalValue* Place(int id, GlobalType type, size_t count) {
    if (id < 0) return nullptr;
    Count(id);
    auto& values = G().values;
    // Growing the table can move its slots, so the pointer returned below holds only until a Place
    // call with a higher id. Both callers fill and record the slot at once.
    if (static_cast<size_t>(id) >= values.size()) values.resize(static_cast<size_t>(id) + 1);
    GlobalValue& v = values[static_cast<size_t>(id)];
    v.type = type;
    v.values.resize(count);
    // A slot that changes from texture to numbers lets go of its texture, which the table would
    // otherwise keep alive. For a texture the caller overwrites the old one.
    if (type != GlobalType::Texture) v.texture.reset();
    return &v;
}

// The type must match exactly: a value set as Color gives null when asked for as Vector, although
// both hold four floats. The getters turn that null into their default result.
const GlobalValue* Get(int id, GlobalType type) {
    const auto& values = G().values;
    if (id < 0 || static_cast<size_t>(id) >= values.size()) return nullptr;
    const GlobalValue& v = values[static_cast<size_t>(id)];
    return v.type == type ? &v : nullptr;
}

// Shared path of the numeric setters: place the slot, fill it, then record it, so the frame record
// gets the new values. A negative id ends here, neither counted nor recorded.
void SetFloats(int id, GlobalType type, const float* f, size_t n) {
    GlobalValue* v = Place(id, type, n);
    if (!v) return;
    std::copy_n(f, n, v->values.data());
    Record(id, *v);
}

}  // namespace

Vec4 GlobalValue::Vector() const {
    Vec4 out;
    // Fewer than four floats, as in a Float or an unset slot, leaves the default Vec4.
    if (values.size() >= 4) out = {values[0], values[1], values[2], values[3]};
    return out;
}

void Shader::SetGlobalFloat(int id, float value) { SetFloats(id, GlobalType::Float, &value, 1); }
void Shader::SetGlobalInt(int id, int value) {
    float bits;
    // The bits are copied rather than the number converted, because a float cannot hold every int:
    // 16777217 would come back as 16777216. GetGlobalInt reverses the copy.
    std::memcpy(&bits, &value, sizeof bits);
    SetFloats(id, GlobalType::Int, &bits, 1);
}
void Shader::SetGlobalColor(int id, const Color& c) {
    const float f[4] = {c.r, c.g, c.b, c.a};
    SetFloats(id, GlobalType::Color, f, 4);
}
void Shader::SetGlobalVector(int id, const Vec4& c) {
    const float f[4] = {c.x, c.y, c.z, c.w};
    SetFloats(id, GlobalType::Vector, f, 4);
}
void Shader::SetGlobalMatrix(int id, const Mat4& m) { SetFloats(id, GlobalType::Matrix, m.m, 16); }
void Shader::SetGlobalTexture(int id, std::shared_ptr<Texture> t) {
    // A count of 0 empties the slot's floats, so no numbers from an earlier type remain beside the
    // texture.
    GlobalValue* v = Place(id, GlobalType::Texture, 0);
    if (!v) return;
    v->texture = std::move(t);
    Record(id, *v);
}
void Shader::SetGlobalFloatArray(int id, const std::vector<float>& values) {
    SetFloats(id, GlobalType::FloatArray, values.data(), values.size());
}
void Shader::SetGlobalVectorArray(int id, const std::vector<Vec4>& values) {
    // The cast below reads the vectors as one run of floats, which needs a Vec4 without padding;
    // three vectors then give 12 floats.
    static_assert(sizeof(Vec4) == 4 * sizeof(float));
    SetFloats(id, GlobalType::VectorArray, reinterpret_cast<const float*>(values.data()), values.size() * 4);
}

float Shader::GetGlobalFloat(int id) {
    const GlobalValue* v = Get(id, GlobalType::Float);
    // Only SetGlobalFloat stores this type, with one float, so index 0 exists whenever Get returns
    // a slot.
    return v ? v->values[0] : 0.f;
}
int Shader::GetGlobalInt(int id) {
    const GlobalValue* v = Get(id, GlobalType::Int);
    int out = 0;
    if (v) std::memcpy(&out, v->values.data(), sizeof out);
    return out;
}
Color Shader::GetGlobalColor(int id) {
    const GlobalValue* v = Get(id, GlobalType::Color);
    return v ? Color(v->values[0], v->values[1], v->values[2], v->values[3]) : Color(0, 0, 0, 0);
}
Vec4 Shader::GetGlobalVector(int id) {
    const GlobalValue* v = Get(id, GlobalType::Vector);
    return v ? v->Vector() : Vec4{};
}
Mat4 Shader::GetGlobalMatrix(int id) {
    Mat4 out;
    if (const GlobalValue* v = Get(id, GlobalType::Matrix)) std::copy_n(v->values.data(), 16, out.m);
    return out;
}
std::shared_ptr<Texture> Shader::GetGlobalTexture(int id) {
    const GlobalValue* v = Get(id, GlobalType::Texture);
    return v ? v->texture : nullptr;
}
std::vector<float> Shader::GetGlobalFloatArray(int id) {
    const GlobalValue* v = Get(id, GlobalType::FloatArray);
    return v ? v->values : std::vector<float>();
}
std::vector<Vec4> Shader::GetGlobalVectorArray(int id) {
    std::vector<Vec4> out;
    // Eight floats give two vectors, from i = 0 and i = 4. Adding 3 to i, instead of subtracting
    // it from the size, keeps an empty array from wrapping to a huge unsigned limit.
    if (const GlobalValue* v = Get(id, GlobalType::VectorArray))
        for (size_t i = 0; i + 3 < v->values.size(); i += 4)
            out.push_back({v->values[i], v->values[i + 1], v->values[i + 2], v->values[i + 3]});
    return out;
}

namespace {
// A call that leaves the keyword as it was still raises the count and adds a frame item. The id
// and state are written in every record mode, unlike the values in Record.
void SetKeyword(std::string_view keyword, bool on) {
    const int id = Shader::PropertyToID(keyword);
    Count(id);
    auto& k = G().keywords;
    // Finds either the keyword or the place where it belongs, so inserting there keeps the list
    // sorted, which the binary search in IsKeywordEnabled depends on.
    auto it = std::lower_bound(k.begin(), k.end(), keyword, [](const std::string& a, std::string_view b) { return a < b; });
    const bool present = it != k.end() && *it == keyword;
    if (on && !present) k.insert(it, std::string(keyword));
    if (!on && present) k.erase(it);
    GraphicsDevice::Install();
    FrameRecord& rec = GraphicsDevice::writable();
    FrameItem item;
    item.kind = FrameItemKind::GlobalKeyword;
    item.property = id;
    item.enabled = on;
    rec.AddItem(item);
}
}  // namespace

void Shader::EnableKeyword(std::string_view keyword) { SetKeyword(keyword, true); }
void Shader::DisableKeyword(std::string_view keyword) { SetKeyword(keyword, false); }
bool Shader::IsKeywordEnabled(std::string_view keyword) {
    const auto& k = G().keywords;
    // The search compares in both directions, string with view and view with string, so the lambda
    // takes either type on each side.
    return std::binary_search(k.begin(), k.end(), keyword, [](const auto& a, const auto& b) {
        return std::string_view(a) < std::string_view(b);
    });
}
const std::vector<std::string>& Shader::globalKeywords() { return G().keywords; }

uint64_t Shader::GlobalChangeCount(int id) {
    const auto& c = G().changes;
    return id >= 0 && static_cast<size_t>(id) < c.size() ? c[static_cast<size_t>(id)] : 0;
}

// Slots are emptied in place and the tables keep their length. Type None makes each typed getter
// fall back to its default; nothing is written to the frame record.
void Shader::ClearGlobals() {
    auto& g = G();
    for (auto& v : g.values) {
        v.type = GlobalType::None;
        v.values.clear();
        v.texture.reset();
    }
    std::fill(g.changes.begin(), g.changes.end(), 0);
    g.keywords.clear();
}

const std::vector<GlobalValue>& Shader::GlobalTable() { return G().values; }

}  // namespace Platform
