// Frame codec and key streams of a connection: the generator, framing rules (checksum below 64
// bytes, zlib from 64), consecutive key blocks, receive-side decoding, refusals, texts.
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "ErlTestSupport.h"
#include "OrvaneEngineCore/Compress/ChecksumUtil.h"
#include "OrvaneEngineCore/Compress/ZIPUtil.h"

using namespace ErlTest;
using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::BrokenDataException;
using OrvaneEngineCore::ChecksumUtil;
using OrvaneEngineCore::FormatException;
using OrvaneEngineCore::InvalidOperationException;
using OrvaneEngineCore::ZIPUtil;

namespace {

// The key-stream offsets are static in ErlConnect and one test here replaces them, so every test
// sets the shared ones again first.
class ConnectCodec : public ::testing::Test {
protected:
    void SetUp() override { UseSharedOffsets(); }
};

// The serial is fixed at 1, so the bytes are repeatable and the receiver sees port 1. An empty
// text leaves out the value "t" altogether.
ByteBuffer MessageOf(const std::string& cmd, const std::string& text) {
    SerialScope serial(1);
    ErlKVMessage m(cmd);
    if (!text.empty()) m.addValue("t", std::make_shared<ErlString>(text));
    ByteBuffer b;
    m.bytesWrite(b);
    return b;
}

// The body of a frame with its key-stream block taken off.
std::vector<uint8_t> Unscrambled(const std::vector<uint8_t>& frame, ErlConnect::KeyState& state) {
    // Skips the two length bytes and the flag byte, which are not scrambled.
    std::vector<uint8_t> body(frame.begin() + 3, frame.end());
    // XOR undoes itself, so the sender's routine also decodes. The state moves on by one block per
    // call, so frames must be passed in the order they were sent.
    ErlConnect::encodeXor(body, ErlConnect::nextPK(state));
    return body;
}

// Signed, because the frame stores the checksum through writeInt and the error text prints it as a
// signed number. 1 is the usual Adler-32 start value.
int32_t Adler(const std::vector<uint8_t>& bytes) {
    return static_cast<int32_t>(ChecksumUtil::adler32(1, bytes));
}

}  // namespace

// Checks the generator against published values, then the key state built from a seed, then the
// block drawn from that state.
TEST_F(ConnectCodec, GeneratorIsMaskedMinimalStandard) {
    // Park-Miller from 1: 16807 after one step, 1043618065 after 10000.
    EXPECT_EQ(ErlConnect::getRandome(1 ^ ErlConnect::RAND_MASK), 16807);
    // getRandome applies RAND_MASK to its argument itself; applying it here too cancels it and
    // leaves the plain generator.
    int32_t x = 1;
    for (int i = 0; i < 10000; ++i) x = ErlConnect::getRandome(x ^ ErlConnect::RAND_MASK);
    EXPECT_EQ(x, 1043618065);
    // Zero, negative and extreme inputs still have to give a value from 0 up to, but not
    // including, RAND_M.
    for (int32_t v : {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        int32_t r = ErlConnect::getRandome(v);
        EXPECT_GE(r, 0) << v;
        EXPECT_LT(r, ErlConnect::RAND_M) << v;
    }

    auto o = ErlConnect::keyStreamOffsets();
    // The largest int makes the first addition wrap. The words form a chain: word 0 comes from
    // seed + o[0], word 1 from word 0 + o[1], and so on.
    for (int32_t seed : {12345, -7, std::numeric_limits<int32_t>::max()}) {
        auto state = ErlConnect::getPK(seed);
        int32_t previous = seed;
        for (size_t k = 0; k < 8; ++k) {
            // seed + o1 and word + ok wrap in 32 bits.
            int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(previous) + static_cast<uint32_t>(o[k]));
            EXPECT_EQ(state[k], ErlConnect::getRandome(sum)) << seed << " word " << k;
            previous = state[k];
        }
        // nextPK steps each of the eight words once, with no offsets, and builds the block from
        // the new state, not the old one. Words are laid out high byte first, giving 8 * 4 = 32
        // bytes.
        auto next = state;
        auto block = ErlConnect::nextPK(next);
        for (size_t k = 0; k < 8; ++k) EXPECT_EQ(next[k], ErlConnect::getRandome(state[k]));
        EXPECT_EQ(block, ErlConnect::toPK(next));
        EXPECT_EQ(block[0], static_cast<uint8_t>(static_cast<uint32_t>(next[0]) >> 24));
    }
}

