// Files named by outside input: opened beneath a root without following links, replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/IO/Settings.h"
#include "Platform/Threads/Log.h"
#include "tests/support/HostileFiles.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// The tests pass root to the calls and lay their traps in it; outside is its sibling, where the
// traps lead. A test passes only if outside looks the same before and after.
struct Beneath : ::testing::Test {
    fs::path dir, root, outside;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("platform-beneath-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        root = dir / "root";
        outside = dir / "outside";
        fs::create_directories(root);
        fs::create_directories(outside);
        FaultInjector::Reset();
    }
    void TearDown() override {
        FaultInjector::Reset();
        fs::remove_all(dir);
    }

    // A snapshot keyed by name, so a file added, removed or changed in outside makes two of them
    // unequal.
    std::map<std::string, std::pair<std::string, int64_t>> OutsideState() const { return OrvaneTest::FolderState(outside); }
};

// The same fixture under a second suite name, which lets a test filter pick or skip the tests with
// threads and processes.
struct ThreadedBeneath : Beneath {};

// Writes through the handle, as the downloader and the tools do.
void WriteThrough(const fs::path& root, const std::string& relative, OpenMode mode) {
    // With Truncate the damage would be done by the open itself, before a byte is written, so the
    // refusal has to come from here.
    FileHandle f = Files::OpenBeneath(root, relative, mode);
    f.Write("planted", 7);
    f.Close();
}

}  // namespace

TEST_F(Beneath, HostilePathsAreRefusedAndNothingOutsideIsTouched) {
    Files::WriteAllText(outside / "victim.bin", "outside bytes");
    fs::create_symlink(outside / "planted.bin", root / "dangling.bin");
    fs::create_symlink(outside / "victim.bin", root / "live.bin");
    fs::create_symlink(outside, root / "folder-link");
    fs::create_symlink(outside / "absent-folder", root / "dangling-folder");
    fs::create_hard_link(outside / "victim.bin", root / "hard.bin");
    ::mkfifo((root / "fifo").c_str(), 0644);
    fs::create_directories(root / "sub");
    fs::create_symlink(outside, root / "sub" / "deeper-link");
    // Taken once the traps are laid, so that a difference can only come from the opens below.
    const auto before = OutsideState();

    // The path is a std::string because one row holds a NUL, which would cut a C string short.
    struct Row {
        std::string relative;
        std::string why;  // part of the refusal
    };
    // Links are tried as the last name, as a folder on the way and one level deeper. The NUL row
    // passes its length, 5, explicitly, and its message must show the control bytes escaped. The
    // 304-byte name is over the 255 a Linux file name may have, so that refusal carries the
    // system's own text.
    const std::vector<Row> rows = {
        {"dangling.bin", "symbolic link"},
        {"live.bin", "symbolic link"},
        {"folder-link/x.bin", "symbolic link"},
        {"dangling-folder/x.bin", "symbolic link"},
        {"sub/deeper-link/x.bin", "symbolic link"},
        {"hard.bin", "hard links"},
        {"fifo", "fifo"},
        {"../outside/victim.bin", "'..'"},
        {"sub/../../outside/victim.bin", "'..'"},
        {(outside / "victim.bin").string(), "absolute"},
        {std::string("a\0b\r\n", 5), "'a\\x00b\\x0d\\x0a': NUL"},
        {std::string(300, 'n') + ".bin", "File name too long"},
    };
    // Three ways of writing, as each could harm a target in its own way. Read is checked at the
    // end because hard links are allowed there.
    for (OpenMode mode : {OpenMode::Append, OpenMode::Write, OpenMode::Truncate}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.relative.substr(0, 40) + " mode " + std::to_string(static_cast<int>(mode)));
            try {
                WriteThrough(root, r.relative, mode);
                // Records the failure without leaving the test, so the remaining rows still run.
                ADD_FAILURE() << "opened";
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(r.why), std::string::npos) << e.what();
                // The NUL row appears escaped in its message and the long one is left out, so
                // neither is searched for literally.
                if (r.relative.find('\0') == std::string::npos && r.relative.size() < 100) {
                    EXPECT_NE(std::string(e.what()).find(r.relative), std::string::npos) << "names the file: " << e.what();
                }
            }
        }
    }
    EXPECT_EQ(OutsideState(), before);
    EXPECT_FALSE(fs::exists(outside / "planted.bin"));
    // Missing folders are created on the way to a file, so following the dangling folder link
    // would have made this one.
    EXPECT_FALSE(fs::exists(outside / "absent-folder"));
    EXPECT_TRUE(fs::is_symlink(root / "live.bin")) << "a refused link is left as it is";
    // Reading a hard-linked file changes nothing; links stay refused for reading too.
    EXPECT_NO_THROW(Files::OpenBeneath(root, "hard.bin", OpenMode::Read));
    EXPECT_THROW(Files::OpenBeneath(root, "live.bin", OpenMode::Read), UnsafePathError);
}

