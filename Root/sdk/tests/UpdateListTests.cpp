// The update module's list reader and need list, on a temporary folder: fields and refused lines,
// names that would leave the folder, line ends, repeated names, and what the need list takes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Root/sdk/Update/GamePatchCache.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/Update/UpdateLists.h"
#include "Root/sdk/tests/DownloadTestSupport.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace VornSpace;
namespace fs = std::filesystem;
using DownloadTest::ReadFile;
using DownloadTest::WriteFile;

namespace {

// The need list compares this text only with the backup list's MD5s: a local file of ten 'a'
// bytes, whose real sum differs, still passes as equal.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";

// Gives each test its own folder inside the platform scope's directory, so a test can put links
// and files beside the folder as well as in it.
class SdkUpdateLists : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = scope_.dir / "folder";
        fs::create_directories(folder_);
        // Log lines are checked below for their text and their number, so logging is switched on
        // before the test body runs.
        VornSpace::Log::enable = true;
    }
    std::string Folder() const { return folder_.string(); }

    // Declared first, so it is built before SetUp changes the switch and destroyed after the other
    // members.
    VornTest::LogSwitchGuard logSwitch_;
    VornTest::PlatformScope scope_;
    fs::path folder_;
};

// The URL is never fetched; what counts is the local path, folder / name, where the need list
// looks for the file.
std::shared_ptr<DownloadBean> Bean(const fs::path& folder, const std::string& name, int64_t size,
                                   const std::string& md5 = kMd5) {
    return std::make_shared<DownloadBean>("http://cdn/" + name, (folder / name).string(), md5, name, size, 3);
}

// Keeps order and repeats, so comparing the result with a vector also checks the order and that no
// file is named twice.
std::vector<std::string> Names(const std::vector<std::shared_ptr<DownloadBean>>& beans) {
    std::vector<std::string> names;
    for (const auto& b : beans) names.push_back(b->name);
    return names;
}

}  // namespace

