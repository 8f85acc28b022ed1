// The extra-file downloader end to end against the dev server, with shortened limits.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <regex>

#include "OrvaneClient/tests/WebAssetsTestSupport.h"
#include "Platform/Scene/Scene.h"
#include "apps/devserver/RaceDetectorSuppressions.h"

namespace WebAssetsTest {
namespace {

using Platform::FaultInjector;
using Platform::LogCapture;

// Events of loadAssetEvent, from any thread.
struct Events {
    // Held for each push and for the copy made in All, so a test compares a snapshot and not a
    // vector that is still growing.
    std::mutex lock;
    std::vector<int> got;
    // The handler captures this, so the object has to stay alive for as long as events can be
    // raised.
    MultiDelegate::Handler Handler() {
        return MultiDelegate::Handler(this, "Events", [this](int s) {
            std::lock_guard<std::mutex> l(lock);
            got.push_back(s);
        });
    }
    std::vector<int> All() {
        std::lock_guard<std::mutex> l(lock);
        return got;
    }
};

// An error line of a failed read names the transfer by its hash code.
bool HasReadFailureLine(const LogCapture& log) {
    // Digits alone on the first line, then anything. [^] also matches line breaks, which a dot
    // would not, and regex_match needs the pattern to cover the whole message.
    static const std::regex line("^[0-9]+\n[^]*");
    for (const auto& m : log.Messages())
        if (m.type == Platform::LogType::Error && std::regex_match(m.text, line)) return true;
    return false;
}

class ThreadedWebAssets : public Fixture {
protected:
    // Waits (without frames) for `results` to reach `count` and the transfer to be over.
    bool WaitFor(const Results& results, size_t count = 1, double seconds = 30) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        // Both conditions are needed. A request made while isLoadinglength is above zero goes into
        // the queue, and this loop steps no frames to take it out again, so the next request must
        // not start too early.
        while (results.Count() < count || manager_->isLoadinglength > 0) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Counts commands rather than looking for one, so a path queued twice shows as 2. The lock
    // keeps the list still while it is walked.
    size_t Queued(const std::string& path) {
        std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
        size_t n = 0;
        for (const auto& c : manager_->AsyncLoadList) n += c.path == path;
        return n;
    }

