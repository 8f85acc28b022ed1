// Term values: writer forms, readers over the standard and value forms (the fixture table made
// by the Erlang peer), value texts, tuple texts, accessors and broken input.
#include <malloc.h>

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "ErlTestSupport.h"
#include "OrvaneClient/Net/ErlKVMessage.h"
#include "OrvaneClient/Net/ErlTermPool.h"
#include "OrvaneClient/Net/OVUtils.h"
#include "OrvaneClient/Net/OrvaneCoreByteKit.h"

using namespace ErlTest;
using OrvaneCore::OVUtils;
using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::BrokenDataException;
using OrvaneEngineCore::IndexOutOfRangeException;
using OrvaneEngineCore::InvalidOperationException;

namespace {

ErlTypePtr Int(int v) { return std::make_shared<ErlInt>(v); }
ErlTypePtr Byte(int v) { return std::make_shared<ErlByte>(v); }
ErlTypePtr Atom(const std::string& s) { return std::make_shared<ErlAtom>(s); }
ErlTypePtr Str(const std::string& s) { return std::make_shared<ErlString>(s); }
ErlTypePtr Tuple(ErlTypeArray a) { return std::make_shared<ErlArray>(std::move(a)); }
ErlTypePtr List(ErlTypeArray a) { return std::make_shared<ErlList>(std::move(a)); }
ErlTypePtr Binary(const std::string& hex) {
    return std::make_shared<ErlByteArray>(std::make_shared<ByteBuffer>(Unhex(hex)));
}

// Writes the term into a fresh buffer and gives its bytes as spaced hex, the notation of the
// tables below.
std::string Written(const ErlTypePtr& term) {
    ByteBuffer b;
    term->bytesWrite(b);
    return Hex(b);
}

// A nested term (natureAnalyse) or a message value (after its u16 length).
ErlTypePtr ReadNested(ByteBuffer& b) { return OrvaneCoreByteKit::natureAnalyse(b); }
// The message object is only there to lend its reader; nothing is kept from it.
ErlTypePtr ReadValue(ByteBuffer& b) { return ErlKVMessage().bytesReadValue(b); }

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(ErlTermForms, ByteVectorsBothWays) {
    // All slots share a single term, which is enough here because writing does not change it.
    ErlTypeArray t255(255, Byte(1)), t256(256, Byte(1));
    // Bytes, integers, longs, strings and binaries are written as a two-byte length, then the tag,
    // then the data, and the length counts the tag: 7 gives 00 02 61 07, and the empty string 00
    // 01 6B. Atoms, tuples and lists start with their tag. An empty binary, atom, list or tuple
    // shrinks to the nil tag 6A, so its type is lost on the wire.
    struct Row {
        const char* name;
        ErlTypePtr term;
        std::string bytes;
    } written[] = {
        {"empty string", Str(""), "00 01 6B"},
        {"empty binary", std::make_shared<ErlByteArray>(), "6A"},
        {"empty binary buffer", Binary(""), "6A"},
        {"empty atom", Atom(""), "6A"},
        {"empty list", List({}), "6A"},
        {"empty tuple", std::make_shared<ErlArray>(), "6A"},
        {"nil", std::make_shared<ErlNullList>(), "6A"},
        {"byte", Byte(7), "00 02 61 07"},
        {"int", Int(-300), "00 05 62 FF FF FE D4"},
        {"string", Str("abc"), "00 04 6B 61 62 63"},
        {"utf8 string", Str("\xE4\xB8\xAD"), "00 04 6B E4 B8 AD"},
        {"binary", Binary("01 02"), "00 03 6D 01 02"},
        {"atom", Atom("abc"), "64 00 03 61 62 63"},
        {"latin1 atom", Atom("caf\xC3\xA9"), "64 00 04 63 61 66 E9"},
        {"long -300", std::make_shared<ErlLong>(-300), "00 05 6E 02 01 2C 01"},
        {"long 0", std::make_shared<ErlLong>(0), "00 04 6E 01 00 00"},
        {"long min", std::make_shared<ErlLong>(std::numeric_limits<int64_t>::min()),
         "00 0B 6E 08 01 00 00 00 00 00 00 00 80"},
        {"list with absent", List({Byte(1), nullptr}), "6C 00 00 00 02 00 02 61 01 6A 6A"},
        {"tuple with absent", Tuple({Atom("a"), nullptr}), "68 02 64 00 01 61 6A"},
    };
    // A long is a byte count, a sign and the magnitude with its low byte first: -300 is 02 01 2C
    // 01, since 300 is 0x012C. Even 0 keeps one magnitude byte.
    for (auto& row : written) EXPECT_EQ(Written(row.term), row.bytes) << row.name;

    // 255 is the largest count that fits the one byte after tag 68; 256 switches to tag 69 with a
    // four-byte count.
    std::string w255 = Written(Tuple(t255)), w256 = Written(Tuple(t256));
    EXPECT_EQ(w255.substr(0, 5), "68 FF");
    EXPECT_EQ(w256.substr(0, 14), "69 00 00 01 00");
    // Five header bytes, then four for each element: 00 02 61 01.
    EXPECT_EQ(Unhex(w256).size(), 5u + 256 * 4);

    // Read side of the same vectors.
    auto list = BufferOf("6C 00 00 00 02 61 01 61 02 6A");
    auto ints = std::dynamic_pointer_cast<ErlList>(ReadNested(list));
    ASSERT_TRUE(ints);
    // Only integers were read, so the list counts as a string and each number is one character.
    // ToBytes gives UTF-16 with the low byte first: 1 becomes 01 00.
    EXPECT_TRUE(ints->isString);
    EXPECT_EQ(ints->getValueString(), std::string("\x01\x02"));
    EXPECT_EQ(Hex(ints->ToBytes()), "01 00 02 00");

    auto withAtom = BufferOf("6C 00 00 00 02 61 01 64 00 01 61 6A");
    auto mixed = std::dynamic_pointer_cast<ErlList>(ReadNested(withAtom));
    ASSERT_TRUE(mixed);
    // A single atom is enough to make it an ordinary list, printed in brackets.
    EXPECT_FALSE(mixed->isString);
    EXPECT_EQ(mixed->getValueString(), "[1,a]");

    // In the standard form the tag comes first and the length 3 counts only the characters; the
    // value form below puts the length first and counts the tag, so the same text has 4.
    auto standard = BufferOf("6B 00 03 61 62 63");
    EXPECT_EQ(ReadNested(standard)->getValueString(), "abc");
    auto valueForm = BufferOf("00 04 6B 61 62 63");
    EXPECT_EQ(ReadValue(valueForm)->getValueString(), "abc");
    auto big = BufferOf("6E 02 01 2C 01");
    auto minus300 = std::dynamic_pointer_cast<ErlLong>(ReadNested(big));
    ASSERT_TRUE(minus300);
    EXPECT_EQ(minus300->_value, -300);
}

// Rows made by the Erlang peer (term_to_binary, minor version 1); the peer test checks the file
// against a fresh run.
TEST(ErlTermForms, PeerFixtureTableReads) {
    struct Expect {
        std::string cls;  // empty: broken data
        // With cls empty, this tells two cases apart: empty text as well means the read must
        // raise, any text means that it returns no term.
        std::string text;
        int left = 0;     // bytes the reader leaves unread
    };
    // 254 elements with a comma plus the last one without make 255.
    const std::string t255 = "{" + Repeat("1,", 254) + "1}";
    const std::string t256 = "{" + Repeat("1,", 255) + "1}";
    const std::map<std::string, Expect> expected = {
        {"small_int_0", {"ErlByte", "0"}}, {"small_int_255", {"ErlByte", "255"}},
        {"int_256", {"ErlInt", "256"}}, {"int_minus_1", {"ErlInt", "-1"}},
        {"int_max", {"ErlInt", "2147483647"}}, {"int_min", {"ErlInt", "-2147483648"}},
        {"big_1_pos", {"ErlLong", "200"}}, {"big_1_neg", {"ErlLong", "-200"}},
        {"big_2_pos", {"ErlLong", "300"}}, {"big_2_neg", {"ErlLong", "-300"}},
        {"big_3_pos", {"ErlLong", "70000"}}, {"big_3_neg", {"ErlLong", "-70000"}},
        {"big_4_pos", {"ErlLong", "2147483648"}}, {"big_4_neg", {"ErlLong", "-2147483649"}},
        {"big_5_pos", {"ErlLong", "4294967296"}}, {"big_5_neg", {"ErlLong", "-4294967296"}},
        {"big_6_pos", {"ErlLong", "1099511627776"}}, {"big_6_neg", {"ErlLong", "-1099511627781"}},
        {"big_7_pos", {"ErlLong", "281474976710656"}}, {"big_7_neg", {"ErlLong", "-281474976710656"}},
        {"big_8_pos", {"ErlLong", "9223372036854775807"}}, {"big_8_neg", {"ErlLong", "-72057594037927943"}},
        {"big_8_min", {"ErlLong", "-9223372036854775808"}},
        {"big_8_over", {}}, {"big_9", {}},
        {"atom", {"ErlAtom", "abc"}}, {"atom_empty", {"ErlAtom", ""}}, {"atom_latin1", {"ErlAtom", "caf\xC3\xA9"}},
        {"nil", {"ErlNullList", ""}},
        {"string_bytes", {"ErlString", "abc"}}, {"string_nul_first", {"ErlString", "[0,1,2]"}},
        {"list_mixed", {"ErlList", "[1,abc,300]"}},
        {"list_unicode", {"ErlList", "\xE4\xB8\xAD\xE6\x96\x87"}},
        // 128512 is beyond one unit: its 32-bit value as two units, low half first.
        {"list_astral", {"ErlList", std::string("\xEF\x98\x80\x01", 4)}},
        {"list_nested", {"ErlList", "[1,{b,}]"}},
        {"list_improper", {}},
        {"tuple_empty", {"ErlArray", "{}"}}, {"tuple_small", {"ErlArray", "{1,abc,xy}"}},
        {"tuple_255", {"ErlArray", t255}}, {"tuple_256", {"ErlArray", t256}},
        {"tuple_nested", {"ErlArray", "{a,[1,{b,}],{}}"}},
        {"tuple_depth_128", {"ErlArray", Repeat("{", 128) + Repeat("}", 128)}},
        {"tuple_depth_129", {}},
        // The nested binary is read with the value form's step back: the tuple header becomes
        // its length, beyond the bytes left.
        {"tuple_binary", {}},
        // A float gives no term: an empty slot, its 9 bytes left unread.
        {"tuple_float", {"ErlArray", "{}", 9}},
        {"binary_standard", {}},
        {"float", {"", "no term", 9}},
        {"v_byte", {"ErlByte", "7"}}, {"v_int", {"ErlInt", "-300"}},
        {"v_string", {"ErlString", "abc"}}, {"v_string_empty", {"ErlString", ""}},
        {"v_string_utf8", {"ErlString", "\xE4\xB8\xAD\xE6\x96\x87"}},
        {"v_binary", {"ErlByteArray", "[01,02,1515]"}},
        {"v_long_small", {"ErlLong", "-300"}}, {"v_long_big", {"ErlLong", "1099511627776"}},
        {"v_atom", {"ErlAtom", "ok"}}, {"v_nil", {"ErlNullList", ""}},
        {"v_tuple", {"ErlArray", "{ok,1,ab}"}}, {"v_list", {"ErlList", "[1,abc]"}},
        {"v_tuple_binary", {}},
    };

    std::ifstream in(std::string(ORVANE_TEST_DATA) + "/erl_fixtures.tsv");
    ASSERT_TRUE(in) << "fixture table missing";
    std::string line;
    size_t rows = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        // Four columns: the name first, the form in the second and the bytes in the fourth. The
        // third is checked to be there but not used.
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
        ASSERT_EQ(cols.size(), 4u) << line;
        const std::string& name = cols[0];
        auto it = expected.find(name);
        // A row without an expectation fails at once, so new fixtures cannot slip in unchecked.
        ASSERT_NE(it, expected.end()) << "no expectation for " << name;
        ++rows;
        const Expect& e = it->second;
        ByteBuffer b = BufferOf(cols[3]);
        // Rows marked value go through the message reader, which expects a length before the tag;
        // the others are plain nested terms.
        auto read = cols[1] == "value" ? ReadValue : ReadNested;
        // After a raise the read position means nothing, so the check of the unread bytes is
        // skipped.
        if (e.cls.empty() && e.text.empty()) {
            EXPECT_THROW(read(b), BrokenDataException) << name;
            continue;
        }
        ErlTypePtr term = read(b);
        if (e.cls.empty()) {
            EXPECT_FALSE(term) << name;
        } else {
            ASSERT_TRUE(term) << name;
            EXPECT_EQ(term->className(), e.cls) << name;
            EXPECT_EQ(term->getValueString(), e.text) << name;
        }
        // Reading must stop exactly at the end of the term. Only the float cases leave something:
        // their 9 bytes, tag included.
        EXPECT_EQ(b.length(), e.left) << name;
    }
    // Catches the opposite gap, an expectation whose row is no longer in the file.
    EXPECT_EQ(rows, expected.size());
}

