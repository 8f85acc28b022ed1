// Packed binary tables and the text export.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ConfigTestsSupport.h"
#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "OrvaneEngineCore/Config/ConfigConvert.h"
#include "OrvaneEngineCore/Config/RepeatedLines.h"

namespace BinaryTypes {
using namespace OrvaneEngineCore;
// Tests how configuration rows travel between text tables, packed big-endian tables and row
// objects. The three row types declare their fields through reflection, and the order of those
// declarations fixes the order of the payload fields and text columns. A typical test imports a
// text table through the fixture's manager, exports it, resets the manager singleton and imports
// the result into the new instance, whose rows are then compared. Tables that rows refer to must
// be imported there again, because an export holds ids and not the referenced rows. Other tests
// damage packed bytes at known offsets, count log lines, run the converter, or look rows up during
// an export.
class OneRow : public Config {
public:
    int32_t value = 0;
};
// One field for each kind of value the packed format handles. The defaults of text, ch and flag
// differ from the imported or edited values, so a field that was skipped while reading shows up as
// a wrong value.
class Kinds : public Config {
public:
    uint16_t us = 0;
    int8_t sb = 0;
    uint32_t ui = 0;
    std::optional<std::string> text = std::string("dflt");
    Platform::List<int32_t> list;
    std::shared_ptr<IVaryingNumber> power;
    double after = 0;
    std::vector<std::vector<int32_t>> grid;
    ReadonlyArray<int64_t> longs;
    char16_t ch = u'x';
    bool flag = true;
    float f = 0;
    SampleGame::EQuality quality = SampleGame::EQuality::Common;
    std::shared_ptr<SampleGame::SampleItem> item;
    std::optional<std::string> note;
};
// Row type for the text export: it has the kinds with a text form, plus one field that the export
// must leave out.
class Exported : public Config {
public:
    bool flag = false;
    std::vector<std::vector<int32_t>> grid;
    std::shared_ptr<IVaryingNumber> power;
    double after = 0;
    std::optional<std::string> note;
    std::shared_ptr<SampleGame::SampleItem> item;
    float f = 0;
    int32_t loose = 0;  // not read-only: not exported
};
ORVANE_REFLECT_DECLARE(OneRow);
ORVANE_REFLECT_DECLARE(Kinds);
ORVANE_REFLECT_DECLARE(Exported);
ORVANE_REFLECT(Exported) {
    using namespace Platform::Reflect;
    b.template Base<Config>();
    b.Field(ORVANE_F(flag), ReadOnly);
    b.Field(ORVANE_F(grid), ReadOnly);
    b.Field(ORVANE_F(power), ReadOnly);
    b.Field(ORVANE_F(after), ReadOnly);
    // The attribute's text becomes the column's entry in the comment line of the export; columns
    // without one get a numbered text.
    b.Field(ORVANE_F(note), ReadOnly).Attr<ConfigCommentAttribute>("备注");
    b.Field(ORVANE_F(item), ReadOnly);
    b.Field(ORVANE_F(f), ReadOnly);
    b.Field(ORVANE_F(loose));
}
ORVANE_REFLECT(OneRow) {
    b.template Base<Config>();
    // The packed payload writes a type's own fields before those of its base, so value comes ahead
    // of id and describe.
    b.Field(ORVANE_F(value), Platform::Reflect::ReadOnly);
}
ORVANE_REFLECT(Kinds) {
    using namespace Platform::Reflect;
    b.template Base<Config>();
    b.Field(ORVANE_F(us), ReadOnly);
    b.Field(ORVANE_F(sb), ReadOnly);
    b.Field(ORVANE_F(ui), ReadOnly);
    b.Field(ORVANE_F(text), ReadOnly);
    // Placed in the middle on purpose: a list is written as a bare flag, and the fields after it
    // read correctly only if the reader consumes nothing more.
    b.Field(ORVANE_F(list), ReadOnly);
    b.Field(ORVANE_F(power), ReadOnly);
    b.Field(ORVANE_F(after), ReadOnly);
    b.Field(ORVANE_F(grid), ReadOnly);
    b.Field(ORVANE_F(longs), ReadOnly);
    b.Field(ORVANE_F(ch), ReadOnly);
    b.Field(ORVANE_F(flag), ReadOnly);
    b.Field(ORVANE_F(f), ReadOnly);
    b.Field(ORVANE_F(quality), ReadOnly);
    b.Field(ORVANE_F(item), ReadOnly);
    b.Field(ORVANE_F(note), ReadOnly).Attr<ConfigCommentAttribute>("备注");
}
}  // namespace BinaryTypes