TEST_F(Beneath, OpensCreatesAndPositionsInsideTheRoot) {
    // A root reached through a link of the caller's own is fine; only what lies below is walked.
    fs::create_symlink(root, dir / "root-link");
    // The "." and the empty part between the slashes are dropped, and the folders a and b are
    // created.
    WriteThrough(dir / "root-link", "./a//b/new.bin", OpenMode::Truncate);
    EXPECT_EQ(Files::ReadAllText(root / "a/b/new.bin"), "planted");
    {
        FileHandle f = Files::OpenBeneath(root, "a/b/new.bin", OpenMode::Append);
        f.Write("+", 1);
        // 7 bytes of "planted" and the one appended.
        EXPECT_EQ(f.Size(), 8);
    }
    {
        FileHandle f = Files::OpenBeneath(root, "a/b/new.bin", OpenMode::Write);
        f.Write("P", 1);  // at the start, the rest kept
    }
    EXPECT_EQ(Files::ReadAllText(root / "a/b/new.bin"), "Planted+");
    FileHandle r = Files::OpenBeneath(root, "a/b/new.bin", OpenMode::Read);
    char buf[16] = {};
    // The buffer has room for 16; a read gives what there is, 8 bytes, without an error.
    EXPECT_EQ(r.Read(buf, sizeof buf), 8u);
    // CreateNew insists on making the file, so one that exists is an error.
    EXPECT_THROW(Files::OpenBeneath(root, "a/b/new.bin", OpenMode::CreateNew), IoError);
    EXPECT_THROW(Files::OpenBeneath(root, "missing.bin", OpenMode::Read), IoError);
    EXPECT_FALSE(fs::exists(root / "nothing")) << "reading creates no folder";
    EXPECT_THROW(Files::OpenBeneath(root, "nothing/x.bin", OpenMode::Read), IoError);
    EXPECT_FALSE(fs::exists(root / "nothing"));
    FaultInjector::DiskFull();
    // The open still works on a full disk; the write is what fails.
    FileHandle full = Files::OpenBeneath(root, "full.bin", OpenMode::Truncate);
    try {
        full.Write("x", 1);
        ADD_FAILURE() << "written";
    } catch (const IoError& e) {
        EXPECT_TRUE(e.IsDiskFull());
    }
}

TEST_F(ThreadedBeneath, ALinkSwappedInDuringWritesIsNeverFollowed) {
    Files::WriteAllText(outside / "victim.bin", "outside bytes");
    const auto before = OutsideState();
    // Held in an optional so that it can be ended before the final checks, while the rest of the
    // test goes on.
    std::optional<OrvaneTest::LinkFlipper> flipper;
    flipper.emplace(root / "s.bin", outside / "victim.bin");
    int opened = 0, refused = 0;
    // Runs at least 2000 times and then on until both outcomes have been seen, since a run with
    // only one of them would prove nothing about the race. The break below bounds it if one never
    // comes.
    for (int i = 0; i < 2000 || opened == 0 || refused == 0; ++i) {
        try {
            WriteThrough(root, "s.bin", OpenMode::Append);
            ++opened;
        } catch (const UnsafePathError&) {
            // The link was in place at that moment and was recognised. Other IoErrors can come out
            // of the race too and count for neither side.
            ++refused;
        } catch (const IoError&) {
        }
        if (i > 200000) break;
    }
    flipper.reset();
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    // Compares the state after thousands of opens: one append that slipped through the link would
    // have put "planted" outside.
    EXPECT_EQ(OutsideState(), before);
}

