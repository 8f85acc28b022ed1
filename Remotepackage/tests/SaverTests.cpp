#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Download/DownloadHandlerReceiverListener.h"
#include "Remotepackage/Saver/DiskFileSaver.h"
#include "Remotepackage/Saver/EmptySaver.h"
#include "Remotepackage/Saver/MemorySaver.h"
#include "Remotepackage/tests/TransportTestSupport.h"
#include "tests/support/Programs.h"

using namespace Remotepackage;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Read(const fs::path& p) {
    auto v = OrvaneTest::ReadFile(p);
    return {v.begin(), v.end()};
}

class Savers : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = OrvaneTest::ScratchDir(std::string("savers_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Platform::FaultInjector::Reset();
    }
    void TearDown() override {
        Platform::FaultInjector::Reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

}  // namespace

// One saver's life over several attempts, as the handler drives it.
TEST_F(Savers, DiskSaverKeepsResumesDropsAndReplacesWhole) {
    const fs::path final = dir_ / "pkg" / "a.bin";
    DiskFileSaver saver(final.string());
    EXPECT_EQ(saver.TempFilePath(), final.string() + ".cache");

    // A side file left by an earlier run: resumed, new bytes after it.
    fs::create_directories(final.parent_path());
    OrvaneTest::WriteFile(final.string() + ".cache", std::vector<uint8_t>(4096, 'x'));
    int64_t length = -1;
    saver.Initialize(true, length);
    EXPECT_EQ(length, 4096);
    saver.Write(Bytes("..tail.."), 2, 4);
    // A second Initialize on the open stream continues it.
    saver.Initialize(true, length);
    EXPECT_EQ(length, 4100);
    saver.Release();
    EXPECT_EQ(Read(final.string() + ".cache"), std::string(4096, 'x') + "tail");
    EXPECT_FALSE(fs::exists(final));

    // Write without an open side file writes nothing.
    saver.Write(Bytes("lost"), 0, 4);
    EXPECT_EQ(fs::file_size(final.string() + ".cache"), 4100u);

    // Resuming off: the leftover goes, the download starts at 0.
    saver.Initialize(false, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(fs::file_size(final.string() + ".cache"), 0u);
    saver.Write(Bytes("first"), 0, 5);
    saver.DownloadCompleted(true);
    saver.Release();
    EXPECT_EQ(Read(final), "first");
    EXPECT_FALSE(fs::exists(final.string() + ".cache"));

    // Success over an existing final file replaces it; a drop leaves it alone.
    saver.Initialize(true, length);
    EXPECT_EQ(length, 0);
    saver.Write(Bytes("second"), 0, 6);
    saver.DownloadCompleted(false);
    saver.Release();
    EXPECT_EQ(Read(final), "first");
    EXPECT_FALSE(fs::exists(final.string() + ".cache"));
    saver.Initialize(true, length);
    saver.Write(Bytes("third"), 0, 5);
    saver.DownloadCompleted(true);
    EXPECT_EQ(Read(final), "third");

    // The final folder made when missing (the side file's own folder too).
    DiskFileSaver deep((dir_ / "x" / "y" / "z.bin").string());
    deep.Initialize(false, length);
    deep.Write(Bytes("z"), 0, 1);
    deep.DownloadCompleted(true);
    EXPECT_EQ(Read(dir_ / "x" / "y" / "z.bin"), "z");
    DiskFileSaver other((dir_ / "side" / "f.bin").string());
    other.FinalFilePath((dir_ / "elsewhere" / "f.bin").string());
    other.Initialize(false, length);
    other.DownloadCompleted(true);
    EXPECT_TRUE(fs::exists(dir_ / "elsewhere" / "f.bin"));

    try {
        DiskFileSaver empty("");
        ADD_FAILURE() << "no error";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "finalFilePath");
    }
    EXPECT_THROW(saver.Write(Bytes("ab"), 1, 2), ArgumentOutOfRangeException);
}

// The side file is written through the file seam: a full disk keeps exactly the bytes before it,
// and a link planted at the side path is refused, never written through.
TEST_F(Savers, DiskSaverUnderAFullDiskAndAPlantedLink) {
    const fs::path final = dir_ / "b.bin";
    DiskFileSaver saver(final.string());
    int64_t length = 0;
    saver.Initialize(true, length);
    Platform::FaultInjector::FailWritesAfter(10, ENOSPC);
    try {
        saver.Write(std::vector<uint8_t>(64, 'q'), 0, 64);
        ADD_FAILURE() << "no error";
    } catch (const Platform::IoError& e) {
        EXPECT_TRUE(e.IsDiskFull()) << e.what();
    }
    Platform::FaultInjector::Reset();
    saver.Release();
    EXPECT_EQ(fs::file_size(final.string() + ".cache"), 10u);
    saver.Initialize(true, length);
    EXPECT_EQ(length, 10) << "the next attempt resumes after the torn write";
    saver.Release();

    fs::remove(final.string() + ".cache");
    OrvaneTest::WriteFile(dir_ / "victim", Bytes("keep"));
    fs::create_symlink(dir_ / "victim", final.string() + ".cache");
    EXPECT_THROW(saver.Initialize(true, length), Platform::UnsafePathError);
    // Starting anew removes the link itself and makes a file of its own.
    saver.Initialize(false, length);
    saver.Write(Bytes("new"), 0, 3);
    saver.Release();
    EXPECT_FALSE(fs::is_symlink(final.string() + ".cache"));
    EXPECT_EQ(Read(dir_ / "victim"), "keep");
}

TEST_F(Savers, MemoryEmptySaversAndTheListener) {
    MemorySaver memory;
    int64_t length = -1;
    memory.Initialize(true, length);
    EXPECT_EQ(length, 0);
    memory.Write(Bytes("xabc"), 1, 3);
    EXPECT_EQ(memory.Text(), "abc");
    EXPECT_EQ(memory.Bytes().size(), 3u);
    memory.Initialize(true, length);
    EXPECT_EQ(length, 3) << "with a stream and readCache: its length, writing on at its end";
    memory.Write(Bytes("d"), 0, 1);
    memory.Release();
    EXPECT_EQ(memory.Text(), "abcd") << "readable after Release";
    memory.Initialize(true, length);
    EXPECT_EQ(length, 0) << "the next Initialize starts empty";
    EXPECT_EQ(memory.Text(), "");
    memory.Write(Bytes("zz"), 0, 2);
    memory.DownloadCompleted(false);
    EXPECT_EQ(memory.Bytes().size(), 0u);
    memory.Write(Bytes("\xff" "ok"), 0, 3);
    EXPECT_EQ(memory.Text(), "\xEF\xBF\xBD" "ok") << "decoded as UTF-8";

    EmptySaver empty;
    empty.Initialize(true, length);
    EXPECT_EQ(length, 0);
    empty.Write(Bytes("x"), 0, 1);

    DownloadHandlerReceiverListener listener;
    std::string seen;
    listener.onFailed = [&](DownloadHandler&, int32_t code, const std::string& text) {
        seen += std::to_string(code) + ":" + text;
    };
    // Unset callbacks do nothing; set ones get the same arguments.
    RemoteTest::ScriptedDownloader handler;
    listener.OnStart(handler);
    listener.OnReceiveData(handler, 5);
    listener.OnFailed(handler, 10, "t");
    EXPECT_EQ(seen, "10:t");
}
