// The zip helper: Info-ZIP archives unpack as `unzip` lists them, hostile entries fail the run
// without writing outside or leaving half files, a full disk keeps earlier files whole, the
// routine pauses once per frame after more than 260,000 bytes, and runs queue in call order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "Platform/IO/ZipArchive.h"
#include "Root/sdk/tests/ZipUpdateSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace ZipTest;
using VornSpace::UnzipJob;
using VornSpace::VornZipHelper;

// Keeps what a job reported through its callbacks, so a test can check it after the run. An empty
// completed or failed means that callback was not called with any text.
struct Outcome {
    std::vector<std::pair<int64_t, int64_t>> progress;
    std::string completed, failed;
    bool done = false;
    // The three lambdas hold this object's address, so an Outcome must stay where it is and
    // outlive the job that was given its callbacks.
    VornSpace::UnzipCallbacks Callbacks() {
        return {[this](int64_t d, int64_t t) { progress.emplace_back(d, t); },
                [this](const std::string& p) { completed = p, done = true; },
                [this](const std::string& m) { failed = m, done = true; }};
    }
};

// Runs a job to its end; the number of pauses in *yields.
UnzipJob::Step RunJob(UnzipJob& job, int* yields = nullptr) {
    int n = 0;
    // Declared outside the loop because the value that ends it, Completed or Failed, is the result
    // handed back.
    UnzipJob::Step step;
    while ((step = job.Run()) == UnzipJob::Step::Yield) ++n;
    if (yields) *yields = n;
    return step;
}

fs::path Scratch(const std::string& name) { return OrvaneTest::ScratchDir("ziphelper_" + name); }

// Checks the reader against Info-ZIP first and unpacks afterwards, because unpacking writes into
// the same out folder the archives lie in.
TEST(ZipHelper, InfoZipArchiveUnpacksAsUnzipListsIt) {
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
    VornTest::PlatformScope scope;
    const fs::path dir = Scratch("infozip");
    DownloadTest::WriteFile(dir / "src/top.txt", "top");
    DownloadTest::WriteFile(dir / "src/ui/atlas.bytes", DownloadTest::Bytes(300000, 1));
    DownloadTest::WriteFile(dir / "src/ui/deep/empty.txt", "");
    fs::create_directories(dir / "src/only_folder");
    ZipFolder(dir / "src", dir / "out/a.zip");
    // The cd makes zip store the bare name top.txt rather than a path. The same name is also in
    // a.zip, so the job below writes that file twice and counts its size twice.
    Sh("cd " + OrvaneTest::Quote((dir / "src").string()) + " && zip -q -0 " +
       OrvaneTest::Quote((dir / "out/b.zip").string()) + " top.txt");

    // Our reader lists the names and sizes unzip lists.
    auto archive = Platform::ZipArchive::OpenFile(dir / "out/a.zip");
    // -Z1 prints one entry name per line in archive order, folders included, so the names can be
    // compared index by index.
    std::istringstream listing(Sh("unzip -Z1 " + OrvaneTest::Quote((dir / "out/a.zip").string())));
    std::vector<std::string> names;
    for (std::string line; std::getline(listing, line);) names.push_back(line);
    // Must be an ASSERT: the loop below indexes entries() by the length of unzip's list and would
    // read past the end if ours were shorter.
    ASSERT_EQ(archive.entries().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(archive.entries()[i].name, names[i]);
    const std::string sizes = Sh("unzip -l " + OrvaneTest::Quote((dir / "out/a.zip").string()));
    EXPECT_NE(sizes.find("300000"), std::string::npos);

    // A record that already holds text shows that archive names are appended after it with a bar,
    // not written over it.
    Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, "md5");
    Outcome out;
    // Two archives in one job, each unpacked beside itself. The last argument caps the unpacked
    // size; 1 GiB is far above the 300,006 bytes here.
    UnzipJob job({(dir / "out/a.zip").string(), (dir / "out/b.zip").string()}, false, out.Callbacks(), int64_t{1} << 30);
    ASSERT_EQ(RunJob(job), UnzipJob::Step::Completed) << job.error();
    EXPECT_EQ(out.completed, (dir / "out").string() + "/");
    EXPECT_EQ(DownloadTest::ReadFile(dir / "out/ui/atlas.bytes"), DownloadTest::Bytes(300000, 1));
    EXPECT_EQ(DownloadTest::ReadFile(dir / "out/top.txt"), "top");
    EXPECT_TRUE(fs::is_regular_file(dir / "out/ui/deep/empty.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "out/only_folder"));
    EXPECT_EQ(Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG), "md5|a.zip|b.zip");
    // atlas.bytes gives 300,000 and top.txt gives 3 from each archive; the empty file and the
    // folders add nothing.
    EXPECT_EQ(job.totalSize(), 300000 + 3 + 3);

    // Into the archive's own name with unzipToTopDir; a record ending in "|" takes no second bar.
    Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, "m|");
    // With the second argument true, b.zip unpacks into out/b instead of out. The empty callbacks
    // also show that a job runs without listeners.
    UnzipJob top({(dir / "out/b.zip").string()}, true, {}, int64_t{1} << 30);
    ASSERT_EQ(RunJob(top), UnzipJob::Step::Completed);
    EXPECT_EQ(DownloadTest::ReadFile(dir / "out/b/top.txt"), "top");
    EXPECT_EQ(Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG), "m|b.zip");
}