TEST_F(ThreadedBeneath, WritersOfOneFileNeverShowAReaderAMix) {
    const fs::path file = root / "settings.json";
    // A version is whole when both ends agree and the middle is one letter throughout.
    auto version = [](int writer, int i) {
        // Writer 2 at step 17 gives "2:17:", then 6000 times 'c', then "2:17:" again.
        std::string head = std::to_string(writer) + ":" + std::to_string(i) + ":";
        return head + std::string(6000, static_cast<char>('a' + writer)) + head;
    };
    auto whole = [](const std::string& text) {
        // Finds the second colon. For "2:17:..." that is index 4, the head is 5 characters and the
        // whole must measure 2 * 5 + 6000 = 6010. With no colon at all, npos + 1 wraps to 0, the
        // search fails again and the text counts as not whole.
        size_t cut = text.find(':', text.find(':') + 1);
        if (cut == std::string::npos) return false;
        std::string head = text.substr(0, cut + 1);
        if (text.size() != 2 * head.size() + 6000) return false;
        std::string body = text.substr(head.size(), 6000);
        return text.compare(head.size() + 6000, head.size(), head) == 0 &&
               body.find_first_not_of(body[0]) == std::string::npos;
    };
    // The file exists before any writer starts, so a reader that finds none has caught a gap in a
    // replacement.
    Files::WriteAtomic(file, version(0, 0));
    ASSERT_TRUE(whole(Files::ReadAllText(file)));
    constexpr int kWrites = 1000;
    // Two processes, forked before any thread of this test starts.
    std::vector<pid_t> children;
    // Forking comes first because a child gets only the calling thread: a lock held by another
    // thread at that moment would stay locked in the child for good.
    for (int writer = 2; writer <= 3; ++writer) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A failed check in the child would not reach the parent's results, so the child
            // counts its errors and reports them by exit status. It leaves through _exit, which
            // skips TearDown and so keeps the folder the parent is still using.
            int failed = 0;
            for (int i = 0; i < kWrites; ++i) {
                try {
                    Files::WriteAtomic(file, version(writer, i));
                } catch (...) {
                    ++failed;
                }
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Counts the two threads only; the two processes are waited for further down.
    std::atomic<int> writersLeft{2};
    std::vector<std::thread> writers;
    for (int writer = 0; writer <= 1; ++writer)
        writers.emplace_back([&, writer] {
            for (int i = 0; i < kWrites; ++i) Files::WriteAtomic(file, version(writer, i));
            --writersLeft;
        });
    int reads = 0, mixed = 0;
    // Reads for as long as the threads write, and at least 100 times should they finish early.
    while (writersLeft > 0 || reads < 100) {
        auto text = Files::TryReadAllText(file);
        ++reads;
        // A missing file counts as a mix: the new version has to take the old one's place without
        // a moment in between.
        if (!text || !whole(*text)) ++mixed;
        if (writersLeft == 0 && reads > 100000) break;
    }
    for (auto& t : writers) t.join();
    // The last checks need all four writers finished, or a temporary file still in use could show
    // up in the listing.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer process failed";
    }
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    // Which of the writers came last is open; the file only has to be one complete version.
    EXPECT_TRUE(whole(Files::ReadAllText(file)));
    EXPECT_EQ(Files::List(root), std::vector<std::string>{"settings.json"}) << "no temporary left";
}

TEST_F(Beneath, AtomicWritesReplaceLinksInsteadOfFollowingThem) {
    Files::WriteAllText(outside / "victim.txt", "outside bytes");
    const auto before = OutsideState();
    // A link planted where a fixed temporary name used to be, and the target itself a link.
    fs::create_symlink(outside / "victim.txt", root / "settings.json.tmp");
    fs::create_symlink(outside / "victim.txt", root / "other.json");
    Files::WriteAtomic(root / "settings.json", std::string("{}"));
    Files::WriteAtomic(root / "other.json", std::string("{\"a\":1}"));
    // A rename replaces the name in the folder, not what the name points to, so the link goes and
    // its target keeps its bytes.
    EXPECT_EQ(OutsideState(), before);
    EXPECT_FALSE(fs::is_symlink(root / "settings.json"));
    EXPECT_FALSE(fs::is_symlink(root / "other.json")) << "the link is replaced by the new file";
    EXPECT_EQ(Files::ReadAllText(root / "other.json"), "{\"a\":1}");

    Settings::SetFile(root / "settings.json");
    Settings::SetString("k", "v");
    // The planted .tmp link is still there, so saving settings has to get past it as well.
    ASSERT_TRUE(Settings::Save());
    EXPECT_EQ(OutsideState(), before);
    EXPECT_EQ(Files::ReadAllText(root / "settings.json"), R"({"k":"v"})");
}