using namespace OrvaneEngineCore;
using namespace SampleGame;
using namespace BinaryTypes;
using ConfigTests::ConfigFixture;
using ConfigTests::Sample;
using ConfigTests::Table;
using Platform::Reflect::TypeOf;

namespace {
using Bytes = std::vector<uint8_t>;
// An empty comment line. A text table has the types first, then the comments, then the field
// names, then the data.
const std::vector<std::string> kNo{"", ""};

// High byte first, as the packed tables store integers: 3 becomes 00 00 00 03.
Bytes Be32(int32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
// Joins the high and the low half, each high byte first, so 7 becomes seven zero bytes and 07.
Bytes Be64(int64_t v) {
    Bytes out = Be32(static_cast<int32_t>(v >> 32));
    auto lo = Be32(static_cast<int32_t>(v));
    out.insert(out.end(), lo.begin(), lo.end());
    return out;
}
// The caller must leave four bytes from at onward; nothing is checked here. The bytes are widened
// to unsigned before shifting so that a high bit does not overflow a signed int.
int32_t ReadBe32(const Bytes& b, std::size_t at) {
    return static_cast<int32_t>(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]);
}
// Lets an expected table be spelled out field by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
}  // namespace

// Fixes the packed layout: a 32-bit count, then for each record its position, payload length and
// 64-bit id, 16 bytes together, followed by the payload. Each payload field begins with a flag: 0
// means the same as in a fresh row and no data follows, 1 means a value follows.
TEST_F(ConfigFixture, ExactBytesOfOneRow) {
    mgr->Import<OneRow>(Table({{"long", "int"}, kNo, {"id", "value"}, {"7", "0"}, {"8", "3"}}));
    mgr->Get<OneRow>(7);
    Bytes payload7 = Cat({{0x00}, {0x01}, Be64(7), {0x00}});  // value (as fresh), id, describe (as fresh)
    Bytes payload8 = Cat({{0x01}, Be32(3), {0x01}, Be64(8), {0x00}});
    // A position is the offset of the record's own header from the start of the table. Row 7 has
    // an 11-byte payload (1 + 1 + 8 + 1), so the first record is at 4 and the second at 4 + 16 +
    // 11 = 31.
    Bytes expected = Cat({Be32(2), Be32(4), Be32(static_cast<int32_t>(payload7.size())), Be64(7), payload7,
                          Be32(static_cast<int32_t>(4 + 16 + payload7.size())), Be32(static_cast<int32_t>(payload8.size())),
                          Be64(8), payload8});
    EXPECT_EQ(mgr->getDataForExportByte(&TypeOf<OneRow>()), expected);

    // Read back: the rows decode on first request; the later of two equal ids wins.
    ConfigManager::Reset();
    auto fresh = ConfigManager::Instance();
    // Both headers carry id 7, while the second payload holds id 8 and value 3. This separates the
    // key a row is found by from the id stored inside it.
    Bytes twice = Cat({Be32(2), Be32(4), Be32(static_cast<int32_t>(payload7.size())), Be64(7), payload7,
                       Be32(static_cast<int32_t>(4 + 16 + payload7.size())), Be32(static_cast<int32_t>(payload8.size())),
                       Be64(7), payload8});
    fresh->Import<OneRow>(twice);
    EXPECT_EQ(fresh->GetCount<OneRow>(), 1);
    EXPECT_EQ(fresh->Get<OneRow>(7)->value, 3);
    EXPECT_EQ(fresh->Get<OneRow>(7)->id, 8);  // the id field is the payload's own
    // A count of zero is a valid table. It replaces the one before, so the type stays known but
    // has no rows.
    fresh->Import<OneRow>(Be32(0));
    EXPECT_EQ(fresh->GetCount<OneRow>(), 0);
    EXPECT_TRUE(fresh->Contains<OneRow>());
    log->Clear();
    // A missing id in a packed table gives null and an error line, not an exception.
    EXPECT_EQ(fresh->Get<OneRow>(9), nullptr);
    EXPECT_TRUE(log->Has("Error:解析byte配置类型: OneRow ID: 9 发生错误."));
    fresh->Destroy();
}

