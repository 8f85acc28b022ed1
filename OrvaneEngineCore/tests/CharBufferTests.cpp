// CharBuffer: the append family, growth, hash, equality and errors.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Buffer/CharBuffer.h"
#include "OrvaneEngineCore/tests/peers/BuffersTestSupport.h"

using namespace OrvaneEngineCore;

// Checks a growable UTF-16 buffer through what it shows outside: the text between cursor and top,
// the capacity, and the exceptions with their messages. The first test runs a table of append
// calls, each on a new buffer. The other tests take a few buffers through chains of calls, so a
// step there depends on the cursor and top left by the steps before it. ToString prints top,
// cursor and capacity in that order, and the setter errors begin with the same triple.
TEST(CharBuffer, NumbersAndTexts) {
    struct Case {
        std::function<void(CharBuffer&)> append;
        std::u16string text;
    } cases[] = {
        {[](CharBuffer& b) { b.append(std::numeric_limits<int32_t>::min()); }, u"-2147483648"},
        {[](CharBuffer& b) { b.append(std::numeric_limits<int64_t>::min()); }, u"-9223372036854775808"},
        {[](CharBuffer& b) { b.append(std::numeric_limits<int32_t>::max()); }, u"2147483647"},
        {[](CharBuffer& b) { b.append(-7); }, u"-7"},
        {[](CharBuffer& b) { b.append(0); }, u"0"},
        {[](CharBuffer& b) { b.append(int64_t(12345678901234)); }, u"12345678901234"},
        {[](CharBuffer& b) { b.append(true).append(false); }, u"truefalse"},
        {[](CharBuffer& b) { b.append(static_cast<const std::u16string*>(nullptr)); }, u"null"},
        {[](CharBuffer& b) { b.append(nullptr); }, u"null"},
        {[](CharBuffer& b) { b.append(static_cast<const std::vector<char16_t>*>(nullptr), 0, 3); }, u"null"},
        {[](CharBuffer& b) { b.append(std::shared_ptr<int>()); }, u"null"},
        {[](CharBuffer& b) { b.append(u""); }, u""},
        {[](CharBuffer& b) { b.append(u"\u4E2D").append(u'x'); }, u"\u4E2Dx"},
        {[](CharBuffer& b) { b.append(std::vector<char16_t>{u'a', u'b'}); }, u"ab"},
        {[](CharBuffer& b) {
             std::vector<char16_t> d{u'a', u'b', u'c'};
             // The arguments are start and count, not start and end: from index 1, two units give
             // "bc".
             b.append(&d, 1, 2);
         },
         u"bc"},
        {[](CharBuffer& b) { b.append(1.5).append(0.25f); }, u"1.50.25"},
        {[](CharBuffer& b) { b.append(std::string("utf8 \xC3\xA9")); }, u"utf8 \u00E9"},
        {[](CharBuffer& b) { b.append(42u); }, u"42"},
    };
    for (const auto& c : cases) {
        CharBuffer b;
        c.append(b);
        EXPECT_EQ(b.getString(), c.text);
    }
}

// The store grows from n to 2n + 1 until it reaches the target, so the final capacity shows which
// target a call asked for.
TEST(CharBuffer, Growth) {
    CharBuffer b(1);
    b.append(u"abc");  // target top + 3: 1 -> 3
    EXPECT_EQ(b.capacity(), 3);
    b.append(u'd');  // target top + 32 = 35: 7, 15, 31, 63
    EXPECT_EQ(b.capacity(), 63);
    EXPECT_EQ(b.getString(), u"abcd");
    CharBuffer n(1);
    n.append(-123);  // exactly the four units it needs: 1 -> 3 -> 7
    EXPECT_EQ(n.capacity(), 7);
    CharBuffer t(2);
    t.append(true);  // does not fit: top + 32
    // Four units do not fit into 2, so the target is 0 + 32 and the steps are 2, 5, 11, 23, 47.
    EXPECT_EQ(t.capacity(), 47);
    t.setTop(100);
    // Moving the top past the store grows it by the same rule: 47, 95, 191.
    EXPECT_EQ(t.capacity(), 191);
    CharBuffer s(u"xy");
    // A buffer made from a text gets the text's length plus 32, here 2 + 32.
    EXPECT_EQ(s.capacity(), 34);
    EXPECT_EQ(s.ToString(), "OrvaneEngineCore.CharBuffer[2,0,34]");
}

TEST(CharBuffer, CursorHashAndEquality) {
    CharBuffer b(u"abcd");
    b.setOffset(2);
    EXPECT_EQ(b.getString(), u"cd");
    EXPECT_EQ(b.toArray(), (std::vector<char16_t>{u'c', u'd'}));
    // Only the unread units count: 31 * 99 + 100 = 3169 for "cd".
    EXPECT_EQ(b.hashCode(), 31 * 'c' + 'd');
    EXPECT_EQ(CharBuffer().hashCode(), 0);
    EXPECT_EQ(b.read(), u'c');
    // An indexed read counts from the start of the store and leaves the cursor at 3, so the next
    // read still gets 'd'.
    EXPECT_EQ(b.read(0), u'a');
    std::vector<char16_t> out(3);
    b.read(out, 1, 1);
    EXPECT_EQ(out[1], u'd');
    EXPECT_EQ(b.length(), 0);

    CharBuffer x(u"ab"), y(u"ab");
    EXPECT_TRUE(x.equals(y));
    EXPECT_FALSE(x.equals(nullptr));
    y.setOffset(1);
    EXPECT_FALSE(x.equals(y));  // same units, other cursor
    y.setOffset(0);
    // Turns y into "az" with its cursor back at 0, so now the contents alone make the two differ.
    y.write(u'z', 1);
    EXPECT_FALSE(x.equals(y));

    // Index 1 and length 2 become cursor 1 and top 3; the unit before the cursor stays in the
    // store.
    CharBuffer shared(std::vector<char16_t>{u'p', u'q', u'r'}, 1, 2);
    EXPECT_EQ(shared.getString(), u"qr");
    EXPECT_EQ(shared.ToString(), "OrvaneEngineCore.CharBuffer[3,1,3]");
    shared.clear();
    EXPECT_EQ(shared.length(), 0);
}

TEST(CharBuffer, Errors) {
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([] { CharBuffer(0); }), " <init>, invalid capatity:0");
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([] { CharBuffer(std::vector<char16_t>(2), 3, 0); }), " <init>, invalid index:3");
    // Each number alone is in range, but 1 + 2 runs past the two units.
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([] { CharBuffer(std::vector<char16_t>(2), 1, 2); }), " <init>, invalid length:2");
    CharBuffer b(u"abc");
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { b.setOffset(4); }),
              "OrvaneEngineCore.CharBuffer[3,0,35] setOffset, invalid offset:4");
    // The cursor may stand on the top itself, so 3 is accepted where 4 was refused; a top of 2
    // would then lie before the cursor.
    b.setOffset(3);
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { b.setTop(2); }),
              "OrvaneEngineCore.CharBuffer[3,3,35] setTop, invalid top:2");
    // write(char) does not grow: a full store is an index error.
    CharBuffer full(std::vector<char16_t>{u'a'});
    EXPECT_THROW(full.write(u'b'), IndexOutOfRangeException);
    EXPECT_THROW(full.read(1), IndexOutOfRangeException);
    EXPECT_THROW(full.write(u'b', -1), IndexOutOfRangeException);
    full.setOffset(1);
    EXPECT_THROW(full.read(), IndexOutOfRangeException);
    std::vector<char16_t> small(1);
    EXPECT_THROW(b.append(&small, 0, 2), IndexOutOfRangeException);
}
