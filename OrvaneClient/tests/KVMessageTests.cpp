// Key/value messages: layout, request serials, reading to the end with broken entries, log
// texts, and the refusals that keep a message from being written truncated.
#include <limits>

#include "ErlTestSupport.h"
#include "OrvaneClient/Net/ErlKVMessage.h"

using namespace ErlTest;
using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::NotSupportedException;

// Builds key/value messages with known contents, writes them to a byte buffer or reads them back
// from hand-written hex, and compares bytes, key order, serials and log texts. A message starts
// with a length byte and the command; an entry is a length byte and key, then a two-byte value
// length and the value. An entry with an empty key carries the request serial, drawn from the
// shared ConnectCount counter while writing, so tests that check its value pin the counter through
// SerialScope first. The reading tests capture the log, since a broken entry shows up there as a
// warning and not as an exception.
TEST(KVMessageLayout, EchoRequestAndSerials) {
    SerialScope serial(1);
    ErlKVMessage echo("echo");
    ByteBuffer b;
    echo.bytesWrite(b);
    EXPECT_EQ(Hex(b), "04 65 63 68 6F 00 00 05 62 00 00 00 01");
    EXPECT_EQ(echo.getPort(), 1);

    // number() steps the counter before returning it: from max - 1 it gives max, and the next step
    // goes to 0 instead of overflowing into negative serials.
    ConnectCount::getInstance()._number = std::numeric_limits<int32_t>::max() - 1;
    EXPECT_EQ(ConnectCount::getInstance().number(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(ConnectCount::getInstance().number(), 0);
    EXPECT_EQ(ConnectCount::getInstance().number(), 1);
}

TEST(KVMessageLayout, CallersKeylessEntryKeepsItsPlaceAndTakesTheSerial) {
    SerialScope serial(5);
    ErlKVMessage m("cmd");
    m.addValue("a", std::make_shared<ErlInt>(1));
    m.addValue(std::nullopt, std::make_shared<ErlInt>(99));
    m.addValue("b", std::make_shared<ErlByte>(2));
    m.addValue("c", nullptr);
    ByteBuffer b;
    m.bytesWrite(b);
    // The keyless entry stays second, but its 99 has become serial 5 (62 00 00 00 05). The null
    // value of "c" is the single byte 6A straight after the key, with no two-byte length in front.
    EXPECT_EQ(Hex(b), "03 63 6D 64 01 61 00 05 62 00 00 00 01 00 00 05 62 00 00 00 05 01 62 00 02 61 02 01 63 6A");
    ASSERT_EQ(m._key.size(), 4u);
    EXPECT_EQ(m._key[1], std::nullopt);
    EXPECT_EQ(m.getPort(), 5);

    // Replacing keeps the order; a missing key has no value.
    m.addValue("a", std::make_shared<ErlInt>(7));
    EXPECT_EQ(m._key[0], std::optional<std::string>("a"));
    EXPECT_EQ(m.getValue("a")->getValueString(), "7");
    EXPECT_EQ(m.getValue("zz"), nullptr);

    // getPort takes the serial from an int or a byte value. A string is not converted even when it
    // spells a number, so "9" gives 0, the same answer as a message with no keyless entry.
    ErlKVMessage byteSerial("x");
    byteSerial.addValue(std::nullopt, std::make_shared<ErlByte>(9));
    EXPECT_EQ(byteSerial.getPort(), 9);
    ErlKVMessage stringSerial("x");
    stringSerial.addValue(std::nullopt, std::make_shared<ErlString>("9"));
    EXPECT_EQ(stringSerial.getPort(), 0);
    EXPECT_EQ(ErlKVMessage("x").getPort(), 0);
}

TEST(KVMessageLayout, ReadsServerEntriesToTheEnd) {
    auto log = CaptureLog::Install();
    // Value lengths count the tag byte: 00 03 covers 6B and the two letters of "ok". The last
    // value is a big integer with two digit bytes and sign byte 01, digits lowest first: 2C 01 is
    // 0x012C = 300, hence -300.
    const std::string good =
        "04 72 5F 6F 6B"                                    // r_ok
        "00 00 05 62 00 00 00 07"                           // serial 7
        "03 6D 73 67 00 03 6B 6F 6B"                        // msg: "ok"
        "04 64 61 74 61 00 0A 83 68 02 64 00 02 6F 6B 61 01"  // data: {ok, 1}
        "04 6C 6F 6E 67 00 05 6E 02 01 2C 01";             // long: -300
    auto b = BufferOf(good);
    ErlKVMessage m;
    m.bytesRead(b);
    EXPECT_EQ(m._cmd, std::optional<std::string>("r_ok"));
    EXPECT_EQ(m.getPort(), 7);
    EXPECT_EQ(m.getValue("msg")->getValueString(), "ok");
    EXPECT_EQ(m.getValue("data")->getValueString(), "{ok,1}");
    EXPECT_EQ(m.getValue("long")->getValueString(), "-300");
    EXPECT_TRUE(log->Texts(CaptureLog::Level::Warning).empty());

    // A broken entry: a warning, and what was read before it stays.
    for (const std::string& tail : {std::string("03 62 61 64 00 09 6B 61"), std::string("09 62 61"),
                                    std::string("03 62 61 64 00"), std::string("03 62 61 64 00 08 83 68 01 6D 00 00 00 02 01 02")}) {
        // The four tails break in different places: a value of 9 declared bytes with 2 present, a
        // key of 9 with 2 present, a value length cut after one byte, and a tuple whose binary
        // needs two bytes beyond its declared 8, although the buffer still holds them.
        auto broken = BufferOf(good + tail);
        ErlKVMessage partial;
        log->Clear();
        partial.bytesRead(broken);
        // The four keys are the keyless one, msg, data and long; the broken entry must not leave a
        // key without a value behind.
        EXPECT_EQ(partial._key.size(), 4u) << tail;
        auto warnings = log->Texts(CaptureLog::Level::Warning);
        ASSERT_EQ(warnings.size(), 1u) << tail;
        EXPECT_NE(warnings[0].find("ErlKVMessage bytesRead"), std::string::npos) << warnings[0];
    }
}

TEST(KVMessageLayout, AnOddValueLosesOnlyItself) {
    auto log = CaptureLog::Install();
    const std::string after = "03 6D 73 67 00 03 6B 6F 6B";  // msg: "ok"
    struct Row {
        const char* what;
        // Two length bytes followed by the value itself. The reader has to move on by this length
        // and not by what it managed to decode, otherwise the following msg entry would be read
        // from the wrong place.
        std::string value;
        const char* text;  // what the odd value reads as ("" for no term)
    } rows[] = {
        {"an integer behind 131", "00 06 83 62 00 00 00 05", ""},
        {"an atom in tag 119", "00 06 83 77 03 61 62 63", ""},
        {"an atom in tag 118", "00 07 83 76 00 03 61 62 63", ""},
        {"a float inside a tuple", "00 0E 83 68 02 46 40 09 21 FB 54 44 2D 18 61 01", "{}"},
        {"a value shorter than its length", "00 04 61 07 00 00", "7"},
    };
    for (const Row& r : rows) {
        auto b = BufferOf("03 63 6D 64 03 6F 64 64 " + r.value + after);
        ErlKVMessage m;
        log->Clear();
        m.bytesRead(b);
        EXPECT_TRUE(log->Texts().empty()) << r.what;
        // The key "odd" is kept even when its value gave no term, so both keys count. For 00 04 61
        // 07 00 00 the term 7 uses two bytes and the remaining two are skipped.
        ASSERT_EQ(m._key.size(), 2u) << r.what;
        auto odd = m.getValue("odd");
        EXPECT_EQ(odd ? odd->getValueString() : "", r.text) << r.what;
        ASSERT_NE(m.getValue("msg"), nullptr) << r.what;
        EXPECT_EQ(m.getValue("msg")->getValueString(), "ok") << r.what;
    }
    // A value that reads past its own length is broken: a warning, the entries before it kept.
    auto b = BufferOf("03 63 6D 64 " + after + "03 6F 64 64 00 03 83 68 02 61 01 61 02" + after);
    ErlKVMessage m;
    log->Clear();
    m.bytesRead(b);
    EXPECT_EQ(m._key.size(), 1u);
    EXPECT_EQ(log->Texts(CaptureLog::Level::Warning).size(), 1u);
}

TEST(KVMessageLayout, RepeatedKeysReplaceInPlace) {
    // k1=1, k2=2, k1=3, keyless=4, keyless=5, then 20000 distinct keys.
    ByteBuffer b = BufferOf("01 63 02 6B 31 00 02 61 01 02 6B 32 00 02 61 02 02 6B 31 00 02 61 03 00 00 02 61 04 00 00 02 61 05");
    // These entries match the hand-written ones above: value length 2, then tag 97 (0x61) and one
    // byte. Only the low eight bits of i fit, so key n19999 holds 19999 - 78 * 256 = 31.
    for (int i = 0; i < 20000; ++i) {
        std::string key = "n" + std::to_string(i);
        b.writeByte(static_cast<int>(key.size()));
        b.writeUTFBytes(key);
        b.writeShort(2);
        b.writeByte(97);
        b.writeByte(i & 0xFF);
    }
    ErlKVMessage m;
    m.bytesRead(b);
    // Three entries remain of the first five: k1, k2 and one keyless. A repeat overwrites the
    // value at the first position, so k1 stays at index 0 with 3, and the second keyless value 5
    // replaces 4 at index 2.
    ASSERT_EQ(m._key.size(), 3u + 20000);
    EXPECT_EQ(m._key[0], std::optional<std::string>("k1"));
    EXPECT_EQ(m._key[2], std::nullopt);
    EXPECT_EQ(m.getValue("k1")->getValueString(), "3");
    EXPECT_EQ(m.getPort(), 5);
    EXPECT_EQ(m.getValue("n19999")->getValueString(), std::to_string(19999 & 0xFF));
}

TEST(KVMessageTexts, LogTexts) {
    ErlKVMessage m("login");
    m.addValue("uid", std::make_shared<ErlInt>(42));
    m.addValue("name", std::make_shared<ErlString>("bob"));
    m.addValue(std::nullopt, std::make_shared<ErlInt>(3));
    m.addValue("none", nullptr);
    // The two texts treat gaps differently: toString prints null for a missing key or value, while
    // toJsonString calls the keyless entry "empty" and leaves out "none", which has no value.
    EXPECT_EQ(m.toString(), "[_cmd=login,_key=[uid,name,null,none],_value=[42,bob,3,null]]");
    EXPECT_EQ(m.toJsonString(), "{uid:42,name:bob,empty:3}");
    EXPECT_EQ(m.getLogStr(), "Cmd : login\n\n{uid:42,name:bob,empty:3}\n");
    EXPECT_EQ(m.getLogColorStr(), "[<color=green>3</color>] cmd=<color=yellow>login</color>  data= {uid:42,name:bob,empty:3}");
    // Built once: later changes do not reach the kept text.
    m.addValue("later", std::make_shared<ErlInt>(1));
    EXPECT_EQ(m.toJsonString(), "{uid:42,name:bob,empty:3}");
    EXPECT_EQ(ErlKVMessage::setColor("x", "red"), "<color=red>x</color>");

    // Valid UTF-8 comes back byte for byte; a lone FF can never occur in UTF-8, so the answer is
    // no value rather than a partial array.
    EXPECT_EQ(ErlKVMessage::DefaultToUTF8Byte(std::string("h\xC3\xA9")), std::optional<std::vector<uint8_t>>({0x68, 0xC3, 0xA9}));
    EXPECT_EQ(ErlKVMessage::DefaultToUTF8Byte(std::string("\xFF")), std::nullopt);
    EXPECT_EQ(ErlKVMessage::DefaultToUTF8Byte(std::nullopt), std::nullopt);
}

TEST(KVMessageLayout, RefusalsNameTheKeyAndWriteNothing) {
    struct Row {
        const char* name;
        std::string cmd;
        std::string key;
        ErlTypePtr value;
        // Chooses the expected exception: true for a type that cannot be written at all (a double,
        // even nested in a tuple), false for a value or name that is too large or out of range.
        bool notSupported;
    } rows[] = {
        {"key of 256 bytes", "c", std::string(256, 'k'), std::make_shared<ErlInt>(1), false},
        {"command of 256 bytes", std::string(256, 'c'), "k", std::make_shared<ErlInt>(1), false},
        {"atom of 256 characters", "c", "atomkey", std::make_shared<ErlAtom>(std::string(256, 'a')), false},
        {"atom with a character above 255", "c", "wide", std::make_shared<ErlAtom>("\xE4\xB8\xAD"), false},
        {"string of 65535 bytes", "c", "big", std::make_shared<ErlString>(std::string(65535, 's')), false},
        {"binary of 65535 bytes", "c", "bin",
         std::make_shared<ErlByteArray>(std::make_shared<ByteBuffer>(std::vector<uint8_t>(65535, 1))), false},
        {"double", "c", "ratio", std::make_shared<ErlDouble>(0.5), true},
        {"double inside a tuple", "c", "pair",
         std::make_shared<ErlArray>(ErlTypeArray{std::make_shared<ErlInt>(1), std::make_shared<ErlDouble>(0.5)}), true},
    };
    for (auto& row : rows) {
        ErlKVMessage m(row.cmd);
        m.addValue("first", std::make_shared<ErlInt>(1));
        m.addValue(row.key, row.value);
        // Two bytes already in the buffer, plus a valid entry ahead of the bad one, show that a
        // refusal leaves neither half a message nor damaged earlier content.
        ByteBuffer b = BufferOf("AA BB");
        std::string what;
        try {
            m.bytesWrite(b);
            ADD_FAILURE() << row.name << " was written";
        } catch (const NotSupportedException& e) {
            EXPECT_TRUE(row.notSupported) << row.name;
            what = e.what();
        } catch (const ArgumentException& e) {
            EXPECT_FALSE(row.notSupported) << row.name;
            what = e.what();
        }
        // The error must name the culprit: the command when that is over 255 bytes, otherwise the
        // key of the offending entry, also when the fault sits deeper inside its value.
        const std::string& named = row.cmd.size() > 255 ? row.cmd : row.key;
        EXPECT_NE(what.find(named), std::string::npos) << row.name << ": " << what;
        EXPECT_EQ(Hex(b), "AA BB") << row.name;
    }

    // The largest sizes still go out; a value that is not a term is nil.
    ErlKVMessage edge(std::string(255, 'c'));
    // 65534 characters plus the tag byte make 65535, the most a two-byte length can hold; one
    // character more is the refused case above.
    edge.addValue(std::string(255, 'k'), std::make_shared<ErlString>(std::string(65534, 's')));
    edge.addValue("nothing", nullptr);
    ByteBuffer b;
    EXPECT_NO_THROW(edge.bytesWrite(b));
    // In order of the terms: length byte and command, length byte and key, value length with tag
    // and text, the 8-byte serial entry, then length byte, nil tag and the 7 letters of "nothing".
    EXPECT_EQ(b.top(), 256 + 256 + 3 + 65534 + 8 + 1 + 1 + 7);
}