TEST(ErlTermForms, MismatchedTagLeavesPositionAndDefault) {
    auto b = BufferOf("61 05");
    ErlInt i;
    i.bytesRead(b);
    EXPECT_EQ(b.position(), 0);
    EXPECT_EQ(i._value, 0);
    // The tag that was found is kept even though it does not fit: 0x61 is 97, while an integer has
    // 0x62.
    EXPECT_EQ(i._tag, 97);

    ErlString s("keep");
    auto other = BufferOf("62 00 00 00 01");
    // Two readers in a row meet the integer tag. Neither may consume it, or the reader that does
    // own the tag would start one byte late.
    s.sampleBytesRead(other);
    s.bytesRead(other);
    EXPECT_EQ(other.position(), 0);
    EXPECT_EQ(s._value, "keep");

    // The tuple reader takes both of its tags.
    EXPECT_TRUE(ErlArray().isTag(104));
    // 104 is 0x68, the form with a one-byte count, and 105 is 0x69, the one with four.
    EXPECT_TRUE(ErlArray().isTag(105));
    EXPECT_FALSE(ErlArray().isTag(106));
}

// Each count or length is held against the bytes that are left: 69 7F FF FF FF asks for 2147483647
// elements with two bytes to go and must raise BrokenDataException. Value lengths must be at least
// 1, because they include the tag.
TEST(ErlTermForms, BrokenInputRaisesBrokenData) {
    // Reader: N nested, V value (after a u16 length), S simpleAnalyse at the buffer's start.
    struct Row {
        const char* name;
        char reader;
        std::string bytes;
    } rows[] = {
        {"nothing", 'N', ""},
        {"tuple without count", 'N', "68"},
        {"tuple negative count", 'N', "69 FF FF FF FF"},
        {"tuple count above bytes left", 'N', "69 7F FF FF FF 61 01"},
        {"tuple element cut off", 'N', "68 02 61 01 62 00"},
        {"list count above bytes left", 'N', "6C 00 00 00 05 61 01"},
        {"list negative count", 'N', "6C 80 00 00 00"},
        {"list without tail", 'N', "6C 00 00 00 01 61 01"},
        {"list with a tuple as tail", 'N', "6C 00 00 00 01 61 01 68 00"},
        {"atom above bytes left", 'N', "64 00 05 61 62"},
        {"standard string above bytes left", 'N', "6B 00 05 61"},
        {"value string length 0", 'V', "00 00 6B"},
        {"value string above bytes left", 'V', "00 09 6B 61"},
        {"value string at the buffer start", 'S', "6B 61 62"},
        {"value binary length 0", 'V', "00 00 6D"},
        {"value binary above bytes left", 'V', "00 05 6D 01"},
        {"long wider than 8 bytes", 'N', "6E 09 00 01 01 01 01 01 01 01 01 01"},
        {"long above bytes left", 'N', "6E 04 00 01"},
        {"long without sign", 'N', "6E 01"},
        {"long 2^63 positive", 'N', "6E 08 00 00 00 00 00 00 00 00 80"},
        {"long beyond -2^63", 'N', "6E 08 01 01 00 00 00 00 00 00 80"},
        {"int cut off", 'N', "62 00 00"},
        {"value cut off in its length", 'V', "00"},
    };
    // The last two long rows lie just outside int64_t: magnitude 2^63 with sign 0 is one above the
    // maximum, and 2^63 + 1 with sign 1 is one below the minimum. 2^63 with sign 1 is valid and
    // reads in the fixture table as big_8_min.
    for (auto& row : rows) {
        ByteBuffer b = BufferOf(row.bytes);
        switch (row.reader) {
            case 'N': EXPECT_THROW(ReadNested(b), BrokenDataException) << row.name; break;
            case 'V': EXPECT_THROW(ReadValue(b), BrokenDataException) << row.name; break;
            // The length of a value string stands in front of its tag. With the tag at position 0
            // there is nothing to step back to, and that must raise instead of reading before the
            // buffer.
            default: EXPECT_THROW(OrvaneCoreByteKit::simpleAnalyse(b), BrokenDataException) << row.name; break;
        }
    }
}

