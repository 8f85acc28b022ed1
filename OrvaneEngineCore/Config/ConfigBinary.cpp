// The packed binary form: import of records, lazy decoding of rows, export, value codecs.
#include <limits>

#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Config/RepeatedLines.h"
#include "Platform/Text/Utf.h"

namespace OrvaneEngineCore {

using Platform::Reflect::Kind;
using Platform::Reflect::MakeRef;
using Platform::Reflect::ObjectRef;
using Platform::Reflect::TypeOf;
using Platform::Reflect::TypeRef;
using Platform::Reflect::Value;

namespace {

// Big-endian read of four bytes. There is no range check here, so the caller must already know
// that at + 3 lies inside the vector.
int32_t ReadInt32(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3]);
}
int64_t ReadInt64(const std::vector<uint8_t>& b, std::size_t at) {
    // The low half goes through uint32_t first: bytes 00 00 00 01 FF FF FF FF have a low word that
    // reads as -1, and widening that directly would set the whole upper half. With the cast the
    // result is 8589934591.
    return static_cast<int64_t>((uint64_t(uint32_t(ReadInt32(b, at))) << 32) | uint32_t(ReadInt32(b, at + 4)));
}

}  // namespace

// ---- Import

void ConfigImporter::ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes, const ConfigDataCallBack& callBack) {
    ImportByte(type, readBytes, nullptr, callBack);
}

// Walks the table record by record without decoding a payload: each record's bytes are stored
// under its id for ParseByte to decode later. A structural error throws inside the try, is logged,
// and gives nullptr before AddToBinarySourceData runs, so a bad table installs none of its
// records.
std::shared_ptr<BinaryStore> ConfigImporter::ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes,
                                                        ReflectType derivedType, const ConfigDataCallBack&) {
    std::lock_guard importLock(ImporterLock());
    try {
        if (!IsRowType(type)) throw ArgumentException("not a row type");
        configData_->AddToConfigs(type);
        // Records go into a map of their own, installed only when every record checked out.
        auto map = std::make_shared<BinaryStore>();
        // With a derived type, the new records are added to a copy of the table's existing ones,
        // so several derived tables can build up under one base type. The copy keeps the installed
        // store unchanged while the import can still fail.
        if (derivedType) {
            if (auto existing = configData_->BinarySourceData(type)) {
                std::lock_guard g(ConfigData::StoreLock());
                *map = *existing;
            }
        }
        const std::size_t size = readBytes.size();
        if (size < 4) throw BrokenDataException("the table is shorter than its record count");
        int32_t n = ReadInt32(readBytes, 0);
        if (n < 0) throw BrokenDataException("negative record count " + std::to_string(n));
        // Each record needs at least its 16-byte header, so a false count can be refused before
        // the loop: 40 bytes of data leave 36 after the count, which allows 2 records (32) but not
        // 3 (48).
        if (static_cast<uint64_t>(n) * 16 > size - 4)
            throw BrokenDataException("record count " + std::to_string(n) + " exceeds the data");
        std::size_t p = 4;
        for (int32_t i = 0; i < n; ++i) {
            // p never passes size, because the check below admits a record only when it ends
            // inside the data; the unsigned subtraction therefore cannot wrap.
            if (size - p < 16) throw BrokenDataException("record " + std::to_string(i) + " header runs past the end");
            int32_t position = ReadInt32(readBytes, p);
            int32_t length = ReadInt32(readBytes, p + 4);
            int64_t id = ReadInt64(readBytes, p + 8);
            // This must precede the range check: a length of -1 widened to uint64_t would make
            // that sum wrap to p + 15 and pass.
            if (length < 0) throw BrokenDataException("record " + std::to_string(i) + " has a negative size");
            if (static_cast<uint64_t>(p) + 16 + static_cast<uint64_t>(length) > size)
                throw BrokenDataException("record " + std::to_string(i) + " lies outside the data");
            // Records follow one another, so each one's position is the running offset; a record
            // that says otherwise is damaged and decodes as nothing (its payload is not trusted).
            ConfigByteInfo record{{}, derivedType, {}};
            // The first record lies at 4; with a 10-byte payload the second must claim 4 + 16 + 10
            // = 30. The sign test matters past 2 GiB, where a negative position reinterpreted as
            // uint32_t could equal p.
            if (static_cast<uint64_t>(static_cast<uint32_t>(position)) != p || position < 0) {
                record.damage = "record " + std::to_string(i) + " claims position " + std::to_string(position) +
                                " but lies at " + std::to_string(p);
            } else {
                auto from = readBytes.begin() + static_cast<std::ptrdiff_t>(p) + 16;
                record.byteData.assign(from, from + length);
            }
            map->Set(id, std::move(record));
            p += 16 + static_cast<std::size_t>(length);
        }
        configData_->AddToBinarySourceData(type, map);
        return map;
    } catch (const std::exception& e) {
        Log::Error("导入字节配置表出错", "类型", type ? type->name : std::string(), e.what());
        return nullptr;
    }
}

