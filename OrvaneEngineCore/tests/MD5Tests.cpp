// MD5Utils: the RFC 1321 suite, text versus bytes, the file form against md5sum, the dot-file rule.
#include <gtest/gtest.h>

#include "OrvaneEngineCore/Compress/MD5Utils.h"
#include "OrvaneEngineCore/tests/peers/BuffersTestSupport.h"
#include "tests/support/Peers.h"

using namespace OrvaneEngineCore;
using Bytes = std::vector<uint8_t>;

TEST(MD5, Rfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},  // leading 0 kept
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MD5Utils::GetMD5(std::string_view(c.text)), c.digest);
        std::string s(c.text);
        EXPECT_EQ(MD5Utils::GetMD5(Bytes(s.begin(), s.end())), c.digest);
    }
    // A text's digest is that of its UTF-8 bytes; digest bytes below 0x10 keep their 0.
    std::string utf8 = "\xE7\x83\xAD\xE6\x9B\xB4";
    EXPECT_EQ(MD5Utils::GetMD5(utf8), MD5Utils::GetMD5(Bytes(utf8.begin(), utf8.end())));
    for (int i = 0; i < 200; ++i) {
        std::string d = MD5Utils::GetMD5(std::to_string(i));
        ASSERT_EQ(d.size(), 32u);
        EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

TEST(MD5, FilesAgainstMd5sum) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    auto dir = BuffersPeer::ScratchDir("md5");
    // Larger than one read chunk, so the digest needs several reads.
    for (size_t n : {size_t(0), size_t(1), size_t(65536), size_t(200001)}) {
        auto file = dir / ("f" + std::to_string(n) + ".bin");
        BuffersPeer::WriteFile(file, BuffersPeer::RandomBytes(n, static_cast<uint32_t>(n)));
        std::string theirs = BuffersPeer::Run(md5sum + " " + BuffersPeer::Quote(file.string())).substr(0, 32);
        EXPECT_EQ(MD5Utils::GetMD5(std::filesystem::directory_entry(file)), theirs) << n;
    }
    // The rule looks at the name, not the path.
    std::filesystem::create_directories(dir / ".hidden");
    auto inDotDir = dir / ".hidden" / "x.txt";
    BuffersPeer::WriteFile(inDotDir, Bytes{'a'});
    EXPECT_EQ(MD5Utils::GetMD5(std::filesystem::directory_entry(inDotDir)), "0cc175b9c0f1b6a831c399e269772661");
    std::filesystem::remove_all(dir);
}

TEST(MD5, DotFilesAndFailures) {
    auto dir = BuffersPeer::ScratchDir("md5dot");
    auto dot = dir / ".manifest";
    BuffersPeer::WriteFile(dot, Bytes{1, 2, 3});
    EXPECT_EQ(MD5Utils::GetMD5(std::filesystem::directory_entry(dot)), std::nullopt);
    // Not opened: a dot name that does not exist gives null too, not an error.
    EXPECT_EQ(MD5Utils::GetMD5(std::filesystem::directory_entry(dir / ".missing")), std::nullopt);
    EXPECT_THROW(MD5Utils::GetMD5(std::filesystem::directory_entry(dir / "missing")), std::filesystem::filesystem_error);
    std::filesystem::remove_all(dir);
}

TEST(MD5, ShortFileIsAnError) {
    // Kernel attribute files announce 4096 bytes and hold a few: the read ends early, which
    // must not pass as the digest of the file.
    std::filesystem::path shortFile = "/sys/devices/system/cpu/online";
    std::error_code ec;
    if (!std::filesystem::exists(shortFile, ec) || std::filesystem::file_size(shortFile, ec) != 4096)
        GTEST_SKIP() << "no file shorter than its announced length here";
    EXPECT_THROW(MD5Utils::GetMD5(std::filesystem::directory_entry(shortFile)), std::filesystem::filesystem_error);
}