TEST(ErlTermForms, NestedCountsShareTheBytesOfTheOutermostTerm) {
    // Each count fits the bytes left on its own, but absent elements consume nothing, so the
    // inner tuple would claim the outer one's bytes a second time.
    std::vector<uint8_t> bytes = {105, 0, 0, 0, 95, 105, 0, 0, 0, 90, 0x46};
    // Makes 95 bytes follow the outer header, so its count of 95 just fits. The inner header
    // leaves 90, which fits its own count of 90, but together they claim 185 of the 95 bytes.
    bytes.resize(100, 0);
    ByteBuffer chain(bytes);
    EXPECT_THROW(ReadNested(chain), BrokenDataException);

    // Without the nested claim the same shape reads: 95 absent slots.
    std::vector<uint8_t> flat = {105, 0, 0, 0, 95, 0x46};
    flat.resize(100, 0);
    ByteBuffer one(flat);
    auto tuple = std::dynamic_pointer_cast<ErlArray>(ReadNested(one));
    ASSERT_TRUE(tuple);
    // 0x46 starts a float, which gives no term and is not consumed, so the reader meets the same
    // byte for each of the 95 slots and leaves them all empty.
    EXPECT_EQ(tuple->_value.size(), 95u);
}

TEST(ErlTermForms, NestingLimitIsASetting) {
    // The limit is static and shared by all tests, so it has to be put back; the fixture table
    // relies on 128 levels being read and 129 refused.
    int saved = ErlType::MAX_NESTING;
    ErlType::MAX_NESTING = 3;
    // Three levels: a tuple, a list and an empty tuple, which counts as a level too. The bytes for
    // four put one more tuple between the list and the empty one.
    auto three = BufferOf("68 01 6C 00 00 00 01 68 00 6A");
    EXPECT_NO_THROW(ReadNested(three));
    auto four = BufferOf("68 01 6C 00 00 00 01 68 01 68 00 6A");
    EXPECT_THROW(ReadNested(four), BrokenDataException);
    ErlType::MAX_NESTING = saved;
    // The depth count is back at zero after the refusal.
    auto again = BufferOf("68 01 6C 00 00 00 01 68 01 68 00 6A");
    EXPECT_NO_THROW(ReadNested(again));
}