// Each case crafts one archive with Python, since the zip program would not readily write such
// entries. All failing cases go through the same checks, although most checks concern one case
// only.
TEST(ZipHelper, HostileEntriesFailWithoutWritingOutside) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    VornTest::PlatformScope scope;
    struct Case {
        const char* what;
        Json entries;
        bool truncated;
        bool ok;
    };
    // The lying entry declares 10 bytes and holds 5,000, so a sum of declared sizes alone would
    // not reveal it. The first case is the one that must succeed: it shows that a backslash is
    // turned into a folder separator instead of being refused.
    const std::vector<Case> cases = {
        {"backslash names are folders", Json::array({{{"name", "a\\b.txt"}, {"bytes", "B"}}}), false, true},
        {"parent step", Json::array({{{"name", "ok.txt"}, {"bytes", "1"}}, {{"name", "../escape.txt"}, {"bytes", "x"}}}), false, false},
        {"backslash parent step", Json::array({{{"name", "..\\escape.txt"}, {"bytes", "x"}}}), false, false},
        {"absolute", Json::array({{{"name", "/tmp/orvane_abs_escape.txt"}, {"bytes", "x"}}}), false, false},
        {"link", Json::array({{{"name", "ln"}, {"bytes", "/etc/passwd"}, {"link", true}}}), false, false},
        {"lying size", Json::array({{{"name", "big.txt"}, {"bytes", std::string(5000, 'a')}, {"size", 10}, {"stored", true}}}), false, false},
        {"truncated directory", Json::array({{{"name", "t.txt"}, {"bytes", "t"}}}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = Scratch("hostile") / "in";
        CraftZip(dir / "h.zip", c.entries, c.truncated);
        // Settings outlast a single pass of this loop. Without the reset, the record left by the
        // successful first case would break the empty-record check of the next one.
        Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, "");
        Outcome out;
        UnzipJob job({(dir / "h.zip").string()}, false, out.Callbacks(), int64_t{1} << 30);
        const auto step = RunJob(job);
        if (c.ok) {
            EXPECT_EQ(step, UnzipJob::Step::Completed) << job.error();
            EXPECT_EQ(DownloadTest::ReadFile(dir / "a/b.txt"), "B");
            continue;
        }
        EXPECT_EQ(step, UnzipJob::Step::Failed);
        // Listeners get one fixed text for every kind of failure; the particular reason is only in
        // job.error().
        EXPECT_EQ(out.failed, "解压文件出错！");
        EXPECT_FALSE(job.error().empty());
        EXPECT_TRUE(out.completed.empty());
        // A failed archive must not enter the record, or it would count as unpacked.
        EXPECT_EQ(Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG), "");
        EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
        EXPECT_FALSE(fs::exists("/tmp/orvane_abs_escape.txt"));
        // is_symlink looks at the link itself rather than its target, so a link would be found
        // whether or not the target exists.
        EXPECT_FALSE(fs::is_symlink(dir / "ln"));
        // Files are written under a name with SUFFIX first. None may remain after a failure,
        // whichever entry caused it.
        for (const auto& name : Platform::Files::List(dir, true))
            EXPECT_EQ(name.find(UnzipJob::SUFFIX), std::string::npos) << name;
        EXPECT_FALSE(fs::exists(dir / "big.txt"));
    }
}

