// ChecksumUtil: CRC-32 and Adler-32 against zlib (through Python), and the range rules.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <thread>

#include <zlib.h>

#include "OrvaneEngineCore/Compress/ChecksumUtil.h"
#include "OrvaneEngineCore/tests/peers/BuffersTestSupport.h"
#include "tests/support/Peers.h"

using namespace OrvaneEngineCore;
using Bytes = std::vector<uint8_t>;

namespace {

struct Sums {
    uint32_t crc, adler;
};

// zlib's checksums of data[a, b) for each range, computed by the Python peer.
std::vector<Sums> zlibSums(const std::string& python, const Bytes& data,
                           const std::vector<std::pair<size_t, size_t>>& ranges) {
    auto dir = BuffersPeer::ScratchDir("sums");
    BuffersPeer::WriteFile(dir / "data", data);
    std::string lines;
    for (auto [a, b] : ranges) lines += std::to_string(a) + " " + std::to_string(b) + "\n";
    {
        std::ofstream f(dir / "ranges");
        f << lines;
    }
    std::string out = BuffersPeer::Run(python + " " + BuffersPeer::Quote(BuffersPeer::PeerPath("zlib_peer.py")) +
                                       " sums " + BuffersPeer::Quote((dir / "data").string()) + " < " +
                                       BuffersPeer::Quote((dir / "ranges").string()));
    std::filesystem::remove_all(dir);
    std::istringstream in(out);
    std::vector<Sums> sums;
    Sums s;
    while (in >> s.crc >> s.adler) sums.push_back(s);
    return sums;
}

}  // namespace

TEST(Checksum, KnownValues) {
    ByteBuffer b;
    b.writeUTFBytes("123456789");
    EXPECT_EQ(ChecksumUtil::CRC32(b, 0, 0), 0xCBF43926u);
    EXPECT_EQ(ChecksumUtil::Adler32(b), 0x091E01DEu);
    ByteBuffer wiki;
    wiki.writeUTFBytes("Wikipedia");
    EXPECT_EQ(ChecksumUtil::Adler32(wiki), 0x11E60398u);
    EXPECT_EQ(ChecksumUtil::CRC32(ByteBuffer(), 0, 0), 0u);
    EXPECT_EQ(ChecksumUtil::Adler32(ByteBuffer()), 1u);
}

// Each row: a buffer of 1000 bytes whose cursor is at `cursor`; the call's start and len; the
// slice of the store it must cover.
TEST(Checksum, RangeRulesAgainstZlib) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    Bytes data = BuffersPeer::RandomBytes(1000, 7);
    struct Case {
        bool crc;
        int cursor;
        uint32_t start, len;
        size_t a, b;
    } cases[] = {
        {true, 0, 2, 3, 2, 5},          // the three store bytes at 2, 3, 4
        {true, 500, 0, 0, 0, 1000},     // whole [0, top) whatever the cursor
        {true, 0, 990, 50, 990, 1000},  // len clamped to top
        {true, 0, 5000, 5, 1000, 1000}, // start past top: nothing, CRC 0
        {true, 0, 10, 0, 10, 1000},
        {true, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1000, 1000},
        {true, 0, 3, 0xFFFFFFFF, 3, 1000},  // no overflow of start + len
        {false, 4, 0, 0, 4, 1000},      // unread bytes after a 4-byte prefix
        {false, 4, 10, 5, 14, 19},      // positions count from the cursor
        {false, 4, 990, 0, 994, 1000},
        {false, 4, 996, 9, 1000, 1000}, // start past the unread bytes: Adler 1
        {false, 1000, 0, 0, 1000, 1000},
        {false, 0, 900, 500, 900, 1000},
        {false, 0, 5, 0xFFFFFFFF, 5, 1000},
    };
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const auto& c : cases) ranges.push_back({c.a, c.b});
    // Random in-range slices from the start too, each aligned and unaligned.
    std::mt19937 rng(11);
    for (int i = 0; i < 40; ++i) {
        size_t a = rng() % 1000, b = a + rng() % (1000 - a + 1);
        ranges.push_back({a, b});
    }
    auto sums = zlibSums(python, data, ranges);
    ASSERT_EQ(sums.size(), ranges.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ByteBuffer b(data);
        b.position(c.cursor);
        if (c.crc) {
            EXPECT_EQ(ChecksumUtil::CRC32(b, c.start, c.len), sums[i].crc) << "row " << i;
        } else {
            EXPECT_EQ(ChecksumUtil::Adler32(b, c.start, c.len), sums[i].adler) << "row " << i;
            if (c.start == 0 && c.len == 0) {
                EXPECT_EQ(ChecksumUtil::Adler32(b), sums[i].adler);
            }
        }
        EXPECT_EQ(b.position(), c.cursor);
    }
    for (size_t i = std::size(cases); i < ranges.size(); ++i) {
        auto [a, e] = ranges[i];
        ByteBuffer b(data);
        if (a == e) continue;  // len 0 means "to the end"
        EXPECT_EQ(ChecksumUtil::CRC32(b, a, e - a), sums[i].crc) << a << ".." << e;
        b.position(static_cast<int>(a));
        EXPECT_EQ(ChecksumUtil::Adler32(b, 0, e - a), sums[i].adler) << a << ".." << e;
    }
}