// ---- Decoding

Value ConfigParser::ReadFieldValue(const FieldAnalyzeInfo& field, const TypeRef* t, int level, ByteBuffer& buffer,
                                   std::set<std::string>* assets) {
    // One level of recursion per array dimension: for a two-dimensional column, level 0 reads the
    // outer count, level 1 each inner count, and level 2 falls through to the switch for the
    // elements.
    if (level < field.ArrayDimension) {
        int n = buffer.readUnsignedShort();
        // Every element takes at least one byte, except of kinds that write nothing.
        if (field.Type == EConfigFieldType::Unsupported || field.Type == EConfigFieldType::NoReadonly) return {};
        if (n > buffer.length()) throw BrokenDataException("array count " + std::to_string(n) + " exceeds the record");
        Value::Sequence items;
        items.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) items.push_back(ReadFieldValue(field, t->element, level + 1, buffer, assets));
        return Value::Seq(std::move(items));
    }
    switch (field.Type) {
        case EConfigFieldType::String: {
            auto s = buffer.readUTF();
            if (!s) return {};
            std::string text = Platform::Utf16ToUtf8(*s);
            if (assets && !text.empty()) assets->insert(text);
            if (processStringCallback) processStringCallback(0, "", text);
            return Value::String(std::move(text));
        }
        case EConfigFieldType::Int32: return Value::Int(buffer.readInt());
        case EConfigFieldType::UInt32: return Value::Int(buffer.readUInt());
        case EConfigFieldType::Int64: return Value::Int(buffer.readLong());
        case EConfigFieldType::UInt64: return Value::UInt(buffer.readULong());
        case EConfigFieldType::Byte: return Value::Int(buffer.readUnsignedByte());
        case EConfigFieldType::SByte: return Value::Int(buffer.readByte());
        case EConfigFieldType::Int16: return Value::Int(buffer.readShort());
        case EConfigFieldType::UInt16: return Value::Int(buffer.readUnsignedShort());
        case EConfigFieldType::Double: return Value::Double(buffer.readDouble());
        case EConfigFieldType::Single: return Value::Double(buffer.readFloat());
        case EConfigFieldType::Char: return Value::Int(buffer.readChar());
        case EConfigFieldType::Boolean: return Value::Bool(buffer.readBoolean());
        case EConfigFieldType::Enum: return Value::Int(buffer.readLong());
        case EConfigFieldType::Config: {
            auto row = Reference(t->ObjectType(), buffer.readLong(), assets, false);
            return row ? Value::Object(MakeRef(row)) : Value();
        }
        case EConfigFieldType::IVaringVar: {
            ReflectType rowType = t->ObjectType();
            bool constant = buffer.readBoolean();
            bool invert = buffer.readBoolean();
            if (constant) {
                const TypeRef* v = ConfigUtils::VaryingValueType(rowType);
                // No constant follows the flags in this case, since the writer also omits it when
                // the value type is unknown.
                if (!v) return {};
                FieldAnalyzeInfo scalar = field;
                // The constant is one value even when the column is an array of varying values, so
                // the dimension is reset. With a copied dimension of 1, level 0 would take the
                // constant's first bytes for an array count.
                scalar.ArrayDimension = 0;
                scalar.Type = KindOfType(v);
                return ConfigUtils::MakeVaryingConstant(rowType, ReadFieldValue(scalar, v, 0, buffer, nullptr));
            }
            // An inverted value copies the row's values, so it needs the row complete.
            auto row = Reference(rowType, buffer.readLong(), nullptr, invert);
            if (!row) return {};
            return invert ? ConfigUtils::MakeInvertedVarying(rowType, row) : Value::Object(MakeRef(row));
        }
        default: return {};
    }
}

