// Text tables: line and id rules, header checks, the cell grammar, references.
#include "ConfigTestsSupport.h"

namespace TextTypes {
using namespace OrvaneEngineCore;

// Abstract on purpose: no Shape object can be created, so a column of this type can hold only
// objects of derived types such as Square.
class Shape : public Config {
public:
    virtual int Sides() const = 0;
};
class Square : public Shape {
public:
    int Sides() const override { return 4; }
};
class Drawing : public Config {
public:
    std::shared_ptr<Shape> shape;
    int32_t open = 0;  // not read-only: no column
};
ORVANE_REFLECT_DECLARE(Shape);
ORVANE_REFLECT_DECLARE(Square);
ORVANE_REFLECT_DECLARE(Drawing);
ORVANE_REFLECT(Shape) { b.template Base<Config>(); }
// Naming Shape as the base here is what lets Square be found as a type derived from it when a
// placeholder for a Shape column is needed.
ORVANE_REFLECT(Square) { b.template Base<Shape>(); }
ORVANE_REFLECT(Drawing) {
    b.template Base<Config>();
    b.Field(ORVANE_F(shape), Platform::Reflect::ReadOnly);
    // Registered without ReadOnly, so the header check finds the name but refuses it with the
    // write permission message instead of the unknown field one.
    b.Field(ORVANE_F(open));
}
}  // namespace TextTypes

using namespace OrvaneEngineCore;
using namespace SampleGame;
using ConfigTests::ConfigFixture;
using ConfigTests::Sample;
using ConfigTests::Table;

namespace {
// Fills the comment line, the second of the three header lines. It needs two cells: joined they
// give a lone TAB, while a single empty cell would give an empty line, which is dropped before
// counting and would move the names line up.
const std::vector<std::string> kNoComment{"", ""};
}

TEST_F(ConfigFixture, LinesAndIds) {
    std::string text = Table({{"long", "int"}, {"c", "c"}, {"id", "count"}});
    text += "\r\n\r\n";  // empty lines are dropped before counting
    text += Table({{"5", "1"}, {"#comment", "x"}, {"", "", ""}, {"abc", "2"}, {"7", "3"}, {"7", "4"}, {" 8 ", "5"}, {"+-8", "6"}});
    text += "9\t6\n10\t7\r\n";  // a lone LF is no line end: "6\n10" is the count cell of id 9
    mgr->Import<SampleItem>(text);
    EXPECT_EQ(log->Lines(), (std::vector<std::string>{
                                "Waining:配置表SampleItem导入配置数据id错误（第6行 , 第1列） ： 数据id号（）的格式不符合要求，导入此配置数据失败!",
                                "Error:配置表SampleItem导入配置数据id错误（第7行 , 第1列） ： 数据id号（abc）的格式不符合要求，导入此配置数据失败!",
                                "Error:配置表SampleItem导入配置数据id错误（第9行 , 第1列） ： 数据id（7）已导入，导入此配置数据失败!",
                                "Error:配置表SampleItem导入配置数据id错误（第11行 , 第1列） ： 数据id号（+-8）的格式不符合要求，导入此配置数据失败!",
                            }));
    // Import checks the ids and leaves the other cells to Get, so id 9 is listed although its
    // count cell has not been parsed. Id 10 is missing because its digits sit inside that cell.
    EXPECT_EQ(mgr->GetAllId<SampleItem>(), (std::vector<int64_t>{5, 7, 8, 9}));
    EXPECT_EQ(mgr->Get<SampleItem>(7)->count, 3);  // the first line of an id wins
    EXPECT_EQ(mgr->Get<SampleItem>(8)->id, 8);

    // A second import of the same table is ignored without a message.
    log->Clear();
    mgr->Import<SampleItem>(Table({{"long", "int"}, {"c", "c"}, {"id", "count"}, {"100", "1"}}));
    EXPECT_FALSE(mgr->Contains<SampleItem>(100));
    EXPECT_TRUE(log->Lines().empty());

    // Derived table: "#" lines are errors, lines of tabs are skipped silently, duplicates name the derived type.
    mgr->Import<SampleItem, SampleWeapon>(
        Table({{"long", "int"}, {"c", "c"}, {"id", "damage"}, {"#x", "1"}, {"", ""}, {"5", "2"}, {"20", "3"}}));
    EXPECT_EQ(log->Lines(), (std::vector<std::string>{
                                "Error:配置表SampleItem导入配置数据id错误（第4行 , 第1列） ： 数据id号（#x）的格式不符合要求，导入此配置数据失败!",
                                "Error:配置表SampleWeapon导入配置数据id错误（第6行 , 第1列） ： 数据id（5）已导入，导入此配置数据失败!",
                            }));
    // The weapon is reached through its base type, since its table was imported under SampleItem;
    // the cast shows that the row was built as the derived type.
    auto weapon = std::dynamic_pointer_cast<SampleWeapon>(mgr->Get<SampleItem>(20));
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->damage, 3);
}