TEST(ErlTermTexts, ValueTexts) {
    // A string that begins with a zero byte is not shown as text but as its numbers: 00 41 gives
    // [0,65].
    auto nulFirst = BufferOf("6B 00 02 00 41");
    auto readNul = ReadNested(nulFirst);
    auto astral = std::make_shared<ErlList>(ErlTypeArray{Int(72), Int(128512)});
    // Two texts look odd but are expected. A binary prints each half byte in decimal, so FF is
    // 1515 and 0A is 010. The tuple skips its absent element, and its list, built here from an
    // atom, adds an empty text, which leaves the comma at the end of {1,a,}.
    struct Row {
        const char* name;
        ErlTypePtr term;
        std::string text;
    } rows[] = {
        {"int", Int(5), "5"},
        {"byte", Byte(255), "255"},
        {"long", std::make_shared<ErlLong>(-1), "-1"},
        {"double", std::make_shared<ErlDouble>(1.5), ""},
        {"nil", std::make_shared<ErlNullList>(), ""},
        {"atom", Atom("ok"), "ok"},
        {"string", Str("hi"), "hi"},
        {"string with NUL first", readNul, "[0,65]"},
        {"binary", Binary("01 02 FF 0A"), "[01,02,1515,010]"},
        {"list of integers", List({Int(72), Int(105)}), "Hi"},
        {"tuple", Tuple({Int(1), nullptr, Atom("a"), List({Atom("x")})}), "{1,a,}"},
    };
    for (auto& row : rows) EXPECT_EQ(row.term->getValueString(), row.text) << row.name;
    // 72 is one unit, 48 00. 128512 is 0x1F600 and does not fit one, so it becomes the two halves
    // F600 and 0001, low half first, and not a surrogate pair.
    EXPECT_EQ(Hex(astral->ToBytes()), "48 00 00 F6 01 00");
    EXPECT_EQ(Int(5)->getString(std::string("k")), "k:5");
    // Without a key the word empty takes its place.
    EXPECT_EQ(Int(5)->getString(std::nullopt), "empty:5");
    auto s = std::dynamic_pointer_cast<ErlString>(readNul);
    EXPECT_EQ(s->getASCII(), "[0,65]");
}

