// ByteBuffer and ByteKit: byte layouts, growth, counts, modified UTF-8, error texts, bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "OrvaneEngineCore/Buffer/ByteKit.h"
#include "OrvaneEngineCore/tests/peers/BuffersTestSupport.h"

using namespace OrvaneEngineCore;
using Bytes = std::vector<uint8_t>;

namespace {

// The bytes between cursor and top. The cursor stays where it is, so tests can compare the bytes
// first and then read them.
Bytes unread(const ByteBuffer& b) { return b.toArray(); }


}  // namespace

// The first byte's highest set bit gives the width of a count: 0x80 for one byte, 0x40 for two,
// 0x20 for four, with the value in the bits below. So 128 no longer fits seven bits and becomes
// 0x4000 + 0x80, written 40 80, and 16384 becomes 0x20000000 + 0x4000. The cases sit on both sides
// of each limit.
TEST(ByteBuffer, LengthCountVectors) {
    struct Case {
        int n;
        Bytes bytes;
    } cases[] = {
        {0, {0x80}},
        {1, {0x81}},
        {127, {0xFF}},
        {128, {0x40, 0x80}},
        {16383, {0x7F, 0xFF}},
        {16384, {0x20, 0x00, 0x40, 0x00}},
        {0x1FFFFFFF, {0x3F, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        ByteBuffer b;
        b.writeLength(c.n);
        EXPECT_EQ(unread(b), c.bytes) << c.n;
        EXPECT_EQ(b.readLength(), c.n);
        EXPECT_EQ(ByteKit::readLength(c.bytes, 0), c.n);
        EXPECT_EQ(ByteKit::getWriteLength(c.n), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(ByteKit::getReadLength(c.bytes[0]), static_cast<int>(c.bytes.size()));
        // The two-argument ByteKit form writes the same full count.
        ByteBuffer k;
        EXPECT_EQ(ByteKit::writeLength(k, c.n), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(unread(k), c.bytes);
        // Four bytes is the widest count, so the array suits each case; only the part written is
        // compared.
        Bytes arr(4);
        EXPECT_EQ(ByteKit::writeLength(c.n, arr, 0), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(Bytes(arr.begin(), arr.begin() + c.bytes.size()), c.bytes);
    }
    // A longer form than needed reads back too.
    ByteBuffer longer(Bytes{0x40, 0x05});
    // 0x40 0x05 is the two-byte form of 5, for which the single byte 0x85 would do.
    EXPECT_EQ(longer.readLength(), 5);

    ByteBuffer b;
    // The three numbers in the text are top, position and capacity, so a refused write shows here
    // as leaving both marks at 0. 0x20000000 is one more than 29 bits can hold.
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { b.writeLength(0x20000000); }),
              "OrvaneEngineCore.ByteBuffer[0,0,32] writeLength, invalid len:536870912");
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { b.writeLength(-1); }),
              "OrvaneEngineCore.ByteBuffer[0,0,32] writeLength, invalid len:-1");
    // 0x1F has none of the three width bits set, so no count can start with it.
    ByteBuffer bad(Bytes{0x1F});
    EXPECT_EQ(BuffersPeer::ErrorOf<BrokenDataException>([&] { bad.readLength(); }),
              "OrvaneEngineCore.ByteBuffer[1,0,1] readLength, invalid number:31");
    EXPECT_EQ(bad.position(), 0);  // an invalid lead byte leaves the cursor on it
    EXPECT_THROW(ByteKit::readLength(Bytes{0x1F}, 0), BrokenDataException);
    EXPECT_THROW(ByteKit::getReadLength(0x1F), BrokenDataException);
    EXPECT_THROW(ByteKit::getWriteLength(0x20000000), ArgumentException);
}

// The count is the payload size plus one, which leaves 0 (byte 0x80) for null and 1 (0x81) for the
// empty text. NUL takes two bytes, C0 80, and a character beyond U+FFFF is written as its two
// surrogates, three bytes each: U+1F600 is D83D DE00, six bytes, count 7, lead byte 0x87.
TEST(ByteBuffer, ModifiedUtf8Vectors) {
    struct Case {
        std::optional<std::u16string> text;
        Bytes bytes;
    } cases[] = {
        {std::nullopt, {0x80}},
        {u"", {0x81}},
        {u"A", {0x82, 0x41}},
        {std::u16string(1, u'\0'), {0x83, 0xC0, 0x80}},
        {u"\u00E9", {0x83, 0xC3, 0xA9}},
        {u"\u4E2D", {0x84, 0xE4, 0xB8, 0xAD}},
        {u"\U0001F600", {0x87, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
        {std::u16string(1, char16_t(0xDC00)), {0x84, 0xED, 0xB0, 0x80}},  // lone surrogate
    };
    for (const auto& c : cases) {
        ByteBuffer b;
        b.writeUTF(c.text);
        EXPECT_EQ(unread(b), c.bytes);
        EXPECT_EQ(b.readUTF(), c.text);
        EXPECT_EQ(b.length(), 0);
        // The ByteKit forms work on the bare payload, which has no way to express null. Each count
        // in the table is one byte, so the payload starts at index 1.
        if (c.text) {
            Bytes payload(c.bytes.begin() + 1, c.bytes.end());
            EXPECT_EQ(ByteKit::writeUTF(*c.text), payload);
            EXPECT_EQ(ByteKit::readUTF(payload), c.text);
        }
    }
    // The third argument is an end position.
    ByteBuffer part;
    // Units 2 and 3 only, hence count 3; taken as a length, the 4 would have written c to f.
    part.writeUTF(u"abcdef", 2, 4);
    EXPECT_EQ(unread(part), (Bytes{0x83, 'c', 'd'}));
    // One, two and three bytes for the three units. The next line reaches 6 as well, because NUL
    // counts as two.
    EXPECT_EQ(ByteKit::getUTFLength(u"a\u00E9\u4E2D", 0, 3), 6);
    EXPECT_EQ(ByteKit::getUTFLength(std::vector<char16_t>{u'a', 0, 0x800}, 0, 3), 6);
}

// Runs of one-byte characters of every length around the 8- and 16-wide fast paths, before
// and after each kind of wider unit, both ways; a bad byte or a full array after a long run.
TEST(ByteBuffer, ModifiedUtf8AsciiRuns) {
    const std::pair<char16_t, Bytes> wide[] = {
        {u'\0', {0xC0, 0x80}}, {u'\u00E9', {0xC3, 0xA9}}, {u'\u4E2D', {0xE4, 0xB8, 0xAD}}, {char16_t(0xD83D), {0xED, 0xA0, 0xBD}}};
    for (size_t before = 0; before <= 40; ++before)
        for (size_t after : {size_t(0), size_t(7), size_t(17)})
            for (const auto& [unit, code] : wide) {
                std::u16string text;
                Bytes bytes;
                // The letters cycle, so a block of eight or sixteen copied to the wrong place
                // changes the text and is noticed.
                for (size_t k = 0; k < before; ++k) text += char16_t('a' + k % 26), bytes.push_back('a' + k % 26);
                text += unit;
                bytes.insert(bytes.end(), code.begin(), code.end());
                // Counts down from 0x7F, which puts the highest one-byte character right after the
                // wide unit.
                for (size_t k = 0; k < after; ++k) text += char16_t(0x7F - k), bytes.push_back(static_cast<uint8_t>(0x7F - k));
                ASSERT_EQ(ByteKit::writeUTF(text), bytes) << before << " " << after;
                ASSERT_EQ(ByteKit::getUTFLength(text, 0, static_cast<int>(text.size())), static_cast<int>(bytes.size()));
                ASSERT_EQ(ByteKit::readUTF(bytes), text) << before << " " << after;
                ByteBuffer b;
                b.writeUTF(text);
                ASSERT_EQ(b.readUTF(), text);
                // A cut-off sequence after the run is still refused.
                Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(before + 1));
                if (code.size() > 1) {
                    ASSERT_EQ(ByteKit::readUTF(cut), std::nullopt) << before;
                }
            }
    // Into a caller's array: a run longer than its room raises, and nothing past the decoded
    // units is touched.
    Bytes run(40, 'x');
    std::vector<char16_t> small(20, u'#');
    EXPECT_EQ(BuffersPeer::ErrorOf<IndexOutOfRangeException>([&] { ByteKit::readUTF(run, 0, 40, small); }),
              "OrvaneEngineCore.ByteKit readUTF, array too small:20");
    std::vector<char16_t> room(40, u'#');
    // Eighteen plain bytes, one three-byte character and a z: 22 bytes that decode to 20 units, so
    // the slot at index 20 must still hold its filler.
    Bytes mixed(18, 'y');
    for (uint8_t b : {0xE4, 0xB8, 0xAD, 0x7A}) mixed.push_back(b);
    EXPECT_EQ(ByteKit::readUTF(mixed, 0, static_cast<int>(mixed.size()), room), 20);
    EXPECT_EQ(room[18], u'\u4E2D');
    EXPECT_EQ(room[19], u'z');
    EXPECT_EQ(room[20], u'#');
    // A malformed payload is reported by -1, whereas too little room raises an exception.
    EXPECT_EQ(ByteKit::readUTF(Bytes{'a', 'b', 'c', 0xFF}, 0, 4, room), -1);
}

TEST(ByteBuffer, ModifiedUtf8Malformed) {
    // The count promises one payload byte, and 0x80 is a continuation byte with no lead before it.
    ByteBuffer b(Bytes{0x82, 0x80});
    EXPECT_EQ(BuffersPeer::ErrorOf<BrokenDataException>([&] { b.readUTF(); }),
              "OrvaneEngineCore.ByteBuffer[2,1,2] readUTF, format err, len=1");
    EXPECT_EQ(b.position(), 1);  // just past the count
    // Bad lead bytes, bad continuations and sequences cut off by the payload's end.
    for (const Bytes& payload : {Bytes{0x80}, Bytes{0xF0, 0x80, 0x80, 0x80}, Bytes{0xC3}, Bytes{0xC3, 0x41},
                                 Bytes{0xE4, 0xB8}, Bytes{0xE4, 0x41, 0x80}}) {
        EXPECT_EQ(ByteKit::readUTF(payload), std::nullopt);
        // Eight units are more than any of these payloads could need, so the -1 comes from the
        // bytes and not from lack of room.
        std::vector<char16_t> units(8);
        EXPECT_EQ(ByteKit::readUTF(payload, 0, static_cast<int>(payload.size()), units), -1);
    }
    // Longer-than-needed forms are accepted.
    EXPECT_EQ(ByteKit::readUTF(Bytes{0xC1, 0x81}), std::u16string(u"A"));
    // Oversized payload counts are refused before anything is read.
    ByteBuffer big;
    // A count of the maximum plus 2 stands for a payload one byte over the limit. Nothing follows
    // the count, yet the error names the size, and the cursor stands behind the four count bytes.
    big.writeLength(ByteBuffer::MAX_DATA_LENGTH + 2);
    EXPECT_EQ(BuffersPeer::ErrorOf<BrokenDataException>([&] { big.readUTF(); }),
              "OrvaneEngineCore.ByteBuffer[4,4,32] readUTF, data overflow:409601");
}

// Multi-byte values go most significant byte first, and arguments wider than the field lose their
// upper bits: 0x1FF is stored as FF, 0x12345 as 23 45. Floats and doubles are stored as their IEEE
// bit patterns.
TEST(ByteBuffer, NumberByteOrder) {
    ByteBuffer b;
    b.writeBoolean(true);
    b.writeBoolean(false);
    b.writeByte(0x1FF);
    b.writeShort(0x12345);
    b.writeChar(0x4E2D);
    b.writeInt(0x01020304);
    b.writeLong(0x0102030405060708LL);
    b.writeFloat(1.0f);
    b.writeDouble(1.0);
    EXPECT_EQ(unread(b), (Bytes{1, 0, 0xFF, 0x23, 0x45, 0x4E, 0x2D, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8,
                                0x3F, 0x80, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(b.readBoolean());
    EXPECT_FALSE(b.readBoolean());
    // The stored FF comes back as -1 because readByte is signed; readUnsignedByte is the other
    // reading.
    EXPECT_EQ(b.readByte(), -1);
    EXPECT_EQ(b.readUnsignedShort(), 0x2345);
    EXPECT_EQ(b.readChar(), u'\u4E2D');
    EXPECT_EQ(b.readInt(), 0x01020304);
    EXPECT_EQ(b.readLong(), 0x0102030405060708LL);
    EXPECT_EQ(b.readFloat(), 1.0f);
    EXPECT_EQ(b.readDouble(), 1.0);

    // The same bit patterns are read first as signed and then as unsigned: FF FE is -2 or 65534.
    ByteBuffer s(Bytes{0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE,
                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x80});
    EXPECT_EQ(s.readShort(), -2);
    EXPECT_EQ(s.readUnsignedShort(), 0xFFFE);
    EXPECT_EQ(s.readInt(), -2);
    EXPECT_EQ(s.readUInt(), 0xFFFFFFFEu);
    EXPECT_EQ(s.readULong(), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(s.readUnsignedByte(), 0x80);

    Bytes a(8);
    ByteKit::writeInt(-2, a, 0);
    EXPECT_EQ(ByteKit::readInt(a, 0), -2);
    ByteKit::writeShort(0x1234, a, 4);
    EXPECT_EQ(ByteKit::readUnsignedShort(a, 4), 0x1234);
    ByteKit::writeLong(-5, a, 0);
    EXPECT_EQ(ByteKit::readLong(a, 0), -5);
    // Four bytes from index 5 would end at index 8, one past the array; a long starting at 1
    // misses by one as well.
    EXPECT_THROW(ByteKit::readInt(a, 5), IndexOutOfRangeException);
    EXPECT_THROW(ByteKit::writeLong(1, a, 1), IndexOutOfRangeException);
}

// Unlike ByteBuffer's own float methods, these store a rounded integer, 32 bits for a float and 64
// for a double. The values are therefore read back with readInt and readLong too.
TEST(ByteKit, FloatAndDoubleAreRoundedIntegers) {
    Bytes a(8);
    ByteKit::writeFloat(1.6f, a, 0);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 4), (Bytes{0, 0, 0, 2}));
    ByteKit::writeFloat(2.5f, a, 0);  // ties to even
    EXPECT_EQ(ByteKit::readFloat(a, 0), 2.0f);
    // Halfway between -3 and -4, and the even neighbour is -4; -7.5 goes to -8 below by the same
    // rule.
    ByteKit::writeFloat(-3.5f, a, 0);
    EXPECT_EQ(ByteKit::readInt(a, 0), -4);
    // Eight bytes hold the whole 64-bit value, not only 32 bits of it.
    ByteKit::writeDouble(1e12, a, 0);
    EXPECT_EQ(ByteKit::readLong(a, 0), 1000000000000LL);
    EXPECT_EQ(ByteKit::readDouble(a, 0), 1e12);
    ByteKit::writeDouble(-7.5, a, 0);
    EXPECT_EQ(ByteKit::readLong(a, 0), -8);
    // 3e9 is beyond the 32-bit maximum of 2147483647. Values out of range raise instead of being
    // clamped, as do infinity and NaN.
    for (float f : {3e9f, -3e9f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_THROW(ByteKit::writeFloat(f, a, 0), ArgumentException) << f;
    // 9223372036854775808.0 is 2^63, one more than the largest 64-bit integer. Its negative is
    // exactly the smallest one, so that value is accepted afterwards.
    for (double d : {1e19, -1e19, 9223372036854775808.0, std::nan("")})
        EXPECT_THROW(ByteKit::writeDouble(d, a, 0), ArgumentException) << d;
    ByteKit::writeDouble(-9223372036854775808.0, a, 0);
    EXPECT_EQ(ByteKit::readLong(a, 0), std::numeric_limits<int64_t>::min());
}

// A store that is too small goes from c to 2c + 1 until it reaches the target. Here 32 becomes 65
// for a target of 62, 65 becomes 131 for 100, and 131 becomes 263 for a top of 132.
TEST(ByteBuffer, GrowthAndTextForm) {
    ByteBuffer b;
    b.writeInt(1);
    EXPECT_EQ(b.ToString(), "OrvaneEngineCore.ByteBuffer[4,0,32]");
    EXPECT_EQ(unread(b), (Bytes{0, 0, 0, 1}));

    ByteBuffer g;
    g.setTop(30);
    g.writeInt(7);  // target top + 32 = 62
    EXPECT_EQ(g.capacity(), 65);
    g.writeBytes(Bytes(66, 1));  // target top + len = 100
    EXPECT_EQ(g.capacity(), 131);
    g.setTop(132);
    EXPECT_EQ(g.capacity(), 263);
    // The int 7 fills bytes 30 to 33, so its high zero byte is at 30 and the 7 at 33.
    EXPECT_EQ(g.read(30), 0);
    EXPECT_EQ(g.read(33), 7);

    Bytes empty;
    ByteBuffer z(empty);
    EXPECT_EQ(z.capacity(), 0);
    z.writeByte(1);  // 0 -> 1 -> 3 ... up to top + 32
    // The target is 0 + 32, and the steps 1, 3, 7, 15, 31 fall short of it by one, hence 63.
    EXPECT_EQ(z.capacity(), 63);

    // Constructor errors carry no buffer state in front. The texts are compared letter for letter,
    // leading space included.
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([] { ByteBuffer(0); }), " <init>, invalid capatity:0");
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([] { ByteBuffer(Bytes(4), 5, 0); }), " <init>, invalid index:5");
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([] { ByteBuffer(Bytes(4), 2, 3); }), " <init>, invalid length:3");
    // Index 1 becomes the position and index plus length, 3, the top, while the capacity remains
    // that of the whole array.
    ByteBuffer view(Bytes{1, 2, 3, 4}, 1, 2);
    EXPECT_EQ(view.ToString(), "OrvaneEngineCore.ByteBuffer[3,1,4]");
    EXPECT_EQ(unread(view), (Bytes{2, 3}));
}

TEST(ByteBuffer, ReadsNeverPassTop) {
    // A fresh buffer holds zeros up to its capacity; reading them would hand out a stale value.
    ByteBuffer b;
    // The limit for reads is top, not capacity: 32 bytes of store exist here but none has been
    // written. A refused read leaves the cursor in place.
    EXPECT_EQ(BuffersPeer::ErrorOf<BrokenDataException>([&] { b.readInt(); }),
              "OrvaneEngineCore.ByteBuffer[0,0,32] readInt, data overflow:4");
    EXPECT_EQ(b.position(), 0);
    EXPECT_EQ(b.bytesAvailable, 0u);

    // A reused buffer: the old message's bytes stay beyond top.
    ByteBuffer reused;
    reused.writeLong(0x1122334455667788LL);
    reused.clear();
    reused.writeShort(1);
    EXPECT_EQ(reused.readShort(), 1);
    EXPECT_THROW(reused.readByte(), BrokenDataException);

    // All the reads share this one buffer, which works only because each failure leaves the
    // position at 0.
    ByteBuffer three(Bytes{1, 2, 3});
    for (auto read : std::vector<std::function<void(ByteBuffer&)>>{
             [](ByteBuffer& x) { x.readInt(); }, [](ByteBuffer& x) { x.readLong(); },
             [](ByteBuffer& x) { x.readDouble(); }, [](ByteBuffer& x) { x.readFloat(); },
             [](ByteBuffer& x) { x.readUInt(); }, [](ByteBuffer& x) { x.readULong(); },
             [](ByteBuffer& x) { x.readUTFBytes(4); }, [](ByteBuffer& x) {
                 Bytes out(4);
                 x.readBytes(out, 0, 4);
             }}) {
        EXPECT_THROW(read(three), BrokenDataException);
        EXPECT_EQ(three.position(), 0);
    }
    EXPECT_EQ(BuffersPeer::ErrorOf<BrokenDataException>([&] { three.readUTFBytes(5); }),
              "OrvaneEngineCore.ByteBuffer[3,0,3] readUTF, data overflow:5");
    // Length-prefixed payloads cut off by top; a two-byte count cut off by top.
    for (const Bytes& bytes : {Bytes{0x85, 1, 2}, Bytes{0x40}, Bytes{0x20, 0, 0}}) {
        // Each reader gets its own copy, since a failed read may already have moved the cursor
        // past the count. The three inputs are a count promising four bytes with two present, a
        // two-byte count with one byte there, and a four-byte count with three.
        ByteBuffer d(bytes), u(bytes), s(bytes), r(bytes);
        EXPECT_THROW(d.readData(), BrokenDataException);
        EXPECT_THROW(u.readUTF(), BrokenDataException);
        EXPECT_THROW(s.readString(), BrokenDataException);
        ByteBuffer into;
        EXPECT_THROW(into.bytesRead(r), BrokenDataException);
    }
    // A cursor moved past top, or below 0, through the unchecked setter.
    ByteBuffer moved(Bytes{1, 2, 3, 4});
    moved.position(5);
    // bytesAvailable is the distance between cursor and top without a sign, so 1 here does not
    // mean that a byte can be read.
    EXPECT_EQ(moved.bytesAvailable, 1u);
    EXPECT_THROW(moved.readByte(), BrokenDataException);
    moved.position(-1);
    EXPECT_THROW(moved.readByte(), BrokenDataException);
    // The store does hold the four bytes an int needs, but with top beyond the store the read is
    // refused all the same.
    moved.top(100);  // beyond the store
    moved.position(0);
    EXPECT_THROW(moved.readInt(), BrokenDataException);
}

TEST(ByteBuffer, CursorOperations) {
    ByteBuffer b(Bytes{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { b.setOffset(7); }),
              "OrvaneEngineCore.ByteBuffer[6,0,6] setOffset, invalid offset:7");
    // An offset equal to top is allowed and means that nothing is left to read.
    b.setOffset(6);
    EXPECT_EQ(b.length(), 0);
    b.setOffset(2);
    // setTop refuses a top before the cursor, which stands at 2; the plain top setter used further
    // down accepts one.
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { b.setTop(1); }),
              "OrvaneEngineCore.ByteBuffer[6,2,6] setTop, invalid top:1");
    EXPECT_EQ(b.toArray(), (Bytes{3, 4, 5, 6}));
    // Moves the unread bytes to the front: top 6 less position 2 gives 4, and the capacity stays
    // 6.
    b.zeroOffset();
    EXPECT_EQ(b.ToString(), "OrvaneEngineCore.ByteBuffer[4,0,6]");
    EXPECT_EQ(b.toArray(), (Bytes{3, 4, 5, 6}));
    // Takes the value first and the index second, keeps the low eight bits and moves neither
    // cursor nor top.
    b.write(0x1FF, 0);
    EXPECT_EQ(b.read(0), 0xFF);
    EXPECT_THROW(b.read(6), IndexOutOfRangeException);
    EXPECT_THROW(b.write(1, -1), IndexOutOfRangeException);
    b.position(3);
    EXPECT_EQ(b.bytesAvailable, 1u);
    b.top(1);
    EXPECT_EQ(b.bytesAvailable, 2u);
    // With top 1 and position 3 the length is signed and gives -2, while bytesAvailable gives 2.
    EXPECT_EQ(b.length(), -2);
    b.clear();
    EXPECT_EQ(b.ToString(), "OrvaneEngineCore.ByteBuffer[0,0,6]");
}

TEST(ByteBuffer, BulkTransfers) {
    ByteBuffer src(Bytes{1, 2, 3, 4, 5, 6, 7});
    src.readByte();
    ByteBuffer dst;
    dst.writeInt(99);
    dst.clear();
    // The target's position becomes the given 0 and its top 0 + 5, so the bytes can be read from
    // it at once. The source advances from 1 to 6.
    src.readBytes(dst, 0, 5);
    EXPECT_EQ(dst.position(), 0);
    EXPECT_EQ(dst.top(), 5);
    EXPECT_EQ(dst.toArray(), (Bytes{2, 3, 4, 5, 6}));
    EXPECT_EQ(src.position(), 6);

    // Growth of the target: pos + len + 1 past its capacity grows it to top + len + 32.
    ByteBuffer small(1);
    ByteBuffer src2(Bytes(10, 9));
    // 2 + 8 + 1 exceeds the capacity of 1, so the target size is 0 + 8 + 32 = 40, and the steps 1,
    // 3, 7, 15, 31 end at 63.
    src2.readBytes(small, 2, 8);
    EXPECT_EQ(small.capacity(), 63);
    EXPECT_EQ(small.ToString(), "OrvaneEngineCore.ByteBuffer[10,2,63]");
    // A position far beyond the grown store fails before anything is copied.
    ByteBuffer far(1);
    ByteBuffer src3(Bytes(4, 1));
    // Growth is reckoned from top and length, not from the position, so the store reaches only 63
    // bytes and index 1000 stays outside.
    EXPECT_THROW(src3.readBytes(far, 1000, 4), IndexOutOfRangeException);
    EXPECT_EQ(src3.position(), 0);

    ByteBuffer w;
    // Start index and then length: this appends 8 and 7.
    w.writeBytes(Bytes{9, 8, 7, 6}, 1, 2);
    w.write(Bytes{5}, 0, 1);
    w.writeBytes(Bytes{}, 0, 0);
    EXPECT_EQ(w.toArray(), (Bytes{8, 7, 5}));
    EXPECT_THROW(w.writeBytes(Bytes{1}, 0, 2), IndexOutOfRangeException);

    ByteBuffer from(Bytes{1, 2, 3, 4, 5});
    from.readByte();
    ByteBuffer to;
    // The start index counts from the source's cursor, so 1 + 1 picks 3 and 4. The source's cursor
    // does not move.
    to.writeBytes(from, 1, 2);
    EXPECT_EQ(to.toArray(), (Bytes{3, 4}));
    EXPECT_EQ(from.position(), 1);
    EXPECT_THROW(to.writeBytes(from, 3, 2), IndexOutOfRangeException);
    // Appending a buffer to itself across a growth.
    ByteBuffer self(Bytes{1, 2, 3});
    // Growing may replace the very store the bytes come from, so the copy must not depend on the
    // old one.
    self.writeBytes(self, 0, 3);
    EXPECT_EQ(self.toArray(), (Bytes{1, 2, 3, 1, 2, 3}));

    Bytes out(3);
    ByteBuffer r(Bytes{4, 5});
    // Two bytes from index 2 do not fit into three. The source must keep its cursor, as the next
    // read still expects both bytes.
    EXPECT_THROW(r.readBytes(out, 2, 2), IndexOutOfRangeException);
    r.read(out, 1, 2);
    EXPECT_EQ(out, (Bytes{0, 4, 5}));
}

// Data and strings use the count-plus-one framing, with 0x80 for null and 0x81 for empty. The
// Latin-1 text turns a character it cannot hold into a question mark, and writeUTFBytes writes
// bare bytes without a count, so its reader has to be told the length.
TEST(ByteBuffer, DataAndStrings) {
    ByteBuffer b;
    b.writeData(nullptr);
    b.writeData(Bytes{});
    b.writeData(Bytes{1, 2, 3});
    b.writeData(Bytes{1, 2, 3}, 1, 1);
    b.writeString(std::nullopt);
    b.writeString("");
    b.writeString("h\xC3\xA9");
    b.writeString("h\xC3\xA9\xE4\xB8\xAD", "ISO-8859-1");
    b.writeUTFBytes("\xE4\xB8\xAD");
    EXPECT_EQ(b.toArray(), (Bytes{0x80, 0x81, 0x84, 1, 2, 3, 0x82, 2, 0x80, 0x81, 0x84, 'h', 0xC3, 0xA9,
                                  0x84, 'h', 0xE9, '?', 0xE4, 0xB8, 0xAD}));
    EXPECT_EQ(b.readData(), std::nullopt);
    EXPECT_EQ(b.readData(), Bytes{});
    EXPECT_EQ(b.readData(), (Bytes{1, 2, 3}));
    EXPECT_EQ(b.readData(), (Bytes{2}));
    EXPECT_EQ(b.readString(), std::nullopt);
    EXPECT_EQ(b.readString(), "");
    EXPECT_EQ(b.readString(), "h\xC3\xA9");
    // The shorter name selects the same character set. E9 returns as two UTF-8 bytes, but the
    // question mark stays, as the original character is lost.
    EXPECT_EQ(b.readString("latin1"), "h\xC3\xA9?");
    EXPECT_EQ(b.readUTFBytes(3), "\xE4\xB8\xAD");
    EXPECT_EQ(b.readUTFBytes(0), "");
    // A negative length reads as null, a zero length as the empty text.
    EXPECT_EQ(b.readUTFBytes(-1), std::nullopt);

    ByteBuffer cs;
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { cs.writeString("x", "EBCDIC"); }),
              "OrvaneEngineCore.ByteBuffer[0,0,32] writeString, invalid charsetName:EBCDIC unsupported character set");
    EXPECT_THROW(cs.readString("EBCDIC"), ArgumentException);
    // Invalid UTF-8 decodes leniently, as U+FFFD.
    ByteBuffer bad(Bytes{0x84, 'a', 0xFF, 'b'});
    EXPECT_EQ(bad.readString(), "a\xEF\xBF\xBD" "b");

    ByteBuffer over;
    over.writeLength(ByteBuffer::MAX_DATA_LENGTH + 2);
    EXPECT_EQ(BuffersPeer::ErrorOf<BrokenDataException>([&] { over.readData(); }),
              "OrvaneEngineCore.ByteBuffer[4,4,32] readData, data overflow:409601");
    // The refused read left the cursor behind the count, so it is set back for the next reader to
    // meet the same count.
    over.setOffset(0);
    EXPECT_EQ(BuffersPeer::ErrorOf<BrokenDataException>([&] { over.readString(); }),
              "OrvaneEngineCore.ByteBuffer[4,4,32] readString, data overflow:409601");
    ByteBuffer exact;
    // A payload of exactly the maximum size is still accepted.
    exact.writeData(Bytes(ByteBuffer::MAX_DATA_LENGTH, 7));
    EXPECT_EQ(exact.readData()->size(), static_cast<size_t>(ByteBuffer::MAX_DATA_LENGTH));
}

