// The general helpers: number reading, array helpers and the in-place quicksort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "OrvaneClient/FrameWork/ClassStaticEx.h"

namespace {

using FrameWork::ClassStaticEx;

// One text is read by every number reader. An integer reader accepts surrounding blanks, one sign
// and digits, and gives 0 for anything else or for a value outside its type; the float and double
// readers also take a fraction and an exponent.
TEST(ClassStaticEx, NumbersReadOrGiveZero) {
    // int64_t holds the expected values of all the integer readers, from negative longs to the
    // upper half of the unsigned int.
    struct Row {
        const char* text;
        int64_t asInt, asUInt, asByte, asShort, asLong;
        double asFloat, asDouble;
    };
    // Rows sit on both sides of the type limits. "256" is 0 as a byte but 256 as a short;
    // "2147483648" is 0 as an int but fits the unsigned int; "9223372036854775808" is one past the
    // long and gives 0 in every integer column. "2147483647" as a float becomes 2147483648, the
    // nearest value a float can hold.
    const Row rows[] = {
        {"12ab", 0, 0, 0, 0, 0, 0, 0},
        {" 42 ", 42, 42, 42, 42, 42, 42, 42},
        {"\t-7\n", -7, 0, 0, -7, -7, -7, -7},
        {"+8", 8, 8, 8, 8, 8, 8, 8},
        {"-0", 0, 0, 0, 0, 0, -0.0, -0.0},
        {"2147483647", 2147483647, 2147483647, 0, 0, 2147483647, 2147483648.0, 2147483647},
        {"2147483648", 0, 2147483648, 0, 0, 2147483648, 2147483648.0, 2147483648},
        {"-2147483649", 0, 0, 0, 0, -2147483649LL, -2147483648.0, -2147483649.0},
        {"255", 255, 255, 255, 255, 255, 255, 255},
        {"256", 256, 256, 0, 256, 256, 256, 256},
        {"32768", 32768, 32768, 0, 0, 32768, 32768, 32768},
        {"9223372036854775808", 0, 0, 0, 0, 0, 9223372036854775808.0, 9223372036854775808.0},
        {"", 0, 0, 0, 0, 0, 0, 0},
        {"   ", 0, 0, 0, 0, 0, 0, 0},
        {"- 5", 0, 0, 0, 0, 0, 0, 0},
        {"1 2", 0, 0, 0, 0, 0, 0, 0},
        {"0x10", 0, 0, 0, 0, 0, 0, 0},
        {"1.5", 0, 0, 0, 0, 0, 1.5, 1.5},
        {" -.25 ", 0, 0, 0, 0, 0, -0.25, -0.25},
        {"3.", 0, 0, 0, 0, 0, 3, 3},
        {"1e3", 0, 0, 0, 0, 0, 1000, 1000},
        {"2.5E-2", 0, 0, 0, 0, 0, 0.025f, 0.025},
        {"1e+2", 0, 0, 0, 0, 0, 100, 100},
        {".", 0, 0, 0, 0, 0, 0, 0},
        {"1e", 0, 0, 0, 0, 0, 0, 0},
        {"e5", 0, 0, 0, 0, 0, 0, 0},
        {"1,5", 0, 0, 0, 0, 0, 0, 0},
        {"Infinity", 0, 0, 0, 0, 0, 0, 0},
        {"NaN", 0, 0, 0, 0, 0, 0, 0},
        {"1e39", 0, 0, 0, 0, 0, 0, 1e39},  // past the 32-bit float's range
        {"1e309", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Quoted so that blank and empty texts can be told apart in a failure.
        SCOPED_TRACE(std::string("\"") + r.text + "\"");
        EXPECT_EQ(ClassStaticEx::ToInt(r.text), r.asInt);
        EXPECT_EQ(ClassStaticEx::ToUInt(r.text), r.asUInt);
        EXPECT_EQ(ClassStaticEx::ToByte(r.text), r.asByte);
        EXPECT_EQ(ClassStaticEx::ToShort(r.text), r.asShort);
        EXPECT_EQ(ClassStaticEx::ToLong(r.text), r.asLong);
        EXPECT_EQ(ClassStaticEx::ToFloat(r.text), static_cast<float>(r.asFloat));
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the "-0" row does not check the sign of the
        // zero.
        EXPECT_EQ(ClassStaticEx::ToDouble(r.text), r.asDouble);
    }
    // The float reads the text itself, not a rounded double (the double nearest this text lies
    // exactly halfway between two floats and would round to the lower).
    EXPECT_EQ(ClassStaticEx::ToFloat("1.00000005960464477539062500000001"), std::nextafter(1.0f, 2.0f));
}

TEST(ClassStaticEx, TextsAndArrays) {
    // A null pointer, an absent optional and an empty string count as empty; a single blank does
    // not.
    EXPECT_TRUE(ClassStaticEx::IsNullOrEmpty(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(ClassStaticEx::IsNullOrEmpty(std::optional<std::string>()));
    EXPECT_TRUE(ClassStaticEx::IsNullOrEmpty(std::string()));
    EXPECT_FALSE(ClassStaticEx::IsNullOrEmpty(" "));

    // The separator stands only between elements, and an empty element keeps its place: "a", "",
    // "c" gives "a||c".
    EXPECT_EQ(ClassStaticEx::ToString(std::vector<int>{}, ','), "");
    EXPECT_EQ(ClassStaticEx::ToString(std::vector<int>{7}, ','), "7");
    EXPECT_EQ(ClassStaticEx::ToString(std::vector<std::string>{"a", "", "c"}, '|'), "a||c");
    EXPECT_EQ(ClassStaticEx::ToString(std::vector<bool>{true, false}, ';'), "True;False");

    std::vector<int> v{1, 2};
    // Appends to the first argument in place and returns a reference to it, hence the address
    // check.
    auto& grown = ClassStaticEx::Concat(v, {3});
    EXPECT_EQ(&grown, &v);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
    // Source and target are the same vector, so growth may move the elements being read, and the
    // end must be the old one: three elements become six, not an endless run.
    ClassStaticEx::Concat(v, v);  // itself
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 1, 2, 3}));

    using Inner = std::shared_ptr<std::vector<int>>;
    auto outer = std::make_shared<std::vector<Inner>>(std::vector<Inner>{std::make_shared<std::vector<int>>(1, 5)});
    // Only the outer array is copied. The inner pointer is shared, so the 9 written through
    // `outer` below is also seen through `clone`.
    auto clone = ClassStaticEx::ShallowClone(outer);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone, outer);
    EXPECT_EQ((*clone)[0], (*outer)[0]);  // the same inner array
    (*(*outer)[0])[0] = 9;
    EXPECT_EQ((*(*clone)[0])[0], 9);
    // A null array clones to null.
    EXPECT_FALSE(ClassStaticEx::ShallowClone(std::shared_ptr<std::vector<int>>()));

