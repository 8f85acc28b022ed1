// Modified UTF-8 against Java's DataOutputStream.writeUTF / DataInputStream.readUTF, both ways.
// Our count (1/2/4-byte k + 1) differs from Java's u16 k, so the payloads are compared.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "OrvaneEngineCore/Buffer/ByteKit.h"
#include "OrvaneEngineCore/tests/peers/BuffersTestSupport.h"
#include "tests/support/Peers.h"

using namespace OrvaneEngineCore;
using Bytes = std::vector<uint8_t>;

namespace {

// Four digits per unit, so U+00E9 becomes 00e9 and a line can be split without separators.
// Surrogates are printed as separate units, which lets lone ones through to the peer unchanged.
std::string hexUnits(const std::u16string& s) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (char16_t c : s)
        for (int shift = 12; shift >= 0; shift -= 4) h += d[(c >> shift) & 0xF];
    return h;
}

// Starting at from lets the caller drop the count in front of a payload.
std::string hexBytes(const Bytes& b, size_t from = 0) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (size_t i = from; i < b.size(); ++i) {
        h += d[b[i] >> 4];
        h += d[b[i] & 0xF];
    }
    return h;
}

// Texts mixing every class of unit: ASCII, NUL, two- and three-byte units, pairs, lone surrogates.
std::vector<std::u16string> randomTexts(int count, uint32_t seed) {
    // The standard fixes this generator's output, so a seed gives the same texts on each run and a
    // failure can be repeated.
    std::mt19937 rng(seed);
    // These eight come ahead of the random ones: a count of 150 returns 158 texts.
    std::vector<std::u16string> texts{u"", u"A", std::u16string(1, u'\0'), u"\u00E9", u"\u4E2D", u"\U0001F600",
                                      std::u16string{char16_t(0xD800)}, std::u16string{char16_t(0xDFFF), u'x'}};
    for (int i = 0; i < count; ++i) {
        std::u16string s;
        int len = rng() % 120;
        for (int k = 0; k < len; ++k) {
            switch (rng() % 7) {
                case 0: s += char16_t(0x20 + rng() % 0x5F); break;
                case 1: s += u'\0'; break;
                case 2: s += char16_t(0x80 + rng() % 0x780); break;
                // Ends at 0xD7FF, just below the surrogates; the next case starts again above them
                // at 0xE000.
                case 3: s += char16_t(0x800 + rng() % 0xD000); break;
                case 4: s += char16_t(0xE000 + rng() % 0x2000); break;
                case 5: s += char16_t(0xD800 + rng() % 0x800); break;  // lone surrogate
                default:
                    // A proper pair, high half first. It adds two units in one step, so a text can
                    // be longer than len.
                    s += char16_t(0xD800 + rng() % 0x400);
                    s += char16_t(0xDC00 + rng() % 0x400);
            }
        }
        texts.push_back(s);
    }
    return texts;
}

std::vector<std::string> runJava(const std::string& java, const std::string& mode, const std::string& input) {
    auto dir = BuffersPeer::ScratchDir("java_" + mode);
    {
        // The inner block closes the stream at its end, so the text is written out before the peer
        // opens the file.
        std::ofstream f(dir / "in.txt");
        f << input;
    }
    int status = -1;
    std::string out = BuffersPeer::Run(java + " " + BuffersPeer::Quote(BuffersPeer::PeerPath("ModifiedUtf8Peer.java")) +
                                           " " + mode + " < " + BuffersPeer::Quote((dir / "in.txt").string()),
                                       &status);
    std::filesystem::remove_all(dir);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Callers check the number of lines themselves.
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    std::istringstream in(out);
    // Blank lines are kept: they stand for empty texts, and dropping one would shift the later
    // results against their inputs.
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(BufferJava, ModifiedUtf8MatchesDataOutputStream) {
    ORVANE_REQUIRE_PROGRAM(java, "java");
    auto texts = randomTexts(150, 2024);
    std::string input;
    for (const auto& t : texts) input += hexUnits(t) + "\n";
    auto theirs = runJava(java, "encode", input);
    // The loop below indexes theirs by text number, so a short answer has to stop the test here.
    ASSERT_EQ(theirs.size(), texts.size());

    std::string ourPayloads;
    for (size_t i = 0; i < texts.size(); ++i) {
        ByteBuffer b;
        b.writeUTF(texts[i]);
        Bytes framed = b.toArray();
        int countSize = ByteKit::getReadLength(framed[0]);
        // The count is the payload size plus one. "A" is framed as 82 41: count 2, from two bytes
        // in all less one count byte, plus 1.
        EXPECT_EQ(ByteKit::readLength(framed, 0), static_cast<int>(framed.size()) - countSize + 1);
        std::string payload = hexBytes(framed, countSize);
        EXPECT_EQ(payload, theirs[i]) << "text " << i;
        ourPayloads += payload + "\n";
        // Their payload reads back here to the same units.
        Bytes bytes;
        // Takes two hex digits at a time; an empty line gives no bytes and so reads back as the
        // empty text.
        for (size_t k = 0; k + 1 < theirs[i].size(); k += 2) bytes.push_back(std::stoi(theirs[i].substr(k, 2), nullptr, 16));
        EXPECT_EQ(ByteKit::readUTF(bytes), texts[i]);
    }
    // Our payloads read back there to the same units.
    auto decoded = runJava(java, "decode", ourPayloads);
    ASSERT_EQ(decoded.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(decoded[i], hexUnits(texts[i])) << "text " << i;
}

TEST(BufferJava, MalformedPayloadsAgreeWithDataInputStream) {
    ORVANE_REQUIRE_PROGRAM(java, "java");
    // Random byte strings biased to lead and continuation bytes: both decoders refuse the same ones.
    std::mt19937 rng(77);
    std::vector<Bytes> payloads;
    const uint8_t pool[] = {0x41, 0x00, 0x80, 0xBF, 0xC0, 0xC3, 0xDF, 0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xFF};
    for (int i = 0; i < 300; ++i) {
        // One to six bytes, never empty, drawn from a small pool so that well-formed sequences
        // turn up as well as broken ones.
        Bytes p(1 + rng() % 6);
        for (auto& b : p) b = pool[rng() % std::size(pool)];
        payloads.push_back(p);
    }
    std::string input;
    for (const auto& p : payloads) input += hexBytes(p) + "\n";
    auto decoded = runJava(java, "decode", input);
    ASSERT_EQ(decoded.size(), payloads.size());
    int refused = 0;
    for (size_t i = 0; i < payloads.size(); ++i) {
        auto ours = ByteKit::readUTF(payloads[i]);
        // The peer's word for a refusal cannot be mistaken for a decoded text, as it contains
        // letters that are not hex digits.
        if (decoded[i] == "error") {
            EXPECT_EQ(ours, std::nullopt) << hexBytes(payloads[i]);
            ++refused;
        } else {
            // Must stop here on failure, since the next line dereferences the result.
            ASSERT_TRUE(ours.has_value()) << hexBytes(payloads[i]);
            EXPECT_EQ(hexUnits(*ours), decoded[i]) << hexBytes(payloads[i]);
        }
    }
    // Keeps the test from passing on payloads that are nearly all valid, which would leave refusal
    // hardly exercised.
    EXPECT_GT(refused, 50);
}
