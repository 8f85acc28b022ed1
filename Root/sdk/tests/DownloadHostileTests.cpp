// The downloader against a hostile save folder and a hostile server: links planted or swapped in,
// escaping names, bodies longer than stated or unbounded, a full disk, and names that would
// break log lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <optional>

#include "Platform/IO/Files.h"
#include "Root/sdk/tests/DownloadTestSupport.h"
#include "tests/support/HostileFiles.h"

using namespace DownloadTest;

namespace {

// Adds an outside folder that no download may change. The write-fault injector is process-wide, so
// it is reset on both sides of each test; a budget left behind would break later writes.
class ThreadedDownloadHostile : public Fixture {
protected:
    VornTest::LogSwitchGuard logSwitch_;
    fs::path outside_;
    void SetUp() override {
        Fixture::SetUp();
        VornSpace::Log::enable = true;
        outside_ = base_ / "outside";
        fs::create_directories(outside_);
        Platform::FaultInjector::Reset();
    }
    void TearDown() override {
        Platform::FaultInjector::Reset();
        Fixture::TearDown();
    }
    std::map<std::string, std::pair<std::string, int64_t>> OutsideState() const { return OrvaneTest::FolderState(outside_); }
    // A missing file counts as 0 bytes, so the path can be polled before the download has created
    // anything.
    size_t SizeOf(const std::string& path) {
        std::error_code ec;
        auto n = fs::file_size(path, ec);
        return ec ? 0 : static_cast<size_t>(n);
    }
};

}  // namespace

// The planted paths leave the save folder, pass through a link, share a file with the outside or
// are unusable as names. The refusal has to come before the transfer: the task fails, the server
// sees no request for the file, and the outside folder still equals its first snapshot.
TEST_F(ThreadedDownloadHostile, LinksAndEscapingNamesAreRefusedAndNothingOutsideIsTouched) {
    WriteFile(outside_ / "victim.bin", "outside bytes, not to be changed");
    struct Case {
        std::string name;
        std::function<void(DownloadBean&)> plant;  // sets the bean's path and plants what it needs
    };
    const std::vector<Case> cases = {
        {"dangling link at the file",
         [&](DownloadBean& b) { fs::create_symlink(outside_ / "planted.bin", b.localPath); }},
        {"live link at the file", [&](DownloadBean& b) { fs::create_symlink(outside_ / "victim.bin", b.localPath); }},
        {"link at a parent folder",
         [&](DownloadBean& b) {
             fs::create_symlink(outside_, save_ / "linked");
             b.localPath = (save_ / "linked" / "planted.bin").string();
         }},
        {"dangling link at a parent folder",
         [&](DownloadBean& b) {
             // The target does not exist, so creating missing parent folders through this link
             // would make outside/absent.
             fs::create_symlink(outside_ / "absent", save_ / "gone");
             b.localPath = (save_ / "gone" / "planted.bin").string();
         }},
        {"hard link to an outside file, resumed",
         [&](DownloadBean& b) { fs::create_hard_link(outside_ / "victim.bin", b.localPath); }},
        {"..", [&](DownloadBean& b) { b.localPath = save_.string() + "/sub/../../outside/planted.bin"; }},
        {"absolute, outside the folder", [&](DownloadBean& b) { b.localPath = (outside_ / "planted.bin").string(); }},
        {"NUL", [&](DownloadBean& b) { b.localPath = save_.string() + std::string("/a\0b.bin", 8); }},
        {"very long name", [&](DownloadBean& b) { b.localPath = save_.string() + "/" + std::string(300, 'n'); }},
    };
    const auto before = OutsideState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case planted. remove_all deletes a link itself and not its
        // target, so the outside folder keeps its snapshot state.
        fs::remove_all(save_);
        fs::create_directories(save_);
        server_->ClearLog();
        auto bean = Serve("f.bin", Bytes(5000, 60));
        c.plant(*bean);
        Outcome out = RunTask({bean}, 1);
        ASSERT_TRUE(out.error) << "a refused file fails its task";
        EXPECT_EQ(*out.error, Platform::SafePath::Printable(bean->localPath) + " 文件下载异常1") << "names the file";
        EXPECT_TRUE(server_->RequestsFor("/f.bin").empty()) << "nothing was asked for a refused file";
        EXPECT_EQ(OutsideState(), before);
        EXPECT_FALSE(fs::exists(outside_ / "planted.bin"));
        EXPECT_FALSE(fs::exists(outside_ / "absent"));
    }
}

// Whether the link is in place at the moment of an open depends on timing, so success and failure
// are both accepted; what is required is that the outside folder stays unchanged.
TEST_F(ThreadedDownloadHostile, ALinkSwappedInDuringTheTransferIsNeverWrittenThrough) {
    WriteFile(outside_ / "victim.bin", "outside bytes, not to be changed");
    const auto before = OutsideState();
    std::string bytes = Bytes(30000, 61);
    auto bean = Serve("s.bin", bytes);
    bean->retryCount = 40;  // each swap that lands spoils the check: many opens, each a chance
    std::optional<OrvaneTest::LinkFlipper> flipper;
    flipper.emplace(bean->localPath, outside_ / "victim.bin");
    Outcome out = RunTask({bean}, 1);
    flipper.reset();
    EXPECT_TRUE(out.suc || out.error) << "an outcome either way";
    EXPECT_EQ(OutsideState(), before);
}

