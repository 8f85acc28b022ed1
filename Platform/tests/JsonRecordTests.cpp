/*
 * Checks how JSON becomes reflected C++ records, and how scene files let component fields refer to
 * resources. The types below describe their fields through reflection; JsonRecord::Read starts
 * from a constructed object, fills the members the text names and throws an error with the member
 * path when one does not fit. The scene tests add a temporary resource folder, register Part as a
 * loadable record and build templates whose fields name resources by key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/IO/Resources.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;
using Platform::Reflect::JsonRecord;
using Platform::Reflect::JsonRecordError;

namespace JsonRecordTest {

enum class Mode : int32_t { Slow = 0, Fast = 1 };
ORVANE_REFLECT_ENUM(Mode) { b.Member("Slow", Mode::Slow).Member("Fast", Mode::Fast); }

struct Part {
    // Defaults in these types are recognisable values, so a test can tell a field left alone from
    // one that was read.
    std::string label = "part";
    int32_t n = 0;
};
ORVANE_REFLECT(Part) {
    b.Field(ORVANE_F(label));
    b.Field(ORVANE_F(n));
}

// The virtual destructor makes the type polymorphic, which the dynamic cast to Special in the read
// test depends on.
struct Item {
    virtual ~Item() = default;
    int32_t id = 7;
    std::shared_ptr<Part> part = std::make_shared<Part>();
};
ORVANE_REFLECT(Item) {
    b.Field(ORVANE_F(id));
    b.Field(ORVANE_F(part));
}

struct Special : Item {
    std::string extra;
};
ORVANE_REFLECT(Special) {
    // Brings in id and part; without it a Special record naming "part" would be refused for an
    // unknown field.
    b.template Base<Item>();
    b.Field(ORVANE_F(extra));
}

// Has no relation to Item, yet is registered. That makes it the case of a known type name that
// does not fit the list, and later of a field type without a resource kind.
struct Other {
    int32_t x = 0;
};
ORVANE_REFLECT(Other) { b.Field(ORVANE_F(x)); }

// One field for each kind of conversion. The next field has the type itself, which allows nesting
// to any depth and so reaches the depth limit.
struct Holder {
    int64_t big = 0;
    uint64_t ubig = 0;
    float f = 0;
    bool flag = true;
    std::string text = "keep";
    // Starts filled, so the null in the JSON has to clear it actively.
    std::optional<std::string> maybe = "set";
    Mode mode = Mode::Slow;
    Platform::List<std::shared_ptr<Item>> items;
    std::vector<int32_t> numbers;
    std::shared_ptr<Holder> next;
};
ORVANE_REFLECT(Holder) {
    b.Field(ORVANE_F(big));
    b.Field(ORVANE_F(ubig));
    b.Field(ORVANE_F(f));
    b.Field(ORVANE_F(flag));
    b.Field(ORVANE_F(text));
    b.Field(ORVANE_F(maybe));
    b.Field(ORVANE_F(mode));
    b.Field(ORVANE_F(items));
    b.Field(ORVANE_F(numbers));
    b.Field(ORVANE_F(next));
}

// A component with resource fields.
struct Holds : Behaviour {
    // Three kinds of reference: text is a built-in asset, part a record type that the fixture
    // registers, and other a type for which no loader is registered.
    std::shared_ptr<TextAsset> text;
    std::shared_ptr<Part> part;
    std::shared_ptr<Other> other;
    Mode mode = Mode::Slow;
};
ORVANE_REFLECT(Holds) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(text), Reflect::Saved);
    b.Field(ORVANE_F(part), Reflect::Saved);
    b.Field(ORVANE_F(other), Reflect::Saved);
    b.Field(ORVANE_F(mode), Reflect::Saved);
}

// Registration makes a type reachable by name, as "$type" in a record and "type" in a scene
// component need.
ORVANE_REGISTER(Special);
ORVANE_REGISTER(Other);
ORVANE_REGISTER(Holds);

}  // namespace JsonRecordTest

using namespace JsonRecordTest;

TEST(JsonRecord, ReadsMembersByFieldNameAndKeepsTheConstructorsValues) {
    auto h = JsonRecord::Read<Holder>(Json::parse(R"({
        "big": -9223372036854775808, "ubig": 18446744073709551615, "f": 0.5, "flag": false, "maybe": null,
        "mode": "Fast", "numbers": [3, -4],
        "items": [{"id": 1}, null, {"$type": "JsonRecordTest.Special", "extra": "e", "part": {"n": 2}}],
        "next": {"mode": 1}})"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->big, std::numeric_limits<int64_t>::min());
    // As a double this value would round up to 2^64 and no longer fit, so the integer must stay
    // exact all the way.
    EXPECT_EQ(h->ubig, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(h->f, 0.5f);
    EXPECT_FALSE(h->flag);
    EXPECT_EQ(h->text, "keep");
    EXPECT_FALSE(h->maybe);
    EXPECT_EQ(h->mode, Mode::Fast);
    EXPECT_EQ(h->numbers, (std::vector<int32_t>{3, -4}));
    ASSERT_EQ(h->items.size(), 3u);
    EXPECT_EQ(h->items[0]->id, 1);
    EXPECT_EQ(h->items[0]->part->label, "part");  // a nested record absent: the constructor's
    EXPECT_FALSE(h->items[1]);                     // an empty slot
    // The list holds Item pointers; "$type" made the reader construct the derived type, whose
    // unnamed id keeps its 7.
    auto special = std::dynamic_pointer_cast<Special>(h->items[2]);
    ASSERT_TRUE(special);
    EXPECT_EQ(special->extra, "e");
    EXPECT_EQ(special->id, 7);
    EXPECT_EQ(special->part->n, 2);
    EXPECT_EQ(special->part->label, "part");
    ASSERT_TRUE(h->next);
    EXPECT_EQ(h->next->mode, Mode::Fast);  // an enumeration by number
    EXPECT_EQ(h->next->text, "keep");
}

TEST(JsonRecord, RefusesBadRecordsWithTheMemberPath) {
    // Wraps an empty object in 40 levels of "next". The refusal must come at level kMaxDepth, so
    // the expected path repeats ".next" that many times; 40 levels suffice only while kMaxDepth is
    // no larger.
    std::string deep = "{}";
    for (int i = 0; i < 40; ++i) deep = R"({"next": )" + deep + "}";
    std::string deepPath = "Holder";
    for (int i = 0; i < JsonRecord::kMaxDepth; ++i) deepPath += ".next";
    struct Row {
        std::string json;
        std::string error;
    };
    // Each text breaks one rule, and its message gives the full path, with dots for members and
    // brackets for list slots. For example, 3000000000 exceeds Int32's 2147483647 and is reported
    // at Holder.items[0].part.n.
    const Row rows[] = {
        {"[]", "Holder: not an object"},
        {R"({"nope": 1})", "Holder.nope: Holder has no field 'nope'"},
        {R"({"big": 1.5})", "Holder.big: not an integer"},
        {R"({"ubig": -1})", "Holder.ubig: out of range for UInt64"},
        {R"({"f": 1e300})", "Holder.f: out of range for Single"},
        {R"({"text": null})", "Holder.text: not a text"},
        {R"({"flag": "true"})", "Holder.flag: not a boolean"},
        {R"({"mode": "Medium"})", "Holder.mode: 'Medium' is no member of Mode"},
        {R"({"mode": 5})", "Holder.mode: not a member of Mode"},
        {R"({"numbers": [1, "2"]})", "Holder.numbers[1]: not an integer"},
        {R"({"numbers": {"a": 1}})", "Holder.numbers: not a list"},
        {R"({"items": [{"part": {"n": 3000000000}}]})", "Holder.items[0].part.n: out of range for Int32"},
        {R"({"items": [{"$type": "JsonRecordTest.Other"}]})", "Holder.items[0].$type: 'JsonRecordTest.Other' is not a Item"},
        {R"({"items": [{"$type": "Nowhere.Item"}]})", "Holder.items[0].$type: 'Nowhere.Item' is not a registered type"},
        {R"({"items": [{"$type": 3}]})", "Holder.items[0].$type: not a type name"},
        {R"({"items": [7]})", "Holder.items[0]: not an object"},
        {deep, deepPath + ": nested too deep"},
    };
    for (const Row& row : rows) {
        try {
            JsonRecord::Read<Holder>(Json::parse(row.json));
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining rows are still checked.
            ADD_FAILURE() << "accepted: " << row.json;
        } catch (const JsonRecordError& e) {
            EXPECT_EQ(std::string(e.what()), row.error) << row.json;
        }
    }
}

namespace {
struct SceneResources : ::testing::Test {
    TestClock clock;
    // The process id keeps test processes running at the same time out of each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("jsonrecord_" + std::to_string(::getpid()));
    void SetUp() override {
        Player::Reset();
        std::filesystem::create_directories(dir / "Texts");
        // Binary mode keeps "\r\n" as written, since the test compares the whole text. The
        // temporary stream closes at the end of the statement, so the file is complete before
        // anything loads it.
        std::ofstream(dir / "Texts/lang.txt", std::ios::binary) << "title_en=Hello\r\n";
        std::ofstream(dir / "part.json") << R"({"label": "from file"})";
        Resources::SetRoot(dir);
        // Drops what was cached under an earlier root, which could otherwise answer for the same
        // key.
        Resources::UnloadAll();
        // Two registrations are needed: this one tells Resources how to turn JSON into a Part, the
        // next lets scene fields of that type name such a resource.
        Resources::RegisterRecord<Part>("Part", [](const Json& j) { return JsonRecord::Read<Part>(j); });
        SceneFile::RegisterRecordResource<Part>();
    }
    void TearDown() override {
        // Scene objects go first, then the root and the cache; the folder is deleted last, when
        // Resources no longer points at it.
        Player::Reset();
        Resources::SetRoot({});
        Resources::UnloadAll();
        std::filesystem::remove_all(dir);
    }
    // Builds a template with one Holds component from the given fields, expects that to fail and
    // returns the error text. The fields are pasted in as JSON, so they must be a complete object.
    static std::string Refusal(const std::string& fields) {
        std::string error;
        EXPECT_FALSE(SceneFile::BuildTemplate(
            Json::parse(R"({"name": "A", "components": [{"type": "Holds", "fields": )" + fields + "}]}"), &error));
        return error;
    }
};
}  // namespace

TEST_F(SceneResources, FieldsNameResourcesByKey) {
    std::string error;
    auto tpl = SceneFile::BuildTemplate(Json::parse(R"({"name": "A", "components": [{"type": "Holds", "fields":
        {"text": {"resource": "Texts/lang"}, "part": {"resource": "part"}, "mode": 1}}]})"), &error);
    ASSERT_TRUE(tpl) << error;
    auto holds = tpl->GetComponent<Holds>();
    ASSERT_TRUE(holds->text);
    // Keys carry no file extension, and the asset's name is the last part of its key.
    EXPECT_EQ(holds->text->name, "lang");
    EXPECT_EQ(holds->text->text(), "title_en=Hello\r\n");
    EXPECT_EQ(holds->part, Resources::Load<Part>("part"));  // the cached record itself
    EXPECT_EQ(holds->part->label, "from file");
    EXPECT_EQ(holds->mode, Mode::Fast);  // a positive number names an enumeration member too

    EXPECT_EQ(Refusal(R"({"text": {"resource": "Texts/none"}})"),
              "template.components[0].fields.text: no TextAsset resource 'Texts/none'");
    // The key itself exists as a file; it is the field's type that cannot be loaded.
    EXPECT_EQ(Refusal(R"({"other": {"resource": "part"}})"), "template.components[0].fields.other: a Other is no resource kind");
    EXPECT_EQ(Refusal(R"({"text": {"resource": 5}})"), "template.components[0].fields.text.resource: not a resource key");
    // Capturing starts before the bad record is loaded. The template error only says that the
    // resource is absent, while the reason goes to the log.
    LogCapture cap;
    std::ofstream(dir / "bad.json") << R"({"label": 3})";
    EXPECT_EQ(Refusal(R"({"part": {"resource": "bad"}})"), "template.components[0].fields.part: no Part resource 'bad'");
    EXPECT_TRUE(cap.Contains("Part.label: not a text"));  // the record loader says why
}
