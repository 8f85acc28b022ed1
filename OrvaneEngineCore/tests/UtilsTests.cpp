/*
 * Checks the general helpers: seeded random numbers, property text, hex, enum masks, sorting and
 * shuffling, the combiner for asynchronous steps, and serialising. The sample types are described
 * with the reflection macros, and the enum, serialising and set-by-name tests work through those
 * descriptions. Where a result depends on random draws from a seed, the test either compares with
 * fixed numbers or replays the draws on a second generator with the same seed.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/VaryingVar.h"
#include "OrvaneEngineCore/Containers/ReadonlyArray.h"
#include "OrvaneEngineCore/Utils/AsyncCombiner.h"
#include "OrvaneEngineCore/Utils/OVRandom.h"
#include "OrvaneEngineCore/Utils/OVUtils.h"
#include "Platform/Reflect/Reflect.h"

using namespace OrvaneEngineCore;

namespace UtilsSample {
// The unsigned base type gives room for the top bit, and AB overlaps A and B, so mask tests meet
// both a combined member and the highest bit.
enum class Flags : uint32_t { None = 0, A = 1, B = 2, C = 4, AB = 3, High = 0x80000000u };
ORVANE_REFLECT_ENUM(Flags) {
    // High is described first although its value is the largest, so a result in value order cannot
    // come from the order of description.
    b.Member("High", Flags::High);
    b.Member("None", Flags::None);
    b.Member("A", Flags::A);
    b.Member("B", Flags::B);
    b.Member("C", Flags::C);
    b.Member("AB", Flags::AB);
}
// Left without a description on purpose of the mask test, which expects no members for it.
enum class Bare { X = 1 };

struct Part {
    int id = 0;
    std::string label;
};
ORVANE_REFLECT(Part) {
    b.Field(ORVANE_F(id));
    b.Field(ORVANE_F(label));
}
// One field for each kind the serialiser has to carry: numbers of several widths, a flag, an
// optional text, an enum, a list, an object and a list of objects.
struct Record {
    int32_t level = 0;
    uint64_t big = 0;
    double ratio = 0;
    float scale = 0;
    bool on = false;
    std::optional<std::string> note;
    Flags flags = Flags::None;
    std::vector<int> values;
    std::shared_ptr<Part> part;
    // Entries may be null, and a null must come back in its place.
    std::vector<std::shared_ptr<Part>> parts;
};
ORVANE_REFLECT(Record) {
    // Fields are written in the order described here. The hand-built byte block in the serialising
    // test depends on that order.
    b.Field(ORVANE_F(level));
    b.Field(ORVANE_F(big));
    b.Field(ORVANE_F(ratio));
    b.Field(ORVANE_F(scale));
    b.Field(ORVANE_F(on));
    b.Field(ORVANE_F(note));
    b.Field(ORVANE_F(flags));
    b.Field(ORVANE_F(values));
    b.Field(ORVANE_F(part));
    b.Field(ORVANE_F(parts));
}
}  // namespace UtilsSample

using namespace UtilsSample;

TEST(OVRandom, SequencesFromSeeds) {
    struct Row {
        int seed;
        int expected[3];
    } rows[] = {{1, {520949737, 1831876918, 1346630739}}, {0, {520932930, 2109814277, 1372167785}}};
    for (auto& r : rows) {
        OVRandom random(r.seed);
        for (int e : r.expected) EXPECT_EQ(random.randomInt(), e) << "seed " << r.seed;
    }
    OVRandom again(1);
    again.randomInt();
    // After a draw the seed equals the number just drawn, so reading it tells how far the
    // generator has moved.
    EXPECT_EQ(again.getSeed(), 520949737);
    again.setSeed(1);
    EXPECT_EQ(again.randomInt(), 520949737);
}

TEST(OVRandom, Ranges) {
    OVRandom r(7);
    const int before = r.getSeed();
    EXPECT_EQ(r.randomValue(5, 5), 5);
    // Equal bounds return the bound and leave the sequence where it was, so code that replays
    // draws must not count this call.
    EXPECT_EQ(r.getSeed(), before);  // no draw
    std::map<int, int> seen;
    for (int i = 0; i < 2000; ++i) {
        // The bounds are given in reverse and must be put in order. Both ends can occur, which
        // makes 9 - 3 + 1 = 7 different values.
        int v = r.randomValue(9, 3);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 9);
        ++seen[v];
    }
    EXPECT_EQ(seen.size(), 7u);
    // The widest range does not overflow.
    for (int i = 0; i < 100; ++i) {
        int v = r.randomValue(INT_MIN, INT_MAX);
        (void)v;
    }
    OVRandom one(1);
    // The first draw for seed 1 is added to the lower bound: -2147483648 + 520949737 =
    // -1626533911. The width of this range does not fit in an int.
    EXPECT_EQ(one.randomValue(INT_MIN, INT_MAX), static_cast<int>(int64_t{INT_MIN} + 520949737));
    OVRandom f(1);
    // The divisor here is 2147483648, while the double range below uses 2147483647, so the two
    // forms are not interchangeable.
    EXPECT_FLOAT_EQ(f.randomFloat(), 520949737.0f / 2147483648.0f);
    OVRandom d(1);
    // The fraction is about 0.2426 and the range 2 wide, giving roughly 2.485.
    EXPECT_DOUBLE_EQ(d.randomValue(2.0, 4.0), 2.0 + 520949737 / 2147483647.0 * 2.0);
}

TEST(OVUtils, PropFormatAndPropAdd) {
    struct Row {
        const char* v;
        float expected;
    } rows[] = {
        {"+10%", 205},   // 10 x 0.01 x 50 = 5, added to 200
        {"-10%%", 180},  // 200 less 10 x 0.01 x 200
        {"7", 7},
        {"+7", 207},
        {"-7", 193},
        {"+25%", 212},   // 12.5 rounds to the even 12
        {"+30%", 215},   // 15
    };
    // A sign makes the text a change to 200, and without one the number stands for itself. A
    // single % takes its share of 50, a double %% of 200.
    for (auto& r : rows) EXPECT_FLOAT_EQ(OVUtils::PropFormat(r.v, 200, 50, 0.01f), r.expected) << r.v;
    // With no base values given, the number comes back as written, without rounding.
    EXPECT_FLOAT_EQ(OVUtils::PropFormat("12.5%%"), 12.5f);
    EXPECT_EQ(OVUtils::PropAdd("1.5", "2"), "3.5");
    // The sum carries a single % even though one operand ends in two.
    EXPECT_EQ(OVUtils::PropAdd("1.5%%", "2%"), "3.5%");
    EXPECT_THROW(OVUtils::PropFormat("abc"), FormatException);
}

TEST(OVUtils, HexRoundTrip) {
    std::vector<uint8_t> bytes{10, 255};
    // Each byte becomes two upper-case digits and a space, the last byte included, and the parser
    // takes that same form.
    EXPECT_EQ(OVUtils::ToHexString(bytes), "0A FF ");
    EXPECT_EQ(OVUtils::FromHexString("0A FF "), bytes);
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(OVUtils::FromHexString(OVUtils::ToHexString(all)), all);
    EXPECT_EQ(OVUtils::ToHexString(all, 3, 5), "03 04 ");  // the third argument is an end position
    // An empty span is valid and gives an empty text.
    EXPECT_EQ(OVUtils::ToHexString(all, 5, 5), "");
    EXPECT_TRUE(OVUtils::FromHexString("").empty());
    EXPECT_THROW(OVUtils::FromHexString("0G "), FormatException);
    // The end position 3 lies past the two bytes and is refused, not shortened.
    EXPECT_THROW(OVUtils::ToHexString(bytes, 0, 3), IndexOutOfRangeException);
}

TEST(OVUtils, EnumsAndMasks) {
    using F = Flags;
    EXPECT_EQ(OVUtils::MaskToEnums<F>(0), std::vector<F>{F::None});
    // A member is listed when all its bits are in the mask. For 3 that holds for None, A, B and
    // AB, but not for C, which is 4.
    EXPECT_EQ(OVUtils::MaskToEnums<F>(3), (std::vector<F>{F::None, F::A, F::B, F::AB}));
    // The list is in unsigned value order: AB (3) stands before C (4), and High comes last.
    EXPECT_EQ(OVUtils::MaskToEnums<F>(0xFFFFFFFFu), (std::vector<F>{F::None, F::A, F::B, F::AB, F::C, F::High}));
    std::vector<F> parts{F::A, F::C, F::High};
    EXPECT_EQ(OVUtils::CombineMask<F>(parts), 0x80000005u);
    // The top bit must widen as unsigned; sign extension would give 0xFFFFFFFF80000005.
    EXPECT_EQ(OVUtils::CombineMaskLong<F>(parts), 0x80000005ull);
    EXPECT_EQ(OVUtils::EnumParse<F>(4), F::C);
    // A number without a member passes through unchanged, whereas an unknown name throws. Names
    // are case-sensitive.
    EXPECT_EQ(static_cast<int>(OVUtils::EnumParse<F>(64)), 64);
    EXPECT_EQ(OVUtils::EnumParse<F>("AB"), F::AB);
    EXPECT_THROW(OVUtils::EnumParse<F>("ab"), ArgumentException);
    EXPECT_EQ(OVUtils::StringEnumParse(F::B), "B");
    // A value without a name gives no text at all, which callers can tell from an empty one.
    EXPECT_EQ(OVUtils::StringEnumParse(static_cast<F>(64)), std::nullopt);
    EXPECT_TRUE(OVUtils::MaskToEnums<Bare>(1).empty());  // members unknown without a description
    EXPECT_TRUE(OVUtils::IsNullOrEmpty(std::optional<std::string>()));
    EXPECT_TRUE(OVUtils::IsNullOrEmpty(""));
    EXPECT_FALSE(OVUtils::IsNullOrEmpty("x"));
}

TEST(OVUtils, SortsKeepEqualElementsInOrder) {
    struct E {
        int key;
        char tag;
    };
    std::vector<E> a{{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    // The comparison returns a signed difference. The two keys of 1 give 0 and must not be
    // swapped, so b stays ahead of d.
    OVUtils::BubbleSort(a, [](const E& x, const E& y) { return x.key - y.key; });
    std::string order;
    for (auto& e : a) order += e.tag;
    EXPECT_EQ(order, "bdca");
    std::vector<int> b{4, 1, 3, 1, 2};
    // A yes-or-no comparison works as well: true means the pair is out of order, and equal values
    // give false.
    OVUtils::BubbleSort(b, [](int x, int y) { return x > y; });
    EXPECT_EQ(b, (std::vector<int>{1, 1, 2, 3, 4}));
}

TEST(OVUtils, Shuffles) {
    std::vector<int> one{5};
    OVUtils::RamdomSort(one);
    EXPECT_EQ(one, std::vector<int>{5});
    // The platform form is unbiased: a two-element list is not always swapped.
    int swapped = 0;
    for (int i = 0; i < 400; ++i) {
        std::vector<int> two{1, 2};
        OVUtils::RamdomSort(two);
        swapped += two[0] == 2;
    }
    // About 200 swaps are expected with a standard deviation of 10, so both limits lie ten
    // deviations away and a fair shuffle practically cannot fail.
    EXPECT_GT(swapped, 100);
    EXPECT_LT(swapped, 300);
    // The generator form follows the seed: partner j = randomValue(0, n - 1) for i = 0, 1, 2.
    std::vector<int> three{0, 1, 2};
    OVRandom r(1);
    OVUtils::RamdomSort(three, r);
    OVRandom check(1);
    std::vector<int> expected{0, 1, 2};
    // Replays the shuffle with the same seed. The partner comes from the whole list at every step,
    // so an element may be swapped with itself or moved more than once.
    for (int i = 0; i < 3; ++i) std::swap(expected[i], expected[check.randomValue(0, 2)]);
    EXPECT_EQ(three, expected);
}

TEST(AsyncCombiner, ProgressAndCallbackOrder) {
    auto combiner = std::make_shared<AsyncCombiner>();
    std::vector<float> progress;
    std::string calls;
    // Receives finished handles divided by created handles, once per report.
    combiner->ProgressBack(CallBack<float>("progress", [&](float p) { progress.push_back(p); }));
    auto h1 = combiner->CreateAsyncHandle();
    auto h2 = combiner->CreateAsyncHandle();
    auto h3 = combiner->CreateAsyncHandle();
    combiner->AddCompletionCall(CallBack<>("first", [&] {
        // The closure captures the shared pointer by reference, so the combiner does not keep
        // itself alive through its own queue.
        calls += "1";
        combiner->AddCompletionCall(CallBack<>("queued by first", [&] { calls += "q"; }));
    }));
    combiner->AddCompletionCall(CallBack<>("second", [&] { calls += "2"; }));
    h1.Finish();
    // Handles may finish in any order; with h2 still open, no completion call may run yet.
    h3.Finish();
    EXPECT_EQ(calls, "");
    h2.Finish();
    EXPECT_EQ(progress, (std::vector<float>{1.0f / 3, 2.0f / 3, 1.0f}));
    // The call queued by the first one runs in the same pass, but behind those already waiting.
    EXPECT_EQ(calls, "12q");
    combiner->AddCompletionCall(CallBack<>("late", [&] { calls += "L"; }));
    // A call added after completion stays queued until the combiner is refreshed or another report
    // arrives.
    EXPECT_EQ(calls, "12q");
    combiner->RefreshAsyncHandles();
    EXPECT_EQ(calls, "12qL");
    h1.Finish();  // a second report counts again
    EXPECT_FLOAT_EQ(progress.back(), 4.0f / 3);
    EXPECT_EQ(&h1.Combiner(), combiner.get());

    AsyncCombiner empty;
    bool ran = false;
    empty.AddCompletionCall(CallBack<>("x", [&] { ran = true; }));
    // With no handles there is nothing to wait for, so a refresh counts as completion.
    empty.RefreshAsyncHandles();
    EXPECT_TRUE(ran);
    auto only = empty.CreateAsyncHandle();
    empty.ProgressBack(CallBack<float>("p", [&](float p) { progress.push_back(p); }));
    only.Finish();
    only.Finish();
    EXPECT_FLOAT_EQ(progress.back(), 2.0f);
}

TEST(OVUtils, SerialisePassThroughOverRegisteredTypes) {
    auto rec = std::make_shared<Record>();
    rec->level = -3;
    // All 64 bits are set, so passing the value through a double or a signed type on the way would
    // be noticed.
    rec->big = 0xFFFFFFFFFFFFFFFFull;
    rec->ratio = 0.25;
    rec->scale = 1.5f;
    rec->on = true;
    rec->note = "中文";
    rec->flags = Flags::AB;
    rec->values = {1, 2, 3};
    rec->part = std::make_shared<Part>(Part{7, "p"});
    rec->parts = {std::make_shared<Part>(Part{8, "q"}), nullptr};

    std::vector<uint8_t> stream(100, 0xEE);  // a reused stream with old content
    ObjectSerializer serializer;
    // An empty reference gives no bytes, not an empty block.
    EXPECT_EQ(OVUtils::DoSerializeObject(stream, serializer, {}), std::nullopt);
    auto bytes = OVUtils::DoSerializeObject(stream, serializer, Platform::Reflect::MakeRef(rec));
    ASSERT_TRUE(bytes);
    // The stream is cut to what was written, so none of the old 100 bytes trail the data.
    EXPECT_EQ(bytes->size(), stream.size());

    // The serialiser has been given the Record type by now, which is why the later calls can leave
    // the type out.
    auto back = OVUtils::DoDeserializeObject(stream, serializer, bytes, &Platform::Reflect::TypeOf<Record>());
    auto r = back.Cast<Record>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->level, -3);
    EXPECT_EQ(r->big, rec->big);
    EXPECT_EQ(r->ratio, 0.25);
    EXPECT_EQ(r->scale, 1.5f);
    EXPECT_TRUE(r->on);
    EXPECT_EQ(r->note, "中文");
    EXPECT_EQ(r->flags, Flags::AB);
    EXPECT_EQ(r->values, (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(r->part);
    EXPECT_EQ(r->part->label, "p");
    ASSERT_EQ(r->parts.size(), 2u);
    EXPECT_EQ(r->parts[0]->id, 8);
    EXPECT_EQ(r->parts[1], nullptr);
    // Absent bytes give an empty reference without an error.
    EXPECT_FALSE(OVUtils::DoDeserializeObject(stream, serializer, std::nullopt));

    // Bytes that do not fit the bound type are refused: short, oversized counts, trailing data.
    auto cut = *bytes;
    cut.resize(cut.size() - 3);
    EXPECT_THROW(OVUtils::DoDeserializeObject(stream, serializer, cut), BrokenDataException);
    auto longer = *bytes;
    longer.push_back(0);
    EXPECT_THROW(OVUtils::DoDeserializeObject(stream, serializer, longer), BrokenDataException);
    // Makes 42 zero bytes: four numbers of 8 each, even for the 32-bit fields, then 1, 1 and 8.
    // The next bytes are read as the count of values, so a change to the fields before it changes
    // this size.
    std::vector<uint8_t> hugeCount(8 * 4 + 1 + 1 + 8, 0);  // numbers, `on`, `note` absent, `flags`
    for (int i = 0; i < 4; ++i) hugeCount.push_back(0xFF);  // `values`: a count beyond the data
    EXPECT_THROW(OVUtils::DoDeserializeObject(stream, serializer, hugeCount), BrokenDataException);
    ObjectSerializer unbound;
    // The bytes are intact, but this serialiser has no type to read them into, so the error
    // differs from the one for broken data.
    EXPECT_THROW(OVUtils::DoDeserializeObject(stream, unbound, bytes), InvalidOperationException);
}

namespace {
// Unrelated to the configuration types: a GetValue method taking the given argument is enough for
// the helper.
struct Varying {
    double base;
    double GetValue(int level) const { return base * level; }
};
}  // namespace

TEST(OVUtils, ValuesOfVaryingNumberArrays) {
    auto a = std::make_shared<Varying>(Varying{1.5});
    auto b = std::make_shared<Varying>(Varying{2});
    std::vector<std::shared_ptr<Varying>> flat{a, b};
    EXPECT_EQ(OVUtils::GetValue(flat, 2), (std::vector<double>{3, 4}));
    ReadonlyArray<ReadonlyArray<std::shared_ptr<Varying>>> nested{ReadonlyArray<std::shared_ptr<Varying>>{a},
                                                                 ReadonlyArray<std::shared_ptr<Varying>>{b, a}};
    // The result keeps the shape of the input, and a, held by both rows, is evaluated in each: 1.5
    // x 10 = 15.
    EXPECT_EQ(OVUtils::GetValue(nested, 10), (std::vector<std::vector<double>>{{15}, {20, 15}}));
    flat.push_back(nullptr);
    // One null element fails the whole call; no partial list comes back.
    EXPECT_THROW(OVUtils::GetValue(flat, 1), ArgumentException);
}

TEST(OVUtils, SetCfgValueByFieldName) {
    auto row = std::make_shared<Record>();
    // The field is found by its described name, so a field left out of the description could not
    // be set this way.
    OVUtils::SetCfgValue(row, "level", Platform::Reflect::Value::Int(12));
    OVUtils::SetCfgValue(row, "note", Platform::Reflect::Value::String("n"));
    EXPECT_EQ(row->level, 12);
    EXPECT_EQ(row->note, "n");
    EXPECT_THROW(OVUtils::SetCfgValue(row, "missing", Platform::Reflect::Value::Int(1)), ArgumentException);
    // A value of the wrong kind is refused with the same exception as an unknown name.
    EXPECT_THROW(OVUtils::SetCfgValue(row, "level", Platform::Reflect::Value::String("x")), ArgumentException);
}

TEST(OVUtils, ValuesOfTheConfigurationVaryingNumbers) {
    std::vector<std::shared_ptr<IVaryingNumber>> numbers{std::make_shared<IVaryingNumber>(2.5),
                                                         std::make_shared<IVaryingNumber>(4.0)};
    // These numbers are built from constants, and evaluating them with the default argument gives
    // the constants back.
    EXPECT_EQ(OVUtils::GetValue(numbers, VaryingExtension::DefaultEx()), (std::vector<double>{2.5, 4.0}));
    ReadonlyArray<std::shared_ptr<IVaryingNumber>> view(numbers);
    // The read-only array takes the same path as the vector and must give equal values.
    EXPECT_EQ(OVUtils::GetValue(view, VaryingExtension::DefaultEx()), (std::vector<double>{2.5, 4.0}));
}
