/*
 * Checks the binary layer from single numbers up to whole archives. A writer and a reader share
 * one memory stream, so the tests rewind it between writing and reading and then compare values,
 * byte order and length prefixes. Malformed lengths, counts and UTF-8 must raise
 * BinaryFormatError. Zip archives are written to and opened from streams, and the last test holds
 * a claimed unpacked size against a ratio and the free disk space.
 */
#include <gtest/gtest.h>

#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/BinaryWriter.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/IO/ZipArchive.h"
#include "Platform/Text/Crc32.h"
#include "Platform/Text/Utf.h"

using namespace Platform;

TEST(BinaryStreams, NumbersAndStringsRoundTrip) {
    MemoryStream s;
    BinaryWriter w(s);
    w.Write(uint8_t{0xAB});
    w.Write(uint16_t{0x1234});
    w.Write(int32_t{-2});
    w.Write(uint32_t{0xC2412435u});
    w.Write(int64_t{-5});
    w.Write(std::string(200, 'x'));
    w.Write("常用");
    w.Write7BitEncodedInt(0x7FFFFFFFu);
    // The numbers before the string take 1 + 2 + 4 + 4 + 8 = 19 bytes, so its length prefix starts
    // at index 19. 200 has 0x48 in its low seven bits, and the continuation bit makes that 0xC8;
    // 200 >> 7 leaves 1.
    const auto& b = s.Bytes();
    EXPECT_EQ(b[1], 0x34);  // little-endian
    EXPECT_EQ(b[2], 0x12);
    EXPECT_EQ(b[19], 0xC8);  // 200 in two groups: 0xC8 0x01
    EXPECT_EQ(b[20], 0x01);
    s.Position(0);
    BinaryReader r(s);
    EXPECT_EQ(r.ReadByte(), 0xAB);
    EXPECT_EQ(r.ReadUInt16(), 0x1234);
    EXPECT_EQ(r.ReadInt32(), -2);
    EXPECT_EQ(r.ReadUInt32(), 0xC2412435u);
    EXPECT_EQ(r.ReadInt64(), -5);
    EXPECT_EQ(r.ReadString(), std::string(200, 'x'));
    EXPECT_EQ(r.ReadString(), "常用");
    EXPECT_EQ(r.Read7BitEncodedInt(), 0x7FFFFFFF);
    // Nothing left over shows that each read took as many bytes as its write produced.
    EXPECT_EQ(r.Remaining(), 0);
    EXPECT_THROW(r.ReadByte(), BinaryFormatError);
}

TEST(BinaryStreams, ReaderRefusals) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // In the second row the fifth group adds 8 << 28, which is 2^31 and one too many for a signed
    // length. 0xC0 0xAF spells the one-byte character 0x2F in two bytes, and 0xED 0xA0 0x80 is
    // U+D800.
    const std::vector<Case> cases = {
        {"six length bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"past 2^31 - 1", {0xFF, 0xFF, 0xFF, 0xFF, 0x08}},
        {"longer than what is left", {0x05, 'a', 'b'}},
        {"a stray continuation byte", {0x01, 0x80}},
        {"an over-long form", {0x02, 0xC0, 0xAF}},
        {"a surrogate", {0x03, 0xED, 0xA0, 0x80}},
        {"a cut sequence", {0x02, 0xE4, 0xB8}},
    };
    for (const auto& c : cases) {
        MemoryStream s(c.bytes);
        BinaryReader r(s);
        EXPECT_THROW(r.ReadString(), BinaryFormatError) << c.what;
    }
    // With 10 bytes left, 5 items of 2 bytes just fit, while 6 would need 12.
    MemoryStream s(std::vector<uint8_t>(10));
    BinaryReader r(s);
    EXPECT_THROW(r.CheckCount(-1, 1, "count"), BinaryFormatError);
    EXPECT_THROW(r.CheckCount(6, 2, "count"), BinaryFormatError);
    EXPECT_NO_THROW(r.CheckCount(5, 2, "count"));
    EXPECT_TRUE(IsValidUtf8("ascii, 常用, \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

TEST(BinaryStreams, ZipOverStreams) {
    ZipWriter w;
    w.Add("a/x", {'h', 'i'}, ZipWriter::Method::Deflated);
    w.Add("b/y", std::vector<uint8_t>(5000, 'z'), ZipWriter::Method::Stored);
    MemoryStream out;
    // The archive starts 3 bytes into the stream, yet it has to open once they are cut off, so its
    // offsets must count from its own start.
    out.Write("pre", 3);
    w.Finish(out);
    EXPECT_TRUE(out.CanWrite());  // left open
    std::vector<uint8_t> archive(out.Bytes().begin() + 3, out.Bytes().end());

    MemoryStream in(archive);
    in.Position(7);  // read from the start whatever the position
    ZipArchive zip = ZipArchive::OpenStream(in);
    ASSERT_EQ(zip.entries().size(), 2u);
    EXPECT_EQ(zip.entries()[1].name, "b/y");
    EXPECT_EQ(zip.Read(0, 100), (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_EQ(zip.Read(1, 5000), std::vector<uint8_t>(5000, 'z'));
    EXPECT_EQ(zip.entries()[1].crc32, Crc32(0, std::vector<uint8_t>(5000, 'z').data(), 5000));

    MemoryStream junk(std::vector<uint8_t>{'P', 'K', 3, 4, 0});
    EXPECT_THROW(ZipArchive::OpenStream(junk), ZipError);
}

// What an unpack may expand to: a ratio over the archives' size (0 turns it off) and the free
// space of the target's filesystem, judged from its nearest existing folder.
TEST(BinaryStreams, ZipExpansionIsCheckedAgainstItsRatioAndTheFreeSpace) {
    const auto folder = std::filesystem::temp_directory_path() / "no" / "such" / "folder";
    // 200000 bytes from 1000 is exactly the ratio of 200 and passes; 200 bytes more is refused.
    // Rows of 2^62 bytes pass the ratio and must fail on disk space.
    struct Row {
        uint64_t declared, archive, ratio;
        const char* refusal;  // a part of the error, or nullptr
    } rows[] = {
        {200 * 1000, 1000, 200, nullptr},
        {200 * 1000 + 200, 1000, 200, "times their size"},
        {uint64_t{1} << 62, 1, 0, "bytes free"},
        {uint64_t{1} << 62, uint64_t{1} << 62, 200, "bytes free"},
        {0, 0, 200, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.declared) + " from " + std::to_string(r.archive));
        try {
            CheckZipExpansion(r.declared, r.archive, folder, r.ratio);
            EXPECT_EQ(r.refusal, nullptr);
        } catch (const ZipError& e) {
            ASSERT_NE(r.refusal, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(r.refusal), std::string::npos) << e.what();
        }
    }
}