    // v is 1, 2, 3, 1, 2, 3 here, so trading places 0 and 2 puts 3 in front.
    ClassStaticEx::swap(v, 0, 2);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[2], 1);
}

// Sorted by key; the tag shows that equal keys may trade places, which is allowed.
struct Item {
    int key;
    int tag;
};
// Compares instead of subtracting, so no pair of keys can overflow. The tag plays no part.
int ByKey(const Item& a, const Item& b) { return a.key < b.key ? -1 : a.key > b.key ? 1 : 0; }

// Sorts the same random items as a vector and as a List, first whole and then over an inner range,
// with sizes that include the empty and the one-element case.
TEST(ClassStaticEx, SortsArraysListsAndRanges) {
    // A fixed seed, so a failure repeats with the same items.
    std::mt19937 rng(11);
    for (int n : {0, 1, 2, 3, 7, 64, 1000}) {
        for (int keys : {2, 1000000}) {  // many equal keys, then nearly none
            SCOPED_TRACE(std::to_string(n) + " elements, " + std::to_string(keys) + " keys");
            std::vector<Item> items(n);
            for (int i = 0; i < n; ++i) items[i] = {static_cast<int>(rng() % keys), i};
            // `to` is exclusive here, while the upper bound given to sort is inclusive; that is
            // why the range checks pass high + 1.
            auto sortedKeys = [](const auto& c, int from, int to) {
                return std::is_sorted(c.begin() + from, c.begin() + to, [](const Item& a, const Item& b) { return a.key < b.key; });
            };
            // Tags are unique within one run, so comparing the sorted pairs shows a lost or
            // doubled element even among equal keys.
            auto multiset = [](std::vector<Item> c) {
                std::vector<std::pair<int, int>> out;
                for (const auto& i : c) out.emplace_back(i.key, i.tag);
                std::sort(out.begin(), out.end());
                return out;
            };

            auto array = items;
            ClassStaticEx::sort<Item>(array, ByKey);
            EXPECT_TRUE(sortedKeys(array, 0, n));
            EXPECT_EQ(multiset(array), multiset(items));

            Platform::List<Item> list(items.begin(), items.end());
            ClassStaticEx::SafeSort<Item>(list, ByKey);
            EXPECT_TRUE(sortedKeys(list, 0, n));

            // With fewer than three elements there is no inner range with an element left over on
            // each side.
            if (n < 3) continue;
            // For n = 7 this sorts indices 1 to 5 and leaves 0 and 6 alone; for n = 3 the range is
            // the single index 1.
            const int low = 1, high = n - 2;
            auto ranged = items;
            ClassStaticEx::sort<Item>(ranged, low, high, ByKey);
            EXPECT_TRUE(sortedKeys(ranged, low, high + 1));
            // The tag is compared because an equal key from inside the range could otherwise take
            // this place unnoticed.
            EXPECT_EQ(ranged.front().tag, items.front().tag);  // outside the range: untouched
            EXPECT_EQ(ranged.back().tag, items.back().tag);
            Platform::List<Item> rangedList(items.begin(), items.end());
            ClassStaticEx::SafeSort<Item>(rangedList, low, high, ByKey);
            EXPECT_TRUE(sortedKeys(rangedList, low, high + 1));
        }
    }

    // low0 >= high0 does nothing, even with indices outside the array.
    std::vector<int> few{3, 2, 1};
    // Subtraction is enough for these small values; it could overflow for large ones of opposite
    // sign.
    auto compare = [](const int& a, const int& b) { return a - b; };
    ClassStaticEx::sort<int>(few, 2, 0, compare);
    ClassStaticEx::sort<int>(few, 1, 1, compare);
    ClassStaticEx::sort<int>(few, 9, 9, compare);
    EXPECT_EQ(few, (std::vector<int>{3, 2, 1}));
    // A range past the array is refused before anything moves.
    EXPECT_THROW(ClassStaticEx::sort<int>(few, 0, 3, compare), OrvaneEngineCore::IndexOutOfRangeException);
    // The lower bound is checked as well as the upper one, and the array below shows that neither
    // refusal moved an element.
    EXPECT_THROW(ClassStaticEx::sort<int>(few, -1, 1, compare), OrvaneEngineCore::IndexOutOfRangeException);
    EXPECT_EQ(few, (std::vector<int>{3, 2, 1}));
}

// A comparison that answers at random stays inside the array (no order can be expected).
TEST(ClassStaticEx, SortStaysInsideTheArrayForAnyComparison) {
    std::mt19937 rng(5);
    for (int n : {2, 5, 100}) {
        std::vector<int> v(n);
        // Filled with 0 to n - 1, so after std::sort v[i] == i holds only if the shuffled array
        // still has each value exactly once.
        for (int i = 0; i < n; ++i) v[i] = i;
        // Gives -1, 0 or 1 at random, even for the same pair asked twice, so a scan cannot count
        // on the comparison to stop it at the ends.
        ClassStaticEx::sort<int>(v, [&](const int&, const int&) { return static_cast<int>(rng() % 3) - 1; });
        std::sort(v.begin(), v.end());
        for (int i = 0; i < n; ++i) EXPECT_EQ(v[i], i);
    }
}

}  // namespace