TEST_F(ConnectCodec, EchoFrameAndThresholds) {
    RecordingConnect c;
    c.initChallengeCodes(11, 22);
    // Copied before the first send; Unscrambled then moves it one block per frame, in step with
    // the sender.
    auto mirror = *c._sendChallengeCode;

    ByteBuffer echo = MessageOf("echo", "");
    ASSERT_EQ(Hex(echo), "04 65 63 68 6F 00 00 05 62 00 00 00 01");
    c.sendErl(echo, 1, 1, 1, 1);
    ASSERT_EQ(c.frames.size(), 1u);
    const auto& frame = c.frames[0];
    // 0x12 is 18: one flag byte, 4 checksum bytes and 13 message bytes. The length does not count
    // its own two bytes, so the whole frame is 20. In the flag, 8 marks a scrambled body, 4 a
    // checksum and 2 zlib, so 0D is 8 + 4 + 1.
    EXPECT_EQ(Hex(std::vector<uint8_t>(frame.begin(), frame.begin() + 3)), "00 12 0D");
    EXPECT_EQ(frame.size(), 3u + 17);
    auto body = Unscrambled(frame, mirror);
    auto plain = echo.toArray();
    ByteBuffer expectCrc;
    // The checksum covers the plain message and is scrambled together with it.
    expectCrc.writeInt(Adler(plain));
    EXPECT_EQ(Hex(std::vector<uint8_t>(body.begin(), body.begin() + 4)), Hex(expectCrc));
    EXPECT_EQ(Hex(std::vector<uint8_t>(body.begin() + 4, body.end())), Hex(plain));
    // The message stays unread for a resend.
    EXPECT_EQ(echo.position(), 0);
    EXPECT_EQ(echo.length(), 13);

    // 63 bytes: checksum and flag 0D; 64 bytes: zlib, no checksum, flag 0B.
    ByteBuffer m63 = MessageOf("c", std::string(48, 'x'));
    // This message takes 15 bytes besides its text, so 48 and 49 characters land exactly on 63 and
    // 64.
    ByteBuffer m64 = MessageOf("c", std::string(49, 'x'));
    ASSERT_EQ(m63.length(), 63);
    ASSERT_EQ(m64.length(), 64);
    c.sendErl(m63, 1, 1, 1, 1);
    // The short message goes out uncompressed and the long one without a checksum, yet the
    // connection's settings read 1 after both: the choice made for one frame must not carry over
    // to the next.
    EXPECT_EQ((std::vector{c._encryption, c._crc, c._compress, c._kv}), (std::vector{1, 1, 1, 1}));
    c.sendErl(m64, 1, 1, 1, 1);
    EXPECT_EQ((std::vector{c._encryption, c._crc, c._compress, c._kv}), (std::vector{1, 1, 1, 1}));
    ASSERT_EQ(c.frames.size(), 3u);
    EXPECT_EQ(c.frames[1][2], 0x0D);
    EXPECT_EQ(c.frames[1].size(), 3u + 4 + 63);
    EXPECT_EQ(c.frames[2][2], 0x0B);
    // The mirror has already spent the echo frame's block, so the 63-byte frame has to be decoded
    // before the 64-byte one.
    auto b63 = Unscrambled(c.frames[1], mirror);
    EXPECT_EQ(Hex(std::vector<uint8_t>(b63.begin() + 4, b63.end())), Hex(m63));
    auto b64 = Unscrambled(c.frames[2], mirror);
    EXPECT_EQ(b64[0], 0x78);  // a zlib stream from its first byte: no checksum in front
    EXPECT_EQ(Hex(ZIPUtil::Decompress(b64)), Hex(m64));
}

