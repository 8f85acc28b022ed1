// The configconv program over damaged inputs: every lost row or refused cell is exit 1 with a
// line naming its table, and nothing is written; good tables convert and round-trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "tests/support/Programs.h"

namespace fs = std::filesystem;
using Platform::Files;

namespace {

// Each test works in its own scratch folder: sample tables are copied in, damaged through
// EditLines or as raw bytes, and fed to the program with Run. The program is judged from outside,
// by its exit status, its output text and the files it leaves.
class ConfigTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so a missing binary is
        // reported once with its path instead of as a run of failed conversions.
        ASSERT_TRUE(fs::exists(tool_)) << tool_;
        dir_ = OrvaneTest::ScratchDir("configconv");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A copy of the sample text tables.
    fs::path Samples(const std::string& name) {
        fs::path d = dir_ / name;
        fs::create_directories(d);
        for (const auto& f : Files::List(samples_))
            if (f != "SampleRows.h") fs::copy_file(samples_ / f, d / f);
        return d;
    }
    // The exit status; `said` gets what the program wrote.
    int Run(const std::string& mode, const fs::path& in, const fs::path& out, std::string& said) {
        int status = -1;
        // Folder names taken from case names hold spaces ("bad id"), so both paths are quoted.
        // 2>&1 folds the error stream into the returned text, which lets the tests search messages
        // from either stream.
        said = OrvaneTest::Run(tool_.string() + " " + mode + " " + OrvaneTest::Quote(in.string()) + " " +
                                   OrvaneTest::Quote(out.string()) + " 2>&1",
                               &status);
        return status;
    }
    void NoStagingLeft() {
        for (const auto& name : Files::List(dir_)) EXPECT_EQ(name.find(".configconv-"), std::string::npos) << name;
    }
    // Rewrites the lines of a table (split at CR LF).
    static void EditLines(const fs::path& file, const std::function<void(std::vector<std::string>&)>& edit) {
        std::string text = Files::ReadAllText(file);
        std::vector<std::string> lines;
        // A text that ends in CR LF yields a last empty line: "a\r\nb\r\n" gives "a", "b", "".
        // Edits therefore see one blank entry past the last row, and joining the lines again
        // restores the final line break.
        for (size_t start = 0;;) {
            size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        edit(lines);
        std::string out;
        for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
        Files::WriteAllText(file, out);
    }
    // Empty cells are kept, so an index stays a column number: "7\t\tx" gives "7", "", "x". A line
    // without tabs is one cell, and Join restores the same line.
    static std::vector<std::string> Cells(const std::string& line) {
        std::vector<std::string> cells;
        for (size_t start = 0;;) {
            size_t tab = line.find('\t', start);
            cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) return cells;
            start = tab + 1;
        }
    }
    static std::string Join(const std::vector<std::string>& cells) {
        std::string out;
        for (size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
        return out;
    }

    const fs::path tool_ = fs::path(ORVANE_BINARY_DIR) / "bin" / "configconv";
    const fs::path samples_ = fs::path(ORVANE_SOURCE_DIR) / "samples" / "config";
    fs::path dir_;
};

}  // namespace