TEST(Checksum, LongInputsAgainstZlib) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // Long enough to cross the Adler-32 modulo blocks; bytes of 0xFF are the worst case for the sums.
    Bytes data = BuffersPeer::RandomBytes(300000, 3);
    std::fill(data.begin() + 100000, data.begin() + 200000, 0xFF);
    auto sums = zlibSums(python, data, {{0, data.size()}, {100000, 200000}, {1, 299999}});
    ASSERT_EQ(sums.size(), 3u);
    ByteBuffer b(data);
    EXPECT_EQ(ChecksumUtil::CRC32(b, 0, 0), sums[0].crc);
    EXPECT_EQ(ChecksumUtil::Adler32(b), sums[0].adler);
    EXPECT_EQ(ChecksumUtil::CRC32(b, 100000, 100000), sums[1].crc);
    EXPECT_EQ(ChecksumUtil::Adler32(b, 100000, 100000), sums[1].adler);
    EXPECT_EQ(ChecksumUtil::CRC32(b, 1, 299998), sums[2].crc);
    EXPECT_EQ(ChecksumUtil::Adler32(b, 1, 299998), sums[2].adler);
}

// Every kernel the processor has, the portable one forced through UseKernel, against zlib: every
// length up to 4096 at an aligned and a random offset, from a fresh and from a running sum; then
// lengths around the vector blocks and a long run of 0xFF, the worst case for the Adler sums.
TEST(Checksum, EveryKernelEqualsZlib) {
    struct Restore {
        ChecksumUtil::Kernel was = ChecksumUtil::ActiveKernel();
        ~Restore() { ChecksumUtil::UseKernel(was); }
    } restore;
    Bytes data = BuffersPeer::RandomBytes(400000, 21);
    std::fill(data.begin() + 100000, data.end(), 0xFF);
    std::mt19937 rng(9);
    struct Case {
        size_t offset, length;
        uint32_t crcSeed, adlerSeed;
    };
    std::vector<Case> cases;
    for (size_t n = 0; n <= 4096; ++n) {
        cases.push_back({0, n, 0, 1});
        cases.push_back({1 + rng() % 63, n, static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng() % 65521 << 16 | rng() % 65521)});
    }
    for (size_t n : {5535, 5536, 5537, 5552, 5553, 11104, 11135, 65536 + 77}) cases.push_back({rng() % 64, n, 0, 1});
    cases.push_back({100000, 300000, 0, 1});
    cases.push_back({99999, 300001, 0xFFFFFFFF, 0xFFF0FFF0});
    auto levels = {ChecksumUtil::Kernel::Portable, ChecksumUtil::Kernel::Sse, ChecksumUtil::Kernel::Avx2};
    for (auto level : levels) {
        if (level > ChecksumUtil::BestKernel()) continue;
        ChecksumUtil::UseKernel(level);
        ASSERT_EQ(ChecksumUtil::ActiveKernel(), level);
        for (const auto& c : cases) {
            std::span<const uint8_t> bytes(data.data() + c.offset, c.length);
            auto n = static_cast<uInt>(c.length);
            ASSERT_EQ(ChecksumUtil::crc32(c.crcSeed, bytes), ::crc32(c.crcSeed, bytes.data(), n))
                << "kernel " << int(level) << " offset " << c.offset << " length " << c.length;
            ASSERT_EQ(ChecksumUtil::adler32(c.adlerSeed, bytes), ::adler32(c.adlerSeed, bytes.data(), n))
                << "kernel " << int(level) << " offset " << c.offset << " length " << c.length;
        }
    }
    // A level above the processor's is capped.
    ChecksumUtil::UseKernel(ChecksumUtil::Kernel::Avx2);
    EXPECT_EQ(ChecksumUtil::ActiveKernel(), ChecksumUtil::BestKernel());
}

TEST(Checksum, UncheckedCursorsStayInsideTheStore) {
    ByteBuffer b(Bytes{1, 2, 3});
    b.position(10);
    EXPECT_EQ(ChecksumUtil::Adler32(b), 1u);
    b.position(-5);
    EXPECT_EQ(ChecksumUtil::Adler32(b), 1u);
    b.position(0);
    b.top(1000);  // past the store: only the store's bytes count
    ByteBuffer ref(Bytes{1, 2, 3});
    EXPECT_EQ(ChecksumUtil::Adler32(b), ChecksumUtil::Adler32(ref));
    EXPECT_EQ(ChecksumUtil::CRC32(b, 0, 0), ChecksumUtil::CRC32(ref, 0, 0));
}

// The CRC table is built on first use, which may come from several threads at once.
TEST(ThreadedChecksum, FirstUseFromManyThreads) {
    Bytes data = BuffersPeer::RandomBytes(100000, 8);
    std::vector<uint32_t> crcs(8), adlers(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            ByteBuffer b(data);
            crcs[i] = ChecksumUtil::CRC32(b, 0, 0);
            adlers[i] = ChecksumUtil::Adler32(b);
        });
    for (auto& t : threads) t.join();
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(crcs[i], crcs[0]);
        EXPECT_EQ(adlers[i], adlers[0]);
    }
    ByteBuffer b(data);
    EXPECT_EQ(ChecksumUtil::CRC32(b, 0, 0), crcs[0]);
}