TEST_F(SdkUpdateLists, LinesGiveTheirFieldsOrAreSkippedWithTheirReason) {
    const ListFormat patch;                            // x|md5|name|size
    // The last member starts the log line and the reader adds ": " itself, which is why the
    // expected text below has two colons, "parseListSetting::".
    const ListFormat second{0, 1, 2, true, "parseListSetting:"};  // md5|name|size, short lines quiet
    struct Row {
        std::string line;
        const ListFormat* format;
        bool read;
        std::string logged;  // part of the error line; "" for none
    };
    // A line without its size has 3 fields and is too short, but a closing | makes a fourth, empty
    // field, so that line fails on its size instead. Fields after the size are ignored. The twenty
    // nines are past the int64_t maximum of 9223372036854775807 and are refused, not wrapped or
    // capped.
    const std::vector<Row> rows = {
        {"x|" + kMd5 + "|dir/file.bin|100", &patch, true, ""},
        {"x|" + kMd5 + "|dir/file.bin|100|later|fields", &patch, true, ""},
        {"x|" + kMd5 + "|dir\\file.bin|100", &patch, true, ""},
        {"", &patch, false, ""},
        {"x|" + kMd5 + "|dir/file.bin", &patch, false, "Line2Bean: too few fields (3)"},
        {"x|" + kMd5 + "|dir/file.bin|ten", &patch, false, "the size is no number"},
        {"x|" + kMd5 + "|dir/file.bin|", &patch, false, "the size is no number"},
        {"x|" + kMd5 + "|dir/file.bin|-5", &patch, false, "the size is no number of 0 or more"},
        {"x|" + kMd5 + "|dir/file.bin|99999999999999999999", &patch, false, "the size is no number"},
        {kMd5 + "|dir/file.bin|100", &second, true, ""},
        {kMd5 + "|dir/file.bin", &second, false, ""},
        {kMd5 + "|dir/file.bin|x", &second, false, "parseListSetting:: the size is no number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        // A new capture for each row, so an earlier row's error cannot satisfy this row's check.
        VornTest::LogCapture log;
        auto entry = UpdateLists::ReadLine(row.line, *row.format, Folder());
        // Must be an ASSERT: the block below dereferences the entry, which is empty for a refused
        // line.
        ASSERT_EQ(entry.has_value(), row.read);
        if (row.read) {
            EXPECT_EQ(entry->md5, kMd5);
            EXPECT_EQ(entry->path, "dir/file.bin");
            EXPECT_EQ(entry->size, 100);
        }
        // An empty text demands silence, so accepted lines, blank lines and short lines in the
        // quiet format must log nothing at all.
        if (row.logged.empty()) {
            EXPECT_EQ(log.All(), "");
        }
        else EXPECT_TRUE(log.Contains(row.logged)) << log.All();
    }
    // The third row has already asserted that this line is readable, so the entry can be
    // dereferenced.
    auto back = UpdateLists::ReadLine("x|" + kMd5 + "|dir\\file.bin|100", patch, Folder());
    EXPECT_EQ(back->name, "dir\\file.bin") << "the name stays as listed; its place uses /";
}

TEST_F(SdkUpdateLists, NamesThatWouldLeaveTheFolderAreRefused) {
    // Lies beside the list's folder, so a path through the link "out" would end up outside it.
    const fs::path outside = scope_.dir / "outside";
    fs::create_directories(outside);
    fs::create_directories(folder_ / "inner");
    fs::create_symlink(outside, folder_ / "out");
    // This link stays within the folder and is refused all the same: the rule is no link on the
    // way, wherever it leads.
    fs::create_symlink(folder_ / "inner", folder_ / "alias");
    WriteFile(outside / "target.bin", "x");
    // The last part of a path is checked too, not just the folders before it.
    fs::create_symlink(outside / "target.bin", folder_ / "inner" / "file.bin");
    struct Row {
        std::string name;
        std::string why;
    };
    const std::vector<Row> rows = {
        {"/etc/passwd", "absolute path"},
        {"\\etc\\passwd", "absolute path"},
        {"../up.bin", "'..' in path"},
        {"a/../../up.bin", "'..' in path"},
        {"..\\up.bin", "'..' in path"},
        {std::string("a\0b.bin", 7), "NUL in path"},
        {"./", "no name in path"},
        {"out/f.bin", "'out' is a symbolic link"},
        {"alias/f.bin", "'alias' is a symbolic link"},
        {"inner/file.bin", "'file.bin' is a symbolic link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        VornTest::LogCapture log;
        // The MD5 and the size of 1 are good in each row, so the name alone can cause the refusal.
        EXPECT_FALSE(UpdateLists::ReadLine("x|" + kMd5 + "|" + row.name + "|1", ListFormat{}, Folder()));
        EXPECT_TRUE(log.Contains("unusable name (" + row.why + ")")) << log.All();
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    // Folders that do not exist yet are no reason to refuse: "inner" is a real folder, "new" and
    // "not/made" are not there, and both names pass.
    EXPECT_TRUE(UpdateLists::ReadLine("x|" + kMd5 + "|inner/new/f.bin|1", ListFormat{}, Folder()));
    EXPECT_TRUE(UpdateLists::ReadLine("x|" + kMd5 + "|not/made/yet.bin|1", ListFormat{}, Folder()));
}

TEST_F(SdkUpdateLists, FilesSplitAtEveryLineEndAndAnUnreadableFileIsAnError) {
    const std::string a = "x|" + kMd5 + "|a.bin|1", b = "x|" + kMd5 + "|b.bin|2", c = "x|" + kMd5 + "|c.bin|3";
    for (const std::string& sep : {std::string("\n"), std::string("\r\n"), std::string("\r")}) {
        // The doubled separator leaves an empty line between b and c, and the list ends with a
        // separator; neither adds an entry, so the count stays 3.
        WriteFile(folder_ / "list.txt", a + sep + b + sep + sep + c + sep);
        auto read = UpdateLists::ReadFile((folder_ / "list.txt").string(), ListFormat{}, Folder());
        ASSERT_TRUE(read.ok());
        // Guards the index 2 used next.
        ASSERT_EQ(read.entries.size(), 3u);
        EXPECT_EQ(read.entries[2].name, "c.bin");
    }
    VornTest::LogCapture log;
    // The length of 15 keeps both NULs, one in the MD5 field and one in the name. The reader has
    // to go on past them, change from \n to \r, and take c although no line end follows it.
    WriteFile(folder_ / "list.txt", a + "\n" + std::string("x|\0|n\0ul.bin|1\n", 15) + b + "\r" + c);
    auto read = UpdateLists::ReadFile((folder_ / "list.txt").string(), ListFormat{}, Folder());
    EXPECT_EQ(read.entries.size(), 3u) << "only the line naming a NUL is skipped";
    EXPECT_TRUE(log.Contains("NUL in path"));

    // A list that is not there has its own flag, so a caller can tell it from one that exists but
    // cannot be read.
    auto missing = UpdateLists::ReadFile((folder_ / "none.txt").string(), ListFormat{}, Folder());
    EXPECT_TRUE(missing.missing);
    // A folder in the list's place exists but cannot be read as a file, which gives an error text.
    fs::create_directories(folder_ / "dir.txt");
    auto unreadable = UpdateLists::ReadFile((folder_ / "dir.txt").string(), ListFormat{}, Folder());
    EXPECT_FALSE(unreadable.ok());
    EXPECT_FALSE(unreadable.error.empty());
}

TEST_F(SdkUpdateLists, ARepeatedNameKeepsItsLaterLineWithAWarning) {
    VornTest::LogCapture log;
    // a.bin comes first with m1 and third with m3, so m3 replaces m1, while b.bin between them is
    // untouched.
    auto byName = UpdateLists::Md5ByName({{"m1", "a.bin", "a.bin", 1}, {"m2", "b.bin", "b.bin", 1}, {"m3", "a.bin", "a.bin", 1}},
                                         "list-setting-backup.txt");
    EXPECT_EQ(byName.at("a.bin"), "m3");
    EXPECT_EQ(byName.at("b.bin"), "m2");
    EXPECT_TRUE(log.Contains("list-setting-backup.txt names a.bin twice; the later line is kept")) << log.All();
}

// Each row: the local state of one listed file of 10 bytes, and what the need list makes of it.
TEST_F(SdkUpdateLists, TheNeedListGoesBySizesListChangesAndBackupMd5s) {
    const std::string changed = "ffffffffffffffffffffffffffffffff";
    struct Row {
        std::string name;
        int local;        // -1: none, else the local file's length
        bool modified;    // the list differs from the last one
        std::string old;  // the backup list's MD5 ("" not in it)
        bool needed;
        int after;        // the local length afterwards (-1: none)
    };
    // A wrong size always makes a file needed. A longer file is also deleted; a shorter one keeps
    // its 4 bytes while the list is unchanged and is deleted once the list differs. At the right
    // size only a different MD5 in the backup list counts: a new list alone, or no backup entry,
    // leaves the file as it is.
    const std::vector<Row> rows = {
        {"missing.bin", -1, false, "", true, -1},
        {"equal.bin", 10, false, "", false, 10},
        {"equal-new-list.bin", 10, true, "", false, 10},
        {"longer.bin", 12, false, "", true, -1},
        {"shorter-same-list.bin", 4, false, "", true, 4},
        {"shorter-new-list.bin", 4, true, "", true, -1},
        {"same-size-md5-changed.bin", 10, false, changed, true, -1},
        {"same-size-md5-kept.bin", 10, false, kMd5, false, 10},
        {"missing-md5-changed.bin", -1, true, changed, true, -1},
    };
    // NeedList takes one modified flag for the whole list, so the rows are run in two groups, each
    // with its own beans and backup.
    for (bool modified : {false, true}) {
        std::vector<std::shared_ptr<DownloadBean>> beans;
        std::unordered_map<std::string, std::string> backup;
        for (const auto& row : rows) {
            if (row.modified != modified) continue;
            if (row.local >= 0) WriteFile(folder_ / row.name, std::string(static_cast<size_t>(row.local), 'a'));
            beans.push_back(Bean(folder_, row.name, 10));
            if (!row.old.empty()) backup[row.name] = row.old;
        }
        const auto names = Names(UpdateLists::NeedList(beans, modified, &backup));
        for (const auto& row : rows) {
            if (row.modified != modified) continue;
            SCOPED_TRACE(row.name);
            EXPECT_EQ(std::find(names.begin(), names.end(), row.name) != names.end(), row.needed);
            // NeedList itself deletes stale files, so the disk is checked as well as the returned
            // names.
            EXPECT_EQ(fs::exists(folder_ / row.name) ? static_cast<int>(fs::file_size(folder_ / row.name)) : -1, row.after);
        }
    }
    // Size checks first, then MD5 changes in list order, each file once.
    WriteFile(folder_ / "b.bin", std::string(10, 'b'));
    WriteFile(folder_ / "c.bin", std::string(10, 'c'));
    // a.bin has no local file, so the size check puts it first although it is second in the list.
    // Its backup MD5 differs too, yet it is not added again; b.bin and c.bin have the right size
    // and follow for their MD5s.
    std::unordered_map<std::string, std::string> backup = {{"b.bin", "old"}, {"c.bin", "old"}, {"a.bin", "old"}};
    auto need = UpdateLists::NeedList({Bean(folder_, "b.bin", 10), Bean(folder_, "a.bin", 10), Bean(folder_, "c.bin", 10)},
                                      false, &backup);
    EXPECT_EQ(Names(need), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
    // A link or folder at a file's place is no file of the listed size, and a link is not followed.
    WriteFile(folder_ / "kept.bin", std::string(10, 'k'));
    fs::create_directories(folder_ / "folder.bin");
    // The link's target has exactly the listed 10 bytes, so following the link would wrongly make
    // the file look present.
    fs::create_symlink(folder_ / "kept.bin", folder_ / "link.bin");
    // The backup map may be null, in which case there are no MD5s to compare.
    need = UpdateLists::NeedList({Bean(folder_, "folder.bin", 10), Bean(folder_, "link.bin", 10)}, true, nullptr);
    EXPECT_EQ(Names(need), (std::vector<std::string>{"folder.bin", "link.bin"}));
    // Whatever is done to the link must leave its target whole.
    EXPECT_EQ(ReadFile(folder_ / "kept.bin"), std::string(10, 'k'));
    // INT64_MAX + 5 would overflow a signed sum, so the total stops at the maximum.
    EXPECT_EQ(UpdateLists::TotalSize({Bean(folder_, "x", INT64_MAX), Bean(folder_, "y", 5)}), INT64_MAX);
}

TEST_F(SdkUpdateLists, APatchLineBecomesABeanUnderTheHotVersion) {
    Platform::Application::persistentDataPath((scope_.dir / "data").string());
    Platform::Json cdns = Platform::Json::array({"http://cdn.example/root/"});
    // The data path and the CDN list must be in place before Line2Bean, which builds the bean's
    // local path from the one and its URL from the other.
    GamePatchCache::Init(&cdns, "h7");
    auto bean = GamePatchUtils::Line2Bean("x|" + kMd5 + "|dir\\file.bin|100");
    ASSERT_TRUE(bean);
    // The listed backslash becomes / in the URL and in the local path, while the bean's name keeps
    // it.
    EXPECT_EQ(bean->url, "http://cdn.example/root/1.0.0/h7/GameRes/dir/file.bin");
    EXPECT_EQ(bean->localPath, (scope_.dir / "data" / "VornGamePatch" / "dir" / "file.bin").string());
    EXPECT_EQ(bean->name, "dir\\file.bin");
    EXPECT_EQ(bean->size, 100);
    EXPECT_EQ(bean->retryCount, 3);
    EXPECT_EQ(GamePatchUtils::GetCacheDir(), (scope_.dir / "data" / "VornGamePatch").string() + "/");
    const std::string list = GamePatchUtils::GetSettingUrl();
    // The value after time= varies, so only the start is compared; rfind from position 0 is a
    // starts-with test.
    EXPECT_EQ(list.rfind("http://cdn.example/root/1.0.0/h7/GameRes/list.settings?time=", 0), 0u) << list;
    EXPECT_FALSE(GamePatchUtils::Line2Bean("x|" + kMd5 + "|dir/file.bin"));
    // Comes last because the calls above still need the values set through Init.
    GamePatchSDK::ResetForTests();
}

TEST_F(SdkUpdateLists, PatchlistWritesWhatMd5sumSaysAndTheReaderTakesEveryLine) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    const std::string tool = (fs::path(ORVANE_BINARY_DIR) / "bin" / "patchlist").string();
    const fs::path content = scope_.dir / "GameRes";
    WriteFile(content / "b.bin", DownloadTest::Bytes(70000, 1));
    WriteFile(content / "a" / "c d.bin", "with a blank");
    WriteFile(content / "a" / "empty.bin", "");
    // Must be overwritten by the tool, and must not appear as an entry of the new list.
    WriteFile(content / "list.settings", "an older list, not listed itself");
    fs::create_symlink(content / "b.bin", content / "link.bin");
    // Starts at -1 so that a run which never sets it cannot pass for success.
    int status = -1;
    OrvaneTest::Run(OrvaneTest::Quote(tool) + " " + OrvaneTest::Quote(content.string()) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    // Builds the same list with standard tools. The C locale sorts by bytes, giving a/c d.bin,
    // a/empty.bin, b.bin; IFS= and -r keep blanks and backslashes in names; -type f leaves out the
    // link. Reading from standard input keeps the file name out of the text that is cut.
    const std::string expected = OrvaneTest::Run(
        "cd " + OrvaneTest::Quote(content.string()) +
        " && LC_ALL=C find . -type f ! -name list.settings -printf '%P\\n' | LC_ALL=C sort | while IFS= read -r f; do "
        "printf 'x|%s|%s|%s\\n' \"$(md5sum < \"$f\" | cut -d' ' -f1)\" \"$f\" \"$(stat -c%s \"$f\")\"; done");
    EXPECT_EQ(ReadFile(content / "list.settings"), expected);
    auto read = UpdateLists::ReadFile((content / "list.settings").string(), ListFormat{}, Folder());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.entries.size(), 3u);

    // A name no list line can hold: nothing written, status 1.
    WriteFile(content / "bad|name.bin", "x");
    // With its | the name would split into two fields, and the reader would take "bad" as the name
    // and "name.bin" as the size.
    OrvaneTest::Run(OrvaneTest::Quote(tool) + " " + OrvaneTest::Quote(content.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(content / "list.settings"), expected);
}
