/*
 * Runs the file, settings, resource and application calls against a real scratch folder and checks
 * what is left on disk, not just what the calls return. Faults are armed in the process-wide
 * FaultInjector, so a test arms one, makes the call, then resets before it looks at the result.
 * Settings, Resources and Application keep process-wide state as well: each test points them at
 * its own folder first, and dropping that state and reading again stands in for a restart.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "Platform/App/Application.h"
#include "Platform/IO/FileWriter.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/SafePath.h"
#include "Platform/IO/Settings.h"
#include "Platform/Threads/Log.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {
// Gives each test an empty folder and no armed faults. Only the folder and the injector are put
// back afterwards; a test that sets a resource root or application facts has to undo that itself.
struct PlatformIo : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("platform-io-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by an aborted run under the same process id would otherwise mix its
        // files in.
        fs::remove_all(dir);
        fs::create_directories(dir);
        FaultInjector::Reset();
    }
    void TearDown() override {
        FaultInjector::Reset();
        fs::remove_all(dir);
    }
};
}  // namespace

TEST_F(PlatformIo, FileWriterWritesChunksOverWhatWasThere) {
    // Longer than the first chunk written below, so leftover bytes would show if the open did not
    // truncate.
    Files::WriteAllText(dir / "out.bin", std::string(100, 'o'));
    FileWriter w(dir / "out.bin");
    EXPECT_EQ(Files::Size(dir / "out.bin"), 0) << "opened truncating";
    w.Write("abc");
    // A large chunk between two tiny ones; the order and the total must hold whatever buffering
    // lies in between.
    w.Write(std::string(70000, 'x'));
    w.Flush();
    w.Write("z");
    w.Close();
    EXPECT_FALSE(w.isOpen());
    // Every byte passed to Write, here 3 + 70000 + 1, counted across the Flush.
    EXPECT_EQ(w.bytesWritten(), 70004u);
    EXPECT_EQ(Files::ReadAllText(dir / "out.bin"), "abc" + std::string(70000, 'x') + "z");
    w.Close();  // again: nothing
    EXPECT_THROW(w.Write("late"), IoError);

    // Neither made nor below exists yet; this form of the constructor creates them.
    FileWriter beneath(dir, "made/below/file.bin");
    beneath.Write("deep");
    beneath.Close();
    EXPECT_EQ(Files::ReadAllText(dir / "made/below/file.bin"), "deep");
}

TEST_F(PlatformIo, FileWriterFaultsTearFillAndRefuse) {
    {
        FileWriter w(dir / "torn.bin");
        // Ten bytes may pass: 7 from the first write, 3 from the second, and then the error.
        FaultInjector::FailWritesAfter(10);
        w.Write("0123456");
        try {
            w.Write("789abcdef");
            FAIL() << "the write passed the budget";
        } catch (const IoError& e) {
            EXPECT_EQ(e.errorNumber(), EIO);
        }
        // Closing after a failed write does not throw, and the part that got through is kept.
        w.Close();
        EXPECT_EQ(Files::ReadAllText(dir / "torn.bin"), "0123456789") << "the bytes before the tear stay";
        // The three bytes of the failed write are on disk but not in the count.
        EXPECT_EQ(w.bytesWritten(), 7u);
    }
    FaultInjector::DiskFull();
    FileWriter full(dir / "full.bin");
    try {
        full.Write("x");
        FAIL() << "a full disk took a byte";
    } catch (const IoError& e) {
        EXPECT_TRUE(e.IsDiskFull());
        EXPECT_EQ(e.code(), 112);
    }
    FaultInjector::Reset();
    // Makes the open itself fail, so the constructor throws and there is no writer to close.
    FaultInjector::FailOpen();
    EXPECT_THROW(FileWriter(dir / "refused.bin"), IoError);
    FaultInjector::Reset();
    try {
        // With a full path the parent folder must already exist; the system's ENOENT comes through
        // unchanged.
        FileWriter(dir / "nofolder" / "x.bin");
        FAIL() << "a missing folder was made";
    } catch (const IoError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
    }
    EXPECT_FALSE(fs::exists(dir / "nofolder"));
}

TEST_F(PlatformIo, FileWriterNeverWritesThroughALink) {
    Files::WriteAllText(dir / "victim.txt", "keep");
    fs::create_symlink(dir / "victim.txt", dir / "link.bin");
    fs::create_symlink(dir / "absent.txt", dir / "dangling.bin");
    // The second name of the same file: writing to it would change victim.txt with no symbolic
    // link involved.
    fs::create_hard_link(dir / "victim.txt", dir / "hard.bin");
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "folderlink");
    for (const char* name : {"link.bin", "dangling.bin", "hard.bin"})
        EXPECT_THROW(FileWriter(dir / name), UnsafePathError) << name;
    EXPECT_THROW(FileWriter(dir, "folderlink/x.bin"), UnsafePathError);
    EXPECT_THROW(FileWriter(dir, "../x.bin"), UnsafePathError);
    EXPECT_EQ(Files::ReadAllText(dir / "victim.txt"), "keep");
    // Opening a dangling link for writing would normally create its target, so its absence shows
    // the link was not followed.
    EXPECT_FALSE(fs::exists(dir / "absent.txt"));
    EXPECT_FALSE(fs::exists(dir / "real/x.bin"));
}

TEST_F(PlatformIo, SettingsSurviveARestart) {
    Settings::SetFile(dir / "settings.json");
    Settings::SetString("Vorn_Language_Code", "en");
    Settings::SetInt("count", 42);
    Settings::SetString("gone", "x");
    Settings::DeleteKey("gone");
    ASSERT_TRUE(Settings::Save());
    // Set after the save, so it lives in memory only and has to be gone after the reload.
    Settings::SetString("unsaved", "lost");
    Settings::Reload();  // a restart: memory dropped, the file read again
    EXPECT_EQ(Settings::GetString("Vorn_Language_Code"), "en");
    EXPECT_EQ(Settings::GetInt("count"), 42);
    EXPECT_FALSE(Settings::HasKey("gone"));
    EXPECT_FALSE(Settings::HasKey("unsaved"));
    // Asking for the wrong type gives the caller's default, the same as a missing key, with no
    // conversion: 42 does not become "42".
    EXPECT_EQ(Settings::GetInt("Vorn_Language_Code", -1), -1);  // a text is not an integer
    EXPECT_EQ(Settings::GetString("count", "d"), "d");
    EXPECT_EQ(Settings::GetString("missing", "d"), "d");
}

TEST_F(PlatformIo, AnInterruptedSaveLeavesThePreviousFileIntact) {
    const fs::path file = dir / "settings.json";
    Settings::SetFile(file);
    Settings::SetString("k", "old");
    ASSERT_TRUE(Settings::Save());
    const std::string before = Files::ReadAllText(file);
    // Each row breaks the save at another point: partway through the bytes, at the first byte, and
    // after all are written but before the new file takes its name.
    struct Row {
        const char* fault;
        std::function<void()> arm;
    };
    for (const Row& row : {Row{"fail after 3 bytes", [] { FaultInjector::FailWritesAfter(3); }},
                           Row{"full disk", [] { FaultInjector::DiskFull(); }},
                           Row{"failed rename", [] { FaultInjector::FailRename(); }}}) {
        LogCapture log;
        // Far more than three bytes, so the first fault is sure to strike in the middle of the
        // data.
        Settings::SetString("k", std::string(5000, 'n'));
        row.arm();
        // A failed save is reported by the return value and one logged error; it does not throw.
        EXPECT_FALSE(Settings::Save()) << row.fault;
        // Disarmed before the checks, so that they and the next row run without the fault.
        FaultInjector::Reset();
        EXPECT_EQ(Files::ReadAllText(file), before) << row.fault;
        EXPECT_EQ(Files::List(dir), std::vector<std::string>{"settings.json"}) << row.fault << ": no temporary left";
        EXPECT_EQ(log.Count(LogType::Error), 1u) << row.fault;
        // Memory still holds the 5000 letters; dropping them proves that "old" comes from the
        // file.
        Settings::Reload();
        EXPECT_EQ(Settings::GetString("k"), "old") << row.fault;
    }
}

TEST_F(PlatformIo, FaultInjectorTearsPlainWritesAndReportsDiskFull) {
    // The second argument picks the error. Without it the torn write reports EIO; with ENOSPC it
    // counts as a full disk.
    FaultInjector::FailWritesAfter(4, ENOSPC);
    try {
        Files::WriteAllText(dir / "a.txt", "0123456789");
        FAIL() << "write should fail";
    } catch (const IoError& e) {
        EXPECT_TRUE(e.IsDiskFull());
        EXPECT_EQ(e.code(), 112);
    }
    FaultInjector::Reset();
    // A plain write goes straight into the file, so 4 of the 10 bytes remain, where an atomic one
    // would have left no trace.
    EXPECT_EQ(Files::ReadAllText(dir / "a.txt"), "0123");  // what a torn write leaves
    Files::WriteAllText(dir / "b.txt", "\xEF\xBB\xBFtext\r\n");
    EXPECT_EQ(Files::ReadAllText(dir / "b.txt"), "text\r\n");  // the byte-order mark is dropped
    // CR LF together, CR alone and LF alone each end one line, and the empty line between two LFs
    // is kept.
    EXPECT_EQ(Files::SplitLines("a\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "b", "c", "", "d"}));
    // A final line break ends the last line and does not open an empty one after it.
    EXPECT_EQ(Files::SplitLines("a\n"), (std::vector<std::string>{"a"}));
    Files::Move(dir / "b.txt", dir / "c.txt");
    EXPECT_EQ(Files::List(dir), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_TRUE(Files::Delete(dir / "c.txt"));
    EXPECT_FALSE(Files::Delete(dir / "c.txt"));
}

TEST_F(PlatformIo, SafePathRefusals) {
    fs::create_directories(dir / "root/sub");
    fs::create_directories(dir / "outside");
    // Two links under the root, one leading out and one staying in. What counts here is where a
    // link ends up, so only the first is refused; OpenBeneath is stricter and refuses both kinds.
    fs::create_symlink(dir / "outside", dir / "root/escape");
    fs::create_symlink(dir / "root/sub", dir / "root/inner");
    struct Row {
        std::string relative;
        bool accepted;
    };
    // The accepted files do not exist, so a path can be checked before its file is made. "sub/.."
    // is refused although it leads no further than the root, because any ".." is. The backslash is
    // refused too, and so are "" and ".", which name no file below the root.
    for (const Row& r : {Row{"sub/file.txt", true}, Row{"./sub//file.txt", true}, Row{"inner/file.txt", true},
                         Row{"/etc/passwd", false}, Row{"../outside/x", false}, Row{"sub/../../x", false},
                         Row{"sub/..", false}, Row{"sub\\file.txt", false}, Row{std::string("a\0b", 3), false},
                         Row{"escape/x", false}, Row{"escape", false}, Row{"", false}, Row{".", false}}) {
        auto p = SafePath::Join(dir / "root", r.relative);
        EXPECT_EQ(p.has_value(), r.accepted) << "'" << r.relative << "'";
    }
    // The result has the "." and the doubled slash removed, so one file gets one spelling.
    EXPECT_EQ(*SafePath::Join(dir / "root", "./sub//file.txt"), dir / "root/sub/file.txt");
    EXPECT_THROW(SafePath::JoinOrThrow(dir / "root", "../x"), UnsafePathError);
}

TEST_F(PlatformIo, ResourcesLoadTextJsonAndRecords) {
    fs::create_directories(dir / "Resources/VornSDK/Localization");
    Files::WriteAllText(dir / "Resources/VornSDK/Localization/Localization.json", R"({"INIT_FAIL":{"en":"Init failed"}})");
    Files::WriteAllText(dir / "Resources/VornSDK/VornConfigScriptable.json", R"({"appId":"7","debug":true})");
    Files::WriteAllText(dir / "Resources/note.txt", "hello");
    Files::WriteAllText(dir / "Resources/broken.json", "{");
    // The root is process-wide; keys below are relative to it, and the loader adds the extension.
    Resources::SetRoot(dir / "Resources");
    EXPECT_EQ(Resources::LoadText("note"), "hello");
    EXPECT_EQ((*Resources::LoadJson("VornSDK/Localization/Localization"))["INIT_FAIL"]["en"], "Init failed");
    EXPECT_FALSE(Resources::LoadText("note.txt"));  // keys carry no extension
    EXPECT_FALSE(Resources::LoadText("missing"));
    // Starts after the lookup of "missing", so the counts cover just the two calls that follow:
    // one warning and one error between them.
    LogCapture log;
    EXPECT_FALSE(Resources::LoadText("../outside"));
    EXPECT_FALSE(Resources::LoadJson("broken"));
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    EXPECT_EQ(log.Count(LogType::Error), 1u);

    struct Config {
        std::string appId;
        bool debug = false;
    };
    // Ties the type to a name and a function that builds it from JSON. A missing appId throws
    // inside the function, since at() demands the key, while a missing debug falls back to false.
    Resources::RegisterRecord<Config>("VornConfigScriptable", [](const Json& j) {
        auto c = std::make_shared<Config>();
        c->appId = j.at("appId").get<std::string>();
        c->debug = j.value("debug", false);
        return c;
    });
    auto config = Resources::Load<Config>("VornSDK/VornConfigScriptable");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->appId, "7");
    EXPECT_TRUE(config->debug);
    // Compares pointers: the second load returns the object already made, so its users share one
    // instance.
    EXPECT_EQ(Resources::Load<Config>("VornSDK/VornConfigScriptable"), config);  // one object per key
    EXPECT_EQ(Resources::Load<Config>("note"), nullptr);  // not JSON: nothing, logged
    EXPECT_EQ(Resources::RecordTypeName<Config>(), "VornConfigScriptable");
    // The folder is deleted after this test, and a root left pointing at it would reach into later
    // ones.
    Resources::SetRoot({});
}

TEST_F(PlatformIo, ApplicationFactsAreSettableAndTheDeviceIdIsKeptPerFolder) {
    Application::Reset();
    EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
    EXPECT_FALSE(Application::isMobilePlatform());
    Application::platform(RuntimePlatform::Android);
    EXPECT_TRUE(Application::isMobilePlatform());
    // The folder does not exist yet; asking for the id is enough to have it stored there.
    Application::persistentDataPath((dir / "persist").string());
    std::string id = Application::deviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32u);
    // Forgets the id in memory and the path too, so the path has to be set again before the id is
    // asked for. An equal answer can then only come from the folder.
    Application::Reset();
    Application::persistentDataPath((dir / "persist").string());
    EXPECT_EQ(Application::deviceUniqueIdentifier(), id);  // same folder, same id
    Application::Reset();
    Application::persistentDataPath((dir / "other").string());
    EXPECT_NE(Application::deviceUniqueIdentifier(), id);
    struct Row {
        const char* locale;
        SystemLanguage lang;
    };
    // Both '_' and '-' separate the region, and an encoding after the dot is ignored. For Chinese
    // the region decides the script: CN is simplified, TW traditional. A language that is not
    // known gives Unknown, not an error.
    for (const Row& r : {Row{"zh_CN.UTF-8", SystemLanguage::ChineseSimplified}, Row{"zh-TW", SystemLanguage::ChineseTraditional},
                         Row{"en_US", SystemLanguage::English}, Row{"pt_BR", SystemLanguage::Portuguese},
                         Row{"xx", SystemLanguage::Unknown}})
        EXPECT_EQ(SystemLanguageFromLocale(r.locale), r.lang) << r.locale;
    EXPECT_STREQ(SystemLanguageName(SystemLanguage::ChineseSimplified), "ChineseSimplified");
    // Quit only records the request and the code; the process runs on, and the caller has to look.
    Application::Quit(3);
    EXPECT_TRUE(Application::isQuitRequested());
    EXPECT_EQ(Application::exitCode(), 3);
    // Clears the quit request and the platform, which would otherwise carry over into the next
    // test.
    Application::Reset();
}
