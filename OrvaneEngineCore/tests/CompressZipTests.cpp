// ZIPUtil: level-0 zlib streams, inflate of any level, the output cap; against zlib through Python.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <thread>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Compress/ZIPUtil.h"
#include "OrvaneEngineCore/tests/peers/BuffersTestSupport.h"
#include "tests/support/Peers.h"

using namespace OrvaneEngineCore;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks zlib-format compression and inflation in memory, with the zlib library and a Python peer
// as references. The helpers supply repetitive text of an exact length and put the process-wide
// output cap back after a test. Single-threaded tests cover round trips, reuse of streams after
// failures, damaged input and the cap; the last test runs many calls at once. Since the cap is
// shared by the whole process, a test that changes it has to hold a CapGuard.
Bytes sampleText(size_t n) {
    std::string s;
    while (s.size() < n) s += "r_ok 12345 echo \xE4\xB8\xAD\xE6\x96\x87 server packet ";
    // Cuts the last repeat to exactly n bytes, which may split a multi-byte character; the tests
    // treat the result as plain bytes.
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

// Restores the process-wide cap when a test ends.
struct CapGuard {
    // Read when the guard is built, so the guard must be declared before the test changes the cap.
    size_t saved = ZIPUtil::MaxDecompressSize();
    ~CapGuard() { ZIPUtil::SetMaxDecompressSize(saved); }
};

}  // namespace

TEST(CompressZip, RoundTripAndStoredBlocks) {
    for (size_t n : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(70000), size_t(200000)}) {
        Bytes in = BuffersPeer::RandomBytes(n, static_cast<uint32_t>(n));
        Bytes z = ZIPUtil::Compress(in);
        ASSERT_GE(z.size(), 2u);
        EXPECT_EQ(z[0], 0x78);   // deflate, 32 KiB window
        EXPECT_EQ(z[1], 0x01);   // level 0
        EXPECT_GE(z.size(), in.size());  // stored blocks never shrink
        EXPECT_EQ(ZIPUtil::Decompress(z), in) << n;
    }
}

// The per-thread streams are reset between calls: every call gives what a fresh zlib stream gives,
// also right after a call that failed part-way.
TEST(CompressZip, ReusedStreamsMatchAFreshStream) {
    Bytes damaged = ZIPUtil::Compress(sampleText(5000));
    // Half of a stored stream ends inside the block's data, so inflate fails after it has already
    // taken in valid input.
    damaged.resize(damaged.size() / 2);
    // A stored block holds at most 65535 bytes, so 65535 and 65536 lie on either side of the point
    // where a second block is needed.
    for (size_t n : {size_t(0), size_t(7), size_t(65535), size_t(65536), size_t(150000)}) {
        Bytes in = BuffersPeer::RandomBytes(n, static_cast<uint32_t>(n) + 1);
        // compress2 takes the room available in size and leaves the bytes written there, hence the
        // resize afterwards.
        uLongf size = compressBound(static_cast<uLong>(in.size()));
        Bytes fresh(size);
        ASSERT_EQ(compress2(fresh.data(), &size, in.data(), static_cast<uLong>(in.size()), 0), Z_OK);
        fresh.resize(size);
        EXPECT_THROW(ZIPUtil::Decompress(damaged), BrokenDataException);
        EXPECT_EQ(ZIPUtil::Compress(in), fresh) << n;
        // Repeated so that a failed inflate comes directly before the good one; the Compress
        // between them would not show a missing reset of the inflate stream.
        EXPECT_THROW(ZIPUtil::Decompress(damaged), BrokenDataException);
        EXPECT_EQ(ZIPUtil::Decompress(fresh), in) << n;
    }
}

TEST(CompressZip, BrokenStreams) {
    Bytes z = ZIPUtil::Compress(sampleText(1000));
    // Takes away the four-byte Adler-32 trailer and one byte before it.
    Bytes truncated(z.begin(), z.end() - 5);
    Bytes badSum = z;
    badSum.back() ^= 1;
    Bytes badHeader = z;
    // 0x7801 is 30721, a multiple of 31 as the zlib header demands; 0x7901 leaves a remainder of
    // 8, and its method nibble is 9 instead of 8.
    badHeader[0] = 0x79;
    for (const Bytes& bad : {Bytes{}, Bytes{0x78}, truncated, badSum, badHeader, Bytes(50, 0xAB)})
        EXPECT_THROW(ZIPUtil::Decompress(bad), BrokenDataException) << bad.size();
}