TEST_F(ThreadedDownloadHostile, AFileNeverGrowsPastItsSize) {
    struct Case {
        std::string name;
        size_t served;       // bytes the server holds
        int64_t stated;      // the bean's size; 0: unknown
        DevServer::Fault fault;
        size_t kept;         // bytes already on disk
        std::string error;   // the task's message after its name; empty: success
    };
    // In the first case 500 of 1000 bytes are on disk and the server sends the whole body instead
    // of the rest; appending it blindly would give 1500 bytes. The other cases must stop at the
    // stated 1000 bytes, or at the limit of 5000 set below when no size is known.
    const std::vector<Case> cases = {
        {"whole body for a range", 1000, 1000, {.ignoreRange = true}, 500, ""},
        {"body longer than stated", 300000, 1000, {}, 0, "网络异常"},
        {"longer and ignoring the range", 300000, 1000, {.ignoreRange = true}, 500, "网络异常"},
        {"unknown size past the limit", 20000, 0, {}, 0, "网络异常"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Bytes(c.served, 62);
        auto bean = Serve("f.bin", bytes);
        bean->size = c.stated;
        fs::remove(bean->localPath);
        if (c.kept) WriteFile(bean->localPath, bytes.substr(0, c.kept));
        server_->SetFault("/f.bin", c.fault);
        // Watches the file's size for the whole run.
        std::atomic<bool> done{false};
        std::atomic<size_t> largest{0};
        // The final size alone would miss a file that grew too far and was cut back, hence the
        // repeated sampling. The thread uses bean and must be joined before the loop body ends, so
        // nothing between here and the join may return early.
        std::thread watcher([&] {
            while (!done) {
                largest = std::max<size_t>(largest, SizeOf(bean->localPath));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        Outcome out = RunTask({bean}, 1, [](DownloadManager& m) { m.SetMaxUnknownSize(5000); });
        done = true;
        watcher.join();
        const size_t bound = c.stated > 0 ? static_cast<size_t>(c.stated) : 5000;
        EXPECT_LE(largest.load(), bound);
        EXPECT_LE(SizeOf(bean->localPath), bound);
        if (c.error.empty()) {
            EXPECT_TRUE(out.suc) << out.error.value_or("");
            EXPECT_EQ(ReadFile(bean->localPath), bytes);
        } else {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(*out.error, bean->localPath + c.error);
        }
        server_->ClearFaults();
    }
}

TEST_F(ThreadedDownloadHostile, AFullDiskFailsTheFileAndLeavesItAsItWas) {
    std::string bytes = Bytes(50000, 63);
    auto bean = Serve("f.bin", bytes);
    const std::string partial = bytes.substr(0, 12345);
    WriteFile(bean->localPath, partial);
    // A budget of 0 fails the first write, while 3000 lets some bytes through before the failure.
    // In both rounds the file must still hold exactly its 12345 bytes, with none of the newly
    // written ones added.
    for (int64_t budget : {int64_t{0}, int64_t{3000}}) {
        SCOPED_TRACE(budget);
        Platform::FaultInjector::FailWritesAfter(budget, ENOSPC);
        VornTest::LogCapture log;
        Outcome out = RunTask({bean}, 1);
        // Takes the fault away before the checks, and after the last round also for the run that
        // must succeed.
        Platform::FaultInjector::Reset();
        ASSERT_TRUE(out.error);
        EXPECT_EQ(*out.error, bean->localPath + " 文件下载异常1");
        EXPECT_TRUE(log.Contains("No space left on device"));
        EXPECT_EQ(ReadFile(bean->localPath), partial) << "the previous file is intact";
    }
    // Once there is room, the same file resumes where it was.
    Outcome out = RunTask({bean}, 1);
    ASSERT_TRUE(out.suc) << out.error.value_or("");
    EXPECT_EQ(ReadFile(bean->localPath), bytes);
}

// Raw control bytes from a name must reach neither the log lines nor the task's error: CR and LF
// appear as \x0d\x0a and NUL as \x00. The copied bean has the same path and so triggers the line
// about a file already listed. The NUL name runs as a task of its own, which gives it a separate
// error to check.
TEST_F(ThreadedDownloadHostile, LineBreaksAndNulInNamesAreEscapedInLogLines) {
    auto bean = Serve("f.bin", Bytes(100, 64));
    bean->localPath = save_.string() + "/a\r\nVornSDKLog:[forged] b.bin";
    bean->md5 = std::string(32, '0');
    bean->retryCount = 0;
    auto twice = std::make_shared<DownloadBean>(*bean);
    auto nul = Serve("g.bin", Bytes(100, 65));
    // The explicit length of 8 keeps the NUL and what follows it; without it the text would end at
    // /c.
    nul->localPath = save_.string() + std::string("/c\0d.bin", 8);
    nul->retryCount = 0;
    VornTest::LogCapture log;
    Outcome out = RunTask({bean, twice}, 1);
    Outcome refused = RunTask({nul}, 1);
    const std::string shown = save_.string() + "/a\\x0d\\x0aVornSDKLog:[forged] b.bin";
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, shown + " MD5不正确");
    EXPECT_EQ(log.Count(shown + " 文件已存在列表中"), 1u);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(*refused.error, save_.string() + "/c\\x00d.bin 文件下载异常1");
    for (const auto& line : log.Lines()) {
        // A log line ends in one line break; none comes from a name.
        std::string text = line.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.find("b.bin") == std::string::npos && text.find("d.bin") == std::string::npos) continue;
        // The search set needs its length of 3, or the NUL would end it and go unsearched.
        EXPECT_EQ(text.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << text;
    }
}