TEST(ErlTermTexts, TupleTextsAndGetListArray) {
    // The tuple {sid, 7, "ab"}. Its string comes from the reader, and in the sample text it is
    // printed as byte values, [97,98], not as characters.
    auto sidBytes = BufferOf("68 03 64 00 03 73 69 64 61 07 6B 00 02 61 62");
    auto sidString = std::dynamic_pointer_cast<ErlArray>(ReadNested(sidBytes));
    ASSERT_TRUE(sidString);
    auto sid = Atom("sid");
    // A three-element tuple that starts with the atom sid is printed in brackets as a sample.
    // Other tuples are read as pairs of key and value, so {a, 1, b, absent} gives {a:1,b:null}.
    // With uid in front it is pairs again, and the nil key prints as nothing: {uid:7,:2}.
    struct Row {
        const char* name;
        ErlTypePtr tuple;
        std::string text;
    } rows[] = {
        {"sample with nil", Tuple({sid, Int(7), std::make_shared<ErlNullList>()}), "[sid,7,]"},
        {"sample with list", Tuple({sid, Byte(7), List({Int(1), Int(2)})}), "[sid,7,[1,2]]"},
        {"sample with read string", sidString, "[sid,7,[97,98]]"},
        {"empty list marker", Tuple({Byte(1), Str("nil")}), "[]"},
        {"pairs", Tuple({Atom("a"), Int(1), Atom("b"), nullptr}), "{a:1,b:null}"},
        {"no sample: other atom", Tuple({Atom("uid"), Int(7), std::make_shared<ErlNullList>(), Int(2)}), "{uid:7,:2}"},
        {"empty", Tuple({}), "{}"},
    };
    for (auto& row : rows)
        EXPECT_EQ(std::static_pointer_cast<ErlArray>(row.tuple)->getListArray(), row.text) << row.name;

    // A single element is no sample; the check must cope with a tuple that has no second or third
    // element.
    EXPECT_FALSE(std::static_pointer_cast<ErlArray>(Tuple({Atom("a")}))->checkSample());
    try {
        // Three elements that are no sample leave the last key without a value, so the call raises
        // and names the length.
        std::static_pointer_cast<ErlArray>(Tuple({Atom("a"), Int(1), Int(2)}))->getListArray();
        FAIL() << "odd length accepted";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(std::string(e.what()), "ErlArray function:getListArray len=3");
    }
    // Each element becomes its class name and its text. A tuple repeats this inside itself, and an
    // absent element is named null with no text.
    EXPECT_EQ(ErlArray::erlArrToStr({Int(1), Tuple({Atom("a")}), nullptr}),
              "[[\"ErlInt\",1],[\"ErlArray\",[[\"ErlAtom\",a]]],[\"null\",]]");
}