// Fills obj from one record by walking plan.FieldInfo in the same order as ExportRows wrote it.
// The bytes carry no field names or types, so a changed column order or type makes later reads
// land on the wrong bytes. On false, fields decoded before the error remain set in obj.
bool ConfigParser::ParseByte(ReflectType type, int64_t id, ConfigByteInfo& record, ConfigAnalyzeInfo& plan,
                             const ObjectRef& obj) {
    auto row = obj.Cast<Config>();
    if (!row) return false;
    // A damaged record loses only its own row.
    try {
        if (!record.damage.empty()) throw BrokenDataException(record.damage);
        // The buffer reads the record's bytes in place and gives them back, also when the row
        // is put off for a later build.
        ByteBuffer buffer(std::move(record.byteData));
        // Declared after buffer, so it is destroyed first and takes the bytes back while the
        // buffer still exists. It also runs during unwinding, so the record has its bytes again
        // after an exception.
        struct GiveBack {
            ByteBuffer& from;
            std::vector<uint8_t>& to;
            ~GiveBack() { to = std::move(from.getArray()); }
        } giveBack{buffer, record.byteData};
        for (const FieldAnalyzeInfo& f : plan.FieldInfo) {
            if (f.Type == EConfigFieldType::NoReadonly) continue;
            // A 0 marks a column equal to that of a freshly created row; nothing follows it and
            // obj keeps the value it already has.
            if (buffer.readUnsignedByte() == 0) continue;
            bool asset = f.IsAsset || f.Type == EConfigFieldType::Config;
            Value v = ReadFieldValue(f, f.OriginalType, 0, buffer, asset ? &row->Assets() : nullptr);
            // The value is read before this skip because its bytes are in the record; skipping
            // earlier would shift the following columns.
            if (f.OriginalFieldInfo->IsStatic()) continue;  // one value per type: not a row's to change
            if (v.IsNull() && f.Type != EConfigFieldType::Config)
                Log::Warning("Config Type ", type->fullName, " ParseError: field: '", f.OriginalFieldInfo->name);
            // A null stored into a number, flag or member field is its zero.
            bool valueKind = f.Type != EConfigFieldType::Config && f.Type != EConfigFieldType::IVaringVar &&
                             f.Type != EConfigFieldType::String && f.Type != EConfigFieldType::Unsupported;
            if (v.IsNull() && f.ArrayDimension == 0 && valueKind) v = ParseBaseValueTypeWithNull(f.ElementType, f.Type);
            f.OriginalFieldInfo->Set(obj, v);
        }
    } catch (const std::exception& e) {
        if (RepeatedLines::Allow(type, RepeatedLine::RecordDamaged))
            Log::Error(e, "解析byte配置类型: ", type->name, " ID: ", id, " 发生错误.");
        return false;
    }
    return true;
}

// ---- Export