TEST_F(ConfigFixture, ShortTablesAndCallbacks) {
    // Only two lines, so the names line is absent. The failure is logged with the full type name
    // and then leaves Import as an exception.
    EXPECT_THROW(mgr->Import<SampleItem>(Table({{"long"}, {"id"}})), IndexOutOfRangeException);
    EXPECT_TRUE(log->Has("Error:导入配置表出错:类型:SampleGame.SampleItem"));
    // Two column types but one column name: every type needs a name at the same position. The type
    // must not count as imported after the exception.
    EXPECT_THROW(mgr->Import<SampleSkill>(Table({{"long", "string"}, {"", ""}, {"id"}})), IndexOutOfRangeException);
    EXPECT_FALSE(mgr->Contains<SampleSkill>());

    // The row base itself is not importable. Unlike a short table, this is logged without an
    // exception, and nothing is stored.
    mgr->Import(&Platform::Reflect::TypeOf<Config>(), Table({{"long"}, {"c"}, {"id"}, {"1"}}), nullptr, nullptr);
    EXPECT_TRUE(log->Has("Error:导入的配置类型不符合要求，type name = Config"));
    EXPECT_FALSE(mgr->Contains(&Platform::Reflect::TypeOf<Config>()));

    // The callback sees each cell with the line index (from 3) and the field name; it may rewrite it.
    std::vector<std::string> seen;
    // This import has to work although the one at the top failed for the same type; a failed
    // import must not count as the table's first, or this one would be ignored.
    mgr->Import<SampleItem>(Table({{"long", "int"}, {"", ""}, {"id", "count"}, {"1", "2", "extra"}}),
                            [&](int64_t n, const std::string& field, std::string& data) {
                                seen.push_back(std::to_string(n) + ":" + field + "=" + data);
                                if (field == "count") data = "42";
                            });
    // Checked before any Get, so the callback runs during the import and not while a row is
    // parsed. The index counts from 0 with the header at 0 to 2, whereas the log messages count
    // lines from 1. A cell beyond the last column comes with an empty field name.
    EXPECT_EQ(seen, (std::vector<std::string>{"3:id=1", "3:count=2", "3:=extra"}));
    EXPECT_EQ(mgr->Get<SampleItem>(1)->count, 42);
}