TEST(ErlTermTexts, ByteArrayViews) {
    auto binary = std::static_pointer_cast<ErlByteArray>(Binary("83 41 42 43"));
    binary->_value->position(3);
    // Value hands the buffer out rewound to the start, although it was at 3.
    EXPECT_EQ(binary->Value()->position(), 0);
    binary->_value->position(2);
    // The text covers all four bytes although the position is 2, and the next check shows that the
    // position stays where it was.
    EXPECT_EQ(binary->getValueString(), "[83,41,42,43]");
    EXPECT_EQ(binary->_value->position(), 2);
    // 0x83 stands for a length of 3 that includes itself. The text is therefore the two bytes
    // after it, toArray gives all three, and the fourth byte, 43, belongs to neither.
    EXPECT_EQ(binary->toUTFString(), std::optional<std::string>("AB"));
    EXPECT_EQ(binary->toArray(), std::optional<std::vector<uint8_t>>({0x83, 0x41, 0x42}));
    // A term made without a buffer gives no array rather than an empty one.
    EXPECT_FALSE(ErlByteArray().toArray());
    // 0x88 stands for 8 bytes, but only 3 are there.
    auto tooShort = std::static_pointer_cast<ErlByteArray>(Binary("88 01 02"));
    EXPECT_THROW(tooShort->toArray(), BrokenDataException);
}

