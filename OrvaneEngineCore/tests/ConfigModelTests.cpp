// Row model: field plans, header application, stores, varying values.
#include "ConfigTestsSupport.h"

namespace ModelTypes {
using namespace OrvaneEngineCore;

enum class EColor : uint8_t { Red = 0, Blue = 1 };
struct Plain {
    int x = 0;
};

class Other : public Config {};
// Covers the cases a field plan has to tell apart: nested arrays, read-only arrays, optionals, an
// enum, varying values, kinds without support, a writable field and a static. FieldPlans compares
// by index, so a field added and registered here needs its row at the same place there.
class Planned : public Config {
public:
    std::vector<std::vector<int32_t>> grid;
    ReadonlyArray<ReadonlyArray<std::shared_ptr<Other>>> nested;
    std::vector<int32_t> plainArr;
    ReadonlyArray<int32_t> roArr;
    std::optional<std::string> icon;
    std::vector<std::optional<std::string>> icons;
    EColor color = EColor::Red;
    std::shared_ptr<IVaryingNumber> power;
    std::shared_ptr<ConfigLanVar> text;
    Platform::List<int32_t> list;
    Plain plain;
    // Registered without ReadOnly, which is what turns its plan type into NoReadonly although
    // int32_t itself is a supported kind.
    int32_t writable = 0;
    static inline int32_t shared = 3;
};
ORVANE_REFLECT_DECLARE(Other);
ORVANE_REFLECT_DECLARE(Planned);
ORVANE_REFLECT(Other) { b.template Base<Config>(); }
ORVANE_REFLECT(Planned) {
    using namespace Platform::Reflect;
    b.template Base<Config>();
    b.Field(ORVANE_F(grid), ReadOnly);
    b.Field(ORVANE_F(nested), ReadOnly);
    b.Field(ORVANE_F(plainArr), ReadOnly);
    b.Field(ORVANE_F(roArr), ReadOnly);
    b.Field(ORVANE_F(icon), ReadOnly).Attr<ConfigAssetAttribute>();
    b.Field(ORVANE_F(icons), ReadOnly).Attr<ConfigAssetAttribute>();
    b.Field(ORVANE_F(color), ReadOnly);
    b.Field(ORVANE_F(power), ReadOnly);
    b.Field(ORVANE_F(text), ReadOnly);
    b.Field(ORVANE_F(list), ReadOnly);
    b.Field(ORVANE_F(plain), ReadOnly);
    b.Field(ORVANE_F(writable));
    // Registered last, so "shared" takes index 12, after "writable" and before the "id" and
    // "describe" that come from the base.
    b.Static("shared", &Planned::shared, ReadOnly);
}

// Two row types with one short name in different namespaces.
namespace A {
// Shares its reflected short name with B::Twin but has an int column "a" where the other has a
// text column "b", so a mix-up of the two headers shows up in the parsed rows.
class Twin : public Config {
public:
    int32_t a = 0;
};
ORVANE_REFLECT(Twin) {
    b.template Base<Config>();
    b.Field(ORVANE_F(a), Platform::Reflect::ReadOnly);
}
}  // namespace A
namespace B {
class Twin : public Config {
public:
    std::optional<std::string> b;
};
ORVANE_REFLECT(Twin) {
    b.template Base<Config>();
    b.Field(ORVANE_F(b), Platform::Reflect::ReadOnly);
}
}  // namespace B
}  // namespace ModelTypes

using namespace OrvaneEngineCore;
using namespace ModelTypes;
using ConfigTests::ConfigFixture;
using ConfigTests::Table;
using Platform::Reflect::TypeOf;