TEST_F(ConfigFixture, RoundTripOfEveryKind) {
    // Imported before the Kinds row is looked up, because its item column refers to row 5 of this
    // table.
    mgr->Import<SampleItem>(Table({{"long", "string"}, kNo, {"id", "icon"}, {"5", "ico"}}));
    // In array cells "+" separates elements, "|" separates inner arrays and "_" stands for a minus
    // sign, so "_9+8" is {-9, 8}.
    mgr->Import<Kinds>(Table({{"long", "ushort", "sbyte", "uint", "string", "IVaryingNumber", "double", "int[][]", "long[]",
                               "char", "bool", "float", "enum", "SampleItem", "string"},
                              {"c"},
                              {"id", "us", "sb", "ui", "text", "power", "after", "grid", "longs", "ch", "flag", "f",
                               "quality", "item", "note"},
                              {"1", "65535", "-1", "4294967295", "", "2.5", "0.125", "1+2|3", "_9+8", "中", "0", "1.5",
                               "Epic", "5", "a\"b"}}));
    auto row = mgr->Get<Kinds>(1);
    ASSERT_NE(row, nullptr);
    row->list.push_back(4);  // a generic list writes a flag and nothing else
    const_cast<std::optional<std::string>&>(row->text).reset();  // null against the fresh row's "dflt"
    Bytes bytes = mgr->getDataForExportByte(&TypeOf<Kinds>());
    // us, sb, ui in their own widths; text as the null marker; the list as a bare flag; the varying constant.
    Bytes head = Cat({{0x01, 0xFF, 0xFF}, {0x01, 0xFF}, {0x01}, Be32(-1), {0x01, 0x80}, {0x01},
                      {0x01, 0x01, 0x00, 0x40, 0x04, 0, 0, 0, 0, 0, 0}});
    // 20 bytes come before the first payload: the count (4) and one record header (16). The head
    // is 24 bytes long, and this check keeps the slice below inside the data.
    ASSERT_GT(bytes.size(), 20 + head.size());
    EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 20 + static_cast<std::ptrdiff_t>(head.size())), head);

    // Into a fresh manager: every kind reads back, and the fields after the list are not disturbed.
    auto item = mgr->Get<SampleItem>(5);
    // The item pointer taken just before keeps the old manager's row alive, so that it can be
    // compared with the new one at the end.
    ConfigManager::Reset();
    auto back = ConfigManager::Instance();
    // The packed row stores only the item's id, so the new manager needs this table to resolve 5.
    back->Import<SampleItem>(Table({{"long", "string"}, kNo, {"id", "icon"}, {"5", "ico"}}));
    back->Import<Kinds>(bytes);
    log->Clear();
    auto r = back->Get<Kinds>(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->us, 65535);
    EXPECT_EQ(r->sb, -1);
    EXPECT_EQ(r->ui, UINT32_MAX);
    // The null marker reads back as null, not as the default "dflt", and it leaves a warning in
    // the log.
    EXPECT_FALSE(r->text.has_value());
    // The 4 pushed before the export is gone: the flag carries no elements.
    EXPECT_TRUE(r->list.empty());
    EXPECT_TRUE(log->Has("Waining:Config Type BinaryTypes.Kinds ParseError: field: 'text"));
    EXPECT_TRUE(log->Has("Waining:Config Type BinaryTypes.Kinds ParseError: field: 'list"));
    EXPECT_TRUE(r->power->GetIsConstant());
    // A constant ignores its arguments.
    EXPECT_EQ(r->power->GetValue(4, 4, {}), 2.5);
    EXPECT_EQ(r->after, 0.125);
    EXPECT_EQ(r->grid, (std::vector<std::vector<int32_t>>{{1, 2}, {3}}));
    EXPECT_EQ(r->longs.ToArray(), (std::vector<int64_t>{-9, 8}));
    EXPECT_EQ(r->ch, u'中');
    EXPECT_FALSE(r->flag);
    EXPECT_EQ(r->f, 1.5f);
    EXPECT_EQ(r->quality, EQuality::Epic);
    ASSERT_NE(r->item, nullptr);
    // The reference resolves to the very object the manager returns for id 5, not to a copy.
    EXPECT_EQ(r->item, back->Get<SampleItem>(5));
    EXPECT_TRUE(r->Assets().count("ico"));  // asset names of the referenced row
    EXPECT_EQ(r->note, "a\"b");
    EXPECT_NE(r->item, item);
    back->Destroy();
}