TEST(ErlTermTexts, Accessors) {
    auto list = List({Int(72), Int(105)});
    auto nil = std::make_shared<ErlNullList>();
    auto tuple = Tuple({});
    // One element of each kind, so that the index in the checks below selects the type; 8 is the
    // absent element.
    ErlTypeArray a = {Byte(7), Int(-5), std::make_shared<ErlLong>(int64_t(1) << 40), Str("s"), Atom("a"),
                      list, nil, tuple, nullptr, std::make_shared<ErlDouble>(1.5)};
    EXPECT_EQ(OVUtils::GetNumber(a, 0), 7.0);
    EXPECT_EQ(OVUtils::GetNumber(a, 1), -5.0);
    EXPECT_EQ(OVUtils::GetNumber(a, 2), 1099511627776.0);
    EXPECT_EQ(OVUtils::GetNumber(a, 3), 0.0);
    EXPECT_EQ(OVUtils::GetNumber(a, 8), 0.0);
    // A double is not taken as a number here: it gives 0, just like a string or an absent element.
    EXPECT_EQ(OVUtils::GetNumber(a, 9), 0.0);
    EXPECT_EQ(OVUtils::GetInt(a, 0), 7);
    // GetInt takes bytes and integers but answers 0 for a long, and GetLong below does the same
    // for an integer. Neither raises, so a caller cannot tell a wrong type from a real 0.
    EXPECT_EQ(OVUtils::GetInt(a, 2), 0);
    EXPECT_EQ(OVUtils::GetLong(a, 2), int64_t(1) << 40);
    EXPECT_EQ(OVUtils::GetLong(a, 1), 0);
    EXPECT_EQ(OVUtils::GetString(a, 3), std::optional<std::string>("s"));
    EXPECT_EQ(OVUtils::GetString(a, 4), std::optional<std::string>("a"));
    // A list of integers also passes as a string, each number being one character.
    EXPECT_EQ(OVUtils::GetString(a, 5), std::optional<std::string>("Hi"));
    EXPECT_EQ(OVUtils::GetString(a, 0), std::nullopt);
    EXPECT_EQ(OVUtils::GetString(a, 8), std::nullopt);
    EXPECT_EQ(OVUtils::GetAtom(a, 4), std::optional<std::string>("a"));
    EXPECT_EQ(OVUtils::GetAtom(a, 8), std::nullopt);
    // GetAtom, GetErlArray and GetErlList are stricter than the number and string accessors: an
    // absent element gives an empty result, but a wrong type raises.
    EXPECT_THROW(OVUtils::GetAtom(a, 0), ArgumentException);
    EXPECT_EQ(OVUtils::GetErlArray(a, 7), tuple);
    EXPECT_EQ(OVUtils::GetErlArray(a, 8), nullptr);
    EXPECT_THROW(OVUtils::GetErlArray(a, 0), ArgumentException);
    EXPECT_EQ(OVUtils::GetErlList(a, 5), list);
    // An empty list travels as nil, so nil has to come back as an empty list and not as a missing
    // one.
    auto fromNil = OVUtils::GetErlList(a, 6);
    ASSERT_TRUE(fromNil);
    EXPECT_TRUE(fromNil->_value.empty());
    EXPECT_EQ(OVUtils::GetErlList(a, 8), nullptr);
    EXPECT_THROW(OVUtils::GetErlList(a, 0), ArgumentException);

    // The accessors return different types; wrapping them lets one loop check the index limits of
    // all seven. The array has ten elements, so -1 and 10 are the nearest invalid indexes.
    std::vector<std::function<void(int)>> all = {
        [&](int i) { OVUtils::GetAtom(a, i); },     [&](int i) { OVUtils::GetInt(a, i); },
        [&](int i) { OVUtils::GetLong(a, i); },     [&](int i) { OVUtils::GetNumber(a, i); },
        [&](int i) { OVUtils::GetString(a, i); },   [&](int i) { OVUtils::GetErlArray(a, i); },
        [&](int i) { OVUtils::GetErlList(a, i); },
    };
    for (auto& f : all) {
        EXPECT_THROW(f(-1), IndexOutOfRangeException);
        EXPECT_THROW(f(10), IndexOutOfRangeException);
    }
}