TEST(ConfigModel, FieldPlans) {
    ConfigAnalyzeInfo plan(&TypeOf<Planned>());
    struct Row {
        const char* field;
        EConfigFieldType type;
        int dimension;
        bool readonlyArray;
        bool asset;
    };
    const Row rows[] = {
        {"grid", EConfigFieldType::Int32, 2, false, false},
        {"nested", EConfigFieldType::Config, 2, true, false},
        {"plainArr", EConfigFieldType::Int32, 1, false, false},
        {"roArr", EConfigFieldType::Int32, 1, true, false},
        {"icon", EConfigFieldType::String, 0, false, true},
        {"icons", EConfigFieldType::String, 1, false, false},  // the asset mark counts on plain texts only
        {"color", EConfigFieldType::Enum, 0, false, false},
        {"power", EConfigFieldType::IVaringVar, 0, false, false},
        {"text", EConfigFieldType::IVaringVar, 0, false, false},
        {"list", EConfigFieldType::Unsupported, 0, false, false},
        {"plain", EConfigFieldType::Unsupported, 0, false, false},
        {"writable", EConfigFieldType::NoReadonly, 0, false, false},
        {"shared", EConfigFieldType::Int32, 0, false, false},
        {"id", EConfigFieldType::Int64, 0, false, false},
        {"describe", EConfigFieldType::IVaringVar, 0, false, false},
    };
    // The type's own fields in declaration order (its statics among them), then the base's.
    ASSERT_EQ(plan.FieldInfo.size(), std::size(rows));
    // The size assertion above has to come first, because this loop indexes FieldInfo by the
    // position in rows.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& p = plan.FieldInfo[i];
        const Row& r = rows[i];
        EXPECT_EQ(p.OriginalFieldInfo->name, r.field);
        EXPECT_EQ(p.Type, r.type) << r.field;
        EXPECT_EQ(p.ArrayDimension, r.dimension) << r.field;
        EXPECT_EQ(p.IsReadonlyArray, r.readonlyArray) << r.field;
        EXPECT_EQ(p.IsAsset, r.asset) << r.field;
    }
    // A new plan is not tied to a header yet: it has no import type, and AnalyzeOlder stays empty
    // until InitTextAnalyzer runs.
    EXPECT_EQ(plan.ImportType, EConfigImportType::None);
    EXPECT_FALSE(plan.AnalyzeOlder.has_value());
    // Index 1 is "nested". Its ElementType is what remains below both array levels, so its object
    // type is Other and not an array.
    EXPECT_EQ(plan.FieldInfo[1].ElementType->ObjectType(), &TypeOf<Other>());
    EXPECT_EQ(FieldAnalyzeInfo::_parseFieldType(&Platform::Reflect::RefOf<std::shared_ptr<Config>>()),
              EConfigFieldType::Unsupported);  // the row base itself is no reference
}

TEST(ConfigModel, SeparatorOverride) {
    ConfigAnalyzeInfo plan(&TypeOf<Planned>());
    // AnalyzeOlder gets one entry per header column, holding the index of that column's field in
    // FieldInfo. "id" comes first in the header but belongs to the base, so it maps to 13;
    // "plainArr" maps to 2 and "grid" to 0.
    plan.InitTextAnalyzer({"long", "int[]@;", "int[][]@x", "int", "int[]@"}, {"id", "plainArr", "grid", "writable", "roArr"});
    EXPECT_EQ(*plan.AnalyzeOlder, (std::vector<int>{13, 2, 0, 11, 3}));
    auto field = [&](const char* name) -> const FieldAnalyzeInfo& {
        for (auto& f : plan.FieldInfo)
            if (f.OriginalFieldInfo->name == name) return f;
        // The lambda returns a reference, so a misspelled name has to leave by an exception; there
        // is no plan it could return.
        throw std::runtime_error(name);
    };
    EXPECT_EQ(field("plainArr").SplitCharOverride, ";");
    EXPECT_EQ(field("grid").SplitCharOverride, "x");
    EXPECT_FALSE(field("roArr").SplitCharOverride.has_value());  // nothing after the "@"
    // A later header without "@" keeps the override; a column of dimension 0 never gets one.
    plan.InitTextAnalyzer({"int[]", "int@;"}, {"plainArr", "writable"});
    EXPECT_EQ(field("plainArr").SplitCharOverride, ";");
    EXPECT_FALSE(field("writable").SplitCharOverride.has_value());
    // An unknown name keeps index 0.
    plan.InitTextAnalyzer({"int"}, {"nope"});
    // The index list is rebuilt for each header: this one-column header leaves one entry, not the
    // five of the first call.
    EXPECT_EQ(*plan.AnalyzeOlder, std::vector<int>{0});
}