// Values written one by one have no leading flag. Writer and reader share one buffer, so the reads
// must follow the order of the writes: ten bytes for the varying number, then four for the
// integer.
TEST_F(ConfigFixture, FlaglessReadersReadWhatTheWriterWrites) {
    ByteBuffer buffer;
    // Built from an integer, the number refers to row 3 of its table; the second argument inverts
    // the result.
    auto inverted = std::make_shared<IVaryingNumber>(IVaryingNumber(int64_t{3}), true);
    auto power = &Platform::Reflect::RefOf<std::shared_ptr<IVaryingNumber>>();
    ConfigManager::WriteSimpleBuffer(power, Platform::Reflect::Value::Object(Platform::Reflect::MakeRef(inverted)), buffer);
    ConfigManager::WriteSimpleBuffer(&Platform::Reflect::RefOf<int32_t>(), Platform::Reflect::Value::Int(77), buffer);
    // The two leading bytes say "not constant" and "inverted". The id follows in 64 bits, where a
    // constant would have its double.
    EXPECT_EQ(buffer.toArray(), Cat({{0x00, 0x01}, Be64(3), Be32(77)}));
    // Needed before the read, since the id 3 is looked up in this table. Row 3 yields 4, so the
    // inverted value is -4.
    mgr->Import<IVaryingNumber>(Table({{"long", "double"}, kNo, {"id", "firstItem"}, {"3", "4"}}));
    auto v = mgr->ReadSimpleBuffer(nullptr, power, buffer, false);
    ASSERT_EQ(v.tag(), Platform::Reflect::Value::Tag::Object);
    auto n = v.AsObject().Cast<IVaryingNumber>();
    EXPECT_TRUE(n->GetIsInvert());
    EXPECT_EQ(n->GetValue(1, 1, {}), -4);
    EXPECT_EQ(mgr->ReadSimpleBuffer(nullptr, &Platform::Reflect::RefOf<int32_t>(), buffer, false).AsInt(), 77);
}

TEST_F(ConfigFixture, ExportErrors) {
    // More elements than the 16-bit count holds.
    std::string big(70000 * 2 - 1, '+');
    // Turns every even position into a digit, giving "1+1+...+1" with 70000 elements; a 16-bit
    // count ends at 65535.
    for (std::size_t i = 0; i < big.size(); i += 2) big[i] = '1';
    mgr->Import<SampleItem>(Table({{"long", "int[]"}, kNo, {"id", "tags"}, {"1", big}}));
    mgr->Get<SampleItem>(1);
    EXPECT_THROW(mgr->getDataForExportByte(&TypeOf<SampleItem>()), ArgumentException);
    // Rows of a base and a derived table in one packed table would decode as one type.
    mgr->ClearConfigDic<SampleItem>();
    mgr->Import<SampleItem>(Sample("SampleItem.txt"));
    // Puts the weapon rows into the dictionary of the base type, which makes it a mix of two row
    // types.
    mgr->Import<SampleItem, SampleWeapon>(Sample("SampleWeapon.txt"));
    mgr->loadAllConfig();
    EXPECT_THROW(mgr->getDataForExportByte(&TypeOf<SampleItem>()), InvalidOperationException);
    // The flag belongs to the shared parser, so it would affect later lookups if the exception
    // left it set.
    EXPECT_FALSE(mgr->threadOpreation()->MConfigParser()->ignoreByteData);  // cleared after a failure too
    // Naming the row type as second argument makes the export work on the same mixed dictionary.
    EXPECT_FALSE(mgr->threadOpreation()->getDataForExportByte(&TypeOf<SampleItem>(), &TypeOf<SampleWeapon>()).empty());
}

TEST_F(ConfigFixture, DamagedBinaryTablesAreRefused) {
    mgr->Import<OneRow>(Table({{"long", "int"}, kNo, {"id", "value"}, {"7", "5"}}));
    mgr->Get<OneRow>(7);
    Bytes good = mgr->getDataForExportByte(&TypeOf<OneRow>());
    ConfigManager::Reset();
    auto m = ConfigManager::Instance();
    // Installs an intact table first, so the loop can show that a refused import does not replace
    // it.
    ASSERT_NE(m->ImportByte(&TypeOf<OneRow>(), good, nullptr, nullptr), nullptr);
    struct Row {
        const char* what;
        Bytes bytes;
    };
    Bytes negativeLength = good;
    // Byte 8 is the high byte of the first record's length, after the count (0 to 3) and the
    // position (4 to 7).
    negativeLength[8] = 0xFF;
    Bytes oversized = good;
    // The count becomes 0x10000001, over 268 million records in a table that holds one.
    oversized[0] = 0x10;
    Bytes negative = good;
    // Sets the sign bit of the count.
    negative[0] = 0x80;
    const Row rows[] = {{"short", {0, 0, 1}},
                        {"negative count", negative},
                        {"oversized count", oversized},
                        {"truncated", Bytes(good.begin(), good.end() - 1)},
                        {"negative length", negativeLength}};
    for (const Row& r : rows) {
        log->Clear();
        EXPECT_EQ(m->ImportByte(&TypeOf<OneRow>(), r.bytes, nullptr, nullptr), nullptr) << r.what;
        ASSERT_FALSE(log->Lines().empty()) << r.what;
        EXPECT_EQ(log->Lines()[0].rfind("Error:导入字节配置表出错类型OneRow", 0), 0u) << log->Lines()[0];
        EXPECT_EQ(m->Get<OneRow>(7)->value, 5) << r.what;  // the installed table stays
    }
    m->Destroy();
}