TEST_F(ConfigFixture, HeaderChecks) {
    struct Row {
        std::vector<std::string> types;
        std::vector<std::string> names;
        std::vector<std::string> logs;
    };
    const Row rows[] = {
        {{"long", "int"}, {"id", "nope"},
         {"Error:配置表Drawing导入字段名(FieldName)错误（第3行，第2列） ： 字段名\"nope\"在类\"Drawing\"中不存在，导入失败！"}},
        {{"long", "int"}, {"id", "open"}, {"Error:配置表Drawing写入权限错误（第1行，第2列） ： 字段名\"open\"该字段不是readonly，导入失败！"}},
        {{"long", "Square"}, {"id", "shape"},
         {"Error:配置表Drawing导入字段类型(FieldType)错误（第1行，第2列） ： 类型\"Square\"与类型\"Shape\"不匹配，导入失败！"}},
        {{"int", "Shape"}, {"id", "shape"},
         {"Error:配置表Drawing导入字段类型(FieldType)错误（第1行，第1列） ： 类型\"int\"与类型\"long\"不匹配，导入失败！"}},
        {{"long", "Shape"}, {"id", "shape"}, {}},
    };
    for (const Row& r : rows) {
        // Without this, each import after the first would be ignored in silence as a repeat, and
        // the expected messages would not appear.
        mgr->ClearConfigDic<TextTypes::Drawing>();
        log->Clear();
        mgr->Import<TextTypes::Drawing>(Table({r.types, kNoComment, r.names, {"1", ""}}));
        EXPECT_EQ(log->Lines(), r.logs);
        // A rejected header keeps the lines but no row of the type parses.
        log->Clear();
        // The shape cell is empty and parses under a good header, so a null row can only come from
        // the header. Both sides must agree: null exactly when the import logged something.
        EXPECT_EQ(mgr->Get<TextTypes::Drawing>(1) == nullptr, !r.logs.empty());
        if (!r.logs.empty()) { EXPECT_TRUE(log->Has("Error:type.name:Drawing cs filed not equl txt header")); }
    }

    // Column type names of every kind, the varying-number shortcut and a separator override.
    struct Name {
        const char* field;
        const char* name;
    };
    auto t = &Platform::Reflect::TypeOf<SampleItem>();
    for (const Name& n : {Name{"describe", "ConfigLanVar"}, Name{"count", "int"}, Name{"weight", "float"},
                          Name{"level", "byte"}, Name{"delta", "sbyte"}, Name{"small", "short"}, Name{"usmall", "ushort"},
                          Name{"ubig", "ulong"}, Name{"flags", "uint"}, Name{"letter", "char"}, Name{"enabled", "bool"},
                          Name{"quality", "enum"}, Name{"tags", "int[]"}, Name{"grid", "int[][]"}, Name{"aliases", "string[]"},
                          Name{"power", "IVaryingNumber"}}) {
        // These are the names a header's type line must carry for the field. An enum is "enum"
        // whatever its own type is called, and each array level adds "[]".
        EXPECT_EQ(ConfigUtils::RuntimeTypeChangeToTypeName(t->FindField(n.field)->type), n.name);
    }
    // A name exists for this type even though its cells cannot be parsed, which lets such a column
    // pass the header check.
    EXPECT_EQ(ConfigUtils::RuntimeTypeChangeToTypeName(&Platform::Reflect::RefOf<Platform::List<int32_t>>()), "intList");
    EXPECT_EQ(ConfigUtils::RuntimeTypeChangeToTypeName(&Platform::Reflect::RefOf<std::vector<std::shared_ptr<SampleItem>>>()),
              "SampleItem[]");
    // A varying number column may also be declared as "double" or "int", and the part from "@" on
    // is left out of the comparison. "long" is no such shortcut, as the next check shows.
    EXPECT_TRUE(ConfigUtils::CheckConfig(t, {"power", "tags", "power"}, {"double", "int[]@;", "int"}, false));
    EXPECT_FALSE(ConfigUtils::CheckConfig(t, {"power"}, {"long"}, false));
}

namespace {
// One table cell under test: the column's field, the type text for its header, the raw cell, and a
// test of the parsed row.
struct Cell {
    const char* field;
    const char* type;
    const char* cell;
    std::function<bool(const SampleItem&)> check;  // null: the row fails to parse
};
}  // namespace

