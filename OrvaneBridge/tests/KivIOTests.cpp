// File helpers in a scratch folder: lines and error texts, the byte-order mark, whole-or-nothing
// writes under injected faults, and folder copies checked against cp -r and diff -r.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrvaneBridge/KivIO.h"
#include "Platform/IO/Files.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace fs = std::filesystem;
using Platform::FaultInjector;
using Platform::LogCapture;
using Platform::LogType;

namespace {

// Gives each test its own scratch folder, and reads and writes it through test helpers instead of
// KivIO, so that a mistake in KivIO can't hide itself.
struct KivIOFiles : ::testing::Test {
    fs::path dir;
    void SetUp() override { dir = OrvaneTest::ScratchDir("kivio"); }
    void TearDown() override {
        // Faults are global. Resetting them here keeps one armed by a test that stopped at an
        // ASSERT from reaching the next test, and it comes before the folder is removed.
        FaultInjector::Reset();
        fs::remove_all(dir);
    }
    std::string P(const std::string& relative) const { return (dir / relative).string(); }
    // Returns the raw bytes, so a byte-order mark stays visible, unlike with ReadStringFormFile.
    static std::string Bytes(const std::string& path) {
        auto b = OrvaneTest::ReadFile(path);
        return std::string(b.begin(), b.end());
    }
    // Writes the text without a mark and creates the parent folders first.
    static void Put(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        OrvaneTest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

const std::string kBom = "\xEF\xBB\xBF";

}  // namespace

TEST_F(KivIOFiles, TextsCarryTheMarkAndErrorsTheirLines) {
    LogCapture log;
    const std::string text = P("deep/er/note.txt");
    EXPECT_TRUE(KivIO::SaveStringToFile(text, "名字 one\r\ntwo"));  // creates the folders
    EXPECT_EQ(Bytes(text), kBom + "名字 one\r\ntwo");
    EXPECT_EQ(KivIO::ReadStringFormFile(text), "名字 one\r\ntwo");  // without the mark
    // The two Chinese characters take 3 bytes each, " one" 4, the line break 2 and "two" 3, which
    // makes 15; with the 3 bytes of the mark the file has 18.
    EXPECT_EQ(KivIO::ReadBytesFormFile(text)->size(), kBom.size() + std::string("名字 one\r\ntwo").size());

    const std::string empty = P("empty.txt");
    Put(empty, "old content");
    // The first call replaces an existing file and the next one has to create its folder. Both
    // leave the mark and one CRLF, 5 bytes.
    EXPECT_TRUE(KivIO::CreateEmptyTxtFile(empty));
    EXPECT_TRUE(KivIO::CreateEmptyTxtFile(P("new/empty.txt")));
    EXPECT_EQ(KivIO::ReadStringFormFile(empty), "\r\n");

    const std::string bin = P("data.bin");
    // The leading zero byte would cut the data short if it were handled as a C string, and the
    // bytes must come back with no mark added.
    const std::vector<uint8_t> data = {0, 1, 0xFF, 0xEF};
    EXPECT_TRUE(KivIO::SaveBytesToFile(bin, data));
    EXPECT_EQ(KivIO::ReadBytesFormFile(bin), data);
    EXPECT_EQ(log.Count(LogType::Error), 0u);

    // Refusals: each its line, the old file untouched.
    const std::string missing = P("missing.txt");
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::string line;
    };
    // The calls are wrapped in lambdas so that each runs after the log is cleared and its single
    // line can be checked alone. Text made of white space counts as empty, including the Unicode
    // spaces U+3000 and U+00A0.
    const std::vector<Case> refusals = {
        {"read bytes of a missing file", [&] { return KivIO::ReadBytesFormFile(missing).has_value(); },
         "KivIO.ReadStringFormFile Error :: 读取数据失败, 没有找到该文件 : " + missing},
        {"read text of a missing file", [&] { return KivIO::ReadStringFormFile(missing).has_value(); },
         "KivIO.ReadStringFormFile Error :: 读取数据失败, 没有找到该文件 : " + missing},
        {"empty bytes", [&] { return KivIO::SaveBytesToFile(bin, {}); }, "KivIO.SaveBytesToFile Error :: 保存数据失败,数据不能为空!"},
        {"empty text", [&] { return KivIO::SaveStringToFile(text, ""); }, "KivIO.SaveStringToFile Error :: 保存数据失败,数据不能为空!"},
        {"blank text", [&] { return KivIO::SaveStringToFile(text, " \t\r\n"); },
         "KivIO.SaveStringToFile Error :: 保存数据失败,数据不能为空!"},
        {"ideographic spaces", [&] { return KivIO::SaveStringToFile(text, "\u3000\u00A0"); },
         "KivIO.SaveStringToFile Error :: 保存数据失败,数据不能为空!"},
    };
    for (const auto& c : refusals) {
        log.Clear();
        EXPECT_FALSE(c.call()) << c.what;
        // An ASSERT, because the checks below index the first message.
        ASSERT_EQ(log.Messages().size(), 1u) << c.what;
        EXPECT_EQ(log.Messages()[0].type, LogType::Error) << c.what;
        EXPECT_EQ(log.Messages()[0].text, c.line) << c.what;
    }
    EXPECT_EQ(Bytes(text), kBom + "名字 one\r\ntwo");
    EXPECT_EQ(KivIO::ReadBytesFormFile(bin), data);
    EXPECT_FALSE(fs::exists(missing));