// Two ways to fail over an existing a.txt: a cap that stops the job before writing, and a disk
// that fills while it writes. Both must leave the old content readable under its name.
TEST(ZipHelper, CapAndFullDiskKeepEarlierFilesWhole) {
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    VornTest::PlatformScope scope;
    const fs::path dir = Scratch("disk");
    DownloadTest::WriteFile(dir / "src/a.txt", DownloadTest::Bytes(400000, 2));
    ZipFolder(dir / "src", dir / "out/a.zip");
    DownloadTest::WriteFile(dir / "out/a.txt", "old content");

    // Over the cap: refused in the sizing pass, before any write.
    Outcome capped;
    // The archive unpacks to 400,000 bytes against a cap of 1,000, and the error text is expected
    // to name that cap.
    UnzipJob over({(dir / "out/a.zip").string()}, false, capped.Callbacks(), 1000);
    EXPECT_EQ(RunJob(over), UnzipJob::Step::Failed);
    EXPECT_NE(over.error().find("1000"), std::string::npos);
    EXPECT_EQ(DownloadTest::ReadFile(dir / "out/a.txt"), "old content");

    // The injected fault stays on until Reset. The check on the run is an EXPECT, not an ASSERT,
    // so that Reset is reached even when it fails and later tests do not inherit a full disk.
    Platform::FaultInjector::DiskFull();
    Outcome full;
    UnzipJob job({(dir / "out/a.zip").string()}, false, full.Callbacks(), int64_t{1} << 30);
    EXPECT_EQ(RunJob(job), UnzipJob::Step::Failed);
    Platform::FaultInjector::Reset();
    EXPECT_EQ(full.failed, "解压文件出错！");
    EXPECT_EQ(DownloadTest::ReadFile(dir / "out/a.txt"), "old content");
    // Comparing the whole listing, not just a.txt, also proves that no half-written side file was
    // left.
    EXPECT_EQ(Platform::Files::List(dir / "out"), (std::vector<std::string>{"a.txt", "a.zip"}));
}

TEST(ZipHelper, PausesOncePerFrameAfterMoreThan260000Bytes) {
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    VornTest::PlatformScope scope;
    const fs::path dir = Scratch("frames");
    // 1,000,000 stored bytes in chunks of 262,144: three pauses, the last 213,568 bytes none.
    DownloadTest::WriteFile(dir / "src/big.bin", DownloadTest::Bytes(1000000, 3));
    DownloadTest::WriteFile(dir / "src/small.txt", "s");
    // zip does not create the folder of its output file, so it has to exist first.
    fs::create_directories(dir / "out");
    // Naming the files fixes their order in the archive: big.bin first, then the single byte of
    // small.txt. -0 stores them unpacked, so the chunk arithmetic above holds exactly.
    Sh("cd " + OrvaneTest::Quote((dir / "src").string()) + " && zip -q -0 " + OrvaneTest::Quote((dir / "out/a.zip").string()) +
       " big.bin small.txt");
    Outcome out;
    UnzipJob job({(dir / "out/a.zip").string()}, false, out.Callbacks(), int64_t{1} << 30);
    int yields = 0;
    ASSERT_EQ(RunJob(job, &yields), UnzipJob::Step::Completed);
    EXPECT_EQ(yields, 3);
    // Each pause reports (its fraction grew by more than 0.01); bytes since the last pause are
    // not carried over.
    ASSERT_EQ(out.progress.size(), 3u);
    // The last report comes at the third pause, at 786,432 of 1,000,001 bytes. The completed run
    // sends no closing report with the full total.
    EXPECT_EQ(out.progress.back(), std::make_pair(int64_t{3} * 262144, int64_t{1000001}));
    // decomSize() stays at the value of the last pause: the final 213,569 bytes are not in it,
    // even though the job has completed. It is no test of whether a job is finished.
    EXPECT_EQ(job.decomSize(), 3 * 262144);
}