TEST_F(Beneath, SettingsRefuseNonTextAndKeepADamagedFile) {
    const fs::path file = root / "settings.json";
    Settings::SetFile(file);
    {
        LogCapture log;
        Settings::SetString("good", "v");
        // The bytes FF and FE occur nowhere in UTF-8, and C3 alone is a lead byte without its
        // follower. JSON text could hold neither, so they are refused when set and cannot spoil a
        // later save.
        Settings::SetString("bad", "\xff\xfe");
        Settings::SetString("\xc3", "key not text");
        Settings::SetInt("\xc3", 1);
        // One error for each refused call: a bad value, a bad key with a text and a bad key with a
        // number.
        EXPECT_EQ(log.Count(LogType::Error), 3u);
        EXPECT_TRUE(log.Contains("'bad' is not UTF-8 text"));
        EXPECT_FALSE(Settings::HasKey("bad"));
        EXPECT_TRUE(Settings::Save());
    }
    EXPECT_EQ(Files::ReadAllText(file), R"({"good":"v"})");

    const std::string damaged = "{\"good\": \"v\", truncated";
    Files::WriteAllText(file, damaged);
    Settings::Reload();
    // The capture begins after Reload and still sees the warning, so the file is read at the first
    // lookup, not by Reload itself.
    LogCapture log;
    EXPECT_FALSE(Settings::HasKey("good"));
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    // The damaged file has been renamed, not copied: a single name is left and settings.json is
    // free for the next save.
    auto names = Files::List(root);
    ASSERT_EQ(names.size(), 1u);
    // rfind from position 0 asks whether the name starts with this; the ending varies.
    EXPECT_EQ(names[0].rfind("settings.json.damaged-", 0), 0u) << names[0];
    EXPECT_TRUE(log.Contains(names[0]));
    EXPECT_EQ(Files::ReadAllText(root / names[0]), damaged);
    Settings::SetString("fresh", "1");
    ASSERT_TRUE(Settings::Save());
    EXPECT_EQ(Files::ReadAllText(root / names[0]), damaged) << "the next save leaves the kept file alone";
    EXPECT_EQ(Files::List(root).size(), 2u);
}

TEST_F(Beneath, DeletesBeneathTheRootAndSwapsFoldersWhole) {
    Files::WriteAllText(outside / "victim.bin", "outside bytes");
    fs::create_symlink(outside, root / "folder-link");
    fs::create_symlink(outside / "victim.bin", root / "file-link");
    Files::WriteAllText(root / "plain.bin", "x");
    // A link on the way to the file is refused, whereas a link as the last name is removed without
    // touching its target.
    EXPECT_THROW(Files::DeleteBeneath(root, "folder-link/victim.bin"), UnsafePathError);
    EXPECT_TRUE(Files::DeleteBeneath(root, "file-link")) << "the link itself goes";
    EXPECT_TRUE(Files::DeleteBeneath(root, "plain.bin"));
    // Nothing to delete is an answer, not an error, even when the folder is missing too.
    EXPECT_FALSE(Files::DeleteBeneath(root, "plain.bin"));
    EXPECT_FALSE(Files::DeleteBeneath(root, "absent/x.bin"));
    EXPECT_EQ(Files::ReadAllText(outside / "victim.bin"), "outside bytes");

    fs::create_directories(dir / "target");
    Files::WriteAllText(dir / "target" / "old.txt", "old");
    fs::create_directories(dir / "staged");
    Files::WriteAllText(dir / "staged" / "new.txt", "new");
    // The target's old content is dropped, not merged, and the staged folder is used up by the
    // move. That is why each case below makes a new one.
    Files::ReplaceFolder(dir / "staged", dir / "target");
    EXPECT_EQ(Files::List(dir / "target"), std::vector<std::string>{"new.txt"});
    EXPECT_FALSE(fs::exists(dir / "staged"));
    fs::create_directories(dir / "staged");
    // The target need not exist beforehand.
    Files::ReplaceFolder(dir / "staged", dir / "fresh");
    EXPECT_TRUE(fs::is_directory(dir / "fresh"));
    fs::create_directories(dir / "staged");
    Files::WriteAllText(dir / "a-file", "file");
    // A target that is a file is refused and keeps its content.
    EXPECT_THROW(Files::ReplaceFolder(dir / "staged", dir / "a-file"), IoError);
    EXPECT_EQ(Files::ReadAllText(dir / "a-file"), "file");
}