TEST_F(ConfigFixture, CellGrammar) {
    // Imported once, outside the loop, because the "@level:1" cells refer to its rows. The loop
    // clears SampleItem alone, so these rows stay available.
    mgr->Import<IVaryingNumber>(Sample("IVaryingNumber.txt"));
    // "_" stands for a minus sign, so "_12" is -12. A bad number fails its row when it is the
    // whole cell, but becomes 0 inside an array: "1+x" gives {1, 0}. A separator override replaces
    // "+" and leaves "|" alone, so under "@;" the cell "1;2|3+4" gives {{1, 2}, {0}}: "3+4" is
    // then one element and no number.
    const Cell cells[] = {
        {"count", "int", " 12 ", [](auto& r) { return r.count == 12; }},
        {"count", "int", "_12", [](auto& r) { return r.count == -12; }},
        {"count", "int", "-0012", [](auto& r) { return r.count == -12; }},
        {"count", "int", "2147483647", [](auto& r) { return r.count == INT32_MAX; }},
        {"count", "int", "-", nullptr},
        {"flags", "uint", "-5", nullptr},
        {"count", "int", "1_000", nullptr},
        {"count", "int", "2147483648", nullptr},
        {"count", "int", " +5 ", [](auto& r) { return r.count == 5; }},  // one sign at most
        {"count", "int", "+-5", nullptr},
        {"count", "int", "+_5", nullptr},
        {"count", "int", "-+5", nullptr},
        {"count", "int", "++5", nullptr},
        {"count", "int", "- 5", nullptr},
        {"ubig", "ulong", "_0", [](auto& r) { return r.ubig == 0; }},
        {"flags", "uint", "+-0", nullptr},
        {"level", "byte", "_1", nullptr},
        {"level", "byte", "255", [](auto& r) { return r.level == 255; }},
        {"delta", "sbyte", "-1", [](auto& r) { return r.delta == -1; }},
        {"small", "short", "_32768", [](auto& r) { return r.small == -32768; }},
        {"usmall", "ushort", "65536", nullptr},
        {"ubig", "ulong", "18446744073709551615", [](auto& r) { return r.ubig == UINT64_MAX; }},
        {"big", "long", "_9223372036854775808", [](auto& r) { return r.big == INT64_MIN; }},
        {"flags", "uint", "4294967295", [](auto& r) { return r.flags == UINT32_MAX; }},
        {"enabled", "bool", "TRUE", [](auto& r) { return r.enabled; }},
        {"enabled", "bool", "1", [](auto& r) { return r.enabled; }},
        {"enabled", "bool", "yes", [](auto& r) { return !r.enabled; }},
        {"enabled", "bool", "0", [](auto& r) { return !r.enabled; }},
        {"price", "double", "1E5", [](auto& r) { return r.price == 100000; }},
        {"price", "double", "2.5", [](auto& r) { return r.price == 2.5; }},
        {"price", "double", "_2.5", [](auto& r) { return r.price == -2.5; }},
        {"price", "double", "1E-05", [](auto& r) { return r.price == 1e-05; }},
        {"price", "double", "1E+-5", nullptr},
        {"price", "double", "1E+5", [](auto& r) { return r.price == 100000; }},
        {"price", "double", "+-1", nullptr},
        {"price", "double", "0x10", nullptr},
        {"weight", "float", "0.25", [](auto& r) { return r.weight == 0.25f; }},
        {"letter", "char", "Z", [](auto& r) { return r.letter == u'Z'; }},
        {"letter", "char", "中", [](auto& r) { return r.letter == u'中'; }},
        {"letter", "char", "ZZ", nullptr},
        {"quality", "enum", "Epic", [](auto& r) { return r.quality == EQuality::Epic; }},
        {"quality", "enum", "1", [](auto& r) { return r.quality == EQuality::Rare; }},
        {"quality", "enum", "epic", nullptr},
        {"quality", "enum", "+2", [](auto& r) { return r.quality == EQuality::Epic; }},
        {"quality", "enum", "+-2", nullptr},
        {"element", "enum", "Fire,Water", [](auto& r) { return r.element == static_cast<EElement>(3); }},
        {"name", "string", " a b ", [](auto& r) { return r.name == " a b "; }},
        {"name", "string", "", [](auto& r) { return !r.name.has_value(); }},
        {"icon", "string", "ui/icon", [](auto& r) { return r.icon == "ui/icon" && r.Assets().count("ui/icon"); }},
        {"tags", "int[]", "1+2+3", [](auto& r) { return r.tags == std::vector<int32_t>{1, 2, 3}; }},
        {"tags", "int[]", "1++3", [](auto& r) { return r.tags == std::vector<int32_t>{1, 0, 3}; }},
        {"tags", "int[]", "1+x", [](auto& r) { return r.tags == std::vector<int32_t>{1, 0}; }},
        {"tags", "int[]", "", [](auto& r) { return r.tags.empty(); }},
        {"tags", "int[]@;", "1;2;3", [](auto& r) { return r.tags == std::vector<int32_t>{1, 2, 3}; }},
        {"grid", "int[][]", "1+2|3", [](auto& r) { return r.grid == std::vector<std::vector<int32_t>>{{1, 2}, {3}}; }},
        {"grid", "int[][]@;", "1;2|3+4", [](auto& r) { return r.grid == std::vector<std::vector<int32_t>>{{1, 2}, {0}}; }},
        {"aliases", "string[]", "a++b", [](auto& r) { return r.aliases.Length() == 3 && r.aliases[1] == "" && r.aliases[2] == "b"; }},
        {"power", "IVaryingNumber", "12.5",
         [](auto& r) { return r.power->GetIsConstant() && r.power->GetValue(5, 5, {}) == 12.5; }},
        {"power", "double", "@level:1", [](auto& r) { return r.power->id == 1 && r.power->GetValue(3, 2, {}) == 20; }},
        {"power", "int", "@-level:1",
         [](auto& r) { return r.power->GetIsInvert() && r.power->GetValue(3, 2, {}) == -20 && r.power->GetValue(0, 1, {}) == 10; }},
        {"power", "IVaryingNumber", "@level:9", nullptr},  // a varying reference that finds nothing fails the row
        {"power", "IVaryingNumber", "abc", nullptr},
        {"title", "ConfigLanVar", "盾", [](auto& r) { return r.title->GetIsConstant() && r.title->GetValue() == "盾"; }},
        {"title", "ConfigLanVar", "@-level:1", nullptr},  // only numbers can be inverted
    };
    for (const Cell& c : cells) {
        // Every cell reuses the same type with id 1, so the former table must go first or the new
        // import would be ignored. Clearing the log keeps a former cell's messages from satisfying
        // the checks below.
        mgr->ClearConfigDic<SampleItem>();
        log->Clear();
        // The cell's type text goes into the header as it is, because that is where a separator
        // override such as "int[]@;" is read from.
        mgr->Import<SampleItem>(Table({{"long", c.type}, kNoComment, {"id", c.field}, {"1", c.cell}}));
        auto row = mgr->Get<SampleItem>(1);
        if (!c.check) {
            EXPECT_EQ(row, nullptr) << c.field << " " << c.cell;
            // A failed cell leaves two messages: this one names the field and the raw value, the
            // one below names the row that was given up.
            EXPECT_TRUE(log->Has(std::string("Error:Config Type SampleGame.SampleItem ParseError: field: '") + c.field +
                                 "' value: " + c.cell))
                << c.cell;
            EXPECT_TRUE(log->Has("Error:解析配置类型: SampleItem ID: 1 发生错误."));
        } else {
            // Must be an assertion that stops the test, since the check below dereferences the
            // row.
            ASSERT_NE(row, nullptr) << c.field << " " << c.cell;
            EXPECT_TRUE(c.check(*row)) << c.field << " " << c.cell;
        }
    }
}