// Both archives hold an x.bin of equal size but different content, in separate folders, so the
// timing is the same for both and a mix-up would show in the bytes.
TEST(ZipHelper, SecondRunWaitsForTheFirst) {
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    ZipScene scene;
    const fs::path dir = Scratch("queue");
    DownloadTest::WriteFile(dir / "one/x.bin", DownloadTest::Bytes(900000, 4));
    DownloadTest::WriteFile(dir / "two/x.bin", DownloadTest::Bytes(900000, 5));
    ZipFolder(dir / "one", dir / "out1/a.zip", "-q -0 -r");
    ZipFolder(dir / "two", dir / "out2/b.zip", "-q -0 -r");
    std::vector<std::string> events;
    auto helper = VornZipHelper::Instance();
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->gameObject()->name, "vorn_zipHelper");
    int frames = 0;
    // This call already unpacks up to the first pause before it returns. The callbacks refer to
    // local variables, so the loop below has to drain the queue before the test ends.
    helper->UnZipFiles({(dir / "out1/a.zip").string()}, false, nullptr,
                       [&](const std::string&) { events.push_back("first at " + std::to_string(frames)); }, nullptr);
    helper->UnZipFiles({(dir / "out2/b.zip").string()}, false, nullptr,
                       [&](const std::string&) {
                           events.push_back("second at " + std::to_string(frames));
                           // The first run's file was whole before the second began.
                           EXPECT_EQ(DownloadTest::ReadFile(dir / "out1/x.bin"), DownloadTest::Bytes(900000, 4));
                       },
                       nullptr);
    // The second call has only queued its work: not even the side file of x.bin exists yet.
    EXPECT_FALSE(fs::exists(dir / "out2/x.bin.vornunzip"));
    // The limit of 100 frames turns a queue that never empties into a failed comparison instead of
    // a hang.
    while (helper->IsBusy() && frames < 100) {
        Platform::Player::Step(0.02);
        // Counted after the step, so a callback in the third step still sees 2. The second job
        // needs four runs, three pauses and an end; its first run falls in the frame where the
        // first job ends, which gives frames 2, 3, 4 and 5.
        ++frames;
    }
    // 900,000 bytes pause three times (the first pause before any frame): the first run ends in
    // the third frame, the second three frames on.
    EXPECT_EQ(events, (std::vector<std::string>{"first at 2", "second at 5"}));
    EXPECT_EQ(DownloadTest::ReadFile(dir / "out2/x.bin"), DownloadTest::Bytes(900000, 5));
}

// The child of the test below: unpacks the archive in "settings file|archive", one piece per
// 20 ms frame, until it is killed. Skipped when run on its own.
TEST(ZipHelperKillChild, UnpacksUntilKilled) {
    const char* job = std::getenv("ORVANE_ZIP_KILL_CHILD");
    if (!job) GTEST_SKIP() << "run by ZipHelper.KilledHalfWayLeavesTheOldVersionUsable";
    const std::string text = job;
    // The first bar is the separator, so the path of the settings file must not contain one.
    const size_t bar = text.find('|');
    // Using the parent's settings file lets the parent read afterwards what this process had
    // recorded when it died.
    Platform::Settings::SetFile(text.substr(0, bar));
    UnzipJob unzip({text.substr(bar + 1)}, false, {}, int64_t{1} << 30);
    while (unzip.Run() == UnzipJob::Step::Yield) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Reached only if the job ends by itself. The process then exits normally, which the parent
    // tells apart from a kill by WIFSIGNALED.
    FAIL() << "the unpacking ended before the kill: " << unzip.error();
}

