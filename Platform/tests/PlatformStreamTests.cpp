/*
 * Runs the same reads, writes, seeks and length changes on a file and on memory through their
 * common Stream interface, then checks what only files have: open modes, growth by another writer
 * and failing writes. Errors are compared by number, which a helper takes from the thrown IoError.
 * Injected faults are shared static state, so the fixture clears them before and after a test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/IO/FileStream.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/MemoryStream.h"
#include "tests/support/Programs.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Reads from the current position until Read returns 0. The buffer of 7 is smaller than a text
// such as "hello WORLD!" with its 12 bytes, so the position has to carry over between reads.
std::string ReadAll(Stream& s) {
    std::string out;
    char buf[7];
    while (size_t n = s.Read(buf, sizeof buf)) out.append(buf, n);
    return out;
}

// Gives 0 when nothing was thrown, so an expected error also fails the check if the call succeeds.
// Exceptions of other types pass through to the test.
int ErrnoOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const IoError& e) {
        return e.errorNumber();
    }
    return 0;
}

class PlatformStream : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name, so tests of this fixture do not share files.
        dir_ = OrvaneTest::ScratchDir(std::string("stream_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        FaultInjector::Reset();
    }
    void TearDown() override {
        FaultInjector::Reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// The same moves on a file and in memory give the same bytes.
TEST_F(PlatformStream, FileAndMemoryStreamsAgree) {
    FileStream file(dir_ / "a.bin", FileStreamMode::Create);
    MemoryStream memory;
    for (Stream* s : {static_cast<Stream*>(&file), static_cast<Stream*>(&memory)}) {
        SCOPED_TRACE(s == &file ? "file" : "memory");
        EXPECT_TRUE(s->CanRead() && s->CanWrite() && s->CanSeek());
        s->Write("hello world", 11);
        EXPECT_EQ(s->Length(), 11);
        EXPECT_EQ(s->Position(), 11);
        EXPECT_EQ(s->Seek(-5, SeekOrigin::End), 6);
        // Starts at 6, over "world", and is one byte longer, so the text grows from 11 to 12
        // bytes.
        s->Write("WORLD!", 6);
        EXPECT_EQ(s->Seek(2, SeekOrigin::Begin), 2);
        EXPECT_EQ(s->Seek(1, SeekOrigin::Current), 3);
        s->Position(0);
        EXPECT_EQ(ReadAll(*s), "hello WORLD!");
        // Past the end: the gap reads as zeros.
        s->Position(14);
        s->Write("z", 1);
        s->Position(12);
        // The text ended at 12 and the write began at 14, so bytes 12 and 13 are the gap. The
        // length 3 is passed because the literal starts with a zero byte.
        EXPECT_EQ(ReadAll(*s), std::string("\0\0z", 3));
        s->SetLength(5);
        EXPECT_EQ(s->Position(), 5) << "a position past the new end moves to it";
        s->Position(0);
        EXPECT_EQ(ReadAll(*s), "hello");
        EXPECT_EQ(ErrnoOf([&] { s->Seek(-1, SeekOrigin::Begin); }), EINVAL);
        EXPECT_EQ(ErrnoOf([&] { s->SetLength(-1); }), EINVAL);
        s->Flush();
        s->Close();
        // A second Close must pass without an error.
        s->Close();
        EXPECT_FALSE(s->CanRead() || s->CanWrite() || s->CanSeek());
        EXPECT_EQ(ErrnoOf([&] { s->Write("x", 1); }), EBADF);
        EXPECT_EQ(ErrnoOf([&] { (void)s->Length(); }), EBADF);
    }
    EXPECT_EQ(memory.ToArray().size(), 5u) << "the bytes stay after Close";
}

// Modes: read only, continue an existing file, create or empty; the length is the open file's.
TEST_F(PlatformStream, FileModesLengthFlushAndTheFaultInjector) {
    const fs::path p = dir_ / "b.bin";
    EXPECT_EQ(ErrnoOf([&] { FileStream(p, FileStreamMode::Read); }), ENOENT);
    {
        FileStream created(p, FileStreamMode::OpenOrCreate);
        EXPECT_EQ(created.Length(), 0);
        created.Write("abcdef", 6);
        created.Flush(true);
    }
    {
        FileStream kept(p, FileStreamMode::OpenOrCreate);
        EXPECT_EQ(kept.Length(), 6);
        EXPECT_EQ(kept.Position(), 0);
        // Another writer grows the file: the length follows the open file.
        Files::AppendAllText(p, "gh");
        EXPECT_EQ(kept.Length(), 8);
        kept.Seek(0, SeekOrigin::End);
        // A full disk tears the write: the bytes before it stay, and the position follows them.
        FaultInjector::FailWritesAfter(3, ENOSPC);
        try {
            kept.Write("0123456789", 10);
            ADD_FAILURE() << "no error";
        } catch (const IoError& e) {
            EXPECT_TRUE(e.IsDiskFull());
        }
        FaultInjector::Reset();
        EXPECT_EQ(kept.Position(), 11);
        EXPECT_EQ(kept.Length(), 11);
    }
    {
        FileStream reader(p, FileStreamMode::Read);
        EXPECT_FALSE(reader.CanWrite());
        EXPECT_EQ(ReadAll(reader), "abcdefgh012");
        EXPECT_EQ(ErrnoOf([&] { reader.Write("x", 1); }), ENOTSUP);
    }
    {
        FileStream emptied(p, FileStreamMode::Create);
        EXPECT_EQ(emptied.Length(), 0);
    }
    // The writing modes refuse a link and a missing folder, as the file writer does.
    OrvaneTest::WriteFile(dir_ / "victim", {'v'});
    fs::create_symlink(dir_ / "victim", dir_ / "link");
    EXPECT_THROW(FileStream(dir_ / "link", FileStreamMode::OpenOrCreate), UnsafePathError);
    EXPECT_EQ(ErrnoOf([&] { FileStream(dir_ / "none" / "c.bin", FileStreamMode::Create); }), ENOENT);
    // The folder exists this time, so the error can only come from the injected failure.
    FaultInjector::FailOpen(EACCES);
    EXPECT_EQ(ErrnoOf([&] { FileStream(dir_ / "d.bin", FileStreamMode::Create); }), EACCES);
    // Still one byte, so the refused open through the link changed nothing in its target.
    EXPECT_EQ(OrvaneTest::ReadFile(dir_ / "victim").size(), 1u);
}

}  // namespace
