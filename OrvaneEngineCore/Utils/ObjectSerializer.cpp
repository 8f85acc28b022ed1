/*
 * Turns an object into a flat run of bytes and back by walking its type's field list, so writer
 * and reader must visit the same fields in the same order. Writing recurses between WriteObject
 * and WriteValue and appends to the caller's vector; reading mirrors this in Reader, whose Object
 * and Read share one cursor over the input. Numbers go most significant byte first, and nothing in
 * the bytes marks where a field starts, so a change to the field list can shift everything after
 * it. Reading needs a root type bound beforehand.
 */
#include "OrvaneEngineCore/Utils/ObjectSerializer.h"

#include <bit>
#include <cstring>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore {

using Platform::Reflect::FieldInfo;
using Platform::Reflect::Kind;
using Platform::Reflect::ObjectRef;
using Platform::Reflect::TypeInfo;
using Platform::Reflect::TypeRef;
using Platform::Reflect::Value;

namespace {

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// These kinds all travel as a full 64-bit word whatever their declared width, so an Int8 takes
// eight bytes too.
bool IsInteger(Kind k) {
    switch (k) {
        case Kind::Char16: case Kind::Int8: case Kind::UInt8: case Kind::Int16: case Kind::UInt16:
        case Kind::Int32: case Kind::UInt32: case Kind::Int64: case Kind::UInt64: case Kind::Enum:
            return true;
        default:
            return false;
    }
}
// Enum is not listed, so it travels as signed; WriteValue and Reader::Read both ask here and so
// stay in step.
bool IsUnsigned(Kind k) { return k == Kind::UInt8 || k == Kind::UInt16 || k == Kind::UInt32 || k == Kind::UInt64 || k == Kind::Char16; }

void WriteObject(std::vector<uint8_t>& out, const ObjectRef& obj, const TypeInfo& type, int depth);

void WriteValue(std::vector<uint8_t>& out, const Value& v, const TypeRef& t, int depth) {
    // The root is at depth 0, and each nested object or sequence element adds one. A reference
    // cycle therefore ends in this exception instead of endless recursion.
    if (depth > ObjectSerializer::kMaxDepth) throw InvalidOperationException("Object graph too deep to serialise.");
    const Kind k = t.kind;
    if (k == Kind::Bool) {
        out.push_back(v.tag() == Value::Tag::Bool && v.AsBool() ? 1 : 0);
    } else if (IsInteger(k)) {
        uint64_t bits = 0;
        // A value that does not convert is stored as 0. Signed values keep their two's complement
        // form: -2 becomes seven FF bytes and FE, which the reader casts back.
        if (IsUnsigned(k)) bits = v.ToUInt().value_or(0);
        else bits = static_cast<uint64_t>(v.ToInt().value_or(0));
        PutU64(out, bits);
    } else if (k == Kind::Float || k == Kind::Double) {
        PutU64(out, std::bit_cast<uint64_t>(v.ToDouble().value_or(0.0)));
    } else if (k == Kind::String) {
        // The flag is written only for nullable types, and the reader tests the same property. A
        // null in a non-nullable text becomes a zero length.
        if (t.nullable) out.push_back(v.IsNull() ? 0 : 1);
        if (!t.nullable || !v.IsNull()) {
            const std::string empty;
            const std::string& s = v.tag() == Value::Tag::String ? v.AsString() : empty;
            PutU32(out, static_cast<uint32_t>(s.size()));
            out.insert(out.end(), s.begin(), s.end());
        }
    } else if (k == Kind::Object) {
        out.push_back(v.IsNull() ? 0 : 1);
        // Walks the declared type, since that is the one the reader will create.
        if (!v.IsNull()) WriteObject(out, v.AsObject(), *t.ObjectType(), depth + 1);
    } else if (k == Kind::Array || k == Kind::ReadonlyArray || k == Kind::List) {
        if (t.nullable) out.push_back(v.IsNull() ? 0 : 1);
        if (!t.nullable || !v.IsNull()) {
            static const Value::Sequence kEmpty;
            const auto& seq = v.tag() == Value::Tag::Sequence ? v.AsSequence() : kEmpty;
            // A list of two Int32 values takes 20 bytes: four for the count, then eight for each
            // element.
            PutU32(out, static_cast<uint32_t>(seq.size()));
            for (const auto& e : seq) WriteValue(out, e, *t.element, depth + 1);
        }
    } else {
        throw NotSupportedException("Field type " + t.name + " cannot be serialised.");
    }
}

void WriteObject(std::vector<uint8_t>& out, const ObjectRef& obj, const TypeInfo& type, int depth) {
    for (const FieldInfo* f : type.AllFields()) {
        // Reader::Object skips static fields as well; if only one side did, the later fields would
        // be read from the wrong place.
        if (f->IsStatic()) continue;
        WriteValue(out, f->Get(obj), *f->type, depth);
    }
}

// Cursor over bytes that the caller keeps alive. pos_ never passes the end, because Need or Count
// checks the remaining bytes before each advance; the subtractions from b_.size() rely on that.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> b) : b_(b) {}