TEST(ZipHelper, KilledHalfWayLeavesTheOldVersionUsable) {
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    VornTest::PlatformScope scope;
    const fs::path dir = Scratch("killed");
    // Each file of 300,000 bytes brings about one pause, so the child sleeps some 24 times 20 ms,
    // roughly half a second. That leaves the parent, polling every millisecond, room to kill it
    // midway.
    constexpr int kFiles = 24;
    auto name = [](int i) { return "f" + std::to_string(i) + ".bin"; };
    for (int i = 0; i < kFiles; ++i) {
        DownloadTest::WriteFile(dir / "src" / name(i), DownloadTest::Bytes(300000, 10 + i));
        DownloadTest::WriteFile(dir / "out" / name(i), "old " + std::to_string(i));
    }
    ZipFolder(dir / "src", dir / "out/a.zip", "-q -0 -r");
    Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, "md5");
    // Written to disk before the child starts, because the child reads the record from the file
    // and not from this process's memory.
    Platform::Settings::Save();
    // Tells new files from old by size alone, which works because the old texts are only a few
    // bytes long. file_size throws if a name is missing, so the polling also depends on a file
    // being replaced without a gap.
    auto fresh = [&] {
        int n = 0;
        for (int i = 0; i < kFiles; ++i) n += fs::file_size(dir / "out" / name(i)) == 300000;
        return n;
    };

    pid_t child = OrvaneTest::StartSelf("ZipHelperKillChild.UnpacksUntilKilled",
                                        "ORVANE_ZIP_KILL_CHILD=" + Platform::Settings::File().string() + "|" +
                                            (dir / "out/a.zip").string());
    // Must stop the test here: kill() with -1 would signal every process this user may signal, and
    // with 0 the whole process group.
    ASSERT_GT(child, 0);
    // Killed once a few files are in place and most are not.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fresh() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child, SIGKILL);
    // Waiting also guarantees that the child is gone, so the files no longer change while they are
    // checked.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    // These two bounds prove that the kill fell midway. The lower one also fails when the 60
    // seconds ran out before three files were in place.
    ASSERT_GE(fresh(), 3);
    ASSERT_LT(fresh(), kFiles);

    // Every file under its own name is whole, old or new; the archive is not taken for unpacked.
    for (int i = 0; i < kFiles; ++i) {
        const std::string bytes = DownloadTest::ReadFile(dir / "out" / name(i));
        EXPECT_TRUE(bytes == "old " + std::to_string(i) || bytes == DownloadTest::Bytes(300000, 10 + i)) << name(i);
    }
    // Drops the values held in this process and reads what is on disk, as a restarted program
    // would.
    Platform::Settings::Reload();
    EXPECT_EQ(Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG), "md5");

    // The next start unpacks it again from its start and leaves no side file behind.
    UnzipJob again({(dir / "out/a.zip").string()}, false, {}, int64_t{1} << 30);
    ASSERT_EQ(RunJob(again), UnzipJob::Step::Completed) << again.error();
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(DownloadTest::ReadFile(dir / "out" / name(i)), DownloadTest::Bytes(300000, 10 + i));
    EXPECT_EQ(Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG), "md5|a.zip");
    // The kill may have left a side file behind; the second run has to have replaced or removed
    // it.
    for (const auto& f : Platform::Files::List(dir / "out")) EXPECT_EQ(f.find(UnzipJob::SUFFIX), std::string::npos) << f;
}

}  // namespace
