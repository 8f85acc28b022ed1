// The streamed writer: truncating open, chunks through the file seam, faults, links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Platform/IO/FileWriter.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

struct FileWriterTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // Process id and test name keep runs in parallel out of each other's folders.
        dir = fs::temp_directory_path() / ("platform-writer-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Armed faults outlive a test, so they are cleared on both sides of each one.
        FaultInjector::Reset();
    }
    void TearDown() override {
        FaultInjector::Reset();
        fs::remove_all(dir);
    }
};

}  // namespace

TEST_F(FileWriterTest, WritesChunksOverWhatWasThere) {
    Files::WriteAllText(dir / "out.bin", std::string(100, 'o'));
    FileWriter w(dir / "out.bin");
    EXPECT_EQ(Files::Size(dir / "out.bin"), 0) << "opened truncating";
    w.Write("abc");
    w.Write(std::string(70000, 'x'));
    w.Flush();
    w.Write("z");
    w.Close();
    EXPECT_FALSE(w.isOpen());
    // 3 + 70000 + 1 bytes; the 100 bytes that were there before do not count.
    EXPECT_EQ(w.bytesWritten(), 70004u);
    EXPECT_EQ(Files::ReadAllText(dir / "out.bin"), "abc" + std::string(70000, 'x') + "z");
    w.Close();  // again: nothing
    EXPECT_THROW(w.Write("late"), IoError);

    // Given a root and a relative name, the writer makes the missing folders itself.
    FileWriter beneath(dir, "made/below/file.bin");
    beneath.Write("deep");
    beneath.Close();
    EXPECT_EQ(Files::ReadAllText(dir / "made/below/file.bin"), "deep");
}

TEST_F(FileWriterTest, FaultsTearFillAndRefuse) {
    {
        FileWriter w(dir / "torn.bin");
        // The first write spends 7 of the 10 bytes. The second gets "789" onto the disk and fails
        // with six bytes unwritten.
        FaultInjector::FailWritesAfter(10);
        w.Write("0123456");
        try {
            w.Write("789abcdef");
            FAIL() << "the write passed the budget";
        } catch (const IoError& e) {
            EXPECT_EQ(e.errorNumber(), EIO);
        }
        w.Close();
        EXPECT_EQ(Files::ReadAllText(dir / "torn.bin"), "0123456789") << "the bytes before the tear stay";
        // Only writes that finished are counted, so this says 7 while the file holds 10.
        EXPECT_EQ(w.bytesWritten(), 7u);
    }
    FaultInjector::DiskFull();
    // Opening succeeds on a full disk because it writes no bytes; the error comes with the first
    // one.
    FileWriter full(dir / "full.bin");
    try {
        full.Write("x");
        FAIL() << "a full disk took a byte";
    } catch (const IoError& e) {
        EXPECT_TRUE(e.IsDiskFull());
        EXPECT_EQ(e.code(), 112);
    }
    FaultInjector::Reset();
    FaultInjector::FailOpen();
    EXPECT_THROW(FileWriter(dir / "refused.bin"), IoError);
    FaultInjector::Reset();
    // A single full path gets no folders made for it, unlike the root and relative form.
    try {
        FileWriter(dir / "nofolder" / "x.bin");
        FAIL() << "a missing folder was made";
    } catch (const IoError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
    }
    EXPECT_FALSE(fs::exists(dir / "nofolder"));
}

TEST_F(FileWriterTest, NeverWritesThroughALink) {
    Files::WriteAllText(dir / "victim.txt", "keep");
    fs::create_symlink(dir / "victim.txt", dir / "link.bin");
    fs::create_symlink(dir / "absent.txt", dir / "dangling.bin");
    // A hard link is no symbolic link, but truncating it would empty victim.txt just the same. The
    // dangling link would create absent.txt if it were followed.
    fs::create_hard_link(dir / "victim.txt", dir / "hard.bin");
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "folderlink");
    for (const char* name : {"link.bin", "dangling.bin", "hard.bin"})
        EXPECT_THROW(FileWriter(dir / name), UnsafePathError) << name;
    // Here the link is a folder on the way, not the last name, so the file would land in real.
    EXPECT_THROW(FileWriter(dir, "folderlink/x.bin"), UnsafePathError);
    EXPECT_THROW(FileWriter(dir, "../x.bin"), UnsafePathError);
    EXPECT_EQ(Files::ReadAllText(dir / "victim.txt"), "keep");
    EXPECT_FALSE(fs::exists(dir / "absent.txt"));
    EXPECT_FALSE(fs::exists(dir / "real/x.bin"));
}