// Damage inside one record does not refuse the table: the import succeeds, and the damaged row
// alone comes back null when it is looked up.
TEST_F(ConfigFixture, DamagedRecordsLoseOnlyTheirOwnRows) {
    mgr->Import<OneRow>(Table({{"long", "int"}, kNo, {"id", "value"}, {"1", "11"}, {"2", "22"}, {"3", "33"}}));
    mgr->Get<OneRow>();
    const Bytes good = mgr->getDataForExportByte(&TypeOf<OneRow>());
    // The values are all different from the default, so each payload is 15 bytes and each record
    // 31: (97 - 4) / 3. The records begin at 4, 35 and 66.
    const std::size_t size = (good.size() - 4) / 3;  // three records of one size
    const std::size_t second = 4 + size, third = 4 + 2 * size;
    // Overwrites the first four bytes of a record header, which hold its position.
    auto withPosition = [&](std::size_t record, int32_t position) {
        Bytes b = good;
        auto p = Be32(position);
        std::copy(p.begin(), p.end(), b.begin() + static_cast<std::ptrdiff_t>(record));
        return b;
    };
    // Cut inside the last payload, with the count and sizes adjusted to match.
    Bytes cut(good.begin(), good.end() - 2);
    // The length stands four bytes into the header. It drops from 15 to 13 to match the two bytes
    // cut off, so the table stays consistent as a whole and the fault lies in the payload.
    auto shorter = Be32(ReadBe32(good, third + 4) - 2);
    std::copy(shorter.begin(), shorter.end(), cut.begin() + static_cast<std::ptrdiff_t>(third + 4));
    struct Row {
        const char* what;
        Bytes bytes;
        int64_t damaged;
    } rows[] = {
        {"a position pointing at the record before", withPosition(second, 4), 2},
        {"a position outside the data", withPosition(4, 0x7F000000), 1},
        {"a negative position", withPosition(second, -1), 2},
        {"a payload cut short", cut, 3},
    };
    for (const Row& r : rows) {
        ConfigManager::Reset();
        auto m = ConfigManager::Instance();
        ASSERT_NE(m->ImportByte(&TypeOf<OneRow>(), r.bytes, nullptr, nullptr), nullptr) << r.what;
        log->Clear();
        for (int64_t id : {1, 2, 3}) {
            auto row = m->Get<OneRow>(id);
            if (id == r.damaged) {
                EXPECT_EQ(row, nullptr) << r.what;
            } else {
                ASSERT_NE(row, nullptr) << r.what << " " << id;
                EXPECT_EQ(row->id, id) << r.what;
                EXPECT_EQ(row->value, 11 * id) << r.what;
            }
        }
        // Compares the whole log: one line for the damaged row and nothing for the two good ones.
        EXPECT_EQ(log->Lines(), std::vector<std::string>{"Error:解析byte配置类型: OneRow ID: " + std::to_string(r.damaged) + " 发生错误."})
            << r.what;
        m->Destroy();
    }
}

