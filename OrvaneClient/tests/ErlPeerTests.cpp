// Round trips with the Erlang peer: its fixture table, our writer's bytes read in the server's
// dialect (checked by binary_to_term where the form is standard), the key streams, and runs of
// frames in both directions.
#include <fstream>
#include <limits>

#include "ErlTestSupport.h"
#include "Platform/Text/Utf.h"

using namespace ErlTest;

namespace {

class ErlPeer : public ::testing::Test {
protected:
    void SetUp() override { UseSharedOffsets(); }
};

// Hex separates bytes with spaces unless told otherwise. The empty separator keeps a whole buffer
// one unbroken word, the form in which buffers travel to and from the peer, one per line.
std::string HexLine(const ByteBuffer& b) { return Hex(b, ""); }
std::string HexLine(const std::vector<uint8_t>& v) { return Hex(v, ""); }

ErlTypePtr Atom(const std::string& s) { return std::make_shared<ErlAtom>(s); }
ErlTypePtr Nil() { return std::make_shared<ErlNullList>(); }

}  // namespace

// The vectors are compared whole, so a row that is added, lost, changed or moved fails here until
// the file is generated anew. PeerFixtureTableReads takes its bytes from the same file.
TEST_F(ErlPeer, FixtureTableIsTheCommittedOne) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    auto lines = RunPeer(escript, "fixtures");
    std::ifstream in(std::string(ORVANE_TEST_DATA) + "/erl_fixtures.tsv");
    std::vector<std::string> committed;
    for (std::string line; std::getline(in, line);) committed.push_back(line);
    EXPECT_EQ(lines, committed) << "regenerate with: escript tests/peers/erl_peer.escript fixtures";
}

TEST_F(ErlPeer, WriterFormsReadInTheServersDialect) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    // Starts the serials at 1, so the two messages print ~=1 and ~=2; otherwise the numbers would
    // depend on messages made earlier.
    SerialScope serial(1);
    ErlKVMessage echo("echo");
    ByteBuffer b1;
    echo.bytesWrite(b1);

    ErlKVMessage m("m");
    m.addValue("a", std::make_shared<ErlByte>(7));
    m.addValue("b", std::make_shared<ErlInt>(-300));
    m.addValue("c", std::make_shared<ErlString>("abc"));
    m.addValue("d", std::make_shared<ErlString>(""));
    m.addValue("e", std::make_shared<ErlByteArray>(std::make_shared<ByteBuffer>(std::vector<uint8_t>{1, 2})));
    m.addValue("f", Atom("ok"));
    m.addValue("g", Nil());
    m.addValue("h", std::make_shared<ErlList>(ErlTypeArray{Atom("a"), Nil(), std::make_shared<ErlArray>(ErlTypeArray{Atom("b")})}));
    m.addValue("i", std::make_shared<ErlArray>(ErlTypeArray{std::make_shared<ErlInt>(1), std::make_shared<ErlString>("x")}));
    // The same number as b in another form: ErlLong writes a sign byte and the magnitude bytes 2C
    // 01, ErlInt four plain bytes. The peer must print both as -300.
    m.addValue("j", std::make_shared<ErlLong>(-300));
    // The magnitude 2^63 has no positive int64_t, so a writer that simply negated the signed value
    // would overflow.
    m.addValue("k", std::make_shared<ErlLong>(std::numeric_limits<int64_t>::min()));
    m.addValue("l", std::make_shared<ErlLong>(int64_t(1) << 40));
    // 300 elements do not fit the one-byte count of the small tuple form, so this takes the form
    // with a four-byte count.
    m.addValue("n", std::make_shared<ErlArray>(ErlTypeArray(300, Nil())));
    // An absent value is still written: the peer reads it as [].
    m.addValue("o", nullptr);
    // The two UTF-8 bytes C3 A9 are one character and go out as the single Latin-1 byte E9; the
    // peer prints UTF-8 again.
    m.addValue("p", Atom("caf\xC3\xA9"));
    ByteBuffer b2;
    m.bytesWrite(b2);

    auto lines = RunPeer(escript, "decode", {HexLine(b1), HexLine(b2)});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "echo ~=1");
    // The first element is already in the text, so the loop starts at 1 and adds the other 299.
    std::string nils = "{[]";
    for (int i = 1; i < 300; ++i) nils += ",[]";
    nils += "}";
    EXPECT_EQ(lines[1],
              "m a=7 b=-300 c=\"abc\" d=\"\" e=<<1,2>> f=ok g=[] h=[a,[],{b}] i={1,\"x\"} j=-300 "
              "k=-9223372036854775808 l=1099511627776 n=" + nils + " o=[] p=caf\xC3\xA9 ~=2");
}

TEST_F(ErlPeer, KeyStreamsMatch) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    const std::vector<int32_t> seeds = {0, 12345, -1, std::numeric_limits<int32_t>::max(),
                                        std::numeric_limits<int32_t>::min()};
    std::string args = "blocks 3";
    std::vector<std::string> ours;
    for (int32_t seed : seeds) {
        args += " " + std::to_string(seed);
        auto state = ErlConnect::getPK(seed);
        for (int i = 0; i < 3; ++i) {
            // nextPK moves state on, so the three blocks of a seed are successive ones. They are
            // listed seed by seed, 5 times 3 lines, and the 3 here must equal the count in args.
            auto block = ErlConnect::nextPK(state);
            ours.push_back(Hex(block.data(), block.size(), ""));
        }
    }
    EXPECT_EQ(RunPeer(escript, args), ours);
}

