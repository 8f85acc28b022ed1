// The chunked reader: exact counts through a small buffer, a file that ends early, links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/IO/FileReader.h"
#include "tests/support/Programs.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

TEST(FileReader, ReadsExactCountsAndRefusesWhatIsNotThere) {
    fs::path dir = OrvaneTest::ScratchDir("platform_reader");
    auto bytes = OrvaneTest::RandomBytes(10000, 3);
    OrvaneTest::WriteFile(dir / "f.bin", bytes);

    FileReader r(dir, "f.bin");
    EXPECT_EQ(r.Length(), 10000);
    // Seven does not divide 1234 (176 chunks of 7, then 2), so the last chunk is a short one and
    // the exact count still has to come out.
    std::vector<uint8_t> small(7), got;
    auto keep = [&](const uint8_t* p, size_t n) {
        EXPECT_LE(n, small.size());
        got.insert(got.end(), p, p + n);
    };
    r.ReadChunks(small, 0, keep);
    r.ReadChunks(small, 1234, keep);
    EXPECT_EQ(r.Position(), 1234);
    // One more than the 8766 bytes left. The refusal must not move the position: the next read
    // still starts at byte 1234.
    EXPECT_THROW(r.ReadChunks(small, r.Remaining() + 1, keep), IoError) << "more than is left";
    got.clear();
    r.ReadChunks(small, 1234, keep);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1234));
    // Two reads of 1234 end at 2468; the rest comes from there, not from the start.
    EXPECT_EQ(r.ReadToEnd(), std::vector<uint8_t>(bytes.begin() + 2468, bytes.end()));
    // At the end a plain read returns zero instead of throwing.
    EXPECT_EQ(r.Read(small.data(), small.size()), 0u);

    // Cut short after opening: an error, not a short copy.
    FileReader cut(dir / "f.bin");
    fs::resize_file(dir / "f.bin", 100);
    EXPECT_THROW(cut.ReadToEnd(), IoError);

    fs::create_symlink(dir / "f.bin", dir / "link.bin");
    // The link's target lies inside the folder, and it is refused all the same.
    EXPECT_THROW(FileReader(dir, "link.bin"), UnsafePathError);
    EXPECT_THROW(FileReader(dir, "../f.bin"), UnsafePathError);
    EXPECT_THROW(FileReader(dir / "absent.bin"), IoError);
    fs::remove_all(dir);
}

}  // namespace