    // Joined with a plain slash, the same form in which results report their url.
    std::string Local(const std::string& name) const { return local_ + "/" + name; }
};

TEST_F(ThreadedWebAssets, CreationMakesItsObjectAndReadsTheLists) {
    Serve("a.txt", "alpha");
    Serve("b.txt", "beta");
    Serve("x/1.bin", Random(1000, 1));
    Serve("x/2.bin", Random(2000, 2));
    // Comes after the Serve calls, because the lists carry the digests and sizes of the files on
    // the server.
    Lists({{"version", "v1"}, {"order", {"a.txt", "p.pack", "b.txt"}}, {"packs", {{"p.pack", {"x/1.bin", "x/2.bin"}}}}});
    // The folder exists already, with the first two of the order present.
    WriteText(Local("a.txt"), "alpha");
    // An empty local file with the pack's name is the mark that the pack has been unpacked.
    WriteText(Local("p.pack"), "");
    EXPECT_EQ(URLAssetManager::AppPath, (base_ / "data").string() + "/com.orvane.testwebstreamingassets");

    LogCapture log;
    // Create steps no frames and returns what the callback set, so the answer must have come
    // inside the call.
    ASSERT_EQ(Create(), LoadStatus::OK);
    ASSERT_TRUE(manager_);
    EXPECT_TRUE(log.Contains("web资源下载路径" + local_ + "/"));
    EXPECT_EQ(object_->name, "URLAssetManager");
    EXPECT_EQ(object_->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());
    EXPECT_TRUE(URLAssetManager::isLoading);
    EXPECT_EQ(manager_->severUrl, server_->BaseUrl() + "/");
    EXPECT_EQ(manager_->saveUrl, local_ + "/");
    {
        std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
        EXPECT_EQ(manager_->Manifest.at("a.txt"), "2c1743a391305fbf367df8e4f069f9f9");  // md5("alpha")
        EXPECT_EQ(manager_->ManifestList, (std::vector<std::string>{"a.txt", "p.pack", "b.txt"}));
        EXPECT_EQ(manager_->zipDic.at("p.pack"), (std::vector<std::string>{"x/1.bin*1000", "x/2.bin*2000"}));
        // a.txt is 0 and p.pack is 1; b.txt is missing locally, so the run stops at 1.
        EXPECT_EQ(manager_->index, 1) << "the last present entry of the leading run";
    }
    EXPECT_TRUE(manager_->haveAsset("x/1.bin"));
    EXPECT_FALSE(manager_->haveAsset("c.txt"));
    EXPECT_EQ(manager_->loadAssetCount, 2) << "the lists came through the blocking path";
    EXPECT_EQ(RequestsFor("assetList.txt"), 1u);

    bool called = false;
    // Neither the new address nor the new version replaces the existing instance, and the callback
    // is not called at all.
    URLAssetManager::createURLAssetManager("http://elsewhere/", "v2", CreateCallback([&](LoadStatus::state, auto) { called = true; }));
    EXPECT_FALSE(called) << "an instance exists";
    EXPECT_EQ(URLAssetManager::instens.get(), manager_);

    // Bytes of a file, or none.
    std::optional<LoadBytesResult> bytes;
    manager_->LoadAssetBytes("b.txt", LoadBytesCallback([&](const LoadBytesResult& r) { bytes = r; }), false, false);
    // Read straight after the call with no frame between, so the callback has to have run inside
    // it. The assertion guards the dereference below.
    ASSERT_TRUE(bytes && bytes->bytes);
    EXPECT_EQ(bytes->state, LoadStatus::OK);
    EXPECT_EQ(Text(*bytes->bytes), "beta");
    manager_->LoadAssetBytes("missing.txt", LoadBytesCallback([&](const LoadBytesResult& r) { bytes = r; }), false, false);
    // bytes still held the good result of b.txt, so the new state also proves that the callback
    // ran again.
    EXPECT_EQ(bytes->state, LoadStatus::ERROR);
    EXPECT_FALSE(bytes->bytes);
}

TEST_F(ThreadedWebAssets, ALocalFileAnswersAtOnceAndACallbackQueuesOnce) {
    Serve("slow.bin", Random(5000, 3));
    Serve("b.txt", "beta");
    Lists({{"version", "v1"}, {"order", {"slow.bin", "b.txt"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    // Keeps one transfer in flight for 1.5 s, so the requests below meet a busy downloader.
    server_->SetFault("/slow.bin", {.stallBeforeHeadersMs = 1500, .times = 1});
    Results slow, local, twice;
    manager_->LoadAssetPath("slow.bin", slow.Callback(), false, true, 0);
    ASSERT_EQ(manager_->isLoadinglength, 1);

    WriteText(Local("here/now.txt"), "local");
    for (bool isAsync : {true, false}) {
        // With the third argument false, an existing local copy is the answer, even while another
        // transfer runs. Other tests pass true to fetch over the copy.
        manager_->LoadAssetPath("here/now.txt", local.Callback(), false, isAsync, 0);
        ASSERT_EQ(local.Count(), isAsync ? 1u : 2u) << "answered inside the call";
        EXPECT_EQ(local.Last().state, LoadStatus::OK);
        EXPECT_EQ(local.Last().url, local_ + "/here/now.txt");
    }
    // The server does not have this file at all, so asking for it would also have failed.
    EXPECT_EQ(RequestsFor("here/now.txt"), 0u);

    manager_->LoadAssetPath("b.txt", twice.Callback(), false, true, 0);
    manager_->LoadAssetPath("b.txt", twice.Callback(), false, true, 0);
    // The second request for the same path from the same owner adds no command, and gives no
    // second answer later.
    EXPECT_EQ(Queued("b.txt"), 1u);
    // Frames are needed here: the queued command is taken up only once slow.bin is done.
    ASSERT_TRUE(StepUntil([&] { return twice.Count() == 1 && manager_->isLoadinglength == 0; }));
    // Leaves time for an unwanted second answer to show up before the counts are checked.
    StepFor(0.3);
    EXPECT_EQ(slow.Count(), 1u);
    EXPECT_EQ(slow.Last().state, LoadStatus::OK);
    EXPECT_EQ(twice.Count(), 1u);
    EXPECT_EQ(twice.Last().state, LoadStatus::OK);
    EXPECT_EQ(ReadText(Local("b.txt")), "beta");
    EXPECT_EQ(RequestsFor("b.txt"), 1u);
}

TEST_F(ThreadedWebAssets, AFailedFetchLeavesTheOldCopyAndNoTemporaryFile) {
    // Same length and different seeds, so a mix-up of the two copies shows only in the contents.
    const std::string fresh = Random(300000, 4), old = Random(300000, 5);
    Serve("f.bin", fresh);
    Lists({{"version", "v1"}, {"order", {"f.bin"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    const std::string savePath = local_ + "/f.bin";
    struct Case {
        std::string name;
        DevServer::Fault fault;
        int limitMs;
        LoadStatus::state state;
        std::string line;  // a part of the error line; "read" for a failed read's
        int64_t diskFullAfter = -1;
    };
    // "cut" breaks off an answer before its announced length and fails while reading; "truncated"
    // is a complete answer with too few bytes, which only the digest catches. At 20000 bytes a
    // second the file would need 15 s against a limit of 0.6 s, while at 3000000 it needs about
    // 0.1 s.
    const std::vector<Case> cases = {
        {"cut", {.cutAfter = 100000}, 20000, LoadStatus::ERROR, "read"},
        {"stall before headers", {.stallBeforeHeadersMs = 5000}, 600, LoadStatus::AsyncTIMEOUT, "异步超时" + savePath},
        {"stall in the body", {.stallAfter = 50000, .stallMs = 5000}, 600, LoadStatus::AsyncTIMEOUT, "异步超时" + savePath},
        {"404", {.status = 404}, 20000, LoadStatus::ERROR, savePath + "\n"},
        {"wrong content", {.wrongContent = true}, 20000, LoadStatus::ERROR, "MD5验证失败" + savePath},
        {"truncated", {.truncateTo = 1000}, 20000, LoadStatus::ERROR, "MD5验证失败" + savePath},
        {"slower than the limit", {.bytesPerSecond = 20000}, 600, LoadStatus::AsyncTIMEOUT, "异步超时" + savePath},
        {"disk full", {}, 20000, LoadStatus::ERROR, "read", 100000},
        {"slow inside the limit", {.bytesPerSecond = 3000000}, 20000, LoadStatus::OK, ""},
        {"chunked", {.chunked = true}, 20000, LoadStatus::OK, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since a successful one leaves the fresh bytes behind.
        WriteText(Local("f.bin"), old);
        DevServer::Fault fault = c.fault;
        // The fault applies to the next request only.
        fault.times = 1;
        server_->SetFault("/f.bin", fault);
        // The first limit bounds a whole transfer, the second a blocking wait, and the third is
        // the pause after each chunk.
        URLAssetManager::SetLimits({c.limitMs, 4000, 1});
        // Armed only after the old copy is on disk, so the allowance is left for the download. It
        // is lifted again before the results are checked.
        if (c.diskFullAfter >= 0) FaultInjector::FailWritesAfter(c.diskFullAfter, ENOSPC);
        LogCapture log;
        Results r;
        manager_->LoadAssetPath("f.bin", r.Callback(), true, true, 0);
        ASSERT_TRUE(WaitFor(r));
        FaultInjector::Reset();
        EXPECT_EQ(r.Last().state, c.state);
        EXPECT_EQ(r.Last().url, savePath);
        if (c.line == "read") {
            EXPECT_TRUE(HasReadFailureLine(log));
        } else if (!c.line.empty()) {
            EXPECT_TRUE(log.Contains(c.line));
        }
        EXPECT_TRUE(Temps().empty());
        // Compared inside EXPECT_TRUE so that a failure does not print 300000 random bytes.
        EXPECT_TRUE(ReadText(Local("f.bin")) == (c.state == LoadStatus::OK ? fresh : old)) << "the file is whole";
        server_->ClearFaults();
    }
}

// A file the digest list leaves out is checked by its length: a body cut short of the announced
// length fails and leaves the old copy; a whole one, announced or chunked, is taken.
TEST_F(ThreadedWebAssets, AFileWithoutADigestMustHaveItsAnnouncedLength) {
    const std::string fresh = Random(300000, 8), old = Random(1000, 9);
    Serve("n.bin", fresh);
    // The file stays in the order but gets no digest, so its length is all there is to check.
    Lists({{"version", "v1"}, {"order", {"n.bin"}}, {"nodigest", {"n.bin"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    struct Case {
        std::string name;
        DevServer::Fault fault;
        LoadStatus::state state;
    };
    // A chunked answer announces no length, but one that is cut lacks its closing chunk and so
    // still counts as incomplete.
    const std::vector<Case> cases = {
        {"cut", {.cutAfter = 100000}, LoadStatus::ERROR},
        {"cut chunked", {.cutAfter = 100000, .chunked = true}, LoadStatus::ERROR},
        {"whole", {}, LoadStatus::OK},
        {"chunked", {.chunked = true}, LoadStatus::OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(Local("n.bin"), old);
        DevServer::Fault fault = c.fault;
        fault.times = 1;
        server_->SetFault("/n.bin", fault);
        // A limit far above what these transfers need, so no case can end as a time-out instead.
        URLAssetManager::SetLimits({20000, 4000, 1});
        Results r;
        manager_->LoadAssetPath("n.bin", r.Callback(), true, true, 0);
        ASSERT_TRUE(WaitFor(r));
        EXPECT_EQ(r.Last().state, c.state);
        EXPECT_TRUE(Temps().empty());
        EXPECT_TRUE(ReadText(Local("n.bin")) == (c.state == LoadStatus::OK ? fresh : old));
        server_->ClearFaults();
    }
}

TEST_F(ThreadedWebAssets, APackWritesEveryEntryWholeOrNothing) {
    // The order matters: a pack is its entries' bytes one after another, split again by the listed
    // sizes. The empty entry takes no bytes but must still become a file.
    const std::vector<std::string> entries = {"x/1.bin", "x/2.bin", "e/0.bin", "y/3.bin"};
    std::map<std::string, std::string> fresh = {{"x/1.bin", Random(1000, 6)}, {"x/2.bin", Random(300000, 7)},
                                                {"e/0.bin", ""}, {"y/3.bin", "three"}};
    std::map<std::string, std::string> old;
    for (const auto& [name, bytes] : fresh) {
        Serve(name, bytes);
        old[name] = "old " + name;
    }
    // lie.pack claims 50 bytes for the last entry, which has 5, so its sizes add up to 301050
    // against the 301005 that arrive. t.pack has no digest, which leaves the sum of the sizes as
    // its check.
    Lists({{"version", "v1"},
           {"order", {"p.pack", "lie.pack", "t.pack"}},
           {"packs", {{"p.pack", entries}, {"lie.pack", entries}, {"t.pack", entries}}},
           {"sizes", {{"lie.pack", {1000, 300000, 0, 50}}}},
           {"nodigest", {"t.pack"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    for (const auto& [name, bytes] : old) WriteText(Local(name), bytes);
    const int64_t packSize = 1000 + 300000 + 0 + 5;

    // Waits until the transfer is over, because the callback refers to the local r. EXPECT is used
    // since a gtest ASSERT cannot return from a lambda that yields a value.
    auto fetch = [&](const std::string& pack) {
        Results r;
        manager_->LoadAssetPath(pack, r.Callback(), false, true, 0);
        EXPECT_TRUE(WaitFor(r));
        return r.Last();
    };
    auto expectOld = [&](const std::string& why) {
        for (const auto& [name, bytes] : old) EXPECT_EQ(ReadText(Local(name)), bytes) << why << ": " << name;
    };

    LogCapture log;
    server_->SetFault("/p.pack", {.wrongContent = true, .times = 1});
    EXPECT_EQ(fetch("p.pack").state, LoadStatus::ERROR);
    EXPECT_TRUE(log.Contains("MD5验证失败" + local_ + "/p.pack"));
    expectOld("a digest that differs");
    EXPECT_EQ(fetch("lie.pack").state, LoadStatus::ERROR) << "the listed sizes do not add up";
    expectOld("a list that lies");
    // One byte less than the entries need, in an answer that is complete in itself.
    server_->SetFault("/t.pack", {.truncateTo = packSize - 1, .times = 1});
    EXPECT_EQ(fetch("t.pack").state, LoadStatus::ERROR) << "a whole answer of the wrong size";
    expectOld("a short pack without digest");
    // Without its mark a pack counts as not yet unpacked and is fetched again on the next request.
    for (const char* mark : {"p.pack", "lie.pack", "t.pack"}) EXPECT_FALSE(fs::exists(Local(mark))) << mark;

    // The disk fills while the second entry is written: the first is new, the rest old.
    FaultInjector::FailWritesAfter(packSize + 1000 + 4096, ENOSPC);
    // The allowance covers 301005 bytes for the pack itself, 1000 for x/1.bin and 4096 of x/2.bin.
    // Entries are put in place one by one, so a failure can leave new and old files side by side,
    // but each of them whole.
    EXPECT_EQ(fetch("p.pack").state, LoadStatus::ERROR);
    FaultInjector::Reset();
    EXPECT_EQ(ReadText(Local("x/1.bin")), fresh["x/1.bin"]);
    for (const char* name : {"x/2.bin", "e/0.bin", "y/3.bin"}) EXPECT_EQ(ReadText(Local(name)), old[name]) << name;
    EXPECT_FALSE(fs::exists(Local("p.pack"))) << "no mark";
    EXPECT_TRUE(Temps().empty());

    Results r;
    // Asked for without forcing; the missing mark alone makes the pack come again and replace all
    // four files.
    manager_->LoadAssetPath("p.pack", r.Callback(), false, true, 0);
    ASSERT_TRUE(WaitFor(r));
    EXPECT_EQ(r.Last().state, LoadStatus::OK);
    EXPECT_EQ(r.Last().url, local_ + "/p.pack");
    for (const auto& [name, bytes] : fresh) {
        // file_size throws for a missing file, so the empty entry has to exist and not merely read
        // as empty.
        EXPECT_EQ(fs::file_size(Local(name)), bytes.size()) << name;
        EXPECT_TRUE(ReadText(Local(name)) == bytes) << name;
    }
    EXPECT_EQ(fs::file_size(Local("p.pack")), 0u) << "the empty mark";
    EXPECT_TRUE(Temps().empty());
}

TEST_F(ThreadedWebAssets, ThePackEntriesAndNamesStayBeneathTheFolder) {
    Serve("in.bin", "inside");
    Serve("evil.pack", "inside");
    // Lists as a hostile server writes them: a pack whose entry climbs out of the folder.
    WriteText(server_root_ / "assetList.txt", "v1\n");
    // The size 6 matches the six bytes of "inside", so the path is the only thing that can make
    // this pack fail.
    WriteText(server_root_ / "zip" / "zipList.txt", "in.bin\nevil.pack<../../out.bin*6\n");
    ASSERT_EQ(Create(), LoadStatus::OK);

    LogCapture log;
    // A step up, an absolute path, a path that goes down before it climbs out, and an empty name.
    // Each is answered inside the call, blocking or not, without a request to the server.
    for (const std::string name : {"../evil.txt", "/tmp/evil.txt", "a/../../evil.txt", ""}) {
        for (bool isAsync : {true, false}) {
            Results r;
            manager_->LoadAssetPath(name, r.Callback(), false, isAsync, 0);
            ASSERT_EQ(r.Count(), 1u) << "answered at once: " << name;
            EXPECT_EQ(r.Last().state, LoadStatus::ERROR) << name;
        }
    }
    EXPECT_EQ(server_->Requests().size(), 2u) << "only the two lists were asked for";
    Results r;
    manager_->LoadAssetPath("evil.pack", r.Callback(), false, true, 0);
    ASSERT_TRUE(WaitFor(r));
    EXPECT_EQ(r.Last().state, LoadStatus::ERROR);
    EXPECT_TRUE(log.Contains("evil.pack"));
    // Two levels above the local folder is base_, where the entry's path would lead; the next line
    // checks one level up.
    EXPECT_FALSE(fs::exists(base_ / "out.bin"));
    EXPECT_FALSE(fs::exists(base_ / "data" / "out.bin"));
    EXPECT_FALSE(fs::exists(Local("evil.pack")));
}

TEST_F(ThreadedWebAssets, TheTwentyFirstBlockingDownloadWarnsAndTheNextAfterFortyMore) {
    Serve("small.txt", "small");
    Lists({{"version", "v1"}, {"order", {"small.txt"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    Events events;
    manager_->loadAssetEvent += events.Handler();
    // Creation has already counted its two list downloads, which would bring the first warning
    // forward.
    manager_->loadAssetCount = 0;
    // No pause between chunks, to keep 62 downloads in a row short.
    URLAssetManager::SetLimits({4000, 4000, 0});
    for (int i = 1; i <= 62; ++i) {
        Results r;
        // Forced, because the file is there after the first round, and blocking, because these are
        // the downloads being counted.
        manager_->LoadAssetPath("small.txt", r.Callback(), true, false, 0);
        ASSERT_EQ(r.Count(), 1u);
        ASSERT_EQ(r.Last().state, LoadStatus::OK) << i;
        ASSERT_EQ(r.Last().url, local_ + "/small.txt");
        EXPECT_FALSE(URLAssetManager::waitMainLoading);
        // The warnings at 21 and 62 are 41 downloads apart. That fits a limit of 20 that is passed
        // by one, doubles to 40, is passed again after 41 more and then stands at 80.
        size_t expected = i < 21 ? 0 : i < 62 ? 1 : 2;
        ASSERT_EQ(events.All().size(), expected) << "after " << i;
    }
    EXPECT_EQ(events.All(), (std::vector<int>{LoadStatus::WARNING, LoadStatus::WARNING}));
    EXPECT_EQ(URLAssetManager::LOAD_ASSET_MAX_COUNT, 80);

    // Either switch keeps the event back.
    URLAssetManager::isShowTipView = true;
    // 81 downloads would pass the limit of 80. The temporary Results lives until the end of the
    // full expression, which is long enough because a blocking request answers inside the call.
    for (int i = 0; i < 81; ++i) manager_->LoadAssetPath("small.txt", Results().Callback(), true, false, 0);
    EXPECT_EQ(events.All().size(), 2u);
}

TEST_F(ThreadedWebAssets, ABlockingRequestBehindAnotherTransferTimesOutAndIsFetchedLater) {
    Serve("slow.bin", Random(5000, 8));
    Serve("a.bin", Random(5000, 9));
    Serve("q.txt", "queued");
    Lists({{"version", "v1"}, {"order", {"slow.bin", "a.bin", "q.txt"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);

    // Behind a transfer that outlasts the wait: the time-out, its line, and the command stays.
    server_->SetFault("/slow.bin", {.stallBeforeHeadersMs = 1500, .times = 1});
    // The blocking wait ends after 400 ms, well before the 1500 ms stall, while the 8 s transfer
    // limit lets slow.bin finish.
    URLAssetManager::SetLimits({8000, 400, 1});
    Results slow, q;
    manager_->LoadAssetPath("slow.bin", slow.Callback(), false, true, 0);
    LogCapture log;
    manager_->LoadAssetPath("q.txt", q.Callback(), false, false, 0);
    ASSERT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.Last().state, LoadStatus::SyncTIMEOUT);
    EXPECT_EQ(q.Last().url, local_ + "/q.txt");
    EXPECT_TRUE(log.Contains("同步超时q.txt"));
    EXPECT_EQ(manager_->httpLoadState, LoadStatus::SyncTIMEOUT);
    // The time-out ends the wait, not the request: the command stays queued and later frames fetch
    // the file.
    EXPECT_EQ(Queued("q.txt"), 1u);
    ASSERT_TRUE(StepUntil([&] { return fs::exists(Local("q.txt")) && Queued("q.txt") == 0; }));
    EXPECT_EQ(ReadText(Local("q.txt")), "queued");
    EXPECT_EQ(slow.Last().state, LoadStatus::OK);
    // The second half needs an idle downloader, so that a.bin starts at once and is not queued.
    ASSERT_TRUE(StepUntil([&] { return manager_->isLoadinglength == 0; }));

    // A request that timed out while its own transfer runs: its late answer does not end the
    // next blocking wait, which times out in its turn.
    server_->SetFault("/a.bin", {.stallBeforeHeadersMs = 1000, .times = 1});
    Results a, b;
    manager_->LoadAssetPath("a.bin", a.Callback(), false, false, 0);
    EXPECT_EQ(a.Last().state, LoadStatus::SyncTIMEOUT);
    // The next wait is long enough for a.bin's late answer, due about 0.6 s into it, to arrive
    // while slow.bin is being waited for.
    URLAssetManager::SetLimits({8000, 4000, 1});
    manager_->LoadAssetPath("slow.bin", b.Callback(), true, false, 0);
    // slow.bin has no fault left and would answer quickly once started, so the time-out also shows
    // that it stays queued for the whole wait.
    EXPECT_EQ(b.Last().state, LoadStatus::SyncTIMEOUT) << "a.bin's answer came meanwhile and is not slow.bin's";
    EXPECT_TRUE(fs::exists(Local("a.bin")));
    // The transfer did save its file in the end, but its caller had already been given the
    // time-out and is not called again.
    EXPECT_EQ(a.Count(), 1u);
}

TEST_F(ThreadedWebAssets, TheLimitAtTheEndOfTheBodyGivesOneResult) {
    const std::string fresh = Random(20000, 10), old = Random(20000, 11);
    Serve("f.bin", fresh);
    Lists({{"version", "v1"}, {"order", {"f.bin"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    WriteText(Local("f.bin"), old);
    // Atomic, since the hook runs on the transfer's thread while the test reads the value.
    std::atomic<int> held{0};
    // Holds the first transfer for 1.5 s once its body is complete, so the 500 ms limit strikes
    // between the last byte and the result. Later transfers pass straight through.
    URLAssetManager::SetBodyEndHook([&] {
        if (held++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    });
    URLAssetManager::SetLimits({500, 4000, 1});
    Results r;
    manager_->LoadAssetPath("f.bin", r.Callback(), true, true, 0);
    ASSERT_TRUE(StepUntil([&] { return held >= 1 && r.Count() >= 1; }));
    // Gives the held transfer time to wake up; only then could it deliver a second result or
    // replace the old file.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(r.Count(), 1u);
    EXPECT_EQ(r.Last().state, LoadStatus::AsyncTIMEOUT);
    // Zero after both the time-out and the late wake-up, so the transfer was taken off the count
    // only once.
    EXPECT_EQ(manager_->isLoadinglength, 0);
    EXPECT_EQ(ReadText(Local("f.bin")), old);
    EXPECT_TRUE(Temps().empty());

    // The next transfer goes through a new client.
    URLAssetManager::SetLimits({8000, 4000, 1});
    Results again;
    manager_->LoadAssetPath("f.bin", again.Callback(), true, true, 0);
    ASSERT_TRUE(WaitFor(again));
    EXPECT_EQ(again.Last().state, LoadStatus::OK);
    EXPECT_TRUE(ReadText(Local("f.bin")) == fresh);
}

TEST_F(ThreadedWebAssets, TheAutoLoadWalksTheOrderAndFetchesATimedOutNameAgain) {
    Serve("a.txt", "alpha");
    Serve("b.txt", "beta");
    Serve("d.txt", "delta");
    Serve("x/1.bin", Random(3000, 12));
    Serve("x/2.bin", Random(4000, 13));
    Lists({{"version", "v1"},
           {"order", {"a.txt", "b.txt", "p.pack", "d.txt"}},
           {"packs", {{"p.pack", {"x/1.bin", "x/2.bin"}}}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    // Longer than the 600 ms limit set next, and for one request only, so the second attempt
    // succeeds.
    server_->SetFault("/b.txt", {.stallBeforeHeadersMs = 4000, .times = 1});
    URLAssetManager::SetLimits({600, 4000, 1});
    Events events;
    manager_->loadAssetEvent += events.Handler();
    URLAssetManager::autoLoad = true;
    // The OK event marks the end of the whole walk; single files raise no event of their own.
    ASSERT_TRUE(StepUntil([&] { return !events.All().empty() && events.All().back() == LoadStatus::OK; }));
    EXPECT_EQ(events.All(), (std::vector<int>{LoadStatus::AsyncTIMEOUT, LoadStatus::OK}));
    {
        std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
        // The timed-out name is added at the end instead of being retried on the spot, so p.pack
        // and d.txt do not wait for it.
        EXPECT_EQ(manager_->ManifestList, (std::vector<std::string>{"a.txt", "b.txt", "p.pack", "d.txt", "b.txt"}));
        // Both shared buffers are given up when the walk ends; the e.txt download further down has
        // to manage without them.
        EXPECT_FALSE(URLAssetManager::staticBytes);
        EXPECT_FALSE(URLAssetManager::staticZipBytes);
    }
    for (const char* name : {"a.txt", "b.txt", "p.pack", "x/1.bin", "x/2.bin", "d.txt"})
        EXPECT_TRUE(fs::exists(Local(name))) << name;
    EXPECT_EQ(RequestsFor("b.txt"), 2u);
    // The walk switches itself off when it is done, so it has to be set again for another one.
    EXPECT_FALSE(URLAssetManager::autoLoad);
    EXPECT_EQ(Platform::Application::collectGarbageCount(), 1);
    // Consecutive transfers share one connection.
    EXPECT_EQ(server_->RequestsFor("/p.pack").at(0)["remotePort"], server_->RequestsFor("/d.txt").at(0)["remotePort"]);

    // A later download still works, on a fresh buffer; with the switch, progress after each chunk.
    Serve("e.txt", "epsilon");
    // Atomics, because progress is reported from the transfer and read here by the test.
    std::atomic<int64_t> seen{0}, total{0};
    URLAssetManager::isShowProgress = true;
    manager_->progress = ProgressCallback([&](RequestState& s) {
        seen = s.currentBytes.load();
        total = s.totalBytes.load();
    });
    Results r;
    // e.txt was served after the lists were written and is in neither of them, yet a direct
    // request still fetches it.
    manager_->LoadAssetPath("e.txt", r.Callback(), false, true, 0);
    ASSERT_TRUE(WaitFor(r));
    EXPECT_EQ(r.Last().state, LoadStatus::OK);
    EXPECT_EQ(ReadText(Local("e.txt")), "epsilon");
    // "epsilon" is seven bytes, received in full and announced in full.
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(total, 7);
}

TEST_F(ThreadedWebAssets, AVersionStillDifferentAfterTheWipeFailsOnce) {
    Serve("a.txt", "alpha");
    Lists({{"version", "v0"}, {"order", {"a.txt"}}});
    // The local list is looked at first. Its v0 is not the wanted v1, so the local files are wiped
    // and the list is fetched, but the server also says v0.
    WriteText(Local("assetList.txt"), "v0\n");
    WriteText(Local("sub/stale.txt"), "stale");
    LogCapture log;
    EXPECT_EQ(Create("v1"), LoadStatus::ERROR);
    EXPECT_EQ(RequestsFor("assetList.txt"), 1u) << "fetched again once, not for ever";
    EXPECT_FALSE(fs::exists(Local("sub/stale.txt")));
    EXPECT_TRUE(fs::is_directory(Local("sub"))) << "folders stay";
    // The message gives both the version found and the version wanted.
    EXPECT_TRUE(log.Contains("'v0', not 'v1'"));
}

TEST_F(ThreadedWebAssets, AQueuedCommandWhoseFileCameWithAPackIsAnsweredOnce) {
    Serve("slow.bin", "slow");
    Serve("x/1.bin", Random(3000, 14));
    Serve("x/2.bin", Random(4000, 15));
    Lists({{"version", "v1"}, {"order", {"slow.bin", "p.pack"}}, {"packs", {{"p.pack", {"x/1.bin", "x/2.bin"}}}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    // Holds the downloader long enough for the pack and then its entry to be queued in that order.
    server_->SetFault("/slow.bin", {.stallBeforeHeadersMs = 800, .times = 1});
    Results slow, pack, entry;
    manager_->LoadAssetPath("slow.bin", slow.Callback(), false, true, 0);
    manager_->LoadAssetPath("p.pack", pack.Callback(), false, true, 0);
    manager_->LoadAssetPath("x/1.bin", entry.Callback(), false, true, 0);
    ASSERT_TRUE(StepUntil([&] { return entry.Count() >= 1; }));
    // More frames, in case the entry's command were answered once from the pack and again from the
    // queue.
    StepFor(0.5);
    EXPECT_EQ(entry.Count(), 1u);
    EXPECT_EQ(entry.Last().state, LoadStatus::OK);
    EXPECT_EQ(pack.Last().state, LoadStatus::OK);
    EXPECT_EQ(Queued("x/1.bin"), 0u);
    EXPECT_EQ(RequestsFor("x/1.bin"), 0u) << "answered from the pack's copy";
}

TEST_F(ThreadedWebAssets, NoResultAfterTheObjectIsDestroyedMidTransfer) {
    const std::string old = Random(300000, 16);
    Serve("f.bin", Random(300000, 17));
    Lists({{"version", "v1"}, {"order", {"f.bin"}}});
    ASSERT_EQ(Create(), LoadStatus::OK);
    WriteText(Local("f.bin"), old);
    // 300000 bytes at 60000 a second take 5 s, which leaves ample time to destroy the object in
    // mid-transfer.
    server_->SetFault("/f.bin", {.bytesPerSecond = 60000, .times = 1});
    Results r;
    manager_->LoadAssetPath("f.bin", r.Callback(), true, true, 0);
    // A temporary file on disk shows that the body has started to arrive; destroying the object
    // earlier would test less.
    ASSERT_TRUE(StepUntil([&] { return !Temps().empty(); }));
    Platform::DestroyNow(object_);
    EXPECT_FALSE(URLAssetManager::isLoading);
    EXPECT_FALSE(URLAssetManager::instens);
    // The pointer is raw and its component has just been destroyed, so it must not be used again.
    manager_ = nullptr;
    // The transfer is on another thread and ends by itself; the checks wait for it to stop and
    // remove its temporary file.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(r.Count(), 0u);
    EXPECT_TRUE(Temps().empty());
    EXPECT_EQ(ReadText(Local("f.bin")), old);
}

}  // namespace
}  // namespace WebAssetsTest