TEST(ByteBuffer, BuffersAsValues) {
    ByteBuffer inner(Bytes{9, 1, 2, 3});
    inner.readByte();
    ByteBuffer outer;
    // Writes only the unread bytes, framed with a count, and leaves the source's cursor at 1.
    inner.bytesWrite(outer);
    EXPECT_EQ(outer.toArray(), (Bytes{0x84, 1, 2, 3}));
    EXPECT_EQ(inner.position(), 1);

    ByteBuffer back(2);
    // Returns the buffer itself on success. A null marker gives a null pointer instead and leaves
    // the old contents alone, as the later check shows.
    EXPECT_EQ(back.bytesRead(outer), &back);
    EXPECT_EQ(back.capacity(), 3);  // replaced by exactly n bytes
    EXPECT_EQ(back.ToString(), "OrvaneEngineCore.ByteBuffer[3,0,3]");
    EXPECT_EQ(back.toArray(), (Bytes{1, 2, 3}));
    ByteBuffer nul(Bytes{0x80});
    EXPECT_EQ(back.bytesRead(nul), nullptr);
    EXPECT_EQ(back.toArray(), (Bytes{1, 2, 3}));

    auto clone = inner.Clone();
    EXPECT_EQ(clone->ToString(), "OrvaneEngineCore.ByteBuffer[4,1,4]");
    EXPECT_TRUE(clone->equals(inner));
    // Sets index 3 to 0 in the clone only; the original must still hold its 3, which shows that
    // the two do not share a store.
    clone->write(0, 3);
    EXPECT_FALSE(clone->equals(inner));
    EXPECT_EQ(inner.read(3), 3);

    ByteBuffer a(Bytes{1, 2}), b(Bytes{1, 2});
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equals(nullptr));
    b.readByte();
    EXPECT_FALSE(a.equals(b));  // same bytes, other positions

    // The hash starts at 17 and for each byte multiplies by 65537 and adds it, from the last byte
    // to the first: {1, 2} takes 2 and then 1. It wraps at 32 bits, so the expected value is
    // computed unsigned and cast afterwards.
    EXPECT_EQ(ByteBuffer().getHashCode(), 17);
    EXPECT_EQ(ByteBuffer(Bytes{1}).getHashCode(), 17 * 65537 + 1);
    EXPECT_EQ(ByteBuffer(Bytes{1, 2}).getHashCode(), static_cast<int32_t>((17u * 65537u + 2u) * 65537u + 1u));
}