void ConfigUtils::WriteSimpleBuffer(const TypeRef* t, const Value& value, ByteBuffer& buffer) {
    // Each case must write exactly the bytes that ReadFieldValue and ReadSimpleBuffer consume for
    // that kind. A value with an unexpected tag is written as zero, null or an empty array instead
    // of being skipped, so the layout holds.
    switch (t->kind) {
        case Kind::Array:
        case Kind::ReadonlyArray: {
            std::size_t n = value.tag() == Value::Tag::Sequence ? value.AsSequence().size() : 0;
            if (n > std::numeric_limits<uint16_t>::max())
                throw ArgumentException("an array of " + std::to_string(n) + " elements does not fit the 65535 of a packed table");
            // The count is kept in 16 bits and read back unsigned, so 40000 survives although it
            // is negative as a signed short.
            buffer.writeShort(static_cast<int32_t>(n));
            for (std::size_t i = 0; i < n; ++i) WriteSimpleBuffer(t->element, value.AsSequence()[i], buffer);
            return;
        }
        case Kind::List:
        case Kind::Unsupported: return;
        case Kind::Enum: buffer.writeLong(value.ToInt().value_or(static_cast<int64_t>(value.ToUInt().value_or(0)))); return;
        case Kind::Bool: buffer.writeBoolean(value.tag() == Value::Tag::Bool && value.AsBool()); return;
        case Kind::UInt8:
        case Kind::Int8: buffer.writeByte(static_cast<int32_t>(value.ToInt().value_or(0))); return;
        case Kind::Char16:
        case Kind::Int16:
        case Kind::UInt16: buffer.writeShort(static_cast<int32_t>(value.ToInt().value_or(0))); return;
        case Kind::Int32:
        // A uint32 keeps its bits through the cast: 4294967295 is written as -1 and readUInt
        // restores it.
        case Kind::UInt32: buffer.writeInt(static_cast<int32_t>(value.ToInt().value_or(0))); return;
        case Kind::Int64: buffer.writeLong(value.ToInt().value_or(0)); return;
        case Kind::UInt64: buffer.writeLong(static_cast<int64_t>(value.ToUInt().value_or(0))); return;
        case Kind::Float: buffer.writeFloat(static_cast<float>(value.ToDouble().value_or(0))); return;
        case Kind::Double: buffer.writeDouble(value.ToDouble().value_or(0)); return;
        case Kind::String:
            if (value.tag() == Value::Tag::String) buffer.writeUTF(Platform::Utf8ToUtf16(value.AsString()));
            else buffer.writeUTF(std::nullopt);
            return;
        case Kind::Object: {
            ReflectType rowType = t->ObjectType();
            bool varying = rowType && rowType->IsA(TypeOf<IVaryingVar>());
            const ObjectRef* obj = value.tag() == Value::Tag::Object ? &value.AsObject() : nullptr;
            if (!varying) {
                auto row = obj ? obj->Cast<Config>() : nullptr;
                // References are stored as ids alone; a null reference is written as id 0.
                buffer.writeLong(row ? row->id : 0);
                return;
            }
            // A null varying value writes false, false and id 0, which the readers take as a plain
            // reference.
            bool constant = obj && ConfigUtils::VaryingFlag(*obj, "GetIsConstant");
            bool invert = obj && ConfigUtils::VaryingFlag(*obj, "GetIsInvert");
            buffer.writeBoolean(constant);
            buffer.writeBoolean(invert);
            if (constant) {
                const TypeRef* v = ConfigUtils::VaryingValueType(obj->type);
                auto m = obj->type->FindMethod("GetConstValue");
                auto c = m ? m->Invoke(*obj) : std::nullopt;
                if (v) WriteSimpleBuffer(v, c.value_or(Value()), buffer);
            } else {
                auto row = obj ? obj->Cast<Config>() : nullptr;
                buffer.writeLong(row ? row->id : 0);
            }
            return;
        }
    }
}