TEST(CompressZip, OutputCap) {
    CapGuard guard;
    // Holds only if no earlier test in this process left a changed cap behind.
    EXPECT_EQ(ZIPUtil::MaxDecompressSize(), 16u * 1024 * 1024);
    Bytes in = sampleText(5000);
    Bytes z = ZIPUtil::Compress(in);
    // The cap is inclusive: 5000 bytes pass a limit of 5000 and fail one of 4999.
    EXPECT_EQ(ZIPUtil::Decompress(z, 5000), in);
    EXPECT_THROW(ZIPUtil::Decompress(z, 4999), BrokenDataException);
    ZIPUtil::SetMaxDecompressSize(100);
    // Without a second argument the process-wide cap applies, here 100 against 5000 bytes.
    EXPECT_THROW(ZIPUtil::Decompress(z), BrokenDataException);
    ZIPUtil::SetMaxDecompressSize(ZIPUtil::DEFAULT_MAX_DECOMPRESS_SIZE);
    // Just past the default cap.
    Bytes big(ZIPUtil::DEFAULT_MAX_DECOMPRESS_SIZE + 1, 0);
    Bytes bigZ = ZIPUtil::Compress(big);
    EXPECT_THROW(ZIPUtil::Decompress(bigZ), BrokenDataException);
    // One byte less is exactly 16 MiB, which the default cap still lets through.
    big.pop_back();
    EXPECT_EQ(ZIPUtil::Decompress(ZIPUtil::Compress(big)).size(), big.size());
}

TEST(CompressZip, AgainstZlibBothWays) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    auto dir = BuffersPeer::ScratchDir("zip");
    std::string peer = python + " " + BuffersPeer::Quote(BuffersPeer::PeerPath("zlib_peer.py"));
    for (size_t n : {size_t(0), size_t(64), size_t(100000)}) {
        for (const Bytes& in : {BuffersPeer::RandomBytes(n, 5), sampleText(n), Bytes(n, 0)}) {
            // Our stream inflates elsewhere.
            BuffersPeer::WriteFile(dir / "ours.z", ZIPUtil::Compress(in));
            // Starts as a failure value, so the check passes only if Run stores a zero exit
            // status.
            int status = -1;
            BuffersPeer::Run(peer + " inflate " + BuffersPeer::Quote((dir / "ours.z").string()) + " " +
                                 BuffersPeer::Quote((dir / "ours.out").string()),
                             &status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(BuffersPeer::ReadFile(dir / "ours.out"), in);
            // Their level-9 stream inflates here.
            BuffersPeer::WriteFile(dir / "in", in);
            BuffersPeer::Run(peer + " deflate " + BuffersPeer::Quote((dir / "in").string()) + " " +
                                 BuffersPeer::Quote((dir / "theirs.z").string()),
                             &status);
            ASSERT_EQ(status, 0);
            Bytes theirs = BuffersPeer::ReadFile(dir / "theirs.z");
            EXPECT_EQ(theirs[1], 0xDA);  // level 9
            EXPECT_EQ(ZIPUtil::Decompress(theirs), in);
        }
    }
    std::filesystem::remove_all(dir);
}

// Streams are independent and the cap is an atomic setting: many threads may inflate at once.
TEST(ThreadedCompressZip, ConcurrentStreamsAndCapChanges) {
    CapGuard guard;
    Bytes in = sampleText(40000);
    Bytes z = ZIPUtil::Compress(in);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            // The first inflate carries its own 1 MiB limit, the second reads the shared cap while
            // another thread changes it. Every value that thread sets is far above 40000 bytes, so
            // timing cannot alter the results.
            for (int k = 0; k < 20; ++k)
                if (ZIPUtil::Decompress(ZIPUtil::Compress(in), 1 << 20) == in && ZIPUtil::Decompress(z) == in) ++good;
        });
    threads.emplace_back([] {
        for (int k = 0; k < 100; ++k) ZIPUtil::SetMaxDecompressSize(ZIPUtil::DEFAULT_MAX_DECOMPRESS_SIZE + k);
    });
    for (auto& t : threads) t.join();
    // Six threads with 20 rounds each; the count is read after all threads have joined.
    EXPECT_EQ(good.load(), 120);
}