TEST_F(ConfigFixture, RepeatedLinesOfOneTableAreCounted) {
    // A packed table of many empty records, read whole: ten lines in full, then one count.
    const int n = 500;
    Bytes empty = Be32(n);
    for (int i = 0; i < n; ++i) {
        // Each record is a bare 16-byte header with payload length 0, so record i begins at 4 + 16
        // * i.
        auto header = Cat({Be32(4 + 16 * i), Be32(0), Be64(i + 1)});
        empty.insert(empty.end(), header.begin(), header.end());
    }
    mgr->Import<OneRow>(empty);
    auto rows = mgr->Get<OneRow>();
    // The result keeps one null for each record that failed to decode.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), nullptr), n);
    auto lines = log->Lines();
    // Ten lines in full plus the closing count, which covers the other 500 - 10 = 490.
    ASSERT_EQ(lines.size(), RepeatedLines::kInFull + 1);
    EXPECT_EQ(lines[0], "Error:解析byte配置类型: OneRow ID: 1 发生错误.");
    EXPECT_EQ(lines.back(), "Error:Config Type BinaryTypes.OneRow: 490 more damaged records were not written.");
    // Alone, each lookup still says what went wrong.
    log->Clear();
    mgr->Get<OneRow>(n);
    EXPECT_EQ(log->Lines(), std::vector<std::string>{"Error:解析byte配置类型: OneRow ID: 500 发生错误."});

    // A text table of lines without ids: the same per kind, at the kind's level.
    log->Clear();
    std::vector<std::vector<std::string>> text{{"long", "double"}, kNo, {"id", "after"}};
    for (int i = 0; i < n; ++i) text.push_back({"", "1"});
    text.push_back({"x", "1"});
    mgr->Import<Exported>(Table(text));
    lines = log->Lines();
    // Ten warnings, the single error and the count of the other 490 warnings. The error is written
    // in full although the warnings have used up their ten lines, because each kind has its own
    // count.
    ASSERT_EQ(lines.size(), RepeatedLines::kInFull + 2);
    EXPECT_EQ(lines[0].rfind("Waining:配置表Exported导入配置数据id错误（第4行", 0), 0u) << lines[0];
    EXPECT_EQ(lines[RepeatedLines::kInFull].rfind("Error:配置表Exported导入配置数据id错误（第504行", 0), 0u);
    EXPECT_EQ(lines.back(), "Waining:Config Type BinaryTypes.Exported: 490 more data lines with a bad id were not written.");
}

// As soon as one type has a packed table, even an empty one, the types that came from text are
// left out of the list.
TEST_F(ConfigFixture, AllConfigTypePrefersBinary) {
    mgr->Import<SampleItem>(Table({{"long"}, {"c"}, {"id"}, {"1"}}));
    mgr->Import<OneRow>(Bytes(Be32(0)));
    auto types = mgr->GetAllConfigType();
    ASSERT_TRUE(types.has_value());
    EXPECT_EQ(*types, std::vector<ReflectType>{&TypeOf<OneRow>()});
}

TEST_F(ConfigFixture, TextExport) {
    // The power cells refer to this table: "@level:1" to row 1, and "@-level:2" to row 2 with the
    // sign inverted.
    mgr->Import<IVaryingNumber>(Sample("IVaryingNumber.txt"));
    mgr->Import<SampleItem>(Table({{"long", "int"}, kNo, {"id", "count"}, {"1", "2"}}));
    mgr->Import<Exported>(Table({{"long", "bool", "int[][]", "IVaryingNumber", "double", "string", "SampleItem", "float"},
                                 {"c"},
                                 {"id", "flag", "grid", "power", "after", "note", "item", "f"},
                                 {"1", "1", "1+2|3", "@-level:2", "0.00001", "x E+5", "1", "1E20"},
                                 {"2", "0", "", "2.5", "1E+20", "", "", ""},
                                 {"3", "0", "", "@level:1", "", "", "99", ""}}));
    for (int64_t id : {1, 2, 3}) mgr->Get<Exported>(id);
    auto text = mgr->ExportStrInfo<Exported>();
    ASSERT_TRUE(text.has_value());
    auto lines = ConfigText::SplitLines(*text);
    // Three header lines and three rows; the line break at the end of the text adds no empty line.
    ASSERT_EQ(lines.size(), 6u);
    // The inherited id and describe columns come first, although the imported table had no
    // describe column, and loose is absent.
    EXPECT_EQ(lines[0], "long\tConfigLanVar\tbool\tint[][]\tIVaryingNumber\tdouble\tstring\tSampleItem\tfloat");
    // Columns without a comment attribute are numbered by position. The note column has one, so
    // number 7 is skipped.
    EXPECT_EQ(lines[1], "注释1\t注释2\t注释3\t注释4\t注释5\t注释6\t备注\t注释8\t注释9");
    EXPECT_EQ(lines[2], "id\tdescribe\tflag\tgrid\tpower\tafter\tnote\titem\tf");
    // Numbers are rewritten in the export's own form, 0.00001 as 1E-05 and 1E+20 as 1E20. The
    // "E+5" inside the note is text and has to keep its plus sign.
    EXPECT_EQ(lines[3], "1\t\t1\t1+2|3\t@-level:2\t1E-05\tx E+5\t1\t1E20");
    EXPECT_EQ(lines[4], "2\t\t0\t\t2.5\t1E20\t\t\t0");
    // Item 99 is not in the SampleItem table, so its cell comes out empty.
    EXPECT_EQ(lines[5], "3\t\t0\t\t@level:1\t0\t\t\t0");
    EXPECT_EQ(text->substr(text->size() - 2), "\r\n");

    // Read back as the same row type, the values agree.
    ConfigManager::Reset();
    auto back = ConfigManager::Instance();
    back->Import<IVaryingNumber>(Sample("IVaryingNumber.txt"));
    back->Import<SampleItem>(Table({{"long", "int"}, kNo, {"id", "count"}, {"1", "2"}}));
    back->Import<Exported>(*text);
    auto one = back->Get<Exported>(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->after, 1e-05);
    EXPECT_EQ(one->f, 1e20f);
    EXPECT_EQ(one->note, "x E+5");
    EXPECT_EQ(one->grid, (std::vector<std::vector<int32_t>>{{1, 2}, {3}}));
    EXPECT_EQ(one->power->GetValue(2, 1, {}), -2.0);
    EXPECT_EQ(back->Get<Exported>(2)->power->GetValue(9, 9, {}), 2.5);
    // A plain reference without inversion gives the table's own row object.
    EXPECT_EQ(back->Get<Exported>(3)->power, back->Get<IVaryingNumber>(1));
    back->Destroy();
}