    ObjectRef Object(const TypeInfo& type, int depth) {
        if (depth > ObjectSerializer::kMaxDepth) Fail("nesting too deep");
        ObjectRef obj = type.Create();
        if (!obj) Fail("type " + type.fullName + " cannot be created");
        for (const FieldInfo* f : type.AllFields()) {
            if (f->IsStatic()) continue;
            Value v = Read(*f->type, depth);
            // A refused value ends the whole read, so no half-filled object is returned.
            if (!f->Set(obj, v)) Fail("field " + f->name + " does not take the stored value");
        }
        return obj;
    }

    void End() const {
        if (pos_ != b_.size()) Fail("trailing bytes");
    }

private:
    Value Read(const TypeRef& t, int depth) {
        const Kind k = t.kind;
        // Any nonzero byte counts as true here, whereas a presence flag must be exactly 0 or 1.
        if (k == Kind::Bool) return Value::Bool(Byte() != 0);
        if (IsInteger(k)) {
            uint64_t bits = U64();
            return IsUnsigned(k) ? Value::UInt(bits) : Value::Int(static_cast<int64_t>(bits));
        }
        if (k == Kind::Float || k == Kind::Double) return Value::Double(std::bit_cast<double>(U64()));
        if (k == Kind::String) {
            if (t.nullable && !Present()) return {};
            uint32_t n = Count(1);
            std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
            pos_ += n;
            return Value::String(std::move(s));
        }
        if (k == Kind::Object) {
            if (!Present()) return {};
            return Value::Object(Object(*t.ObjectType(), depth + 1));
        }
        if (k == Kind::Array || k == Kind::ReadonlyArray || k == Kind::List) {
            if (t.nullable && !Present()) return {};
            // Every element takes at least one byte: a count beyond the rest is broken.
            uint32_t n = Count(1);
            Value::Sequence seq;
            // Count has capped n at the bytes left, so a damaged count cannot reserve an outsized
            // list.
            seq.reserve(n);
            for (uint32_t i = 0; i < n; ++i) seq.push_back(Read(*t.element, depth + 1));
            return Value::Seq(std::move(seq));
        }
        Fail("field type " + t.name + " cannot be read");
    }

    bool Present() {
        uint8_t f = Byte();
        if (f > 1) Fail("bad presence flag");
        return f == 1;
    }
    uint8_t Byte() {
        Need(1);
        return b_[pos_++];
    }
    uint64_t U64() {
        Need(8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | b_[pos_++];
        return v;
    }
    uint32_t Count(size_t minBytesEach) {
        Need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | b_[pos_++];
        // Compared after the four count bytes are consumed, so only what follows them counts; the
        // product is taken in 64 bits.
        if (static_cast<uint64_t>(v) * minBytesEach > b_.size() - pos_) Fail("count beyond the data");
        return v;
    }
    void Need(size_t n) const {
        if (b_.size() - pos_ < n) Fail("data ends early");
    }
    [[noreturn]] static void Fail(const std::string& why) { throw BrokenDataException("Serialised object: " + why + "."); }

    std::span<const uint8_t> b_;
    size_t pos_ = 0;
};

}  // namespace

void ObjectSerializer::Serialize(std::vector<uint8_t>& out, const ObjectRef& obj) const {
    // A null root appends nothing, not even a flag.
    if (!obj) return;
    WriteObject(out, obj, *obj.type, 0);
}

ObjectRef ObjectSerializer::Deserialize(std::span<const uint8_t> bytes) const {
    if (!binder_) throw InvalidOperationException("No type is bound for reading.");
    Reader r(bytes);
    ObjectRef obj = r.Object(*binder_, 0);
    r.End();
    return obj;
}

}  // namespace OrvaneEngineCore
