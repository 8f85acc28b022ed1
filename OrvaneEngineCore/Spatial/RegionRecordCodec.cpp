/*
 * Turns a reflected object into bytes and back by walking the field list its type gives, so no
 * record type needs code of its own here. Decoding runs through a bounds-checked cursor, where
 * ReadObject and ReadValue call each other down the tree; WriteObject and WriteValue mirror them
 * on the way out. Neither side stores field names or kinds in the bytes, so both must visit the
 * same fields in the same order with the same widths. A change to one half needs the matching
 * change in the other. Bad input surfaces as an exception, and no half-built object is returned.
 */
#include "OrvaneEngineCore/Spatial/RegionRecordCodec.h"

#include <bit>
#include <cstring>
#include <string>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore::RegionRecordCodec {

using namespace Platform::Reflect;

namespace {

// The root object is at depth 0, and both an object field and a sequence element add one. Objects
// nested through lists therefore use two levels each: root 0, list element 1, its object 2.
constexpr int kMaxDepth = 16;

// Byte width of the plain integer and floating kinds. Zero marks a kind that has no fixed binary
// form, and the default branches of ReadValue and WriteValue turn it into an exception.
int Width(Kind kind) {
    switch (kind) {
        case Kind::Bool:
        case Kind::Int8:
        case Kind::UInt8: return 1;
        case Kind::Char16:
        case Kind::Int16:
        case Kind::UInt16: return 2;
        case Kind::Int32:
        case Kind::UInt32:
        case Kind::Float: return 4;
        case Kind::Int64:
        case Kind::UInt64:
        case Kind::Double: return 8;
        default: return 0;
    }
}

// Decides whether ReadValue restores a sign. Enums do not pass through here; their EnumInfo says
// whether they are signed.
bool IsSigned(Kind kind) { return kind == Kind::Int8 || kind == Kind::Int16 || kind == Kind::Int32 || kind == Kind::Int64; }

// Reading

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t Left() const { return bytes_.size() - pos_; }
    // Assembles the value from the lowest byte up by shifting, so the result does not depend on
    // the host's byte order: bytes 2C 01 with width 2 give 0x2C + 0x100 = 300.
    uint64_t Bits(int width) {
        Need(static_cast<size_t>(width));
        uint64_t v = 0;
        for (int k = 0; k < width; ++k) v |= static_cast<uint64_t>(bytes_[pos_ + k]) << (8 * k);
        pos_ += static_cast<size_t>(width);
        return v;
    }
    int32_t Int32() { return static_cast<int32_t>(static_cast<uint32_t>(Bits(4))); }
    // Keeps null and empty apart: length -1 gives nullopt, length 0 gives an empty string.
    std::optional<std::string> Text() {
        int32_t n = Int32();
        if (n == -1) return std::nullopt;
        if (n < 0) throw BrokenDataException("region record: negative text length");
        // Checked before the string is built, so a huge length in a short payload neither
        // allocates nor reads past the end.
        Need(static_cast<size_t>(n));
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return s;
    }
    // Compares with what is left instead of adding n to pos_, since that sum could wrap for a
    // large n.
    void Need(size_t n) const {
        if (n > Left()) throw BrokenDataException("region record: payload ends early");
    }

private:
    // A view only: the caller's payload must outlive the reader. Text is copied out of it.
    std::span<const uint8_t> bytes_;
    // Never passes the end of bytes_, because each advance follows a Need check; otherwise the
    // subtraction in Left would wrap.
    size_t pos_ = 0;
};

ObjectRef ReadObject(Reader& r, const TypeInfo* declared, int depth);

// Widens a two's complement number of the given byte width. For width 1 and bits 0xFE the sign bit
// is 0x80: 0xFE ^ 0x80 = 0x7E, and 0x7E - 0x80 = -2. A clear sign bit is first set and then
// subtracted again, which leaves the value as it was.
int64_t SignExtend(uint64_t bits, int width) {
    if (width == 8) return static_cast<int64_t>(bits);
    uint64_t sign = 1ull << (8 * width - 1);
    return static_cast<int64_t>((bits ^ sign) - sign);
}

Value ReadValue(Reader& r, const TypeRef& type, int depth) {
    switch (type.kind) {
        case Kind::Bool: {
            uint64_t b = r.Bits(1);
            if (b > 1) throw BrokenDataException("region record: bad bool");
            return Value::Bool(b == 1);
        }
        case Kind::Float: return Value::Double(std::bit_cast<float>(static_cast<uint32_t>(r.Bits(4))));
        case Kind::Double: return Value::Double(std::bit_cast<double>(r.Bits(8)));
        case Kind::String: {
            auto s = r.Text();
            return s ? Value::String(std::move(*s)) : Value();
        }
        case Kind::Enum: {
            const EnumInfo* e = type.enumInfo;
            // Without enum details the value is taken as a signed 4-byte integer; WriteValue falls
            // back to the same width.
            int width = e ? e->width : 4;
            uint64_t bits = r.Bits(width);
            return (!e || e->isSigned) ? Value::Int(SignExtend(bits, width)) : Value::UInt(bits);
        }
        case Kind::Array:
        case Kind::ReadonlyArray:
        case Kind::List: {
            int32_t n = r.Int32();
            if (n == -1) return Value();
            if (n < 0 || !type.element) throw BrokenDataException("region record: bad sequence");
            // Every element takes at least one byte: the count cannot ask for more than is left.
            r.Need(static_cast<size_t>(n));
            // Stops sequences of sequences, which recurse without going through the depth check of
            // ReadObject. Even an empty sequence is refused at this depth, while a null one has
            // already returned.
            if (depth >= kMaxDepth) throw BrokenDataException("region record: nested too deep");
            Value::Sequence items;
            items.reserve(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) items.push_back(ReadValue(r, *type.element, depth + 1));
            return Value::Seq(std::move(items));
        }
        case Kind::Object: return Value::Object(ReadObject(r, type.ObjectType(), depth + 1));
        default: {
            int width = Width(type.kind);
            if (width == 0) throw BrokenDataException("region record: field kind has no binary form");
            uint64_t bits = r.Bits(width);
            if (IsSigned(type.kind)) return Value::Int(SignExtend(bits, width));
            return Value::UInt(bits);
        }
    }
}