TEST(ConfigModel, StoresAndClearData) {
    ConfigData d;
    auto t = &TypeOf<Other>();
    EXPECT_TRUE(d.CheckClass(t));
    EXPECT_FALSE(d.CheckClass(nullptr));
    // The Check functions for the stores answer whether a key is still free: true here, before
    // anything is added, and false for id 5 once its line is in.
    EXPECT_TRUE(d.CheckTextSourceData(t));
    d.AddToConfigs(t);
    auto store = std::make_shared<TextStore>();
    d.AddToTextSourceData(t, store);
    d.AddToTextSourceData(t, std::make_shared<TextStore>());  // a second store is ignored
    // This overload adds a single line under id 5 to what is held for the type. The store
    // registered first stays in place, as the pointer comparison below shows.
    d.AddToTextSourceData(t, 5, FileLineInfo{{"5"}, nullptr});
    EXPECT_EQ(d.TextSourceData(t), store);
    EXPECT_FALSE(d.CheckTextSourceData(t, 5));
    EXPECT_TRUE(d.CheckTextSourceData(t, 6));
    d.AddToBinarySourceData(t, std::make_shared<BinaryStore>());
    EXPECT_FALSE(d.CheckBinarySourceData(t));
    // The header goes in as three lines (types, comments, names). It is added by type but looked
    // up by the full name "ModelTypes.Other", which keeps types with equal short names apart.
    d.AddToDicFileFieldInfo(t, {{"long"}, {"c"}, {"id"}});
    EXPECT_FALSE(d.CheckDicFileFieldInfo("ModelTypes.Other"));
    d.analyzerDic.Set(t, std::make_shared<ConfigAnalyzeInfo>(t));

    // Clearing sets the store pointers to null instead of emptying the stores, so the Check
    // functions must cope with a null store; CheckTextSourceData is called in that state below.
    d.ClearData();
    EXPECT_EQ(d.configs, nullptr);
    EXPECT_EQ(d.textSourceData, nullptr);
    EXPECT_EQ(d.binarySourceData, nullptr);
    EXPECT_EQ(d.dicFileFieldInfo, nullptr);
    EXPECT_TRUE(d.CheckTextSourceData(t));
    EXPECT_TRUE(d.analyzerDic.Contains(t));  // plans stay
}

// Both tables are imported before the first Get. Rows are parsed on Get, so both headers are held
// at that moment, and a header kept under the bare name "Twin" would serve the wrong columns to
// one of the types.
TEST_F(ConfigFixture, HeadersOfTwinShortNamesStayApart) {
    mgr->Import<A::Twin>(Table({{"long", "int"}, {"", ""}, {"id", "a"}, {"1", "7"}}));
    mgr->Import<B::Twin>(Table({{"long", "string"}, {"", ""}, {"id", "b"}, {"1", "seven"}}));
    ASSERT_NE(mgr->Get<A::Twin>(1), nullptr);
    ASSERT_NE(mgr->Get<B::Twin>(1), nullptr);
    EXPECT_EQ(mgr->Get<A::Twin>(1)->a, 7);
    EXPECT_EQ(mgr->Get<B::Twin>(1)->b, "seven");
}