    // An independent reader of the bytes written.
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // Python opens the files in binary mode and prints one line of hex for each, in the order of
    // the arguments: the two empty text files, then the data file.
    const std::string script = "import sys\nfor p in sys.argv[1:]: print(open(p, 'rb').read().hex())";
    EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " " + OrvaneTest::Quote(empty) +
                              " " + OrvaneTest::Quote(P("new/empty.txt")) + " " + OrvaneTest::Quote(bin)),
              "efbbbf0d0a\nefbbbf0d0a\n0001ffef\n");
}

TEST_F(KivIOFiles, AFailedWriteKeepsTheOldFileWhole) {
    const std::string text = P("keep.txt");
    const std::string bin = P("keep.bin");
    const std::string copy = P("copy/keep.txt");
    Put(text, "old text");
    Put(bin, "old bytes");
    Put(copy, "old copy");
    Put(P("source.txt"), std::string(4096, 'n'));
    // The new contents are much longer than the old ones, so a target that was partly overwritten
    // would differ in the comparisons below.
    const std::vector<uint8_t> data(5000, 7);

    struct Fault {
        const char* what;
        std::function<void()> arm;
    };
    const std::vector<Fault> faults = {
        {"torn write", [] { FaultInjector::FailWritesAfter(3); }},
        {"disk full", [] { FaultInjector::DiskFull(); }},
        {"failed rename", [] { FaultInjector::FailRename(); }},
    };
    for (const auto& f : faults) {
        LogCapture log;
        // The fault is armed again before each call, so each one meets it whether or not the call
        // before used it up.
        f.arm();
        EXPECT_FALSE(KivIO::SaveStringToFile(text, "a much longer new text")) << f.what;
        f.arm();
        EXPECT_FALSE(KivIO::SaveBytesToFile(bin, data)) << f.what;
        f.arm();
        EXPECT_FALSE(KivIO::CreateEmptyTxtFile(text)) << f.what;
        f.arm();
        // No result is checked here; the failure of this copy shows in the log as the fourth
        // error.
        KivIO::CopyToFile(P("source.txt"), copy);
        // Disarmed before the checks, so that reading the files back isn't disturbed.
        FaultInjector::Reset();
        // One error for each of the four calls above.
        EXPECT_EQ(log.Count(LogType::Error), 4u) << f.what;
        EXPECT_TRUE(log.Contains("KivIO.SaveStringToFile Error :: ")) << f.what;
        EXPECT_TRUE(log.Contains("KivIO.CopyToFile Error :: ")) << f.what;
        EXPECT_EQ(Bytes(text), "old text") << f.what;
        EXPECT_EQ(Bytes(bin), "old bytes") << f.what;
        EXPECT_EQ(Bytes(copy), "old copy") << f.what;
    }
    // No temporary files are left beside the targets.
    EXPECT_EQ(Platform::Files::List(dir), (std::vector<std::string>{"copy", "keep.bin", "keep.txt", "source.txt"}));
    // The copy's folder is listed on its own, since a temporary file would be created beside its
    // target and the listing of the scratch folder shows just "copy".
    EXPECT_EQ(Platform::Files::List(P("copy")), (std::vector<std::string>{"keep.txt"}));

    // The same copy succeeds with no fault armed, so the failures above came from the faults and
    // not from the paths.
    KivIO::CopyToFile(P("source.txt"), copy);
    EXPECT_EQ(Bytes(copy), std::string(4096, 'n'));
    KivIO::CopyToFile(P("source.txt"), P("made/for/it.txt"));  // the folder is created
    EXPECT_EQ(Bytes(P("made/for/it.txt")), std::string(4096, 'n'));
}