namespace {

// Equal by value for numbers, flags, characters, members and texts; rows only when the same
// object; arrays only when both are empty (an array column never holds a null of its own).
bool SameFieldValue(const Value& a, const Value& b) {
    // Two non-empty arrays count as different even with equal elements, so [1, 2] against a
    // default of [1, 2] is written out in full. That costs bytes but loses nothing.
    if (a.tag() == Value::Tag::Sequence || b.tag() == Value::Tag::Sequence) {
        auto empty = [](const Value& v) { return v.IsNull() || (v.tag() == Value::Tag::Sequence && v.AsSequence().empty()); };
        return empty(a) && empty(b);
    }
    return a.SameAs(b);
}

// Builds the table ImportByte reads: a record count, then per row its position, payload size, id
// and payload. Rows come from the parser, are narrowed to onlyType if one is given, and must then
// share one type, because the column plan is made once from that type.
std::vector<uint8_t> ExportRows(ConfigParser* parser, ReflectType type, ReflectType onlyType) {
    // Lookups on other threads wait while the flag is set, instead of finding binary tables empty.
    std::lock_guard parserLock(ConfigParser::iLock());
    // The flag is cleared before the lock is released, since locals are destroyed in reverse
    // order, and also when parsing or writing throws.
    struct Flag {
        ConfigParser* p;
        ~Flag() { p->ignoreByteData = false; }
    } restore{parser};
    parser->ignoreByteData = true;
    std::vector<std::shared_ptr<Config>> rows;
    for (auto& row : parser->Parse(type)) {
        if (!row) {
            Log::Error("NUll", type->fullName);
            continue;
        }
        // The match is exact, so rows of a type derived from onlyType are left out too.
        if (onlyType && MakeRef(row).type != onlyType) continue;
        rows.push_back(row);
    }
    // One table decodes as one row type, so rows of several types cannot share it.
    ReflectType rowType = onlyType ? onlyType : type;
    if (!rows.empty()) {
        // The rows' own type replaces the requested one, so a table whose rows are all of one
        // derived type is written with that type's columns.
        rowType = MakeRef(rows[0]).type;
        for (auto& r : rows)
            if (MakeRef(r).type != rowType)
                throw InvalidOperationException("the rows of " + type->fullName + " are of several types (" + rowType->fullName +
                                                ", " + MakeRef(r).type->fullName + "); export each derived table on its own");
    }
    ByteBuffer out;
    out.writeInt(static_cast<int32_t>(rows.size()));
    // A newly created row supplies the defaults. For an int column with default 0, a row holding 0
    // writes the single byte 0, and one holding 7 writes the byte 1 and then the four bytes of 7.
    ObjectRef fresh = rowType->Create();
    ConfigAnalyzeInfo plan(rowType);
    ByteBuffer scratch;
    int64_t p = 4;
    for (auto& row : rows) {
        ObjectRef obj = MakeRef(row);
        scratch.clear();
        for (const FieldAnalyzeInfo& f : plan.FieldInfo) {
            if (f.Type == EConfigFieldType::NoReadonly) continue;
            Value v = f.OriginalFieldInfo->Get(obj);
            if (SameFieldValue(v, f.OriginalFieldInfo->Get(fresh))) {
                scratch.writeByte(0);
                continue;
            }
            scratch.writeByte(1);
            try {
                ConfigUtils::WriteSimpleBuffer(f.OriginalType, v, scratch);
            } catch (const ArgumentException& e) {
                throw ArgumentException(type->fullName + " ID " + std::to_string(row->id) + " field " +
                                        f.OriginalFieldInfo->name + ": " + e.what());
            }
        }
        auto payload = scratch.toArray();
        // Positions and sizes are int32 in the header. The sum is rearranged as a subtraction in
        // 64 bits, so the row that would push the end past 2147483647 is refused before its header
        // is written.
        if (p > std::numeric_limits<int32_t>::max() - 16 - static_cast<int64_t>(payload.size()))
            throw ArgumentException(type->fullName + ": the packed table outgrows 2 GiB");
        out.writeInt(static_cast<int32_t>(p));
        out.writeInt(static_cast<int32_t>(payload.size()));
        out.writeLong(row->id);
        out.writeBytes(payload);
        p += 16 + static_cast<int64_t>(payload.size());
    }
    return out.toArray();
}

}  // namespace

