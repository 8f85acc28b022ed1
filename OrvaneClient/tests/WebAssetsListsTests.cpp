// The downloader's list parsers and its file helpers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "OrvaneClient/WebAssets/AssetLists.h"
#include "OrvaneClient/WebAssets/URLAssetManager.h"
#include "Platform/IO/FileReader.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace OrvaneURLAssetManager;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Checks the parsers for the asset list, the zip list and single pack entries on strings in
// memory, then the downloader's digest, delete and folder helpers on a scratch folder. The parsers
// keep what they can read and report the rest as warnings, so the cases compare both the kept
// entries and the number of warnings. The helper tests compare digests with those of the md5sum
// program and look at the disk to see what was removed, kept or created.
TEST(WebAssetsLists, TheAssetListKeepsWhatParsesAndWarnsOfTheRest) {
    struct Case {
        std::string name, text, version;
        Entries entries;
        size_t warnings;
    };
    // Has the length of an MD5 digest in hex. The parser does not insist on that form, as the XYZ
    // case shows.
    const std::string d = "0123456789abcdef0123456789abcdef";
    // The empty line, "x" and "*" are passed over without a warning, while "a*b" gives an entry;
    // the longer "nostar" does earn a warning. Of several carriage returns only the last is
    // dropped, so the others stay in the version or digest.
    const std::vector<Case> cases = {
        {"plain", "v1\na.txt*" + d + "\nsub/b.bin*" + d + "\n", "v1", {{"a.txt", d}, {"sub/b.bin", d}}, 0},
        {"one CR dropped", "v1\r\na.txt*" + d + "\r\n", "v1", {{"a.txt", d}}, 0},
        {"only one CR", "v1\r\r\na.txt*" + d + "\r\r\n", "v1\r", {{"a.txt", d + "\r"}}, 0},
        {"short lines skipped", "v1\n\nx\n*\na*b\n", "v1", {{"a", "b"}}, 0},
        {"no star, no name", "v1\nnostar\n*" + d + "\n", "v1", {}, 2},
        {"first digest stays", "v1\na*" + d + "\na*ffff\n", "v1", {{"a", d}}, 1},
        {"a malformed digest stays", "v1\na*XYZ\n", "v1", {{"a", "XYZ"}}, 0},
        {"no final line break", "v2\na*" + d, "v2", {{"a", d}}, 0},
        {"empty", "", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssetList got = ParseAssetList(c.text);
        EXPECT_EQ(got.version, c.version);
        EXPECT_EQ(got.entries, c.entries);
        EXPECT_EQ(got.warnings.size(), c.warnings);
    }
}

TEST(WebAssetsLists, TheZipListGivesTheOrderAndThePacks) {
    ZipList got = ParseZipList(
        "a.txt\r\n"
        "p.pack<x/1.bin*10|x/2.bin*0\n"
        "\n"
        "b\n"
        "bad.pack<x/3.bin*ten|x/4.bin*1\n"
        "<c*1\n"
        "a.txt\n"
        "odd.pack<\n"
        "huge.pack<x/5.bin*1234567890123456789\n");
    // "b" and the blank line are dropped silently. A pack with a bad entry keeps its place in the
    // order.
    EXPECT_EQ(got.order, (std::vector<std::string>{"a.txt", "p.pack", "bad.pack", "odd.pack", "huge.pack"}));
    // odd.pack counts as a pack even though it lists no entries.
    ASSERT_EQ(got.packs.size(), 4u);
    EXPECT_EQ(got.packs[0].first, "p.pack");
    EXPECT_EQ(got.packs[0].second, (std::vector<std::string>{"x/1.bin*10", "x/2.bin*0"}));
    EXPECT_EQ(got.packs[1].second, (std::vector<std::string>{"x/3.bin*ten", "x/4.bin*1"})) << "kept, to fail as a whole";
    // bad.pack, the nameless line, the repeated a.txt, the empty entry list, the 19-digit size.
    EXPECT_EQ(got.warnings.size(), 5u);

    struct Entry {
        std::string text;
        bool ok;
        int64_t size;
    };
    // The last star separates name and size, so "d/a*b*12" has size 12. Only digits are accepted,
    // with no sign or space. Eighteen digits always fit in an int64_t; nineteen may not.
    for (const auto& e : std::vector<Entry>{{"a*0", true, 0},
                                            {"d/a*b*12", true, 12},
                                            {"a*999999999999999999", true, 999999999999999999},
                                            {"a*+1", false, 0},
                                            {"a*-1", false, 0},
                                            {"a* 1", false, 0},
                                            {"a*", false, 0},
                                            {"*5", false, 0},
                                            {"a5", false, 0}}) {
        auto parsed = ParsePackEntry(e.text);
        EXPECT_EQ(parsed.has_value(), e.ok) << e.text;
        if (parsed) {
            EXPECT_EQ(parsed->size, e.size) << e.text;
        }
    }
}

class WebAssetsHelpers : public ::testing::Test {
protected:
    void SetUp() override { dir_ = OrvaneTest::ScratchDir("webassets_helpers"); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(WebAssetsHelpers, TheDigestOfAStreamIsMd5sumsOfWhatRemains) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    auto bytes = OrvaneTest::RandomBytes(300000, 21);
    OrvaneTest::WriteFile(dir_ / "f.bin", bytes);
    OrvaneTest::WriteFile(dir_ / "tail.bin", std::vector<uint8_t>(bytes.begin() + 1000, bytes.end()));
    auto digest = [&](const char* name) {
        // md5sum prints 32 hex digits and then the file name; only the digits are kept.
        return OrvaneTest::Run(md5sum + " " + OrvaneTest::Quote((dir_ / name).string())).substr(0, 32);
    };
    Platform::FileReader whole(dir_, "f.bin");
    EXPECT_EQ(URLAssetManager::GetMD5(whole), digest("f.bin"));
    Platform::FileReader rest(dir_ / "f.bin");
    std::vector<uint8_t> skip(1000);
    // Moves the reader past the first 1000 bytes, so the digest must match tail.bin, which holds
    // the same data from that offset on.
    ASSERT_EQ(rest.Read(skip.data(), skip.size()), 1000u);
    EXPECT_EQ(URLAssetManager::GetMD5(rest), digest("tail.bin"));
    // Taking the digest uses up the stream; a caller that wants the bytes again has to reopen or
    // rewind it.
    EXPECT_EQ(rest.Remaining(), 0);
}

TEST_F(WebAssetsHelpers, DeletingFilesKeepsFoldersAndNeverFollowsALink) {
    fs::path root = dir_ / "root", outside = dir_ / "outside";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(outside);
    OrvaneTest::WriteFile(root / "top.txt", {1});
    OrvaneTest::WriteFile(root / "a" / "b" / "deep.txt", {2});
    OrvaneTest::WriteFile(outside / "keep.txt", {3});
    // Both links lead to data outside the root. Deleting must remove the links themselves and not
    // go through them.
    fs::create_directory_symlink(outside, root / "a" / "link");
    fs::create_symlink(outside / "keep.txt", root / "file-link");

    URLAssetManager::deleteFile(root.string());
    // The recursive listing shows folders only: the files and both links are gone.
    EXPECT_EQ(Platform::Files::List(root, true), (std::vector<std::string>{"a", "a/b"}));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // Folders of a path, and none for a path that climbs out.
    URLAssetManager::CreateFullPathFolder(root.string(), "n/m/file.txt");
    EXPECT_TRUE(fs::is_directory(root / "n" / "m"));
    // The last part of the path is taken as a file name, and only the folders before it are made.
    EXPECT_FALSE(fs::exists(root / "n" / "m" / "file.txt"));
    Platform::LogCapture log;
    URLAssetManager::CreateFullPathFolder(root.string(), "../up/file.txt");
    EXPECT_FALSE(fs::exists(dir_ / "up"));
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
}

}  // namespace