TEST(ByteKit, WriteLengthTwoArgumentsAndLatin1) {
    ByteBuffer b;
    EXPECT_EQ(ByteKit::writeLength(b, 100), 1);
    EXPECT_EQ(ByteKit::writeLength(b, 300), 2);
    // The third argument leaves no trace in the bytes: 20000 is 0x4E20, written 20 00 4E 20. The
    // result is the width of the count.
    EXPECT_EQ(ByteKit::writeLength(b, 20000, 77), 4);
    EXPECT_EQ(b.toArray(), (Bytes{0xE4, 0x41, 0x2C, 0x20, 0x00, 0x4E, 0x20}));
    EXPECT_EQ(BuffersPeer::ErrorOf<ArgumentException>([&] { ByteKit::writeLength(b, -1); }),
              "OrvaneEngineCore.ByteKit writeLength, invalid len:-1");
    // Each input byte is one character, and the result is UTF-8, so E9 grows to C3 A9.
    EXPECT_EQ(ByteKit::readISO8859_1(Bytes{'a', 0xE9, 0xFF}), "a\xC3\xA9\xC3\xBF");
    EXPECT_EQ(ByteKit::readISO8859_1(Bytes{'a', 0xE9, 0xFF}, 1, 1), "\xC3\xA9");
    // A range beyond the array raises, unlike a malformed payload, which gives an empty result.
    EXPECT_THROW(ByteKit::readUTF(Bytes{0x41}, 0, 2), IndexOutOfRangeException);
    Bytes dst(2);
    // Three one-byte characters do not fit into an array of two.
    EXPECT_THROW(ByteKit::writeUTF(u"abc", 0, 3, dst, 0), IndexOutOfRangeException);
}