// Reads the type name, makes the object, then fills its fields in order. A null name gives an
// empty reference, which is valid for a nested field but refused by Decode at the top. When
// declared is null, any registered type is accepted.
ObjectRef ReadObject(Reader& r, const TypeInfo* declared, int depth) {
    if (depth > kMaxDepth) throw BrokenDataException("region record: nested too deep");
    auto name = r.Text();
    if (!name) return {};
    const TypeInfo* type = Registry::Instance().Find(*name);
    if (!type) throw BrokenDataException("region record: type not registered: " + *name);
    // Tested before Create, so an object of a type the field does not allow is never made.
    if (declared && !type->IsA(*declared)) throw BrokenDataException("region record: unexpected type " + *name);
    ObjectRef obj = type->Create();
    if (!obj) throw BrokenDataException("region record: type cannot be made: " + *name);
    for (const FieldInfo* field : type->AllFields()) {
        // Static fields take no bytes. WriteObject skips them too; if only one side did, every
        // later field would be read from the wrong place.
        if (field->IsStatic()) continue;
        Value v = ReadValue(r, *field->type, depth);
        if (!field->Set(obj, v)) throw BrokenDataException("region record: bad value for " + field->name);
    }
    return obj;
}

// Writing

void Bits(std::vector<uint8_t>& out, uint64_t v, int width) {
    for (int k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void Text(std::vector<uint8_t>& out, const std::string* s) {
    // All 32 bits set is what Reader::Int32 reads as -1, the null marker. Null sequences use the
    // same one.
    if (!s) return Bits(out, 0xFFFFFFFFu, 4);
    Bits(out, static_cast<uint32_t>(s->size()), 4);
    out.insert(out.end(), s->begin(), s->end());
}

void WriteObject(std::vector<uint8_t>& out, const ObjectRef& obj, int depth);

// Tries the signed conversion first and the unsigned one only if that yields nothing. A value that
// converts to neither is written as 0.
uint64_t IntegerBits(const Value& v) {
    if (auto i = v.ToInt()) return static_cast<uint64_t>(*i);
    if (auto u = v.ToUInt()) return *u;
    return 0;
}

// Must produce for each kind the layout that ReadValue expects. A missing number or bool still
// takes its full width, as 0, so the fields after it stay aligned.
void WriteValue(std::vector<uint8_t>& out, const TypeRef& type, const Value& v, int depth) {
    switch (type.kind) {
        case Kind::Bool: return Bits(out, v.tag() == Value::Tag::Bool && v.AsBool() ? 1 : 0, 1);
        case Kind::Float: return Bits(out, std::bit_cast<uint32_t>(static_cast<float>(v.ToDouble().value_or(0))), 4);
        case Kind::Double: return Bits(out, std::bit_cast<uint64_t>(v.ToDouble().value_or(0)), 8);
        case Kind::String: return Text(out, v.IsNull() ? nullptr : &v.AsString());
        case Kind::Enum: return Bits(out, IntegerBits(v), type.enumInfo ? type.enumInfo->width : 4);
        case Kind::Array:
        case Kind::ReadonlyArray:
        case Kind::List: {
            if (v.IsNull()) return Bits(out, 0xFFFFFFFFu, 4);
            const auto& items = v.AsSequence();
            Bits(out, static_cast<uint32_t>(items.size()), 4);
            for (const Value& item : items) WriteValue(out, *type.element, item, depth + 1);
            return;
        }
        case Kind::Object:
            if (v.IsNull()) return Text(out, nullptr);
            return WriteObject(out, v.AsObject(), depth + 1);
        default: {
            int width = Width(type.kind);
            if (width == 0) throw NotSupportedException("region record: field kind has no binary form");
            return Bits(out, IntegerBits(v), width);
        }
    }
}

void WriteObject(std::vector<uint8_t>& out, const ObjectRef& obj, int depth) {
    // Also ends the recursion when an object refers back to itself through its fields: the depth
    // passes the limit and the write fails with an exception.
    if (depth > kMaxDepth) throw NotSupportedException("region record: nested too deep");
    // The name comes from the object's own type, not from the field's declared one, so a derived
    // object in a base-typed field is read back as the derived type.
    Text(out, &obj.type->fullName);
    for (const FieldInfo* field : obj.type->AllFields()) {
        if (field->IsStatic()) continue;
        WriteValue(out, *field->type, field->Get(obj), depth);
    }
}

}  // namespace

ObjectRef Decode(std::span<const uint8_t> payload) {
    Reader r(payload);
    ObjectRef obj = ReadObject(r, nullptr, 0);
    if (!obj) throw BrokenDataException("region record: null record");
    // Leftover bytes mean that the payload and the registered field list disagree, even if each
    // field happened to read well.
    if (r.Left() != 0) throw BrokenDataException("region record: bytes left after the record");
    return obj;
}

std::vector<uint8_t> Encode(const ObjectRef& record) {
    std::vector<uint8_t> out;
    if (!record) throw ArgumentException("region record: null record");
    WriteObject(out, record, 0);
    return out;
}

}  // namespace OrvaneEngineCore::RegionRecordCodec