TEST_F(ConfigFixture, ReferencesAndEmptyCells) {
    ImportSamples();
    auto skill = mgr->Get<SampleSkill>(1);
    ASSERT_NE(skill, nullptr);
    auto sword = mgr->Get<SampleItem>(1001);
    // Compares pointers, not contents: a reference must yield the very object that Get returns, so
    // each row exists once.
    EXPECT_EQ(skill->item, sword);  // the shared cached row
    ASSERT_EQ(skill->costs.size(), 2u);
    EXPECT_EQ(skill->costs[0], sword);
    // The costs column is declared with the base type, yet the lookup by id also finds rows
    // imported from the derived weapon table.
    EXPECT_NE(std::dynamic_pointer_cast<SampleWeapon>(skill->costs[1]), nullptr);
    EXPECT_TRUE(skill->Assets().count("icon_sword"));  // asset names of referenced rows
    EXPECT_EQ(skill->cooldown->GetValue(1, 1, {}), 2.5);
    auto second = mgr->Get<SampleSkill>(2);
    EXPECT_EQ(second->item->id, 2001);
    EXPECT_EQ(second->cooldown->GetValue(2, 1, {}), -2.0);  // inverted row 2: -(1.5 + 0.5)
    EXPECT_FALSE(second->effect.has_value());

    // An empty describe cell takes row 0 of the language table; a referenced one its row.
    auto shield = mgr->Get<SampleItem>(1002);
    ASSERT_NE(shield, nullptr);
    // Again a comparison of pointers: the default text is the cached row 0 itself and not a copy
    // or a null.
    EXPECT_EQ(shield->describe, mgr->Get<ConfigLanVar>(0));
    EXPECT_EQ(sword->describe->GetValue(), "火焰\n之剑");
    // With an extension the text comes back raw, so the backslash pair is still there, unlike in
    // the line above.
    EXPECT_EQ(sword->title->GetValue(&LanVaryingExtension::En_LAN_EX), "Flame\\nSword");
    EXPECT_EQ(shield->letter, u'a');  // an empty cell keeps what the constructor gave

    // "_" in a reference is a minus sign; a bad id logs and leaves the field empty; a missing row too.
    mgr->Import<TextTypes::Square>(Table({{"long"}, {"c"}, {"id"}, {"-5"}}));
    mgr->Import<TextTypes::Drawing>(
        Table({{"long", "Shape"}, kNoComment, {"id", "shape"}, {"1", "@level:_5"}, {"2", "@level:x"}, {"3", "77"},
               {"4", "@level:+_5"}}));
    EXPECT_EQ(mgr->Get<TextTypes::Drawing>(1)->shape, nullptr);  // the Shape table itself holds no rows
    log->Clear();
    auto bad = mgr->Get<TextTypes::Drawing>(2);
    // A bad row reference costs only the field: the row itself still parses. A varying number
    // reference that finds nothing fails the whole row instead, as CellGrammar shows.
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->shape, nullptr);
    EXPECT_TRUE(log->Has("Error:引用的自定义类型Shape的数据（@level:x）格式有误，返回空值"));
    EXPECT_EQ(mgr->Get<TextTypes::Drawing>(4)->shape, nullptr);
    // The cell reads "+_5" but the message shows "+-5", because "_" is replaced before the id is
    // read. Two signs are refused here as in a plain number cell.
    EXPECT_TRUE(log->Has("Error:引用的自定义类型Shape的数据（@level:+-5）格式有误，返回空值"));
}