TEST_F(ErlPeer, ClientFramesUnframeInThePeer) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    const int32_t sendSeed = 987654, receiveSeed = -13579;
    RecordingConnect c;
    c.initChallengeCodes(sendSeed, receiveSeed);
    SerialScope serial(1);
    // The flag follows the length of the text: 13 for the short ones, 11 for 200 and 1000
    // characters. The two kinds alternate so that each has to follow the other within one run.
    struct Row {
        std::string text;
        std::string expected;
    } rows[] = {
        {"", "flag=13 ping ~=1"},
        {std::string(200, 'y'), "flag=11 ping t=\"" + std::string(200, 'y') + "\" ~=2"},
        {"short", "flag=13 ping t=\"short\" ~=3"},
        {std::string(1000, 'z'), "flag=11 ping t=\"" + std::string(1000, 'z') + "\" ~=4"},
        {"last", "flag=13 ping t=\"last\" ~=5"},
    };
    std::vector<std::string> frames, expected;
    for (auto& row : rows) {
        ErlKVMessage m("ping");
        // The first row has no entry at all, which is why its expected line lacks t= altogether.
        if (!row.text.empty()) m.addValue("t", std::make_shared<ErlString>(row.text));
        ByteBuffer b;
        m.bytesWrite(b);
        c.sendErl(b, 1, 1, 1, 1);
        frames.push_back(HexLine(c.frames.back()));
        expected.push_back(row.expected);
    }
    // One peer run takes all five frames in the order sent, with the same seeds in the same order
    // as initChallengeCodes, so whatever carries over between frames is checked too.
    auto lines = RunPeer(escript, "unframe " + std::to_string(sendSeed) + " " + std::to_string(receiveSeed), frames);
    EXPECT_EQ(lines, expected);
}

TEST_F(ErlPeer, PeerFramesParse) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    auto log = CaptureLog::Install();
    const int32_t sendSeed = -424242, receiveSeed = 31337;
    auto lines = RunPeer(escript, "serverframes " + std::to_string(sendSeed) + " " + std::to_string(receiveSeed));
    ASSERT_EQ(lines.size(), 6u);
    std::vector<std::vector<uint8_t>> frames;
    for (auto& l : lines) frames.push_back(Unhex(l));
    // Bytes 0 and 1 are the length, so the flag is byte 2. 0x0D and 0x0B are the 13 and 11 seen in
    // the client's own frames.
    EXPECT_EQ(frames[0][2], 0x0D);
    EXPECT_EQ(frames[1][2], 0x0B);
    EXPECT_EQ(frames[2][2], 0x01);

    RecordingConnect c;
    c.initChallengeCodes(sendSeed, receiveSeed);
    auto port = std::make_shared<RecordingPort>();
    c.portHandler(port);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The length is big-endian: 01 02 gives 258. Each frame is parsed with the length of its
        // successor already waiting; the last has none, which is why c.length ends at 0.
        if (i + 1 < frames.size()) c.waitingLengths.push_back((frames[i + 1][0] << 8) | frames[i + 1][1]);
        ParseFrame(c, frames[i]);
    }
    // Six frames went in and one is refused, so five messages reach the port.
    ASSERT_EQ(port->messages.size(), 5u);
    auto& ok = port->messages[0];
    EXPECT_EQ(ok->_cmd, std::optional<std::string>("r_ok"));
    EXPECT_EQ(ok->getPort(), 1);
    EXPECT_EQ(ok->getValue("msg")->getValueString(), "ok");
    // [1,2,3] arrives as a standard byte string.
    EXPECT_EQ(ok->getValue("data")->getValueString(), "{ok,\x01\x02\x03,abc}");

    auto& notice = port->messages[1];
    EXPECT_EQ(notice->_cmd, std::optional<std::string>("notice"));
    EXPECT_EQ(notice->getValue("text")->getValueString(), std::string(100, 'x'));
    // The 21 integers 300 to 320 arrive as a list and read back as text, one UTF-16 unit for each.
    std::u16string ids;
    for (char16_t u = 300; u <= 320; ++u) ids.push_back(u);
    EXPECT_EQ(notice->getValue("ids")->getValueString(), Platform::Utf16ToUtf8(ids));

    EXPECT_EQ(port->messages[2]->getPort(), 2);
    EXPECT_EQ(port->messages[3]->getPort(), 3);
    // The frame with the wrong checksum is dropped; the stream goes on.
    ASSERT_EQ(log->Texts(CaptureLog::Level::Error).size(), 1u);
    EXPECT_NE(log->Texts(CaptureLog::Level::Error)[0].find("crc is err,crcValue"), std::string::npos);
    EXPECT_EQ(port->messages[4]->getPort(), 5);
    EXPECT_EQ(port->messages[4]->getValue("big")->getValueString(), "1099511627776");
    EXPECT_EQ(c.length, 0);
}