TEST_F(KivIOFiles, CopyDirectoryEqualsCpAndExcludesAtEveryDepth) {
    ORVANE_REQUIRE_PROGRAM(cp, "cp");
    ORVANE_REQUIRE_PROGRAM(diff, "diff");
    const std::string src = P("src");
    Put(src + "/a.txt", "a");
    // The length is given explicitly, because the leading zero byte would otherwise make this an
    // empty string.
    Put(src + "/中文/b.bin", std::string("\0\1\2", 3));
    Put(src + "/中文/深 层/c.txt", "c");
    Put(src + "/nested/x/y/z.txt", "z");
    Put(src + "/nested/a.txt", "nested a");
    fs::create_directories(src + "/empty");

    // An existing destination file is replaced.
    const std::string mine = P("mine");
    Put(mine + "/中文/b.bin", "stale");
    LogCapture log;
    KivIO::CopyDirectory(src, mine);
    EXPECT_EQ(log.Count(LogType::Error) + log.Count(LogType::Warning), 0u);
    EXPECT_TRUE(log.Contains("DU> copy " + src + "/中文/深 层/c.txt -> " + mine + "/中文/深 层/c.txt"));
    // One line for each of the five files; the folders, the empty one included, add none.
    EXPECT_EQ(log.Count(LogType::Info), 5u);

    int status = -1;
    // "theirs" must not exist yet: cp -r would put the source inside an existing folder, as
    // theirs/src, and the comparison would fail.
    OrvaneTest::Run(OrvaneTest::Quote(cp) + " -r " + OrvaneTest::Quote(src) + " " + OrvaneTest::Quote(P("theirs")), &status);
    ASSERT_EQ(status, 0);
    const std::string differences =
        OrvaneTest::Run(OrvaneTest::Quote(diff) + " -r " + OrvaneTest::Quote(mine) + " " + OrvaneTest::Quote(P("theirs")), &status);
    // diff exits with 0 when the trees are equal and prints the differences otherwise, so its
    // output serves as the failure message.
    EXPECT_EQ(status, 0) << differences;
    EXPECT_TRUE(fs::is_directory(mine + "/empty"));

    // Exclusion by source path at every depth; a trailing separator on the source joins once.
    log.Clear();
    // The entries have a single separator after the source, while the call below passes the source
    // with a trailing one. They match just when the joined path has no double separator.
    const std::vector<std::string> exclude = {src + "/a.txt", src + "/nested/x/y/z.txt"};
    const std::string some = P("some");
    KivIO::CopyDirectory(src + "/", some, &exclude);
    EXPECT_TRUE(log.Contains("DU> exclude " + some + "/a.txt"));
    EXPECT_TRUE(log.Contains("DU> exclude " + some + "/nested/x/y/z.txt"));
    EXPECT_FALSE(fs::exists(some + "/a.txt"));
    EXPECT_FALSE(fs::exists(some + "/nested/x/y/z.txt"));
    // A folder is created even when its one file is excluded.
    EXPECT_TRUE(fs::is_directory(some + "/nested/x/y"));
    EXPECT_EQ(Bytes(some + "/nested/a.txt"), "nested a");  // the same name deeper is not excluded
    EXPECT_EQ(log.Count(LogType::Info), 5u);               // three copies, two exclusions

    // A missing list excludes nothing; empty arguments do nothing.
    KivIO::CopyDirectory(src, P("all"), nullptr);
    EXPECT_TRUE(fs::exists(P("all/a.txt")));
    log.Clear();
    KivIO::CopyDirectory("", P("none"));
    KivIO::CopyDirectory(src, "");
    KivIO::CopyToFile("", P("none.txt"));
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_FALSE(fs::exists(P("none")));
}

