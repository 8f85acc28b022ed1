// The engine layer's JSON objects: key order as written, lookups through the index once large.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"

using Platform::Json;

namespace {
// Lists the keys in stored order, so tests can check a key's position as well as its presence.
std::vector<std::string> Keys(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}
// Object(3) gives {"k0":0,"k1":1,"k2":2}. It has no spaces, so it can be compared directly with
// dump().
std::string Object(int keys, int from = 0) {
    std::string text = "{";
    for (int i = from; i < from + keys; ++i) text += (i > from ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}
}  // namespace

TEST(JsonObject, KeepsOrderAndFindsEveryKeyBelowAndAboveTheIndexSize) {
    for (int size : {3, 15, 16, 17, 40, 100000}) {
        SCOPED_TRACE(size);
        Json j = Json::parse(Object(size));
        ASSERT_EQ(j.size(), static_cast<size_t>(size));
        EXPECT_EQ(j.begin().key(), "k0");
        EXPECT_EQ(std::prev(j.end()).key(), "k" + std::to_string(size - 1));
        // Looks up about fifty keys at most sizes: at 100000 the step is 2000, while below 100
        // every key is tried.
        for (int i = 0; i < size; i += std::max(1, size / 50)) EXPECT_EQ(j.at("k" + std::to_string(i)), i);
        EXPECT_FALSE(j.contains("k" + std::to_string(size)));
        EXPECT_EQ(j.dump(), Object(size)) << "written back in the order read";
    }
}

TEST(JsonObject, DuplicatesErasuresAndCopiesKeepTheIndexTrue) {
    // A repeated key keeps its first place and takes the last value, small or large.
    EXPECT_EQ(Json::parse(R"({"b":1,"a":2,"b":3})").dump(), R"({"b":3,"a":2})");
    std::string big = Object(30);
    // The closing brace becomes a comma so that a second k5 can follow: 31 members are read and 30
    // remain.
    big.back() = ',';
    big += R"("k5":"again"})";
    Json j = Json::parse(big);
    EXPECT_EQ(j.size(), 30u);
    EXPECT_EQ(j["k5"], "again");
    EXPECT_EQ(Keys(j)[5], "k5");

    EXPECT_EQ(j.erase("k3"), 1u);
    EXPECT_EQ(j.erase("k3"), 0u);
    j.erase(j.find("k0"));
    EXPECT_EQ(Keys(j)[0], "k1");
    // With k0 and k3 gone, k4 stands at position 2 and each later key two places before its
    // number.
    for (int i = 4; i < 30; ++i) EXPECT_EQ(Keys(j)[static_cast<size_t>(i - 2)], "k" + std::to_string(i));
    EXPECT_EQ(j.at("k29"), 29) << "entries moved by an erasure are still found";
    EXPECT_THROW(j.at("k0"), Json::out_of_range);

    // The copy must look up through entries of its own; a change to it may not show in the source.
    Json copy = j;
    copy["new"] = true;
    EXPECT_TRUE(copy.contains("new"));
    EXPECT_FALSE(j.contains("new"));
    EXPECT_EQ(copy.at("k29"), 29);
    copy.erase("new");
    EXPECT_EQ(copy, j);
    // An existing key is updated in place, a new one goes to the end.
    j.update(Json::parse(R"({"k1":"updated","k99":1})"));
    EXPECT_EQ(j["k1"], "updated");
    EXPECT_EQ(Keys(j).back(), "k99");
    j.clear();
    EXPECT_TRUE(j.empty());
    // k7 was present before the clear, so a stale lookup entry would show up here.
    j["k7"] = 7;
    EXPECT_EQ(j.dump(), R"({"k7":7})");
    EXPECT_EQ((Json{{"z", 1}, {"a", 2}}).dump(), R"({"z":1,"a":2})");
}