TEST_F(ConfigFixture, TextExportRefusesBrokenTexts) {
    mgr->Import<Exported>(Table({{"long", "string"}, kNo, {"id", "note"}, {"4", "a"}}));
    auto row = mgr->Get<Exported>(4);
    // A tab separates cells, so this text would shift every column after it. The export gives no
    // result at all and names the row and field in the log.
    row->note = "tab\there";
    log->Clear();
    EXPECT_FALSE(mgr->ExportStrInfo<Exported>().has_value());
    ASSERT_EQ(log->Lines().size(), 1u);
    EXPECT_NE(log->Lines()[0].find("ID: 4 field: 'note'"), std::string::npos) << log->Lines()[0];
    mgr->Import<Kinds>(Table({{"long"}, {"c"}, {"id"}, {"1"}}));
    mgr->Get<Kinds>(1);
    EXPECT_THROW(mgr->ExportStrInfo<Kinds>(), ArgumentException) << "a list of numbers has no text form";
    EXPECT_FALSE(mgr->ExportStrInfo<OneRow>().has_value());
    EXPECT_TRUE(log->Has("Error:导出类型{0}不存在！该类型未在数据字典中OneRow"));
}

// Runs text to packed to text three times: samples, bin, text, bin2, text2, bin3, text3. Each
// conversion reads what the one before it wrote, so their order matters.
TEST_F(ConfigFixture, SampleTablesRoundTripThroughTheConverter) {
    namespace fs = std::filesystem;
    fs::path work = fs::path(ORVANE_BINARY_DIR) / "config-roundtrip";
    // Clears the output of an earlier run, which could otherwise stand in for a file that was not
    // written this time.
    fs::remove_all(work);
    std::string samples = std::string(ORVANE_SOURCE_DIR) + "/samples/config";
    // The first pass writes every column (empty describe cells then read as row 0 of the language
    // table); from there on text and bytes stay the same.
    ConfigConvert::TextToBinary(samples, (work / "bin").string());
    ConfigConvert::BinaryToText((work / "bin").string(), (work / "text").string());
    ConfigConvert::TextToBinary((work / "text").string(), (work / "bin2").string());
    ConfigConvert::BinaryToText((work / "bin2").string(), (work / "text2").string());
    ConfigConvert::TextToBinary((work / "text2").string(), (work / "bin3").string());
    ConfigConvert::BinaryToText((work / "bin3").string(), (work / "text3").string());
    for (const char* name : {"ConfigLanVar", "IVaryingNumber", "SampleItem", "SampleWeapon", "SampleSkill"}) {
        auto file = [&](const char* dir, const char* ext) {
            return ConfigTests::ReadFile((work / dir / (std::string(name) + ext)).string());
        };
        // Two files that are both empty would compare equal, so the first export must have
        // content.
        EXPECT_FALSE(file("text", ".txt").empty()) << name;
        EXPECT_EQ(file("text2", ".txt"), file("text3", ".txt")) << name;
        EXPECT_EQ(file("bin2", ".bytes"), file("bin3", ".bytes")) << name;
    }
    EXPECT_EQ(ConfigTests::ReadFile((work / "text" / "SampleItem.txt").string()),
              ConfigTests::ReadFile((work / "text2" / "SampleItem.txt").string()));
    // The exported text reads back with the sample's values.
    auto text = ConfigTests::ReadFile((work / "text" / "SampleItem.txt").string());
    EXPECT_NE(text.find("1001\t@level:1\tSword\ticon_sword\t3\t1.5\t99.5\t7\t-1\t-300\t65535"), std::string::npos);
    // The tool itself writes the same packed tables.
    fs::path tool = fs::path(ORVANE_BINARY_DIR) / "bin" / "configconv";
    // The command-line part runs only where the tool has been built.
    if (fs::exists(tool)) {
        std::string cmd = tool.string() + " to-binary " + samples + " " + (work / "tool").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(ConfigTests::ReadFile((work / "tool" / "SampleItem.bytes").string()),
                  ConfigTests::ReadFile((work / "bin" / "SampleItem.bytes").string()));
        // An input directory that does not exist must give a non-zero exit status; the expected
        // error output is discarded.
        EXPECT_NE(std::system((tool.string() + " to-text /nonexistent " + (work / "x").string() + " 2>/dev/null").c_str()), 0);
    }
    // A manifest line is a type name, a tab and a file name. An unknown type is refused, and so is
    // a name that leads out of the directory.
    EXPECT_THROW(ConfigConvert::ReadManifest("Nope.Type\tx\r\n"), ArgumentException);
    EXPECT_THROW(ConfigConvert::ReadManifest("SampleGame.SampleItem\t../x\r\n"), ArgumentException);
}

