/*
 * Drives trees of PackageGroup through a fake host that the fixture installs as the global
 * provider. A test starts a group, steps frames by hand, reads which requests were forwarded, and
 * then reports success or failure itself, as the download handler would. The host's downloaded set
 * decides its answers about packages on disk, so tests change that set to steer the next start.
 * Errors reach listeners through the host's queue, which Drain empties. Many expected strings
 * depend on the exact number of frames run, so adding or removing a Frame call shifts what later
 * checks see.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Package/PackageGroup.h"
#include "Remotepackage/Package/RemoteResConfig.h"
#include "Remotepackage/tests/PackageTestSupport.h"

using namespace Remotepackage;
using namespace PackageTest;

namespace {

// The test host, with downloaded-test answers held back on demand and every request it saw.
class GroupHost : public TestHost {
public:
    // While true, answers pile up in held, so a test can look at a group between Start and the
    // answers it waits for.
    bool holdAnswers = false;
    // Path and callback in the order asked; Release looks the path up again to work out the
    // answer.
    std::vector<std::pair<std::string, std::function<void(bool)>>> held;
    // Counts held and immediate questions alike, so an unchanged value proves that a call asked
    // nothing.
    int asks = 0;
    // A set, so a pooled proxy that is used for several requests counts once. The shared pointers
    // keep each proxy alive for the final checks.
    std::set<std::shared_ptr<PackageDownloadHandlerProxy>> seen;
    // Keyed by the path asked for, which may differ from the package's own Path, as with bundle.ab
    // and pack.bytes.
    std::map<std::string, std::shared_ptr<PackageInfo>> catalogue;

    void IsDownloadedAsync(const std::shared_ptr<PackageInfo>& p, const std::function<void(bool)>& answer) override {
        ++asks;
        if (holdAnswers) held.emplace_back(p->Path, answer);
        else answer(IsDownloaded(p));
    }
    std::shared_ptr<PackageInfo> GetPackageByPath(const std::string& path) const override {
        auto it = catalogue.find(path);
        return it == catalogue.end() ? nullptr : it->second;
    }
    void StartRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override {
        seen.insert(p);
        TestHost::StartRequest(p);
    }
    // Each answer reflects the downloaded set at release time, not at the time of the question.
    // The list is moved out first, so a callback that asks again adds to a new list and not to the
    // one being walked.
    void Release() {
        auto run = std::move(held);
        // A moved-from vector is valid but not guaranteed to be empty.
        held.clear();
        for (auto& [path, answer] : run) answer(downloaded.count(path) > 0);
    }
};

class PackageGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Player::Reset();
        // Saved before a test can change it; TearDown puts it back, since the platform is shared
        // by all tests in the process.
        platform = Platform::Application::platform();
        PackageDownloadHandler::ResetIsWebGL();
        PackageHost::InstanceProvider = [this] { return &host; };
    }
    void TearDown() override {
        // The provider captured this fixture, so it must be gone before the fixture and its host
        // are destroyed.
        PackageHost::InstanceProvider = nullptr;
        Platform::Application::platform(platform);
        PackageDownloadHandler::ResetIsWebGL();
        Platform::Player::Reset();
    }

    // Every call makes a new object with a new id, even for a path used before; groups tell
    // packages apart by path, so such a copy is a duplicate to them.
    std::shared_ptr<PackageInfo> Pkg(const std::string& path, int32_t priority = 0, int32_t size = 100) {
        auto p = Package(path, size, ++ids);
        p->Priority = priority;
        return p;
    }
    std::shared_ptr<PackageGroup> Group(const std::string& name, std::vector<std::shared_ptr<PackageInfo>> packages = {}) {
        auto g = PackageGroup::Create(name);
        g->AddDownloadFiles(packages);
        return g;
    }
    // One handler per path for the whole test. The package is set only when the handler is
    // created, so a later package with the same path gets a handler that still holds the first
    // one.
    PackageDownloadHandler& Handler(const std::string& path, const std::shared_ptr<PackageInfo>& p) {
        auto& h = handlers[path];
        if (!h) {
            h = std::make_shared<PackageDownloadHandler>(&host);
            h->Package(p);
        }
        return *h;
    }
    // What the handler does for a finished package: flags it, then tells the group.
    void Succeed(PackageGroup& g, const std::shared_ptr<PackageInfo>& p) {
        // Flagged first so that any downloaded check made during OnSuccess already sees the
        // package as present.
        host.downloaded.insert(p->Path);
        g.OnSuccess(Handler(p->Path, p));
    }
    // Leaves the downloaded set alone, so the package still counts as missing afterwards.
    void Fail(PackageGroup& g, const std::shared_ptr<PackageInfo>& p, int32_t code = 7, const std::string& text = "bad") {
        g.OnFailed(Handler(p->Path, p), code, text);
    }
    // The forwarded requests of `what` ("Start"), as paths, since the last call.
    std::string Taken(const std::string& what = "Start") {
        std::string out;
        for (size_t i = mark; i < host.forwarded.size(); ++i) {
            const auto& f = host.forwarded[i];
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (f.rfind(what + ":", 0) == 0) out += (out.empty() ? "" : ",") + f.substr(what.size() + 1);
        }
        // Moves past entries of every kind, so asking for Stop also discards Start entries not yet
        // read.
        mark = host.forwarded.size();
        return out;
    }
    void Frames(int n, double dt = 0.05) {
        for (int i = 0; i < n; ++i) host.Frame(dt);
    }
    // The callbacks keep a reference to log, so it must outlive any event the group can still
    // raise. They replace callbacks set earlier; the returned string is only a copy of the log at
    // this moment.
    static std::string Events(PackageGroup& g, std::string& log) {
        g.OnSpeedChanged = [&log, name = g.Name()](int64_t b) { log += name + ":speed" + std::to_string(b) + ","; };
        g.OnCompleted = [&log, name = g.Name()] { log += name + ":done,"; };
        g.OnError = [&log, name = g.Name()](int32_t c, const std::string& t, const std::string& p, const std::string& u) {
            log += name + ":error(" + std::to_string(c) + "," + t + "," + p + "," + u + "),";
        };
        return log;
    }

    // Declared before handlers, so it is destroyed after them; the handlers hold a pointer to it.
    GroupHost host;
    Platform::RuntimePlatform platform{};
    std::map<std::string, std::shared_ptr<PackageDownloadHandler>> handlers;
    size_t mark = 0;
    int32_t ids = 0;
};

TEST_F(PackageGroupTest, BuildsFromTheCatalogueAndFindsGroupsByPath) {
    RemoteResConfig config;
    auto a = config.AddGroup("a");
    a->AbList = {Pkg("x"), Pkg("y")};
    // The tree is a with x and y, then b with no packages, then c with z, so a counts 2 of its own
    // and 3 in total.
    a->AddGroup("b")->AddGroup("c")->AbList = {Pkg("z")};
    auto root = PackageGroup::Create(*config.Children[0]);
    EXPECT_EQ(root->Name(), "a");
    EXPECT_EQ(root->CurrentGroupTotalCount(), 2);
    EXPECT_EQ(root->TotalCount(), 3);
    EXPECT_EQ(root->GetGroup("b")->Parent(), root);

    std::map<std::string, std::shared_ptr<PackageGroup>> top{{"a", root}};
    // An empty second column means no group is found. Names must match exactly from the top: stray
    // slashes, package names and a nested group without its parents all fail.
    const struct { std::string path; std::string found; } rows[] = {
        {"a/b/c", "c"}, {"a", "a"}, {"/a", ""}, {"", ""}, {"a/x", ""}, {"a/b/", ""}, {"b", ""},
    };
    for (const auto& row : rows) {
        auto g = PackageGroup::FindByPath(top, row.path);
        EXPECT_EQ(g ? g->Name() : "", row.found) << row.path;
    }
    // Here the path starts below the group itself, so it leaves out the leading "a".
    EXPECT_EQ(root->GetGroupByPath("b/c"), root->GetGroup("b")->GetGroup("c"));

    // A different object with the path of an existing package is still refused.
    EXPECT_THROW(root->AddDownloadFile(Pkg("x")), ArgumentException);
    EXPECT_THROW(root->AddGroup(PackageGroup::Create("b")), ArgumentException);
    host.catalogue["bundle.ab"] = Pkg("pack.bytes", 0, 40);
    // A path the catalogue does not know adds nothing: one package of 40 joins two of 100, giving
    // 3 packages and 240.
    root->AddDownloadFiles(std::vector<std::string>{"bundle.ab", "nowhere.ab"});
    EXPECT_EQ(root->CurrentGroupTotalCount(), 3);
    EXPECT_EQ(root->CurrentGroupTotalLength(), 240);
}

TEST_F(PackageGroupTest, RequestsByPriorityOnePerFrameWithinTheConcurrentCount) {
    auto g = Group("g", {Pkg("p1", 1), Pkg("p5", 5), Pkg("p3", 3)});
    g->Start();
    std::vector<std::string> perFrame;
    for (int i = 0; i < 4; ++i) {
        host.Frame();
        perFrame.push_back(Taken());
    }
    EXPECT_EQ(perFrame, (std::vector<std::string>{"p5", "p3", "p1", ""}));

    std::vector<std::shared_ptr<PackageInfo>> five;
    for (int i = 0; i < 5; ++i) five.push_back(Pkg("f" + std::to_string(i), i));
    auto h = Group("h", five);
    h->Start();
    // Six frames would be enough for all five, so stopping at three shows the default concurrent
    // limit. The three requests of g are still running and do not use up h's share.
    Frames(6);
    EXPECT_EQ(Taken(), "f4,f3,f2");
    EXPECT_EQ(h->RunningPaths().size(), 3u);
    // Finishing f3 frees one slot, which f1 takes on the next frame; f0 then has to wait again.
    Succeed(*h, five[3]);
    host.Frame();
    EXPECT_EQ(Taken(), "f1");
    host.Frame();
    EXPECT_EQ(Taken(), "");
    g->Stop();
    h->Stop();
}

TEST_F(PackageGroupTest, AFailureUnderNoneRetriesLastAndTellsEveryAncestorThroughTheQueue) {
    auto a = Pkg("a", 3), b = Pkg("b", 2), c = Pkg("c", 1);
    auto root = Group("root"), mid = Group("mid"), g = Group("g", {a, b, c});
    root->AddGroup(mid);
    mid->AddGroup(g);
    std::string log;
    for (auto* x : {root.get(), mid.get(), g.get()}) Events(*x, log);
    // With a single slot, the order of starts shows the order of the waiting list directly.
    g->ConcurrentCount = 1;
    root->Start();
    host.Frame();
    EXPECT_EQ(Taken(), "a");
    Fail(*g, a, 404, "missing");
    EXPECT_EQ(Taken("Stop"), "a");
    EXPECT_EQ(log, "") << "errors wait for the main-thread queue";
    // The list is taken from its back, so b goes next, then c, and the failed a at the front comes
    // last.
    EXPECT_EQ(g->WaitingPaths(), (std::vector<std::string>{"a", "c", "b"}));
    host.Drain();
    const std::string error = "(404,missing,a," + host.baseUrl + "/a),";
    // Each ancestor gets the same code, text, path and address, from the failing group upwards.
    EXPECT_EQ(log, "g:error" + error + "mid:error" + error + "root:error" + error);
    for (auto& p : {b, c}) {
        host.Frame();
        Succeed(*g, p);
    }
    host.Frame();
    EXPECT_EQ(Taken(), "b,c,a");
    EXPECT_EQ(g->State(), DownloadState::Downloading);
    root->Stop();
    host.Drain();
}

TEST_F(PackageGroupTest, AConfirmFailureStopsTheSubtreeAndTheParentsByTheirOwnMethod) {
    using M = DownloadFileErrorHandMethod;
    // The failing group always uses Confirm; only the parent's method varies, and it alone decides
    // whether the parent stops too.
    for (M parentMethod : {M::None, M::Confirm, M::StopAll}) {
        SCOPED_TRACE(static_cast<int>(parentMethod));
        auto a = Pkg("a"), c = Pkg("c");
        auto parent = Group("parent", {Pkg("p")}), g = Group("g", {a}), child = Group("child", {c});
        parent->AddGroup(g);
        g->AddGroup(child);
        parent->ErrorHandMethod = parentMethod;
        g->ErrorHandMethod = M::Confirm;
        parent->Start();
        host.Frame();
        Taken();
        Fail(*g, a);
        EXPECT_EQ(g->State(), DownloadState::Stoped);
        EXPECT_EQ(child->State(), DownloadState::Stoped);
        EXPECT_EQ(parent->State(), parentMethod == M::None ? DownloadState::Downloading : DownloadState::Stoped);
        // Stops go out for the failing group first, then its child, then the parent's own request.
        EXPECT_EQ(Taken("Stop"), parentMethod == M::None ? "a,c" : "a,c,p");
        EXPECT_EQ(g->RunningPaths(), std::vector<std::string>{"a"}) << "kept until the next start";
        parent->Stop();
        host.Drain();
    }
}

TEST_F(PackageGroupTest, LifeCycle) {
    std::string log;
    // Empty: completes inside Start.
    auto empty = Group("empty");
    Events(*empty, log);
    empty->Start();
    EXPECT_EQ(log, "empty:speed0,empty:done,");
    EXPECT_EQ(empty->State(), DownloadState::Stoped);
    EXPECT_TRUE(host.ticks.empty());

    // Own packages on disk, a child missing one: the parent completes after the child.
    log.clear();
    auto own = Pkg("own"), missing = Pkg("missing");
    // Flagged before Start, so parent has nothing of its own to fetch and waits only for child.
    host.downloaded.insert("own");
    auto parent = Group("parent", {own}), child = Group("child", {missing});
    parent->AddGroup(child);
    Events(*parent, log);
    Events(*child, log);
    parent->Start();
    Frames(3);
    EXPECT_EQ(Taken(), "missing");
    EXPECT_EQ(log, "");
    Succeed(*child, missing);
    Frames(2);
    EXPECT_EQ(log, "child:speed0,child:done,parent:speed0,parent:done,");

    // Start while running or paused does nothing; Start after Stop asks the downloaded test anew.
    auto a = Pkg("a"), b = Pkg("b");
    auto g = Group("g", {a, b});
    g->Start();
    // Taken after the first Start, so the two later calls must leave the count unchanged.
    const int asked = host.asks;
    g->Start();
    g->Pause();
    g->Start();
    EXPECT_EQ(host.asks, asked);
    EXPECT_EQ(g->State(), DownloadState::Paused);
    // Paused: ticks go on (progress and speed), no request starts.
    int progress = 0;
    int64_t speed = -1;
    g->OnProgressChangedEvent = [&] { ++progress; };
    g->OnSpeedChanged = [&](int64_t bytes) { speed = bytes; };
    g->OnProgressChanged(Handler("a", a));
    // speed keeps only the latest report, and 21 frames of 0.05 make 1.05 seconds, in which these
    // 1234 bytes are reported.
    g->OnReceiveData(Handler("a", a), 1234);
    Frames(21);
    EXPECT_EQ(Taken(), "");
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(speed, 1234);
    g->Resume();
    host.Frame();
    EXPECT_EQ(Taken(), "b");
    g->Stop();
    // Put on disk while the group is stopped, so the new start leaves only b waiting.
    host.downloaded.insert("a");
    g->Start();
    EXPECT_EQ(g->WaitingPaths(), std::vector<std::string>{"b"});
    g->Stop();

    // Answers of an older start are dropped; the start continues on the last answer of its own.
    host.holdAnswers = true;
    g->Start();
    // Moved aside so that the callbacks of the next Start collect separately in held.
    auto old = std::move(host.held);
    host.held.clear();
    g->Stop();
    g->Start();
    // Accepting these would put both a and b in the waiting list, so an empty list proves they
    // were ignored.
    for (auto& [path, answer] : old) answer(false);
    EXPECT_TRUE(g->WaitingPaths().empty());
    EXPECT_TRUE(host.ticks.empty()) << "not before its own answers";
    // a is on disk and b is not, so the group's own answers leave b waiting and register one tick.
    host.Release();
    EXPECT_EQ(g->WaitingPaths(), std::vector<std::string>{"b"});
    EXPECT_EQ(host.ticks.size(), 1u);
    g->Stop();
}

TEST_F(PackageGroupTest, QueriesAcrossStates) {
    auto a = Pkg("a", 0, 100), b = Pkg("b", 0, 300);
    auto g = Group("g", {a, b}), empty = Group("empty");
    g->AddGroup(empty);
    host.downloaded.insert("a");
    // Packs the queries into one line: counts, lengths, progress cut to four characters, the two
    // complete flags and the state. Progress goes by length: 100 of 400 gives 0.25, although one
    // of two packages is done.
    auto row = [&] {
        return std::to_string(g->CurrentGroupDownloadedCount()) + "/" + std::to_string(g->TotalCount()) + " " +
               std::to_string(g->DownloadedLength()) + "/" + std::to_string(g->TotalLength()) + " " +
               std::to_string(g->CurrentGroupProgress()).substr(0, 4) + " " + (g->IsCurrentComplete() ? "C" : "-") +
               (g->IsComplete() ? "C" : "-") + " " + ToString(g->State());
    };
    std::vector<std::string> seen;
    seen.push_back(row());
    g->Start();
    host.Frame();
    seen.push_back(row());
    g->Stop();
    seen.push_back(row());
    g->Start();
    host.Frame();
    Succeed(*g, b);
    // Both complete flags are already set here while the state is still Downloading; the group
    // stops on the next frame.
    seen.push_back(row());
    host.Frame();
    seen.push_back(row());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "1/2 100/400 0.25 -- None",
                        "1/2 100/400 0.25 -- Downloading",
                        "1/2 100/400 0.25 -- Stoped",
                        "2/2 400/400 1.00 CC Downloading",
                        "2/2 400/400 1.00 CC Stoped",
                    }));
    EXPECT_EQ(empty->CurrentGroupProgress(), 0.0f);
    // With a total of zero the tree-wide value is not a number, while the group's own progress is
    // 0, so callers must handle both.
    EXPECT_TRUE(std::isnan(empty->Progress()));
    EXPECT_EQ(g->DownloadedCount(), 2);
}

TEST_F(PackageGroupTest, AsynchronousQueries) {
    auto a = Pkg("a", 0, 100), b = Pkg("b", 0, 300), c = Pkg("c", 0, 50);
    auto g = Group("g", {a, b}), child = Group("child", {c});
    g->AddGroup(child);
    host.downloaded = {"a", "c"};
    host.holdAnswers = true;
    std::string answers;
    auto progress = [&](int32_t dc, int32_t tc, int64_t dl, int64_t tl) {
        answers += std::to_string(dc) + "/" + std::to_string(tc) + "," + std::to_string(dl) + "/" + std::to_string(tl) + ";";
    };
    g->GetCurrentProgressAsync(progress);
    // Includes the child: a and c make 2 of 3 packages and 150 of 450.
    g->GetProgressAsync(progress);
    g->IsCompleteAsync([&](bool v) { answers += v ? "complete;" : "incomplete;"; });
    // A null callback is accepted and adds nothing to the answers.
    g->GetProgressAsync(nullptr);
    EXPECT_EQ(answers, "");
    host.Release();
    EXPECT_EQ(answers, "1/2,100/400;2/3,150/450;incomplete;");

    // Must be off before child starts, or Start would wait for a held answer and not complete.
    host.holdAnswers = false;
    answers.clear();
    child->Start();  // all on disk: completes
    child->IsCompleteAsync([&](bool v) { answers += v ? "complete;" : "incomplete;"; });
    EXPECT_EQ(answers, "complete;") << "a started group without children answers at once";
    host.Drain();
}

TEST_F(PackageGroupTest, ClearingTheDownloadedListOnTheBrowserRequestsEveryPackageAgain) {
    Platform::Application::platform(Platform::RuntimePlatform::WebGLPlayer);
    // Must follow the platform change so that the handler works out its browser flag anew.
    PackageDownloadHandler::ResetIsWebGL();
    // The second pass begins with a and b still in the host's downloaded set, yet both are
    // requested, so that set alone does not decide here.
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        auto a = Pkg("a"), b = Pkg("b");
        auto g = Group("g", {a, b});
        g->StartClearDownloadedList = clear;
        g->Start();
        Frames(2);
        EXPECT_EQ(Taken(), "b,a");
        Succeed(*g, a);
        Succeed(*g, b);
        host.Frame();
        EXPECT_EQ(g->State(), DownloadState::Stoped);
        g->Start();
        Frames(2);
        EXPECT_EQ(Taken(), clear ? "b,a" : "");
        g->Stop();
    }
}

TEST_F(PackageGroupTest, EveryRequestGoesBackToThePoolOnceAndForgetsTheGroup) {
    // The pool is shared by the whole process. It is emptied into idle first, so that whatever it
    // holds at the end came from this test.
    auto& pool = SimpleObjectPool<PackageDownloadHandlerProxy>::Global();
    std::vector<std::shared_ptr<PackageDownloadHandlerProxy>> idle;
    while (pool.IdleCount() > 0) idle.push_back(pool.Spwan());

    std::vector<std::shared_ptr<PackageInfo>> ps;
    for (int i = 0; i < 4; ++i) ps.push_back(Pkg("p" + std::to_string(i), i));
    auto g = Group("g", ps), child = Group("child", {Pkg("c")});
    g->AddGroup(child);
    g->ConcurrentCount = 2;
    g->Start();
    Frames(3);
    for (int i = 0; i < 3; ++i) {  // keeps failing under None
        Fail(*g, ps[3]);
        Frames(2);
    }
    Succeed(*g, ps[2]);
    // Stopping and starting again in the middle of requests covers those that are kept until the
    // next start.
    g->Stop();
    g->Start();
    Frames(3);
    // The method is switched on a live group, so one run covers the request clean-up of all three
    // error methods.
    g->ErrorHandMethod = DownloadFileErrorHandMethod::Confirm;
    Fail(*g, ps[1]);
    g->ErrorHandMethod = DownloadFileErrorHandMethod::StopAll;
    g->Start();
    Frames(3);
    Fail(*g, ps[0]);
    g->Start();
    // The limit of 20 frames makes a group that never completes fail the check below and not hang
    // the test.
    for (int i = 0; i < 20 && g->State() != DownloadState::Stoped; ++i) {
        host.Frame();
        // The digit in the name is the index, so "p2" gives ps[2].
        for (const auto& path : g->RunningPaths()) Succeed(*g, ps[path[1] - '0']);
        for (const auto& path : child->RunningPaths()) Succeed(*child, Pkg(path));
    }
    ASSERT_EQ(g->State(), DownloadState::Stoped);
    host.Drain();

    // Fewer idle proxies than seen would mean one was not returned; more would mean one was
    // returned twice.
    EXPECT_EQ(pool.IdleCount(), host.seen.size());
    for (const auto& r : host.seen) {
        EXPECT_EQ(r->Package(), nullptr);
        EXPECT_EQ(r->State(), DownloadState::None);
    }
    // The local g must be the only owner, so the child's link to its parent must not count as one
    // either.
    EXPECT_EQ(g.use_count(), 1) << "a request or the tick list still holds the group";
    // Gives back the proxies taken out at the start, so the shared pool is not left short for
    // later tests.
    for (auto& r : idle) pool.Recycle(r);
}

}  // namespace