// Each scrambled frame takes exactly one 32-byte block, repeated over the body however long that
// is.
TEST_F(ConnectCodec, ScrambledFramesTakeConsecutiveBlocks) {
    RecordingConnect c;
    c.initChallengeCodes(-5, 5);
    auto copy = *c._sendChallengeCode;
    auto block1 = ErlConnect::nextPK(copy);
    auto block2 = ErlConnect::nextPK(copy);
    EXPECT_NE(block1, block2);

    // Zeros XORed with the key give the key itself. With 70 bytes the block runs twice and then 6
    // bytes more, so byte 64 is block[0] again.
    ByteBuffer zeros(std::vector<uint8_t>(70, 0));
    auto s1 = c.encryptionCode(zeros, *c._sendChallengeCode);
    auto s2 = c.encryptionCode(zeros, *c._sendChallengeCode);
    auto out1 = s1.toArray(), out2 = s2.toArray();
    ASSERT_EQ(out1.size(), 70u);
    EXPECT_EQ(s1.position(), 0);
    for (size_t i = 0; i < 70; ++i) {
        EXPECT_EQ(out1[i], block1[i % 32]) << i;
        EXPECT_EQ(out2[i], block2[i % 32]) << i;
    }
    // Two frames spent two blocks, although 70 bytes is longer than one block.
    EXPECT_EQ(*c._sendChallengeCode, copy);
}

TEST_F(ConnectCodec, SendRefusalsAndTheHandshakeGate) {
    RecordingConnect before;
    ByteBuffer m = MessageOf("echo", "");
    // Without challenge codes the send does nothing: no frame and no exception.
    before.sendErl(m, 1, 1, 1, 1);
    EXPECT_TRUE(before.frames.empty());

    RecordingConnect c;
    c.initChallengeCodes(1, 2);
    auto state = *c._sendChallengeCode;
    std::mt19937 rng(3);
    // Random bytes do not compress, so zlib makes them longer rather than shorter.
    std::vector<uint8_t> noise(65530);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    // Stored zlib blocks add a few bytes: the body would pass 65,534.
    ByteBuffer large(noise);
    EXPECT_THROW(c.sendErl(large, 1, 1, 1, 1), ArgumentException);
    // A refused send spends no key block; otherwise the two ends would be out of step from the
    // next frame on.
    EXPECT_EQ(*c._sendChallengeCode, state);
    EXPECT_TRUE(c.frames.empty());
    // The settings are back in place even when the send throws.
    EXPECT_EQ((std::vector{c._encryption, c._crc, c._compress, c._kv}), (std::vector{1, 1, 1, 1}));

    // Uncompressed: 4 + 65530 bytes is the largest body; one more is refused.
    ByteBuffer edge(std::vector<uint8_t>(noise.begin(), noise.begin() + 65530));
    // With compression off the checksum stays, so the body is 4 + 65530 = 65534. The flag makes it
    // 65535, the most two length bytes can hold, hence FF FF.
    c.sendErl(edge, 1, 1, 0, 1);
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(Hex(std::vector<uint8_t>(c.frames[0].begin(), c.frames[0].begin() + 3)), "FF FF 0D");
    ByteBuffer over(std::vector<uint8_t>(65531, 7));
    auto afterEdge = *c._sendChallengeCode;
    EXPECT_THROW(c.sendErl(over, 1, 1, 0, 1), ArgumentException);
    EXPECT_EQ(*c._sendChallengeCode, afterEdge);
    EXPECT_EQ(c.frames.size(), 1u);
}

TEST_F(ConnectCodec, FramesDecodeOnTheOtherEnd) {
    RecordingConnect client, server;
    // The pairs are swapped between the ends, so each side's send stream is the other's receive
    // stream.
    client.initChallengeCodes(101, 202);
    server.initChallengeCodes(202, 101);
    auto port = std::make_shared<RecordingPort>();
    server.portHandler(port);

    // Lengths alternate around 64 bytes, so checksummed and compressed frames share one key
    // stream.
    std::vector<std::string> texts = {"", std::string(200, 'y'), "short", std::string(1000, 'z')};
    for (auto& t : texts) {
        ByteBuffer m = MessageOf("ping", t);
        client.sendErl(m, 1, 1, 1, 1);
    }
    for (size_t i = 0; i < client.frames.size(); ++i) {
        // The poll hands over the next frame's length when it is waiting.
        if (i + 1 < client.frames.size())
            server.waitingLengths.push_back((client.frames[i + 1][0] << 8) | client.frames[i + 1][1]);
        ParseFrame(server, client.frames[i]);
        // The length kept for the next frame is its size without the two length bytes; it is 0
        // when nothing is waiting.
        EXPECT_EQ(server.length, i + 1 < client.frames.size() ? static_cast<int>(client.frames[i + 1].size() - 2) : 0);
    }
    ASSERT_EQ(port->messages.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        auto& msg = port->messages[i];
        EXPECT_EQ(msg->_cmd, std::optional<std::string>("ping"));
        EXPECT_EQ(msg->getPort(), 1);
        if (!texts[i].empty()) {
            EXPECT_EQ(msg->getValue("t")->getValueString(), texts[i]);
        }
    }
}

