/*
 * Exercises JSON reading and writing with steps that a subclass can replace. The reader sends each
 * finished member and each number through a hook and stores what the hook returns; the writer
 * offers values to a special step before writing them its usual way. Two small subclasses make
 * those steps visible in the results.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Platform/Reflect/JsonHooks.h"

using Platform::Json;
using namespace Platform::Reflect;

namespace {

// Records what the hooks see and marks the numbers it is given.
class Recording : public JsonHookReader {
public:
    using JsonHookReader::JsonHookReader;
    std::vector<std::string> members;

protected:
    // Returning a null value does not remove the member: "drop" stays in the object as null. The
    // named rvalue reference needs std::move to be moved on rather than copied.
    Json Member(const std::string& key, Json&& value) override {
        members.push_back(key);
        if (key == "drop") return Json();
        return std::move(value);
    }
    Json Number(std::string_view text) override { return Json("n:" + std::string(text)); }
    Json Integer(int64_t v) override { return Json(v * 10); }
    Json Unsigned(uint64_t v) override { return Json(v + 1); }
};

class Braces : public JsonHookWriter {
protected:
    // True means the text is already in out and the usual form is skipped. The type is tested
    // first because get<std::string> throws on other kinds.
    bool Special(const Json& value, std::string& out) override {
        if (!value.is_string() || value.get<std::string>() != "special") return false;
        out += "<s>";
        return true;
    }
};

}  // namespace

TEST(JsonHooksTest, ReaderPassesMembersAfterTheirValuesAndNumbersThroughItsSteps) {
    Recording reader;
    Json j = reader.Parse(R"({"b":{"inner":1E-05,"drop":[1,2]},"a":[0.5,7,{"deep":-3}],"z":true})");
    // Inner members finish before the one holding them, so "b" follows "inner" and "drop", and "a"
    // follows "deep".
    EXPECT_EQ(reader.members, (std::vector<std::string>{"inner", "drop", "b", "deep", "a", "z"}));
    // Three number paths: fractions and exponents keep their source text, 7 goes through Unsigned
    // and becomes 8, and -3 goes through Integer and becomes -30.
    EXPECT_EQ(j.dump(), R"({"b":{"inner":"n:1E-05","drop":null},"a":["n:0.5",8,{"deep":-30}],"z":true})");

    // The base steps: fractions by their text, integers exact.
    JsonHookReader plain;
    Json p = plain.Parse(R"({"big":70300000000,"u":18446744073709551615,"f":0.25})");
    EXPECT_EQ(p["big"].get<int64_t>(), 70300000000LL);
    // The largest 64-bit unsigned value fits neither a signed integer nor a double exactly.
    EXPECT_EQ(p["u"].get<uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(p["f"].get<double>(), 0.25);
}

TEST(JsonHooksTest, CapsAndMalformedTextAreRefused) {
    JsonHookReader small(JsonHookLimits{3, 32});
    // Depth counts open brackets: three are within the limit, the fourth is refused.
    EXPECT_NO_THROW(small.Parse("[[[1]]]"));
    EXPECT_THROW(small.Parse("[[[[1]]]]"), JsonHookError);
    EXPECT_THROW(small.Parse(std::string(33, ' ')), JsonHookError);
    JsonHookReader reader;
    for (const char* bad : {"{", "{\"a\":}", "[1,]", "", "nul", "{\"a\":1}x"}) EXPECT_THROW(reader.Parse(bad), JsonHookError) << bad;
    EXPECT_EQ(reader.limits().maxDepth, 64);
    EXPECT_EQ(reader.limits().maxText, 4u * 1024 * 1024);
}

TEST(JsonHooksTest, WriterOffersEveryValueToItsSpecialStepFirst) {
    Json j = Json::parse(R"({"k":"special","list":["special","x\"y",1,0.1,null,false],"n":{"e":1e-05}})");
    EXPECT_EQ(Braces().Write(j), R"({"k":<s>,"list":[<s>,"x\"y",1,0.1,null,false],"n":{"e":1E-05}})");
    // JSON has no form for infinity.
    EXPECT_THROW(JsonHookWriter().Write(Json(std::numeric_limits<double>::infinity())), JsonHookError);

    // Streaming: commas placed by the writer, values still offered to the special step.
    Braces w;
    w.BeginObject();
    w.Key("a");
    w.BeginArray();
    w.Value(Json("special"));
    // The comma before 2 is needed even though the special step wrote the previous element itself.
    w.Value(Json(2));
    w.BeginObject();
    w.EndObject();
    w.EndArray();
    w.Key("b\n");
    w.Value(Json("é"));
    w.EndObject();
    EXPECT_EQ(w.Take(), "{\"a\":[<s>,2,{}],\"b\\n\":\"é\"}");
}