TEST_F(ConfigFixture, StringHookRewritesDecodedTexts) {
    mgr->Import<Exported>(Table({{"long", "string"}, kNo, {"id", "note"}, {"1", "hello"}}));
    mgr->Get<Exported>(1);
    Bytes bytes = mgr->getDataForExportByte(&TypeOf<Exported>());
    ConfigManager::Reset();
    auto back = ConfigManager::Instance();
    std::vector<std::string> seen;
    // The text arrives by reference, so what the hook assigns is what the row receives. It is set
    // after the text import and the export, so seen records the packed decode alone.
    ConfigManager::setCallbackForProcessStringValue([&](int64_t n, const std::string& field, std::string& data) {
        seen.push_back(std::to_string(n) + ":" + field + ":" + data);
        data = "<" + data + ">";
    });
    back->Import<Exported>(bytes);
    auto row = back->Get<Exported>(1);
    // The hook is static and captures the local seen by reference, so it must be removed before
    // this function returns. It comes ahead of the ASSERT because a failed ASSERT returns at once.
    ConfigManager::setCallbackForProcessStringValue(nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->note, "<hello>");
    // One call in all, with number 0 and an empty field name for the note.
    EXPECT_EQ(seen, std::vector<std::string>{"0::hello"});
    back->Destroy();
}

using ThreadedConfigExport = ConfigFixture;

// One type lives in a packed table and another in a text table. Exporting the second over and over
// must not make rows of the first disappear for threads that look them up meanwhile.
TEST_F(ThreadedConfigExport, LookupsBesideAnExportNeverSeeBinaryTablesEmpty) {
    std::vector<std::vector<std::string>> rows{{"long"}, {"c"}, {"id"}};
    for (int i = 1; i <= 40; ++i) rows.push_back({std::to_string(i)});
    mgr->Import<Kinds>(Table(rows));
    mgr->Get<Kinds>();
    Bytes packed = mgr->getDataForExportByte(&TypeOf<Kinds>());
    ConfigManager::Reset();
    auto m = ConfigManager::Instance();
    m->Import<Kinds>(packed);
    m->Import<OneRow>(Table({{"long", "int"}, kNo, {"id", "value"}, {"1", "5"}, {"2", "6"}}));
    std::atomic<bool> exporting{true};
    std::atomic<int> missing{0};
    std::thread exporter([&] {
        for (int i = 0; i < 200; ++i) m->getDataForExportByte(&TypeOf<OneRow>());
        // Ends the readers' loops; each of them still completes at least 40 rounds, one for each
        // id.
        exporting = false;
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&, t] {
            for (int i = 0; exporting || i < 40; ++i) {
                // The threads start 13 ids apart, at 1, 14 and 27, and wrap after 40, so they
                // mostly work on different rows.
                int64_t id = (i + t * 13) % 40 + 1;
                if (!m->Get<Kinds>(id)) ++missing;
                // Without this, later rounds would find the row already decoded and would not
                // touch the packed data during the export.
                m->removeConfigFromDic<Kinds>(id);  // decoded again on the next lookup
            }
        });
    exporter.join();
    for (auto& r : readers) r.join();
    // Checked after all threads have joined; the readers only count, so no assertion runs outside
    // the main thread.
    EXPECT_EQ(missing.load(), 0);
    m->Destroy();
}
