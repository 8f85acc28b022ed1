/*
 * Checks how speed limiters hand out bytes per one-second window, alone and chained into trees. A
 * member asks with GetQuota, gives unread bytes back with ReturnQuota, and Tick moves the windows
 * on; a limiter can itself be a member of a parent, so a grant is charged at each level up to the
 * root. A table of small cases pins down exact grants, a seeded simulation keeps its own books
 * beside the limiters, and a threaded run changes the tree while pool threads ask. A newcomer's
 * first ask earns 0, hence the leading zeros in the expected grants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Download/SpeedLimiter.h"

using namespace Remotepackage;

namespace {

// Serves both as an ask with no upper bound of its own and as the Speed value that stands for
// unlimited.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A buffered download as the limiter sees it.
struct Member : ISpeedRestricted {
    explicit Member(int32_t buffer = 1 << 20) : buffer(buffer) {}
    int32_t buffer;
    // Weak, so a member does not keep its limiter alive; once the limiter is gone the member
    // counts as unlimited.
    std::weak_ptr<SpeedLimiter> limit;
    int32_t Speed() const override {
        auto l = limit.lock();
        return l ? l->Speed() : kMax;
    }
    int32_t BufferLength() const override { return buffer; }
    std::shared_ptr<SpeedLimiter> SpeedLimit() const override { return limit.lock(); }
    void SpeedLimit(const std::shared_ptr<SpeedLimiter>& l) override { limit = l; }
};

// Counts how often its parent asks for its BufferLength, which a parent does once per ask.
struct CountingLimiter : SpeedLimiter {
    mutable std::atomic<int> parentAsks{0};
    int32_t BufferLength() const override {
        ++parentAsks;
        return SpeedLimiter::BufferLength();
    }
};

// For a limiter, SpeedLimit also registers it as a child with the parent, so no AddSpeedRestricted
// call follows as it does in Join.
std::shared_ptr<SpeedLimiter> Limiter(int32_t speed, const std::shared_ptr<SpeedLimiter>& parent = nullptr) {
    auto l = std::make_shared<SpeedLimiter>();
    l->Speed(speed);
    if (parent) l->SpeedLimit(parent);
    return l;
}

// A member must be linked both ways: SpeedLimit lets it find the limiter, AddSpeedRestricted makes
// the limiter manage it. Without the second call GetQuota throws, as the stranger in the error
// case shows.
std::shared_ptr<Member> Join(const std::shared_ptr<SpeedLimiter>& l, int32_t buffer = 1 << 20) {
    auto m = std::make_shared<Member>(buffer);
    m->SpeedLimit(l);
    l->AddSpeedRestricted(m);
    return m;
}

// Grants of asks in turn, space separated.
std::string Asks(const std::shared_ptr<SpeedLimiter>& l, const std::vector<std::shared_ptr<Member>>& order) {
    std::string out;
    for (const auto& m : order) out += (out.empty() ? "" : " ") + std::to_string(l->GetQuota(m.get(), kMax));
    return out;
}

// Only the package exception is turned into text; another type passes through and fails the test,
// and a missing throw shows as "no error".
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RemotePackageException& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(SpeedLimiter, WindowsTurnsSharesAndNesting) {
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"speed 0 or negative is unlimited",
         [] {
             auto l = std::make_shared<SpeedLimiter>();
             std::string out = std::to_string(l->Speed());
             for (int32_t s : {500, 0, -3}) {
                 l->Speed(s);
                 out += " " + std::to_string(l->Speed());
             }
             return out;
         },
         "2147483647 500 2147483647 2147483647"},
        {"one member at 500 over three windows",
         [] {
             auto l = Limiter(500);
             auto m = Join(l);
             std::string out = Asks(l, {m, m, m});
             // Half a second does not end the window, so the next ask still gets 0; the second
             // half brings the sum to 1.0 and a fresh 500.
             l->Tick(0.5f);
             out += " " + Asks(l, {m}) + " |";
             l->Tick(0.5f);
             out += " " + Asks(l, {m, m}) + " |";
             // 1.25 s opens one new window with 500 again, not 625: time beyond a second earns no
             // extra quota.
             l->Tick(1.25f);
             return out + " " + Asks(l, {m, m});
         },
         "0 500 0 0 | 500 0 | 500 0"},
        {"three members at 900: 300 an ask, 900 a window",
         [] {
             auto l = Limiter(900);
             auto a = Join(l), b = Join(l), c = Join(l);
             // After the round of zeros each ask gets 900 / 3 = 300, and the seventh finds the
             // window spent. After the tick a takes two shares in a row, which leaves c with
             // nothing.
             std::string out = Asks(l, {a, b, c, a, b, c, a}) + " |";
             l->Tick(1);
             return out + " " + Asks(l, {a, a, b, c, b});
         },
         "0 0 0 300 300 300 0 | 300 300 300 0 0"},
        {"speed 2 with three members: 1 byte an ask",
         [] {
             auto l = Limiter(2);
             auto a = Join(l), b = Join(l), c = Join(l);
             // 2 / 3 rounds down to 0, so the share is raised to 1 byte; otherwise nobody would
             // get anything. Two such grants spend the window and c gets 0.
             return Asks(l, {a, b, c, a, b, c});
         },
         "0 0 0 1 1 0"},
        {"a member that did not ask keeps the cycle open",
         [] {
             auto l = Limiter(1000);
             auto a = Join(l), b = Join(l);
             std::string out = Asks(l, {a, a}) + " |";
             l->Tick(1);
             // The first ask of b falls in this second window and still earns 0, while a goes on
             // with its share of 500.
             out += " " + Asks(l, {a, b, b}) + " |";
             l->Tick(1);
             return out + " " + Asks(l, {b, a});
         },
         "0 500 | 500 0 500 | 500 500"},
        {"a grant never passes the member's BufferLength",
         [] {
             auto l = Limiter(1000);
             auto m = Join(l, 64);
             std::string out = Asks(l, {m, m});
             return out + " " + std::to_string(l->GetQuota(m.get(), 10));
         },
         "0 64 10"},
        {"the four error texts",
         [] {
             auto l = Limiter(100);
             auto stranger = std::make_shared<Member>();
             return ErrorOf([&] { l->GetQuota(nullptr, 1); }) + "|" +
                    ErrorOf([&] { l->GetQuota(stranger.get(), 1); }) + "|" +
                    ErrorOf([&] { l->AddSpeedRestricted(nullptr); }) + "|" +
                    ErrorOf([&] { l->RemveSpeedRestricted(nullptr); });
         },
         "不存在的下载器在获取限速|限速器未管理的对象在获取限速|不存在的下载器添加到限速器中|不存在的下载器从限速器中移除"},
        {"a spent child grants 0 without asking its parent (grant/parent asks)",
         [] {
             auto parent = Limiter(1000);
             auto child = std::make_shared<CountingLimiter>();
             child->Speed(100);
             child->SpeedLimit(parent);
             auto m = Join(child);
             std::string out;
             // Ask 1 is the member's first at the child, ask 2 the child's first at the parent,
             // and ask 3 takes the child's 100. From then on the child is spent and answers by
             // itself, so the count stays at 1 and the parent keeps 900.
             for (int i = 0; i < 5; ++i) {
                 int32_t grant = child->GetQuota(m.get(), kMax);
                 out += (out.empty() ? "" : " ") + std::to_string(grant) + "/" + std::to_string(child->parentAsks.load());
             }
             return out + " | " + std::to_string(parent->BufferLength());
         },
         "0/0 0/0 100/1 0/1 0/1 | 900"},
        {"a parent that grants less: the child counts what was granted",
         [] {
             auto parent = Limiter(300);
             auto child = Limiter(1000, parent);
             auto m = Join(child);
             // One zero for each level's first ask. The parent has only 300 to give, so the child
             // books 300 of its 1000 and keeps 700.
             std::string out = Asks(child, {m, m, m});
             return out + " | " + std::to_string(child->BufferLength()) + " " + std::to_string(parent->BufferLength());
         },
         "0 0 300 | 700 0"},
        {"the parent set twice stays one child (shares of the parent)",
         [] {
             auto parent = Limiter(1000);
             auto direct = Join(parent);
             auto child = Limiter(1000);
             child->SpeedLimit(parent);
             child->SpeedLimit(parent);
             // 1000 / 2 = 500 for the member and the child; a child registered twice would make it
             // 333.
             std::string out = std::to_string(parent->StandardQuotaPerSecond());
             child->SpeedLimit(nullptr);
             out += " " + std::to_string(parent->StandardQuotaPerSecond());  // leaving keeps the share
             parent->RemveSpeedRestricted(direct.get());
             out += " " + std::to_string(parent->StandardQuotaPerSecond());
             return out + (child->SpeedLimit() ? " parent" : " none");
         },
         "500 500 1000 none"},
        {"ReturnQuota through two levels, never below 0 (child root)",
         [] {
             auto root = Limiter(1000);
             auto child = Limiter(600, root);
             auto m = Join(child);
             auto lengths = [&] {
                 return " | " + std::to_string(child->BufferLength()) + " " + std::to_string(root->BufferLength());
             };
             std::string out = Asks(child, {m, m, m});
             out += lengths();
             child->ReturnQuota(m.get(), 500);
             out += lengths();
             // Only 100 bytes are still booked at each level, so this return stops at full windows
             // of 600 and 1000 and cannot lift them above their speed.
             child->ReturnQuota(m.get(), 10000);
             out += lengths();
             child->ReturnQuota(m.get(), 0);
             out += lengths();
             return out;
         },
         "0 0 600 | 0 400 | 500 900 | 600 1000 | 600 1000"},
        {"an unlimited limiter grants past 2 GiB in one window",
         [] {
             auto l = std::make_shared<SpeedLimiter>();
             auto m = Join(l);
             std::string out = Asks(l, {m});
             int64_t total = 0;
             // Each grant is one buffer of 1 MiB; 2048 of them reach 2^31, so 2100 go past what a
             // 32-bit count of the window could hold.
             for (int i = 0; i < 2100; ++i) total += l->GetQuota(m.get(), kMax);
             l->ReturnQuota(m.get(), 5);
             return out + " " + std::to_string(total) + " " + std::to_string(l->BufferLength());
         },
         "0 2202009600 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
}

namespace {

// One seeded run over a random tree of up to three levels. Frames of 1 to 16 ms; members join and
// leave in the first phase, then a fixed set keeps asking for 20 windows. Every grant and give-back
// is booked per limiter and window, beside the limiter's own accounting.
struct Simulation {
    struct Node {
        std::shared_ptr<SpeedLimiter> limiter;
        int parent = -1;
        int32_t speed = 0;
        int64_t used = 0;  // grants minus give-backs in the window
        int64_t read = 0;  // bytes read below this node in the measured phase
        std::vector<int> kids;
    };
    struct Joined {
        std::shared_ptr<Member> member;
        int node = 0;
    };

    explicit Simulation(uint32_t seed, bool giveBack) : rng(seed), giveBack(giveBack) {}

    // Every random choice draws from this one generator, so an added or moved draw changes all
    // that follows for a seed.
    std::mt19937 rng;
    bool giveBack;
    std::vector<Node> nodes;
    std::vector<Joined> members;
    float clock = 0;
    std::vector<std::string> faults;

    int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void Build() {
        Node root;
        root.limiter = Limiter(Random(20, 400) * 1000);
        nodes.push_back(root);
        int children = Random(0, 3);
        for (int c = 0; c < children; ++c) {
            int child = AddNode(0);
            int grandchildren = Random(0, 2);
            for (int g = 0; g < grandchildren; ++g) AddNode(child);
        }
    }
    int AddNode(int parent) {
        Node n;
        n.limiter = Limiter(Random(5, 300) * 1000, nodes[parent].limiter);
        n.parent = parent;
        nodes.push_back(n);
        int id = static_cast<int>(nodes.size()) - 1;
        nodes[parent].kids.push_back(id);
        return id;
    }
    // Must run before the first Ask: with speed still 0, each grant would look like more than the
    // room left.
    void Prepare() {
        for (auto& n : nodes) n.speed = n.limiter->Speed();
    }

    void JoinMember(int node) {
        auto m = std::make_shared<Member>(Random(32, 256) * 1024);
        m->SpeedLimit(nodes[node].limiter);
        nodes[node].limiter->AddSpeedRestricted(m);
        members.push_back({m, node});
    }
    void LeaveRandom() {
        if (members.empty()) return;
        int i = Random(0, static_cast<int>(members.size()) - 1);
        nodes[members[i].node].limiter->RemveSpeedRestricted(members[i].member.get());
        members.erase(members.begin() + i);
    }

    // One ask, a short read and the give-back, checked against the booked windows.
    void Ask(const Joined& j, bool measure) {
        int64_t room = j.member->BufferLength();
        // The room is the smallest remainder on the path up to the root, so a limit broken at an
        // ancestor is caught too.
        for (int n = j.node; n >= 0; n = nodes[n].parent) room = std::min(room, nodes[n].speed - nodes[n].used);
        int32_t grant = nodes[j.node].limiter->GetQuota(j.member.get(), kMax);
        if (grant > std::max<int64_t>(room, 0)) faults.push_back("grant " + std::to_string(grant) + " > room " + std::to_string(room));
        // A grant of 0 skips the draw, as the range would run from 1 to 0, which the distribution
        // does not allow. A grant of 1000 reads 250 to 1000 bytes.
        int32_t readBytes = grant == 0 ? 0 : Random(std::max(1, grant / 4), grant);
        int32_t unused = giveBack ? grant - readBytes : 0;
        if (unused > 0) nodes[j.node].limiter->ReturnQuota(j.member.get(), unused);
        for (int n = j.node; n >= 0; n = nodes[n].parent) {
            nodes[n].used += grant - unused;
            if (nodes[n].used > nodes[n].speed) faults.push_back("window over speed at node " + std::to_string(n));
            if (measure) nodes[n].read += readBytes;
        }
    }

    // Returns true when a window ended.
    bool Frame(bool measure) {
        std::vector<Joined> order = members;
        std::shuffle(order.begin(), order.end(), rng);
        for (const auto& j : order)
            for (int k = Random(1, 4); k > 0; --k) Ask(j, measure);
        float dt = static_cast<float>(Random(1, 16)) / 1000.0f;
        // Only the root is ticked; the children reach their next window through it, which is why
        // all the books are cleared together below.
        nodes[0].limiter->Tick(dt);
        clock += dt;  // the limiters sum their time the same way
        if (clock < 1.0f) return false;
        clock = 0;
        for (auto& n : nodes) n.used = 0;
        return true;
    }

    // What a subtree can take in a window when every member below it keeps asking.
    int64_t Capacity(int node, const std::vector<bool>& busy) const {
        // A quarter of the maximum stands for endless demand, yet leaves space to add the children
        // without overflow. An idle node of speed 100000 over children able to take 30000 and
        // 40000 yields 70000.
        int64_t below = busy[node] ? std::numeric_limits<int64_t>::max() / 4 : 0;
        for (int k : nodes[node].kids) below += Capacity(k, busy);
        return std::min<int64_t>(nodes[node].speed, below);
    }

    void Run() {
        Build();
        Prepare();
        for (int window = 0; window < 6;) {
            if (Random(0, 9) == 0) JoinMember(Random(0, static_cast<int>(nodes.size()) - 1));
            if (Random(0, 14) == 0) LeaveRandom();
            window += Frame(false);
        }
        while (!members.empty()) LeaveRandom();
        std::vector<bool> busy(nodes.size(), false);
        for (size_t n = 0; n < nodes.size(); ++n) busy[n] = Random(0, 2) != 0;
        if (std::find(busy.begin(), busy.end(), true) == busy.end()) busy[0] = true;
        for (size_t n = 0; n < nodes.size(); ++n)
            if (busy[n])
                for (int k = Random(1, 3); k > 0; --k) JoinMember(static_cast<int>(n));
        Frame(false);  // the newcomers take their first turn
        // Runs on to a window's end, so that measuring starts on a full window and covers 20 whole
        // ones.
        while (!Frame(false)) {
        }
        for (int window = 0; window < 20;) window += Frame(true);

        // Each subtree reads at least 97 % of the smaller of what it can take and what its
        // ancestors' windows leave it after the rest of their subtrees have read.
        std::vector<int64_t> avail(nodes.size());
        for (size_t n = 0; n < nodes.size(); ++n) {  // parents come before their children
            int p = nodes[n].parent;
            avail[n] = 20 * static_cast<int64_t>(nodes[n].speed);
            // Say the parent has 2000000 available and everything else below it read 1500000: a
            // child of speed 40000 is held to 500000 instead of 20 * 40000 = 800000, and passes
            // from 485000 on.
            if (p >= 0) avail[n] = std::min(avail[n], avail[p] - (nodes[p].read - nodes[n].read));
            int64_t expected = std::min(20 * Capacity(static_cast<int>(n), busy), avail[n]);
            if (expected > 0 && nodes[n].read < expected * 97 / 100)
                faults.push_back("node " + std::to_string(n) + " read " + std::to_string(nodes[n].read) + " of " +
                                 std::to_string(expected));
        }
    }
};

}  // namespace

TEST(SpeedLimiter, SeededTreesKeepEveryWindowAndFillThem) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Simulation sim(seed, true);
        sim.Run();
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(sim.faults.empty()) << sim.faults.front();
    }
    // Without give-backs the same members leave their windows partly unread.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " without give-backs");
        Simulation sim(seed, false);
        sim.Run();
        // Unread bytes stay booked here, and a read takes on average about 5/8 of a grant, so
        // subtrees miss the 97 % mark.
        EXPECT_FALSE(sim.faults.empty());
    }
}

// 16 pool threads ask and give back while the main thread ticks the tree, members join and leave
// and a child limiter moves in and out of the tree.
TEST(ThreadedSpeedLimiter, PoolThreadsAskWhileTheTreeChanges) {
    auto root = Limiter(2'000'000);
    auto queueA = Limiter(800'000, root), queueB = Limiter(900'000, root);
    auto roaming = Limiter(300'000, root);
    std::vector<std::shared_ptr<SpeedLimiter>> homes = {queueA, queueB, roaming};
    constexpr int kWorkers = 16, kAsks = 2000;

    Platform::ThreadPool::Options options;
    options.baseThreads = kWorkers;
    options.fixedSize = true;
    Platform::ThreadPool pool(options);
    std::atomic<int> running{kWorkers};
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::atomic<int64_t> granted{0};
    for (int w = 0; w < kWorkers; ++w) {
        auto home = homes[w % homes.size()];
        auto m = Join(home, 64 * 1024);
        pool.Queue([&, home, m, w] {
            std::mt19937 rng(static_cast<uint32_t>(w));
            // Each worker makes at least 2000 asks and goes on until frame 300 sets stop, so the
            // tree keeps changing while all of them ask.
            for (int i = 0; i < kAsks || !stop; ++i) {
                int32_t grant = home->GetQuota(m.get(), kMax);
                if (grant < 0 || grant > m->BufferLength()) ++faults;
                granted += grant;
                int32_t readBytes = grant == 0 ? 0 : std::uniform_int_distribution<int32_t>(0, grant)(rng);
                home->ReturnQuota(m.get(), grant - readBytes);
                if (grant == 0) std::this_thread::yield();
            }
            --running;
        });
    }
    std::mt19937 rng(99);
    std::vector<std::shared_ptr<Member>> extras;
    for (int frame = 0; running > 0; ++frame) {
        if (frame == 300) stop = true;
        root->Tick(0.016f);
        if (frame % 3 == 0) extras.push_back(Join(homes[frame % homes.size()]));
        if (frame % 5 == 0 && !extras.empty()) {
            auto m = extras.front();
            // homes keeps the limiter alive, so the member's weak link can still be followed here.
            m->SpeedLimit()->RemveSpeedRestricted(m.get());
            extras.erase(extras.begin());
        }
        if (frame % 7 == 0) roaming->SpeedLimit(roaming->SpeedLimit() ? nullptr : root);
        // -1 and 0 switch the root to unlimited; the other values raise or lower its limit in the
        // middle of a window.
        if (frame % 11 == 0) root->Speed(std::uniform_int_distribution<int32_t>(-1, 3'000'000)(rng));
        // Speeds are set only by this thread, so the two separate reads refer to the same limit
        // even while workers move quota.
        if (root->BufferLength() > root->Speed()) ++faults;  // a lowered speed may leave it below 0
        // These speeds stay as created, so the stricter range from 0 to Speed must hold for them.
        for (const auto& l : {queueA, queueB, roaming})
            if (l->BufferLength() < 0 || l->BufferLength() > l->Speed()) ++faults;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The jobs hold references to counters declared after the pool, which are destroyed before it,
    // so the pool is shut down while they still exist.
    pool.Shutdown();
    EXPECT_EQ(faults, 0);
    EXPECT_GT(granted, 0);
}