TEST(ErlTermForms, WriterRefusals) {
    struct Row {
        const char* name;
        ErlTypePtr term;
    } rows[] = {
        {"atom of 256 characters", Atom(std::string(256, 'a'))},
        {"atom with a character above 255", Atom("\xE4\xB8\xAD")},
        {"string of 65535 bytes", Str(std::string(65535, 'x'))},
        {"binary of 65535 bytes", std::make_shared<ErlByteArray>(std::make_shared<ByteBuffer>(std::vector<uint8_t>(65535, 1)))},
    };
    for (auto& row : rows) {
        ByteBuffer b;
        EXPECT_THROW(row.term->bytesWrite(b), ArgumentException) << row.name;
        // The refusal must come before the first byte is written, or half a term would stay in the
        // caller's buffer.
        EXPECT_EQ(b.top(), 0) << row.name;
    }
    ByteBuffer b;
    EXPECT_THROW(std::make_shared<ErlDouble>(1.5)->bytesWrite(b), OrvaneEngineCore::NotSupportedException);
    // The largest accepted sizes.
    EXPECT_NO_THROW(Atom(std::string(255, 'a'))->bytesWrite(b));
    // The two-byte length also counts the tag, so 65534 characters give 65535, the largest value
    // it can hold; one more would need 65536.
    EXPECT_NO_THROW(Str(std::string(65534, 'x'))->bytesWrite(b));
}

// Decoded terms come from per-thread free lists; a term may be released on another thread
// than the one that decoded it, and a thread may end while its terms live on.
TEST(ThreadedErlTermPool, TermsDecodedAndReleasedOnDifferentThreads) {
    // The list [{a,1},"xy",-300], so that each decoding takes several kinds of term from the pool,
    // not just one.
    const std::vector<uint8_t> bytes = Unhex("6C 00 00 00 03 68 02 64 00 01 61 61 01 6B 00 02 78 79 6E 02 01 2C 01 6A");
    std::vector<ErlTypePtr> handed;
    std::mutex lock;
    std::vector<std::thread> decoders;
    for (int t = 0; t < 4; ++t) {
        decoders.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ByteBuffer b(bytes);
                // Decoding stays outside the lock, so the four threads use the pool at the same
                // time; the lock guards only the shared vector.
                ErlTypePtr term = ReadNested(b);
                // Every second term is handed over, the others die on the thread that made them,
                // so both ways of releasing are mixed: 1000 of 2000 per thread.
                if (i % 2) {
                    std::lock_guard guard(lock);
                    handed.push_back(std::move(term));
                }
            }
        });
    }
    for (auto& d : decoders) d.join();
    // The decoding threads are gone; their terms are released here.
    ASSERT_EQ(handed.size(), 4u * 1000);
    // Which thread added the last term is not known, but all of them decode the same bytes.
    EXPECT_EQ(handed.back()->getValueString(), "[{a,1},xy,-300]");
    // This thread has decoded nothing itself and releases terms whose makers have already ended.
    std::thread releaser([&] { handed.clear(); });
    releaser.join();
    EXPECT_TRUE(handed.empty());
}

// A block taken while a thread ends (its lists already emptied) and released on another thread
// is filed under its size class there, so it must have the class's full size: the next request
// of that class gets it.
TEST(ThreadedErlTermPool, BlockOfAnEndingThreadServesItsWholeClass) {
    if (!ORVANE_ERL_POOL) GTEST_SKIP() << "the pool is off under AddressSanitizer";
    namespace pool = OrvaneClient::ErlTermPool;
    // Carries the block from one thread to the other. The join between them makes the write
    // visible before the second thread reads it.
    void* block = nullptr;
    std::thread ending([&] {
        pool::detail::lists.gone = true;  // as during the thread's own exit
        block = pool::allocate(20);
        // Set back so that the thread's real exit finds its lists in their normal state.
        pool::detail::lists.gone = false;
    });
    ending.join();
    std::thread other([&] {
        pool::deallocate(pool::allocate(24), 24);  // this thread's lists are in use
        // Released with the 20 it was requested with, because deallocate is told the size and
        // picks the class from it.
        pool::deallocate(block, 20);
        // 20 and 32 belong to one class, and so does 24, whose block is already on the list. The
        // last block released is handed out first, which is why this request gets block.
        void* again = pool::allocate(32);
        EXPECT_EQ(again, block);
        // A bare malloc(20) has only 24 usable bytes on 64-bit glibc, so a block taken with the
        // exact size would be too small for this request.
        EXPECT_GE(malloc_usable_size(again), 32u);
        pool::deallocate(again, 32);
    });
    other.join();
}