TEST_F(ConfigFixture, ConvertModePlaceholders) {
    // The operation brings its own importer and parser. Its parser does not look up references; it
    // fills them with new objects that stand for the rows.
    auto ops = mgr->CreateThreadOperation();
    // Needed before the Drawing row is parsed, so that a concrete type derived from Shape is
    // known. Its only row has id 1, while the reference asks for 9, so the object checked below
    // cannot be a looked-up row.
    ops->MConfigImporter()->Import<TextTypes::Square>(Table({{"long"}, {"c"}, {"id"}, {"1"}}), nullptr);
    ops->MConfigImporter()->Import<SampleSkill>(Sample("SampleSkill.txt"), nullptr);
    ops->MConfigImporter()->Import<TextTypes::Drawing>(Table({{"long", "Shape"}, kNoComment, {"id", "shape"}, {"4", "9"}}), nullptr);
    auto skill = ops->MConfigParser()->Parse<SampleSkill>(1);
    ASSERT_NE(skill, nullptr);
    ASSERT_NE(skill->item, nullptr);
    // No SampleItem table was imported here, yet the field is filled: the id comes from the
    // reference, and the name stays unset.
    EXPECT_EQ(skill->item->id, 1001);  // a placeholder carrying only the id
    EXPECT_FALSE(skill->item->name.has_value());
    auto drawing = ops->MConfigParser()->Parse<TextTypes::Drawing>(4);
    ASSERT_NE(drawing->shape, nullptr);  // the abstract column gets the first imported type derived from it
    EXPECT_EQ(drawing->shape->id, 9);
    // Four sides show that the object made for the abstract column is a Square.
    EXPECT_EQ(drawing->shape->Sides(), 4);
    // The manager's own stores saw none of this.
    EXPECT_FALSE(mgr->Contains<SampleSkill>());
}
