// URL parts by libcurl's parser, the desktop opener seam, and the whole-or-nothing file copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Platform/Net/Url.h"

namespace fs = std::filesystem;

TEST(PlatformUrlParts, SchemeAndHostOfUrls) {
    struct Row {
        std::string url;
        std::optional<std::string> scheme, host;
    };
    const std::vector<Row> rows = {
        {"https://store.example/app?id=1", "https", "store.example"},
        {"HTTP://Cdn.Example:8080/x", "http", "Cdn.Example"},
        {"http://[::1]:80/", "http", "[::1]"},
        {"ftp://files.example/x", "ftp", "files.example"},
        {"file:///etc/passwd", "file", std::nullopt},
        {"javascript:alert(1)", std::nullopt, std::nullopt},
        {"store.example/app", std::nullopt, std::nullopt},
        {"/local/path", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {std::string("http://a\0b/", 11), std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(Platform::Url::Scheme(row.url), row.scheme);
        EXPECT_EQ(Platform::Url::Host(row.url), row.host);
    }
}

TEST(PlatformUrlParts, TheOpenerIsRecordedAndRefusesOptionLikeTexts) {
    std::vector<std::string> seen;
    Platform::Url::SetOpener([&](const std::string& url) {
        seen.push_back(url);
        return true;
    });
    EXPECT_TRUE(Platform::Url::OpenUrl("https://store.example/a b;rm -rf ~"));
    EXPECT_FALSE(Platform::Url::OpenUrl("--help"));
    EXPECT_FALSE(Platform::Url::OpenUrl(""));
    // The opener saw just the first URL, with its space and shell characters untouched. The
    // refused texts still appear in OpenedUrls, which lists what was asked for, not what was
    // opened.
    EXPECT_EQ(seen, (std::vector<std::string>{"https://store.example/a b;rm -rf ~"}));
    EXPECT_EQ(Platform::Url::OpenedUrls(), (std::vector<std::string>{"https://store.example/a b;rm -rf ~", "--help", ""}));
    // The opener holds a reference to the local `seen`, so it has to go before the test returns.
    // Dropping it also empties the recorded list.
    Platform::Url::SetOpener(nullptr);
    EXPECT_TRUE(Platform::Url::OpenedUrls().empty());
}

TEST(PlatformFiles, CopyAtomicReplacesWholeOrLeavesTheOldFile) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("copy_atomic_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Far longer than the 1000 bytes allowed by the write fault below, so that fault strikes in
    // the middle of the copy.
    const std::string big(200000, 'n');
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before it is copied.
    std::ofstream(dir / "new.txt", std::ios::binary) << big;
    std::ofstream(dir / "old.txt", std::ios::binary) << "old";

    for (int fault = 0; fault < 2; ++fault) {
        SCOPED_TRACE(fault ? "writes fail" : "rename fails");
        if (fault) Platform::FaultInjector::FailWritesAfter(1000);
        else Platform::FaultInjector::FailRename();
        EXPECT_THROW(Platform::Files::CopyAtomic(dir / "new.txt", dir / "old.txt"), Platform::IoError);
        // Disarmed before the next round and before the plain copy below, which has to succeed.
        Platform::FaultInjector::Reset();
        EXPECT_EQ(read(dir / "old.txt"), "old");
        EXPECT_FALSE(fs::exists(dir / "old.txt.tmp"));
    }
    Platform::Files::CopyAtomic(dir / "new.txt", dir / "old.txt");
    EXPECT_EQ(read(dir / "old.txt"), big);
    EXPECT_EQ(read(dir / "new.txt"), big);
    // A missing source throws too, and the target keeps the content of the copy before it.
    EXPECT_THROW(Platform::Files::CopyAtomic(dir / "missing.txt", dir / "old.txt"), Platform::IoError);
    EXPECT_EQ(read(dir / "old.txt"), big);
    fs::remove_all(dir);
}