std::vector<uint8_t> ThreadOperation::getDataForExportByte(ReflectType type) { return ExportRows(parser_.get(), type, nullptr); }

std::vector<uint8_t> ThreadOperation::getDataForExportByte(ReflectType tableType, ReflectType rowType) {
    return ExportRows(parser_.get(), tableType, rowType);
}

std::vector<uint8_t> ConfigManager::getDataForExportByte(ReflectType type) { return ops_->getDataForExportByte(type); }

// ---- Flagless readers

Value ConfigManager::ReadSimpleBuffer(Config* instance, const TypeRef* t, ByteBuffer& buffer, bool isAsset) {
    // Reads a value with no presence byte before it. A null instance is allowed and means that
    // asset names are not collected.
    std::set<std::string>* assets = instance ? &instance->Assets() : nullptr;
    switch (t->kind) {
        case Kind::Array:
        case Kind::ReadonlyArray: return createArrayInst(instance, t->element, buffer, isAsset);
        case Kind::Object: {
            ReflectType rowType = t->ObjectType();
            if (rowType && rowType->IsA(TypeOf<IVaryingVar>())) {
                // Read as written: the two flags, then the constant or the id.
                FieldAnalyzeInfo f(&TypeOf<Config>().fields[1]);
                f.OriginalType = f.ElementType = t;
                f.Type = EConfigFieldType::IVaringVar;
                f.ArrayDimension = 0;
                return ops_->MConfigParser()->ReadFieldValue(f, t, 0, buffer, nullptr);
            }
            // The id is consumed before the type is checked, so the cursor moves on even when no
            // row can be looked up.
            int64_t id = buffer.readLong();
            auto row = IsRowType(rowType) ? Instance()->Get(rowType, id, false) : nullptr;
            // The referenced row's assets join the owner's whether or not isAsset is set; isAsset
            // matters for texts only.
            if (row && assets) assets->insert(row->Assets().begin(), row->Assets().end());
            return row ? Value::Object(MakeRef(row)) : Value();
        }
        case Kind::String: {
            auto s = buffer.readUTF();
            if (!s) return {};
            std::string text = Platform::Utf16ToUtf8(*s);
            if (isAsset && assets && !text.empty()) assets->insert(text);
            return Value::String(std::move(text));
        }
        case Kind::Enum: return Value::Int(buffer.readLong());
        case Kind::Bool: return Value::Bool(buffer.readBoolean());
        case Kind::UInt8: return Value::Int(buffer.readUnsignedByte());
        case Kind::Int8: return Value::Int(buffer.readByte());
        case Kind::Char16: return Value::Int(buffer.readChar());
        case Kind::Int16: return Value::Int(buffer.readShort());
        case Kind::UInt16: return Value::Int(buffer.readUnsignedShort());
        case Kind::Int32: return Value::Int(buffer.readInt());
        case Kind::UInt32: return Value::Int(buffer.readUInt());
        case Kind::Int64: return Value::Int(buffer.readLong());
        case Kind::UInt64: return Value::UInt(buffer.readULong());
        case Kind::Float: return Value::Double(buffer.readFloat());
        case Kind::Double: return Value::Double(buffer.readDouble());
        default: return {};
    }
}

Value ConfigManager::createArrayInst(Config* instance, const TypeRef* itemType, ByteBuffer& buffer, bool isAsset) {
    int n = buffer.readUnsignedShort();
    // The writer stores the count even for these kinds but no elements, so the count is read and
    // dropped.
    if (itemType->kind == Kind::Unsupported || itemType->kind == Kind::List) return Value::Seq({});
    if (n > buffer.length()) throw BrokenDataException("array count " + std::to_string(n) + " exceeds the data");
    Value::Sequence items;
    items.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) items.push_back(ReadSimpleBuffer(instance, itemType, buffer, isAsset));
    return Value::Seq(std::move(items));
}

}  // namespace OrvaneEngineCore