TEST_F(KivIOFiles, CopyDirectoryRefusesItsOwnSubfolderAndSkipsFolderLinks) {
    const std::string src = P("src");
    Put(src + "/f.txt", "f");
    Put(P("elsewhere/secret.txt"), "s");
    // This link leads back to the source itself, so following it would copy without end. The next
    // one leads to a folder outside the source, whose contents must not be pulled in.
    fs::create_directory_symlink(src, src + "/loop");
    fs::create_directory_symlink(P("elsewhere"), src + "/away");
    fs::create_symlink(src + "/f.txt", src + "/alias.txt");

    LogCapture log;
    // A subfolder, the source itself, and a path through the link: src/loop/deeper is really
    // src/deeper, so comparing the paths as text wouldn't be enough. The message still quotes the
    // destination as it was passed.
    for (const std::string& into : {src + "/sub", src, src + "/loop/deeper"}) {
        log.Clear();
        KivIO::CopyDirectory(src, into);
        ASSERT_EQ(log.Messages().size(), 1u) << into;
        EXPECT_EQ(log.Messages()[0].type, LogType::Error);
        EXPECT_EQ(log.Messages()[0].text, "KivIO.CopyDirectory Error :: destination " + into + " is inside source " + src);
    }
    // The refusal comes before any folder is made. The second check looks where the path through
    // the link would have ended up.
    EXPECT_FALSE(fs::exists(src + "/sub"));
    EXPECT_FALSE(fs::exists(src + "/deeper"));

    log.Clear();
    const std::string out = P("src-copy");  // a sibling whose name starts like the source
    // A plain prefix comparison would take "src-copy" for a place inside "src" and refuse it; the
    // comparison has to respect whole path components.
    KivIO::CopyDirectory(src, out);
    EXPECT_TRUE(log.Contains("DU> skip link " + src + "/loop"));
    EXPECT_TRUE(log.Contains("DU> skip link " + src + "/away"));
    // The link to a file is copied without a warning, so the count stays at the two folder links.
    EXPECT_EQ(log.Count(LogType::Warning), 2u);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
    EXPECT_EQ(Platform::Files::List(out), (std::vector<std::string>{"alias.txt", "f.txt"}));
    EXPECT_EQ(Bytes(out + "/alias.txt"), "f");  // a link to a file copies the file
    EXPECT_FALSE(fs::is_symlink(out + "/alias.txt"));
}

TEST(KivIO, UniformPaths) {
    // Each backslash becomes one slash and nothing is collapsed: the last pair turns two
    // backslashes into two slashes.
    const std::pair<std::string, std::string> cases[] = {
        {"a\\b\\c.txt", "a/b/c.txt"}, {"C:\\x/y", "C:/x/y"}, {"", ""}, {"plain", "plain"}, {"\\\\", "//"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(KivIO::getUniPathFormat(in), out) << in;
    EXPECT_EQ(KivIO::encoding.WebName(), "utf-8");
    EXPECT_EQ(KivIO::encoding.Preamble(), "\xEF\xBB\xBF");
}