TEST(ConfigModel, VaryingNumberEvaluation) {
    IVaryingNumber n;
    n.firstItem = 10;
    n.tolerance = 2;
    n.extendArray = {0, 0, 5};
    n.gradeArray = {0, 1};
    // The flag makes a copy that negates the computed value. Below level 1 the plain firstItem
    // comes back without negation, hence 10 and not -10 for level 0 in the rows below.
    IVaryingNumber inverted(n, true);
    IVaryingNumber empty;
    empty.firstItem = 1;
    // With both arrays empty there is no entry to add, and the result must be firstItem alone,
    // whatever the level and grade.
    empty.extendArray.clear();
    empty.gradeArray.clear();
    ConstantVarNumber constant(12.5);
    struct Row {
        const IVaryingNumber* number;
        int lv;
        int grade;
        double expected;
    };
    // Level 3, grade 2 gives 10 + 2 * (3 - 1) + 5 + 1 = 20: firstItem, the tolerance per level
    // above 1, then the shares of extendArray and gradeArray. Positions past an array's end use
    // its last entry, so level 10, grade 1 gives 10 + 18 + 5 + 0 = 33. Grade 0 counts like grade
    // 1, and a level below 1 returns firstItem without a grade share.
    for (const Row& r : {Row{&n, 3, 2, 20}, Row{&n, 10, 1, 33}, Row{&n, 1, 1, 10}, Row{&n, 0, 5, 10}, Row{&n, -3, 2, 10},
                         Row{&n, 2, 0, 12}, Row{&n, 2, 9, 13}, Row{&inverted, 3, 2, -20}, Row{&inverted, 0, 2, 10},
                         Row{&empty, 4, 4, 1}, Row{&constant, 7, 3, 12.5}}) {
        EXPECT_EQ(r.number->GetValue(r.lv, r.grade, {}), r.expected) << r.lv << "/" << r.grade;
        // The same level and grade wrapped in an extension object must give the same number as the
        // direct arguments.
        LevelVaryingExtension ex(r.lv, r.grade, {});
        EXPECT_EQ(r.number->GetValue(&ex), r.expected);
    }
    EXPECT_EQ(n.GetValue(&LevelVaryingExtension::DEFALUT_LV_EX), 10);
    EXPECT_EQ(n.GetValue(VaryingExtension::DefaultEx()), 10);  // firstItem + entry 0 of each array
    // A constant does not look at the extension, so even one meant for languages is accepted.
    EXPECT_EQ(constant.GetValue(&LanVaryingExtension::En_LAN_EX), 12.5);
    EXPECT_TRUE(constant.GetIsConstant());
    EXPECT_TRUE(inverted.GetIsInvert());
    EXPECT_FALSE(inverted.GetIsConstant());
    EXPECT_EQ(ConstantVarNumber::ZERO->GetValue(3, 3, {}), 0);
}

TEST(ConfigModel, LanguageTexts) {
    // The C++ literal holds a backslash followed by the letter n, four characters in all.
    // GetValue() without arguments turns that pair into a real line break.
    ConfigLanVar constant(std::string("a\\nb"));
    EXPECT_EQ(constant.GetValue(), "a\nb");
    ConfigLanVar row(5);
    row.cnStr = "中\\n文";
    row.enStr = "english";
    EXPECT_EQ(row.GetValue(), "中\n文");
    EXPECT_EQ(row.GetValue(&LanVaryingExtension::En_LAN_EX), "english");
    EXPECT_EQ(row.GetValue(&LanVaryingExtension::DEFALUT_LAN_EX), "中\\n文");  // only GetValue() turns "\n"
    // A null extension is allowed and falls back to cnStr, with the backslash pair left as it is.
    EXPECT_EQ(row.GetValue(nullptr), "中\\n文");
    EXPECT_EQ(ConfigLanVar().GetValue(), "");
}

// Row 1 leaves both unsupported columns empty and parses, which also proves that the header itself
// is accepted. Rows 2 and 3 fill one of them each and come back null, without harm to row 1. "1+2"
// would be a valid int array, but the list field has no parser for it.
TEST_F(ConfigFixture, UnsupportedColumnsFailWhenACellIsParsed) {
    // A plan is built for any field; a column of an unsupported kind fails only on a non-empty cell.
    mgr->Import<Planned>(Table({{"long", "Plain", "intList"}, {"c", "c", "c"}, {"id", "plain", "list"},
                                {"1", "", ""}, {"2", "x", ""}, {"3", "", "1+2"}}));
    EXPECT_NE(mgr->Get<Planned>(1), nullptr);
    EXPECT_EQ(mgr->Get<Planned>(2), nullptr);
    EXPECT_TRUE(log->Has("Error:Config Type ModelTypes.Planned ParseError: field: 'plain' value: x"));
    EXPECT_EQ(mgr->Get<Planned>(3), nullptr);
    EXPECT_TRUE(log->Has("Error:Config Type ModelTypes.Planned ParseError: field: 'list' value: 1+2"));
}
