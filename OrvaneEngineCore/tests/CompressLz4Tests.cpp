// lz4 wrapper: raw blocks with the library's bound, decode with the size known in advance;
// against the lz4 command's legacy format (-l: magic, then a little-endian size before each block).
#include <gtest/gtest.h>

#include <lz4.h>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Compress/lz4.h"
#include "OrvaneEngineCore/tests/peers/BuffersTestSupport.h"
#include "tests/support/Peers.h"

using namespace OrvaneEngineCore;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t kLegacyMagic[4] = {0x02, 0x21, 0x4C, 0x18};

Bytes regionLike(size_t n) {
    // Long runs of a few ids, as the region maps hold.
    Bytes v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i / 97) % 5);
    return v;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

TEST(CompressLz4, RoundTripAndSizes) {
    for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(4096), size_t(300000)}) {
        for (const Bytes& in : {regionLike(n), BuffersPeer::RandomBytes(n, 9)}) {
            Bytes out;
            int size = lz4::Compress(in, out);
            EXPECT_EQ(out.size(), static_cast<size_t>(LZ4_COMPRESSBOUND(n)));
            ASSERT_GT(size, 0);
            Bytes block(out.begin(), out.begin() + size);
            Bytes back(n);
            EXPECT_TRUE(lz4::Decompress(block, back));
            EXPECT_EQ(back, in);
            // The expected size must be exact: one byte more or less is not success.
            Bytes longer(n + 1);
            EXPECT_FALSE(lz4::Decompress(block, longer)) << n;
            if (n > 0) {
                Bytes shorter(n - 1);
                EXPECT_FALSE(lz4::Decompress(block, shorter)) << n;
            }
        }
    }
}

TEST(CompressLz4, DamagedBlocks) {
    Bytes in = regionLike(5000), out;
    int size = lz4::Compress(in, out);
    Bytes block(out.begin(), out.begin() + size);
    Bytes cut(block.begin(), block.begin() + size / 2);
    Bytes back(in.size());
    EXPECT_THROW(lz4::Decompress(cut, back), BrokenDataException);
    // An offset pointing before the output's start.
    Bytes badOffset{0x1F, 'a', 0xFF, 0xFF, 0x00};
    Bytes out2(100);
    EXPECT_THROW(lz4::Decompress(badOffset, out2), BrokenDataException);
    Bytes empty;
    EXPECT_THROW(lz4::Decompress(empty, back), BrokenDataException);
}

TEST(CompressLz4, AgainstTheLz4CommandBothWays) {
    ORVANE_REQUIRE_PROGRAM(tool, "lz4");
    auto dir = BuffersPeer::ScratchDir("lz4");
    for (const Bytes& in : {regionLike(200000), BuffersPeer::RandomBytes(70000, 4), Bytes(1, 7)}) {
        // Their high-compression blocks decode here.
        BuffersPeer::WriteFile(dir / "in", in);
        int status = -1;
        BuffersPeer::Run(tool + " -q -f -l -9 " + BuffersPeer::Quote((dir / "in").string()) + " " +
                             BuffersPeer::Quote((dir / "theirs.lz4").string()),
                         &status);
        ASSERT_EQ(status, 0);
        Bytes theirs = BuffersPeer::ReadFile(dir / "theirs.lz4");
        ASSERT_GE(theirs.size(), 8u);
        ASSERT_TRUE(std::equal(kLegacyMagic, kLegacyMagic + 4, theirs.begin()));
        uint32_t blockSize = le32(theirs.data() + 4);
        ASSERT_EQ(theirs.size(), 8u + blockSize);  // below 8 MiB: one block
        Bytes block(theirs.begin() + 8, theirs.end());
        Bytes back(in.size());
        EXPECT_TRUE(lz4::Decompress(block, back));
        EXPECT_EQ(back, in);

        // Our block decodes there.
        Bytes out;
        int size = lz4::Compress(in, out);
        Bytes ours(kLegacyMagic, kLegacyMagic + 4);
        for (int i = 0; i < 4; ++i) ours.push_back(static_cast<uint8_t>(size >> (8 * i)));
        ours.insert(ours.end(), out.begin(), out.begin() + size);
        BuffersPeer::WriteFile(dir / "ours.lz4", ours);
        BuffersPeer::Run(tool + " -q -f -d " + BuffersPeer::Quote((dir / "ours.lz4").string()) + " " +
                             BuffersPeer::Quote((dir / "ours.out").string()),
                         &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(BuffersPeer::ReadFile(dir / "ours.out"), in);
    }
    std::filesystem::remove_all(dir);
}