TEST_F(ConnectCodec, ReceiveFlagsChecksumAndEmptyFrames) {
    auto log = CaptureLog::Install();
    RecordingConnect server, client;
    server.initChallengeCodes(7, 8);
    client.initChallengeCodes(8, 7);
    auto port = std::make_shared<RecordingPort>();
    client.portHandler(port);

    // Flag 01: read as it is; the receive stream does not move.
    ByteBuffer plain = MessageOf("r_ok", "");
    // The length byte counts the flag too, hence + 1.
    std::vector<uint8_t> frame01 = {0, static_cast<uint8_t>(plain.length() + 1), 0x01};
    auto bytes = plain.toArray();
    frame01.insert(frame01.end(), bytes.begin(), bytes.end());
    auto before = *client._receiveChallengeCode;
    ParseFrame(client, frame01);
    EXPECT_EQ(*client._receiveChallengeCode, before);
    ASSERT_EQ(port->messages.size(), 1u);
    EXPECT_EQ(port->messages[0]->_cmd, std::optional<std::string>("r_ok"));

    // A damaged body: the mismatch is logged and the frame dropped; the next one still decodes.
    ByteBuffer m1 = MessageOf("r_ok", "one"), m2 = MessageOf("r_ok", "two");
    // Both frames are made before either is read, so they use the first and second blocks of the
    // stream.
    server.sendErl(m1, 1, 1, 1, 1);
    server.sendErl(m2, 1, 1, 1, 1);
    auto damaged = server.frames[0];
    // XOR keeps bit positions: flipping a bit of the scrambled byte flips the same bit of the
    // plain one. `changed` can therefore be built from the original message to predict the second
    // checksum in the log.
    damaged.back() ^= 0x01;
    auto original = m1.toArray();
    auto changed = original;
    changed.back() ^= 0x01;
    ParseFrame(client, damaged);
    auto errors = log->Texts(CaptureLog::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    std::string expected = "crc is err,crcValue" + std::to_string(Adler(original)) + ",nowCrc=" + std::to_string(Adler(changed));
    EXPECT_NE(errors[0].find(expected), std::string::npos) << errors[0];
    EXPECT_EQ(port->messages.size(), 1u);
    // Decodes only because the dropped frame still spent its key block.
    ParseFrame(client, server.frames[1]);
    ASSERT_EQ(port->messages.size(), 2u);
    EXPECT_EQ(port->messages[1]->getValue("t")->getValueString(), "two");

    // A flag and no body: skipped with a warning, no block spent, the next length still taken.
    auto held = *client._receiveChallengeCode;
    client.waitingLengths = {5};
    // A length of 1 covers the flag alone. The flag asks for unscrambling, but with no body no
    // block may be taken, or later frames would not decode.
    ParseFrame(client, {0x00, 0x01, 0x0D});
    EXPECT_EQ(client.length, 5);
    EXPECT_EQ(*client._receiveChallengeCode, held);
    ASSERT_EQ(log->Texts(CaptureLog::Level::Warning).size(), 1u);
    EXPECT_EQ(port->messages.size(), 2u);

    // Without a port handler the message is dropped.
    client.portHandler(nullptr);
    // m1 can be sent again because sending leaves its read position at the start.
    server.sendErl(m1, 1, 1, 1, 1);
    ParseFrame(client, server.frames[2]);
    EXPECT_EQ(port->messages.size(), 2u);
}

// After a refused frame the connection already holds the next frame's length, so framing can go on
// past the exception.
TEST_F(ConnectCodec, BrokenFramesKeepTheNextLength) {
    RecordingConnect server, client;
    server.initChallengeCodes(1, 2);
    client.initChallengeCodes(2, 1);

    // Not a zlib stream.
    client.waitingLengths = {7};
    // Flag 03 asks for zlib without scrambling, so the three bytes reach the inflater as they are.
    EXPECT_THROW(ParseFrame(client, {0x00, 0x04, 0x03, 0x01, 0x02, 0x03}), BrokenDataException);
    EXPECT_EQ(client.length, 7);
    // Too short for its checksum.
    EXPECT_THROW(ParseFrame(client, {0x00, 0x03, 0x05, 0x01, 0x02}), BrokenDataException);
    // Scrambled before the handshake.
    RecordingConnect fresh;
    // Flag 09 marks a scrambled body, but this connection has no receive state to decode it with.
    EXPECT_THROW(ParseFrame(fresh, {0x00, 0x02, 0x09, 0x01}), InvalidOperationException);

    // A body that inflates beyond the connection's cap is a broken frame.
    ByteBuffer big = MessageOf("c", std::string(500, 'q'));
    // The two refused frames above were not scrambled, so the client's receive stream is still at
    // its first block and this frame decodes as far as the inflater.
    server.sendErl(big, 1, 1, 1, 1);
    // The message holds 500 characters, so it passes 100 bytes while inflating.
    client.maxInflateLength = 100;
    EXPECT_THROW(ParseFrame(client, server.frames[0]), BrokenDataException);
}

// Before the handshake both fields print empty; afterwards they print a type name in place of the
// words.
TEST_F(ConnectCodec, TextShowsNoKeyWords) {
    ErlConnect c;
    EXPECT_EQ(c.toString(), "[_sendChallengeCode=,_receiveChallengeCode=]");
    c.initChallengeCodes(42, 43);
    std::string text = c.toString();
    EXPECT_EQ(text, "[_sendChallengeCode=Int32[],_receiveChallengeCode=Int32[]]");
    // Looks for each send word in decimal, so a later change that prints them fails here.
    for (auto w : *c._sendChallengeCode) EXPECT_EQ(text.find(std::to_string(w)), std::string::npos);
}

TEST_F(ConnectCodec, OffsetsFileIsChecked) {
    // The process id keeps test runs in parallel out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("orvane_keystream_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Row {
        const char* name;
        std::string json;
    } bad[] = {
        {"seven", R"({"offsets": [1, 2, 3, 4, 5, 6, 7]})"},
        {"zero", R"({"offsets": [0, 2, 3, 4, 5, 6, 7, 8]})"},
        {"negative", R"({"offsets": [1, 2, 3, -4, 5, 6, 7, 8]})"},
        {"text", R"({"offsets": [1, 2, 3, "4", 5, 6, 7, 8]})"},
        {"large", R"({"offsets": [1, 2, 3, 4, 5, 6, 7, 100000]})"},
        {"no list", R"({"other": 1})"},
        {"not json", "offsets"},
    };
    // Each row breaks one rule: eight entries, no zero, no negative, numbers rather than text, not
    // as large as 100000, a list under "offsets", valid JSON.
    for (auto& row : bad) {
        auto p = dir / (std::string(row.name) + ".json");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is loaded.
        std::ofstream(p) << row.json;
        EXPECT_THROW(ErlConnect::loadKeyStreamOffsets(p.string()), FormatException) << row.name;
    }
    // A missing file raises a different exception from a malformed one.
    EXPECT_THROW(ErlConnect::loadKeyStreamOffsets((dir / "missing.json").string()), InvalidOperationException);
    auto good = dir / "good.json";
    std::ofstream(good) << R"({"offsets": [1, 2, 3, 4, 5, 6, 7, 8]})";
    // Replaces the offsets for the whole process, not just for one connection.
    ErlConnect::loadKeyStreamOffsets(good.string());
    EXPECT_EQ(ErlConnect::keyStreamOffsets(), (std::array<int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::filesystem::remove_all(dir);
    // Puts the shared offsets back; the first one being 11 and not 1 shows that the loaded set is
    // gone.
    UseSharedOffsets();
    EXPECT_EQ(ErlConnect::keyStreamOffsets()[0], 11);
}