TEST_F(ConfigTool, DamagedTextTablesFailNamingTheTableAndWriteNothing) {
    struct Case {
        std::string name;
        std::function<void(std::vector<std::string>&)> edit;  // of SampleItem.txt
        std::string said;                                      // in the line for SampleItem
    };
    auto cell = [](std::vector<std::string>& lines, size_t line, size_t column, const std::string& text) {
        auto cells = Cells(lines[line]);
        cells[column] = text;
        lines[line] = Join(cells);
    };
    const std::vector<Case> cases = {
        {"bad id", [&](auto& l) { cell(l, 3, 0, "abc"); }, "数据id号（abc）的格式不符合要求"},
        {"wrong header type", [&](auto& l) { cell(l, 0, 4, "string"); }, "类型\"string\"与类型\"int\"不匹配"},
        {"unknown column",
         [&](auto& l) {
             l[0] += "\tint";
             l[1] += "\tnote";
             l[2] += "\tbogus";
             // Blank lines are passed over; the empty entry after a final CR LF would otherwise
             // turn into a row of its own, "\t5".
             for (size_t i = 3; i < l.size(); ++i)
                 if (!l[i].empty()) l[i] += "\t5";
         },
         "字段名\"bogus\"在类\"SampleItem\"中不存在"},
        {"a cell the reader refuses", [&](auto& l) { cell(l, 3, 2, std::string(500000, 'x')); }, "reading it back"},
        {"header cut short", [&](auto& l) { l.resize(2); }, "Index was outside the bounds of the array."},
    };
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    // A file from before the run. The folder is shared by all cases, so after each failure it must
    // still hold this one name and nothing else.
    Files::WriteAllText(out / "previous.bytes", "kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path in = Samples(c.name);
        EditLines(in / "SampleItem.txt", c.edit);
        std::string said;
        EXPECT_EQ(Run("to-binary", in, out, said), 1) << said;
        EXPECT_NE(said.find("configconv: SampleItem: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("nothing written"), std::string::npos) << said;
        EXPECT_EQ(Files::List(out), std::vector<std::string>{"previous.bytes"});
        NoStagingLeft();
    }
}

TEST_F(ConfigTool, LfAndCrLfTablesPackAlikeAndRoundTrips) {
    fs::path crlf = Samples("crlf"), lf = Samples("lf");
    for (const auto& name : Files::List(lf)) {
        std::string text = Files::ReadAllText(lf / name), plain;
        // Dropping each CR turns CR LF into LF and leaves the other bytes alone, so line ends are
        // the one difference between the two inputs.
        for (char c : text)
            if (c != '\r') plain += c;
        Files::WriteAllText(lf / name, plain);
    }
    std::string said;
    ASSERT_EQ(Run("to-binary", crlf, dir_ / "b1", said), 0) << said;
    ASSERT_EQ(Run("to-binary", lf, dir_ / "b-lf", said), 0) << said;
    for (const auto& name : Files::List(dir_ / "b1"))
        if (name != "tables.txt") { EXPECT_EQ(Files::ReadAllBytes(dir_ / "b1" / name), Files::ReadAllBytes(dir_ / "b-lf" / name)) << name; }

    // From the second pass on, text and packed tables stay exactly what they were.
    ASSERT_EQ(Run("to-text", dir_ / "b1", dir_ / "t1", said), 0) << said;
    // The chain is b1, t1, b2, t2, b3, t3. The texts are compared from t2 on; t1 is compared with
    // nothing, which leaves the first pass free to normalise the text.
    ASSERT_EQ(Run("to-binary", dir_ / "t1", dir_ / "b2", said), 0) << said;
    ASSERT_EQ(Run("to-text", dir_ / "b2", dir_ / "t2", said), 0) << said;
    ASSERT_EQ(Run("to-binary", dir_ / "t2", dir_ / "b3", said), 0) << said;
    ASSERT_EQ(Run("to-text", dir_ / "b3", dir_ / "t3", said), 0) << said;
    EXPECT_EQ(Files::List(dir_ / "t2"), Files::List(dir_ / "t3"));
    for (const auto& name : Files::List(dir_ / "t2")) {
        EXPECT_EQ(Files::ReadAllText(dir_ / "t2" / name), Files::ReadAllText(dir_ / "t3" / name)) << name;
        EXPECT_NE(Files::ReadAllText(dir_ / "t2" / name).find("\r\n"), std::string::npos) << name << " is written CR LF";
    }
    for (const auto& name : Files::List(dir_ / "b2"))
        EXPECT_EQ(Files::ReadAllBytes(dir_ / "b2" / name), Files::ReadAllBytes(dir_ / "b3" / name)) << name;
    // SampleItem is held to more than the other tables: its packed bytes must already survive the
    // first trip through text.
    EXPECT_EQ(Files::ReadAllBytes(dir_ / "b1" / "SampleItem.bytes"), Files::ReadAllBytes(dir_ / "b2" / "SampleItem.bytes"));
}

TEST_F(ConfigTool, DamagedPackedTablesFailAndTheOldFolderStaysWhole) {
    fs::path text = Samples("text");
    std::string said;
    ASSERT_EQ(Run("to-binary", text, dir_ / "bin", said), 0) << said;
    // Kept in memory because each case overwrites the file on disk; damage takes its argument by
    // value, so this copy stays as packed.
    const auto good = Files::ReadAllBytes(dir_ / "bin" / "SampleItem.bytes");
    struct Case {
        std::string name;
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
        std::string said;
    };
    // Three kinds of damage: seven bytes missing at the end, no bytes at all, and byte 200 with
    // every bit flipped, which can't leave it equal to its old value. The last one has to be
    // reported with a record ID.
    const std::vector<Case> cases = {
        {"cut short", [](auto b) { b.resize(b.size() - 7); return b; }, "lies outside the data"},
        {"empty", [](auto) { return std::vector<uint8_t>{}; }, "shorter than its record count"},
        {"a record damaged", [](auto b) { b[200] ^= 0xFF; return b; }, "SampleItem ID: 1002"},
    };
    const fs::path out = dir_ / "out";
    fs::create_directories(out);
    Files::WriteAllText(out / "old.txt", "kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Files::WriteAllBytes(dir_ / "bin" / "SampleItem.bytes", c.damage(good));
        EXPECT_EQ(Run("to-text", dir_ / "bin", out, said), 1) << said;
        EXPECT_NE(said.find("configconv: SampleItem: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(Files::List(out), std::vector<std::string>{"old.txt"}) << "the old folder, whole";
    }
    Files::WriteAllBytes(dir_ / "bin" / "SampleItem.bytes", good);
    ASSERT_EQ(Run("to-text", dir_ / "bin", out, said), 0) << said;
    auto names = Files::List(out);
    // Success replaces the folder as a whole: old.txt, which outlived all the failed runs, is gone
    // and six new files stand in its place.
    EXPECT_EQ(std::count(names.begin(), names.end(), "old.txt"), 0) << "the new folder, whole";
    EXPECT_EQ(names.size(), 6u);
    NoStagingLeft();
}
