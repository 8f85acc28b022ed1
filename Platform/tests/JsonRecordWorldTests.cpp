// JsonRecord's world option (vectors and colours as objects, unknown members skipped) and its
// writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Threads/Log.h"

using namespace Platform;
using Platform::Reflect::JsonRecord;
using Platform::Reflect::JsonRecordError;

namespace JsonRecordWorldTest {

// The values leave a gap, so the text "Warm" can only come from the registered name, not from the
// number or the position.
enum class Tint : int32_t { Plain = 0, Warm = 3 };
ORVANE_REFLECT_ENUM(Tint) { b.Member("Plain", Tint::Plain).Member("Warm", Tint::Warm); }

struct Base {
    virtual ~Base() = default;
    int64_t id = 0;
};
ORVANE_REFLECT(Base) { b.Field(ORVANE_F(id)); }

// The defaults matter: the compact text expected in the writer test spells them out, so changing
// one here means changing that literal too.
struct Place : Base {
    Vec2 at{1, 2};
    Vec3 origin{0, 0, 0};
    Color color{1, 1, 1, 1};
    std::vector<Vec2> tiling;
    float f = 0.5f;
    double d = 0.25;
    Tint tint = Tint::Plain;
    std::shared_ptr<Place> next;
};
// The order of these calls is the order of the written members. The base comes first, which puts
// "id" ahead of "at".
ORVANE_REFLECT(Place) {
    b.template Base<Base>();
    b.Field(ORVANE_F(at));
    b.Field(ORVANE_F(origin));
    b.Field(ORVANE_F(color));
    b.Field(ORVANE_F(tiling));
    b.Field(ORVANE_F(f));
    b.Field(ORVANE_F(d));
    b.Field(ORVANE_F(tint));
    b.Field(ORVANE_F(next));
}

}  // namespace JsonRecordWorldTest

using namespace JsonRecordWorldTest;

TEST(JsonRecordWorld, ReadsVectorsAndColoursAsObjectsAndSkipsUnknownMembers) {
    // Has to exist before Read runs, as the warnings counted further down are raised while
    // reading.
    LogCapture log;
    auto p = JsonRecord::Read<Place>(Json::parse(R"({"at": {"x": 3, "y": -4}, "origin": {"x": 1, "z": 9},
        "color": {"r": 0.5, "g": 0.25, "b": 0}, "tiling": [{"x": 2, "y": 2}, [5, 6]], "unknown": 1,
        "next": {"id": 4, "more": true}})"),
                                     JsonRecord::World());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at, Vec2(3, -4));
    EXPECT_EQ(p->origin, Vec3(1, 0, 9));  // a component left out reads 0
    EXPECT_EQ(p->color.a, 1.f);            // alpha left out reads 1
    EXPECT_EQ(p->color.g, 0.25f);
    ASSERT_EQ(p->tiling.size(), 2u);
    EXPECT_EQ(p->tiling[0], Vec2(2, 2));
    EXPECT_EQ(p->tiling[1], Vec2(5, 6));  // the list form still reads
    EXPECT_EQ(p->next->id, 4);
    // One warning for the unknown member at the root and one for that inside next. The omitted
    // components and the list form add none.
    EXPECT_EQ(log.Count(LogType::Warning), 2u);
    EXPECT_TRUE(log.Contains("Place.unknown"));
    EXPECT_TRUE(log.Contains("Place.next.more"));
    // Without the option the object form and unknown members are refused.
    EXPECT_THROW(JsonRecord::Read<Place>(Json::parse(R"({"at": {"x": 3, "y": -4}})")), JsonRecordError);
    EXPECT_THROW(JsonRecord::Read<Place>(Json::parse(R"({"unknown": 1})")), JsonRecordError);
    try {
        JsonRecord::Read<Place>(Json::parse(R"({"origin": {"x": "east"}})"), JsonRecord::World());
        FAIL();
    } catch (const JsonRecordError& e) {
        // The path starts at the root type and goes down to the component, so a bad number in a
        // nested object can be found.
        EXPECT_STREQ(e.what(), "Place.origin.x: not a number");
    }
}

TEST(JsonRecordWorld, WritesFieldsInOrderWithExactNumbers) {
    auto p = std::make_shared<Place>();
    // This is 2^53 + 1, which a double cannot hold: passing through one would give
    // 9007199254740992 and fail both the text and the read back.
    p->id = 9007199254740993;
    // Widened to double this is about 0.1000000015, so the expected "0.1," needs the digits picked
    // at float precision. The comma in the search makes sure that no digits follow.
    p->f = 0.1f;
    p->d = 1e-5;
    p->tint = Tint::Warm;
    p->tiling = {{0.3f, 7}};
    p->next = std::make_shared<Place>();
    // An indent of -1 gives one line without spaces, and an empty pointer is written as null.
    EXPECT_EQ(JsonRecord::Write(p->next, -1, JsonRecord::World()),
              R"({"id":0,"at":{"x":1,"y":2},"origin":{"x":0,"y":0,"z":0},"color":{"r":1,"g":1,"b":1,"a":1},)"
              R"("tiling":[],"f":0.5,"d":0.25,"tint":"Plain","next":null})");
    const std::string text = JsonRecord::Write(p, 2, JsonRecord::World());
    EXPECT_NE(text.find("\"id\": 9007199254740993"), std::string::npos) << text;
    EXPECT_NE(text.find("\"f\": 0.1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"d\": 1E-05,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"tint\": \"Warm\""), std::string::npos) << text;
    auto back = JsonRecord::Read<Place>(Json::parse(text), JsonRecord::World());
    EXPECT_EQ(back->id, p->id);
    EXPECT_EQ(back->f, p->f);
    EXPECT_EQ(back->d, p->d);
    EXPECT_EQ(back->tiling, p->tiling);
    // Comparing the whole text also covers the fields not compared one by one, such as next and
    // tint.
    EXPECT_EQ(JsonRecord::Write(back, 2, JsonRecord::World()), text);
    // The list form without the option.
    EXPECT_NE(JsonRecord::Write(p, -1).find(R"("at":[1,2])"), std::string::npos);
    // Set on the nested object, so the expected path has to include next.
    p->next->f = std::numeric_limits<float>::infinity();
    try {
        JsonRecord::Write(p);
        FAIL();
    } catch (const JsonRecordError& e) {
        EXPECT_STREQ(e.what(), "Place.next.f: not a finite number");
    }
}
