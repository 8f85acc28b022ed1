/*
 * Drives the block window with chosen centres and compares the load, unload, show and hide calls
 * it makes with worked expectations. Streamed pairs a 20 x 20 window with a Recorder, whose Take
 * empties the log, so an assertion sees just the events since the previous Take. FakeTerrain
 * decides which blocks may load. The camera tests check the footprint against a separate geometric
 * reference, InQuad and ExpectedKept. Several tests also read or set the window's public fields,
 * so they depend on those as well as on the callbacks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneEngine/scene/Streaming/BlockStateUtils.h"
#include "OrvaneEngine/scene/Streaming/CheckBlockInCamera.h"
#include "OrvaneEngine/scene/Streaming/OVRectInt.h"
#include "OrvaneEngine/scene/Streaming/Pos2L.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Plane.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;
using Platform::Camera;
using Platform::Quat;
using Platform::Ref;
using Platform::Vec3;

namespace {

// Records the window's callbacks as "load u,v", "unload u,v", "show u,v", "hide u,v".
struct Recorder {
    std::vector<std::string> events;
    // The lambdas capture this, so the recorder must stay at its address while the window can call
    // back. Copying a Streamed would leave the copy's window writing into the first one's
    // recorder.
    void Attach(BlockStateUtils& w) {
        w.loadBlock = [this](Pos2L p) { events.push_back("load " + Key(p)); };
        w.unloadBlock = [this](Pos2L p) { events.push_back("unload " + Key(p)); };
        w.setBlockVisible = [this](Pos2L p, bool on) { events.push_back((on ? "show " : "hide ") + Key(p)); };
    }
    static std::string Key(Pos2L p) { return std::to_string(p.u) + "," + std::to_string(p.v); }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
    // Matches at the start of an event only. The comma matters when one column is meant: "load 1,"
    // counts column 1, while "load 1" would count columns 10 to 19 as well.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

// A set forgets order and would merge duplicates, so tests that care about order compare the
// recorded events instead.
std::set<std::pair<int, int>> Tracked(const BlockStateUtils& w) {
    std::set<std::pair<int, int>> out;
    for (const auto& b : w.m_listBlock) out.insert({b.pos.u, b.pos.v});
    return out;
}
// Both bounds are inclusive: Square(8, 12, 8, 12) holds 5 x 5 = 25 blocks.
std::set<std::pair<int, int>> Square(int u0, int u1, int v0, int v1) {
    std::set<std::pair<int, int>> out;
    for (int u = u0; u <= u1; ++u)
        for (int v = v0; v <= v1; ++v) out.insert({u, v});
    return out;
}

// A 20 x 20 grid of 1000-unit blocks from (0, 0), edge 5, centre at block (10, 10).
struct Streamed {
    BlockStateUtils w;
    Recorder rec;
    explicit Streamed(int range = 5) {
        w.Init(1000, 0, 0, 20, 20, range);
        rec.Attach(w);
    }
    // By default there is neither a camera footprint nor a terrain gate, so the whole window is
    // tracked and its loads are issued within the one call.
    void At(float x, float z, const Ref<Camera>& cam = {}, ITerrainManager* terrain = nullptr) {
        w.UpdateBlock(x, 0, z, cam, terrain);
    }
};

// Answers readiness from a set the test edits between updates; the sizes and counts repeat the
// grid that Streamed sets up.
struct FakeTerrain : ITerrainManager {
    std::set<std::pair<int, int>> ready;
    float GetHeight(float, float) override { return 0; }
    float GetInterpolatedHeight(float, float) override { return 0; }
    bool CheckBlockIsOK(int32_t u, int32_t v) override { return ready.count({u, v}) != 0; }
    // Decodes the id and asks the same set, so the window gets one answer whichever overload it
    // calls.
    bool CheckBlockIsOK(int64_t id) override {
        auto p = Pos2L::IDToPos(id);
        return CheckBlockIsOK(p.u, p.v);
    }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 0; }
    float GetBlockSize() override { return 1000; }
    int32_t GetLoadRange() override { return 5; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 20; }
    int32_t GetBlockNumZ() override { return 20; }
    int32_t GetAllBlockNum() override { return 400; }
};

class BlockWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Player::Reset();
        Platform::Application::Reset();
    }
    void TearDown() override { Platform::Player::Reset(); }

    static Ref<Camera> MakeCamera(const Vec3& position, const Quat& rotation) {
        auto o = Platform::SceneObject::Create("Cam");
        o->transform()->position(position);
        o->transform()->rotation(rotation);
        return o->AddComponent<Camera>();
    }
};

}  // namespace

TEST_F(BlockWindow, ExamplesOfTheWindowAndItsTypes) {
    struct Example {
        const char* name;
        std::function<void()> check;
    };
    const Example examples[] = {
        {"edge 5 around (10, 10) is 8..12",
         [] {
             Streamed s(5);
             s.At(10500, 10500);
             // An odd edge spreads evenly: two blocks on each side of block 10.
             EXPECT_EQ(Tracked(s.w), Square(8, 12, 8, 12));
         }},
        {"edge 6 around (10, 10) is 8..13",
         [] {
             Streamed s(6);
             s.At(10500, 10500);
             // An even edge has no middle block; the extra column and row go to the high side, two
             // below 10 and three above.
             EXPECT_EQ(Tracked(s.w), Square(8, 13, 8, 13));
             // Nearest to the shifted centre (11, 11) first.
             EXPECT_EQ(s.rec.events.front(), "load 11,11");
         }},
        {"SetRange(0) and SetRange(1) give edge 1",
         [] {
             for (int r : {0, 1, -7}) {
                 BlockStateUtils w;
                 w.SetRange(r);
                 EXPECT_EQ(w.GetRange(), 1) << r;
             }
         }},
        {"x = -999 is column 0, x = -1000 column -1",
         [] {
             BlockStateUtils w;
             w.Init(1000, -5, -5, 10, 10, 1);
             w.UpdateBlock(-999, 0, 0, {}, nullptr);
             // The expected columns are those of truncation toward zero; rounding down would put
             // -999 in column -1.
             EXPECT_EQ(w.m_nLastPosX, 0);
             w.UpdateBlock(-1000, 0, 0, {}, nullptr);
             EXPECT_EQ(w.m_nLastPosX, -1);
         }},
        {"the id of (1, -1) and back",
         [] {
             const Pos2L p(1, -1);
             // u fills the high 32 bits and v the low 32. The -1 must enter as 0xFFFFFFFF without
             // sign extension, or it would overwrite the half that holds u.
             EXPECT_EQ(static_cast<uint64_t>(p.id), 0x00000001FFFFFFFFull);
             EXPECT_EQ(Pos2L::IDToPos(p.id), p);
             EXPECT_EQ(Pos2L::IDToPos(Pos2L::PosToID(-3, 7)), Pos2L(-3, 7));
             EXPECT_EQ(p.ToString(), "Pos2L[1,-1]");
             EXPECT_EQ(p.ToShortString(), "TD_1_-1");
             EXPECT_TRUE(Pos2L::Zero.Equals(Pos2L(0, 0)));
             // Half-open on both axes.
             EXPECT_TRUE(Pos2L(-2, 1).CheckIn(0, 0, 2));
             EXPECT_FALSE(Pos2L(2, 1).CheckIn(0, 0, 2));
             EXPECT_FALSE(Pos2L(0, 2).CheckIn(0, 0, 2));
         }},
        {"OVRectInt(0, 0, 7, 7) holds (7, 7), not (8, 0)",
         [] {
             const OVRectInt r(0, 0, 7, 7);
             // The far edge counts as inside: start 0 plus extent 7 reaches 7, which makes eight
             // columns. The rectangle starting at (7, 7) therefore overlaps in that single cell.
             EXPECT_TRUE(r.Contains(7, 7));
             EXPECT_FALSE(r.Contains(8, 0));
             EXPECT_TRUE(r.Overlaps(OVRectInt(7, 7, 3, 3)));
             EXPECT_FALSE(r.Overlaps(OVRectInt(8, 0, 3, 3)));
             const OVRectInt wide(2147483000, 0, 100000, 1);  // saturates instead of wrapping
             // 2147483000 + 100000 lies beyond the int32 maximum of 2147483647, so the far edge
             // stops at that maximum.
             EXPECT_EQ(wide.xMax, std::numeric_limits<int32_t>::max());
         }},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.name);
        e.check();
    }
}

TEST_F(BlockWindow, MovingOneBlockHidesAColumnAndRequestsTheNewOneNearestFirst) {
    Streamed s(5);
    s.At(10500, 10500);
    // The first update finds nothing tracked, so all 5 x 5 blocks are requested.
    EXPECT_EQ(s.rec.Count("load "), 25);
    s.rec.Take();
    // The centre moves from column 10 to 11, so the window goes from 8..12 to 9..13 while its rows
    // stay the same.
    s.At(11500, 10500);
    const std::vector<std::string> want = {
        // Column 8 leaves in tracked order, then the oldest of the five leaves the cache.
        "hide 8,8", "hide 8,9", "hide 8,10", "hide 8,11", "hide 8,12",
        // Column 13, nearest to (11, 10) first; ties by position.
        "load 13,10", "load 13,9", "load 13,11", "load 13,8", "load 13,12", "unload 8,8"};
    EXPECT_EQ(s.rec.Take(), want);  // column 12 receives nothing
    // Five blocks were hidden and one was given up, which leaves four in the cache.
    EXPECT_EQ(s.w.m_listUnload.size(), 4u);
    EXPECT_TRUE(s.w.IsIdle());

    // Back again: the four still cached are shown without a new load; (8, 8) loads anew.
    s.At(10500, 10500);
    auto back = s.rec.Take();
    EXPECT_EQ(std::count(back.begin(), back.end(), "show 8,9"), 1);
    EXPECT_EQ(std::count(back.begin(), back.end(), "show 8,12"), 1);
    EXPECT_EQ(std::count(back.begin(), back.end(), "load 8,9"), 0);
    EXPECT_EQ(std::count(back.begin(), back.end(), "load 8,8"), 1);
    EXPECT_EQ(std::count(back.begin(), back.end(), "hide 13,10"), 1);
    // (13, 10) was requested before (13, 8), yet (13, 8) is the one given up: age in the cache
    // follows the order of hiding, not that of loading.
    EXPECT_EQ(std::count(back.begin(), back.end(), "unload 13,8"), 1);  // fifth into the cache
    EXPECT_EQ(Tracked(s.w), Square(8, 12, 8, 12));

    // Within the block a new whole unit recomputes; the same unit does not.
    s.At(10501, 10500);
    // Both coordinates shorten to the whole units of the call before, 10501 and 10500. No events
    // are expected from either call, since the centre block has not changed; the stored position
    // shows which unit was last used.
    s.At(10501.5f, 10500.9f);
    EXPECT_TRUE(s.rec.events.empty());
    EXPECT_EQ(s.w.CameraPosX, 10501);
}

TEST_F(BlockWindow, RangeRectangleAndLifecycle) {
    {
        // Blocks outside the rectangle are never requested: a corner of the grid.
        Streamed s(5);
        // The centre is block (0, 0), so the window would be -2..2 on both axes; clipping to the
        // grid leaves 0..2.
        s.At(500, 500);
        EXPECT_EQ(Tracked(s.w), Square(0, 2, 0, 2));
    }
    {
        // A changed edge resets the last block so the next update recomputes.
        Streamed s(5);
        s.At(10500, 10500);
        EXPECT_FALSE(s.w.NeedResetBlock());
        s.w.SetRange(3);
        EXPECT_TRUE(s.w.NeedResetBlock());
        s.At(10500, 10500);
        EXPECT_EQ(Tracked(s.w), Square(9, 11, 9, 11));
        // Setting the edge it already has must not force a recomputation.
        s.w.SetRange(3);
        EXPECT_FALSE(s.w.NeedResetBlock());
    }
    {
        // A huge edge is clamped to 64 with one warning.
        Platform::LogCapture cap;
        // The capture has to exist before Init, because Init gives the first of the two warnings
        // and SetRange the second.
        BlockStateUtils w;
        w.Init(1000, 0, 0, 10, 10, 100000);
        EXPECT_EQ(w.GetRange(), 64);
        w.SetRange(5000);
        EXPECT_EQ(w.GetRange(), 64);
        EXPECT_EQ(cap.Count(Platform::LogType::Warning), 2);
    }
    {
        // Before Init the step only issues what is queued; Clear forgets without callbacks.
        BlockStateUtils w;
        Recorder rec;
        rec.Attach(w);
        w.UpdateBlock(500, 0, 500, {}, nullptr);
        EXPECT_FALSE(w.IsOK());
        EXPECT_TRUE(w.m_listBlock.empty());
        // A block queued by hand is issued by the next update even though the window has no grid
        // yet.
        w.LoadOne(3, 4);
        EXPECT_EQ(w.GetWaitLoadCount(), 1);
        w.UpdateBlock(500, 0, 500, {}, nullptr);
        EXPECT_EQ(rec.Take(), std::vector<std::string>{"load 3,4"});
        w.Init(1000, 0, 0, 10, 10, 3);
        w.UpdateBlock(5500, 0, 5500, {}, nullptr);
        // The loads of this update are thrown away so that an event seen after Clear could only
        // come from Clear.
        rec.Take();
        w.Clear();
        EXPECT_TRUE(rec.events.empty());
        EXPECT_FALSE(w.IsOK());
        EXPECT_TRUE(w.NeedResetBlock());
        EXPECT_TRUE(w.m_listBlock.empty() && w.m_listLoad.empty() && w.m_listUnload.empty());
    }
    {
        // A negative cache keeps nothing instead of looping on an empty list.
        Streamed s(3);
        s.w.m_nCacheNum = -1;
        s.At(10500, 10500);
        s.At(11500, 10500);
        EXPECT_TRUE(s.w.m_listUnload.empty());
        // Going from 9..11 to 10..12 drops the three blocks of column 9, and with no cache all
        // three unload at once.
        EXPECT_EQ(s.rec.Count("unload "), 3);
    }
}

TEST_F(BlockWindow, TerrainGateHoldsABlockUntilItsTerrainIsLoaded) {
    Streamed s(3);
    FakeTerrain terrain;
    terrain.ready = {{10, 10}};
    s.At(10500, 10500, {}, &terrain);
    // All nine blocks are tracked, but the gate lets through just the ready one; the other eight
    // stay queued.
    EXPECT_EQ(s.rec.Take(), std::vector<std::string>{"load 10,10"});
    EXPECT_EQ(s.w.GetWaitLoadCount(), 8);
    s.At(10500, 10500, {}, &terrain);  // nothing more is ready
    EXPECT_TRUE(s.rec.events.empty());
    terrain.ready.insert({9, 9});
    terrain.ready.insert({11, 11});
    s.At(10500, 10500, {}, &terrain);
    EXPECT_EQ(s.rec.Take().size(), 2u);  // every ready entry in one call
    EXPECT_EQ(s.w.GetWaitLoadCount(), 6);
    // A waiting block that leaves the window never loads and never unloads.
    s.At(13500, 10500, {}, &terrain);
    // Each jump is three blocks, as wide as the window, so 9..11, 12..14 and 15..17 share no
    // column and every earlier block has to leave.
    s.At(16500, 10500, {}, &terrain);
    EXPECT_EQ(s.rec.Count("load 9,"), 0);
    EXPECT_EQ(s.rec.Count("unload 9,"), 1);  // (9, 9) had loaded
    // (9, 10) was queued but its load was never issued, so the receiver must not be told to unload
    // something it has not seen.
    EXPECT_EQ(s.rec.Count("unload 9,10"), 0);
}

TEST_F(BlockWindow, PreloadPlaceAndCheckNeedLoad) {
    Streamed s(3);
    s.At(10500, 10500);
    s.rec.Take();
    // Both coordinates still fall in block (10, 10), the centre of the last update.
    EXPECT_FALSE(s.w.CheckNeedLoad(10900, 0, 10100));  // the last block
    EXPECT_TRUE(s.w.CheckNeedLoad(11500, 0, 10500));
    EXPECT_FALSE(s.w.CheckNeedLoad(25500, 0, 25500));  // its window lies outside the grid
    // The place is the current centre, whose blocks are already tracked, so there is nothing to
    // request.
    EXPECT_EQ(s.w.PreloadPlace(10500, 0, 10500, nullptr), 0);

    // Preloading around (15, 15) issues its nine blocks at once and keeps the last block.
    EXPECT_EQ(s.w.PreloadPlace(15500, 0, 15500, nullptr), 9);
    EXPECT_EQ(s.rec.Count("load "), 9);
    // The stored centre must stay at the player's block; moving it here would make the next update
    // treat the preloaded place as the current one.
    EXPECT_EQ(s.w.m_nLastPosX, 10);
    // The preloaded blocks now count as tracked, so asking about the same place again reports no
    // need to load.
    EXPECT_FALSE(s.w.CheckNeedLoad(15500, 0, 15500));
    s.rec.Take();
    // The next recomputation, still around (10, 10), drops them.
    s.At(10600, 10500);
    // The prefix covers columns 14 to 16 and also 10 and 11, so a count of exactly nine shows too
    // that the blocks around the player in those two columns stayed visible.
    EXPECT_EQ(s.rec.Count("hide 1"), 9);
    // Nine blocks enter a cache that keeps four, so five unload.
    EXPECT_EQ(s.rec.Count("unload "), 5);
    s.w.m_nRange = 0;  // as Init may leave it; SetRange never goes below 1
    EXPECT_EQ(s.w.PreloadPlace(3500, 0, 3500, nullptr), 0);
}

TEST_F(BlockWindow, NonFiniteAndHugeCentres) {
    Streamed s(3);
    s.At(10500, 10500);
    s.rec.Take();
    const auto before = Tracked(s.w);
    Platform::LogCapture cap;
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        // Each bad value is tried on either axis, four calls in all, yet one warning is expected:
        // a centre that stays bad must not fill the log every frame.
        s.At(bad, 10500);
        s.At(10500, bad);
    }
    // A centre that is not finite leaves the window as it was; it neither clears it nor moves it.
    EXPECT_EQ(Tracked(s.w), before);
    EXPECT_TRUE(s.rec.events.empty());
    EXPECT_EQ(cap.Count(Platform::LogType::Warning), 1);
    EXPECT_FALSE(s.w.CheckNeedLoad(std::nanf(""), 0, 0));
    EXPECT_EQ(s.w.PreloadPlace(std::nanf(""), 0, 0, nullptr), 0);

    // 1e30 saturates: a block far outside the grid, so everything leaves and nothing loads.
    s.At(1e30f, -1e30f);
    // Converting an out-of-range float to an integer is undefined in C++, so the clamp has to come
    // before the conversion.
    EXPECT_EQ(s.w.m_nLastPosX, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(s.w.m_nLastPosZ, std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(s.w.m_listBlock.empty());
    EXPECT_EQ(s.rec.Count("load "), 0);
    // Edges of the int32 range with a grid there.
    BlockStateUtils edge;
    // The grid is the last two columns of the int32 range. An edge of 5 around the maximum would
    // end two columns past it, so a wrapping bound or loop counter would miss these blocks or
    // never finish.
    edge.Init(1, std::numeric_limits<int32_t>::max() - 1, 0, 2, 1, 5);
    edge.UpdateBlock(1e30f, 0, 0, {}, nullptr);
    EXPECT_EQ(Tracked(edge).size(), 2u);
}

// --- the camera footprint ---

namespace {
// Crossing-number point-in-polygon over the footprint quad, borders inside.
bool InQuad(const CheckBlockInCamera& c, float x, float z) {
    // The four points have to run round the quad in order; swapping two neighbours would make the
    // outline cross itself and change the answer.
    const Vec3 q[4] = {c.m_vPos1, c.m_vPos2, c.m_vPos3, c.m_vPos4};
    bool in = false;
    // j trails i by one and starts at 3, so the first edge closes the outline from the last corner
    // to the first.
    for (int i = 0, j = 3; i < 4; j = i++) {
        const Vec3 &a = q[i], &b = q[j];
        // Twice the signed area of the triangle a, b, point: zero on the line through the edge. It
        // grows with the length of the edge, so the tolerance below is scaled by that length.
        const float cross = (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x);
        const bool onSeg = std::fabs(cross) < 1e-3f * std::max(1.f, std::fabs(b.x - a.x) + std::fabs(b.z - a.z)) &&
                           x >= std::min(a.x, b.x) - 1e-3f && x <= std::max(a.x, b.x) + 1e-3f &&
                           z >= std::min(a.z, b.z) - 1e-3f && z <= std::max(a.z, b.z) + 1e-3f;
        if (onSeg) return true;
        // Flips for each edge crossed by a ray toward +x. Comparing both ends with the same strict
        // test counts a shared corner once and skips level edges, so the division by b.z - a.z is
        // never by zero.
        if ((a.z > z) != (b.z > z) && x < (b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x) in = !in;
    }
    return in;
}
// The reference answer for one block: keep it if the footprint holds its centre, a corner or one
// of a grid of sample points. The samples are for a footprint small enough to lie between those
// five points.
bool ExpectedKept(const CheckBlockInCamera& c, int u, int v, float size) {
    const float x0 = u * size, z0 = v * size;
    const float pts[5][2] = {{x0 + size / 2, z0 + size / 2}, {x0, z0}, {x0 + size, z0}, {x0 + size, z0 + size}, {x0, z0 + size}};
    for (const auto& p : pts)
        if (InQuad(c, p[0], p[1])) return true;
    // From twice the block size upward the five points decide alone.
    if (c.m_fRange >= 2 * size) return false;
    // A smaller footprint gets a finer grid. With size 1000 and range 500, k is 4, then 12 samples
    // a side about 83 units apart; with range 1500, k is 1, raised to 2, then 6 a side. The cap of
    // 32 allows at most 96 a side.
    int k = std::min(32, static_cast<int>(2 * size / c.m_fRange));
    k = (k < 3 ? 2 : k) * 3;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            if (InQuad(c, x0 + i * size / k, z0 + j * size / k)) return true;
    return false;
}
}  // namespace

TEST_F(BlockWindow, FootprintKeepsExactlyTheBlocksItTouches) {
    struct Row {
        const char* name;
        Vec3 position;
        Vec3 euler;
        bool ortho;
        float far;
    };
    const Row rows[] = {
        {"tilted perspective", {10300, 400, 10700}, {35, 20, 0}, false, 2500},
        {"steep perspective, turned", {10500, 900, 10500}, {70, 200, 0}, false, 3000},
        {"tilted orthographic", {10200, 600, 10900}, {50, -60, 0}, true, 4000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto cam = MakeCamera(r.position, Quat::Euler(r.euler));
        cam->orthographic = r.ortho;
        cam->orthographicSize = 800;
        cam->farClipPlane = r.far;
        Streamed s(9);
        s.w.SetOffect(-500, 250);  // a grid origin away from the world's
        s.At(r.position.x, r.position.z, cam);
        ASSERT_TRUE(s.w.m_CheckBlock);
        const CheckBlockInCamera& c = *s.w.m_CheckBlock;
        // A degenerate footprint keeps every block, which would make the comparison below
        // meaningless.
        ASSERT_FALSE(c.IsDegenerate());
        // The ground point under the view's centre lies in the footprint.
        float enter = 0;
        const auto ray = cam->ViewportPointToRay({0.5f, 0.5f, 0});
        ASSERT_TRUE(Platform::Plane(Vec3::up, Vec3::zero).Raycast(ray, enter));
        const Vec3 seen = ray.GetPoint(enter);
        // The footprint is in grid coordinates, so the world point needs the same shift that was
        // passed to SetOffect.
        EXPECT_TRUE(InQuad(c, seen.x - 500, seen.z + 250));
        const auto kept = Tracked(s.w);
        int expected = 0;
        // The centre is read back from the window, so the loop covers the same 9 x 9 blocks
        // whatever the shift did to it.
        const int cu = s.w.m_nLastPosX, cv = s.w.m_nLastPosZ;
        for (int u = cu - 4; u <= cu + 4; ++u)
            for (int v = cv - 4; v <= cv + 4; ++v) {
                if (!s.w.m_Rect.Contains(u, v)) continue;
                const bool want = ExpectedKept(c, u, v, 1000);
                expected += want;
                EXPECT_EQ(kept.count({u, v}) == 1, want) << u << "," << v;
            }
        // At least one block kept and at least one dropped: a footprint that accepted or refused
        // everything would fail here.
        EXPECT_GT(expected, 0);
        EXPECT_LT(static_cast<size_t>(expected), Square(cu - 4, cu + 4, cv - 4, cv + 4).size());
        // Without a camera the test is dropped and the window fills.
        s.At(r.position.x + 1, r.position.z);
        EXPECT_FALSE(s.w.m_CheckBlock);
        EXPECT_EQ(Tracked(s.w).size(), 81u);
    }
}

TEST_F(BlockWindow, SmallFootprintInsideOneBlockIsFound) {
    auto cam = MakeCamera({5400, 30, 5300}, Quat::Euler(50, 30, 0));
    cam->farClipPlane = 80;
    CheckBlockInCamera c(cam);
    c.Update(0, 0, 0);
    ASSERT_FALSE(c.IsDegenerate());
    // The footprint must be much smaller than the block. By the rule in ExpectedKept, a range
    // below 200 gives at least 30 samples a side, at most about 33 units apart.
    ASSERT_LT(c.m_fRange, 200);
    // The centre and a corner of block (5, 5) lie outside, so those points cannot be what makes
    // CheckBlockIn accept it.
    EXPECT_FALSE(c.IsInside(5500, 5500));
    EXPECT_FALSE(c.IsInside(5000, 5000));
    EXPECT_TRUE(c.CheckBlockIn(5, 5, 1000));  // through the sample grid
    EXPECT_FALSE(c.CheckBlockIn(4, 5, 1000));
    EXPECT_FALSE(c.CheckBlockIn(5, 6, 1000));
}

// Looking straight down gives a degenerate footprint, which must count as "keep all" on every
// frame; otherwise blocks would flicker as the camera moves.
TEST_F(BlockWindow, CameraLookingStraightDownKeepsAFullStableWindow) {
    auto cam = MakeCamera({10500, 800, 10500}, Quat::Euler(90, 0, 0));
    Streamed s(6);
    for (int frame = 0; frame < 30; ++frame) {
        // Each frame moves one whole unit, which recomputes the window, but 10500 to 10529 stays
        // in column 10, so no block should change.
        cam->transform()->position({10500.f + frame, 800, 10500});
        s.At(10500.f + frame, 10500, cam);
        // Only the first frame may load; whatever is recorded after it fails the last check.
        if (frame == 0) s.rec.Take();
    }
    ASSERT_TRUE(s.w.m_CheckBlock);
    EXPECT_TRUE(s.w.m_CheckBlock->IsDegenerate());
    EXPECT_EQ(Tracked(s.w), Square(8, 13, 8, 13));
    EXPECT_TRUE(s.rec.events.empty());
}

TEST_F(BlockWindow, FootprintPrimitives) {
    struct Tri {
        Vec3 p, k, l, m;
        bool in;
    };
    const Tri tris[] = {
        {{1, 0, 1}, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}, true},
        {{0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}, true},   // a corner
        {{2, 0, 2}, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}, true},   // on the long edge
        {{3, 0, 3}, {0, 0, 0}, {4, 0, 0}, {0, 0, 4}, false},
        {{1, 0, 1}, {0, 0, 0}, {2, 0, 2}, {4, 0, 4}, false},  // zero area
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false},
    };
    // The two flat triangles are refused even though the tested point lies on them, so a collapsed
    // footprint cannot claim a block by touching it.
    for (const Tri& t : tris) EXPECT_EQ(CheckBlockInCamera::PointInTriangle(t.p, t.k, t.l, t.m), t.in) << t.p.ToString();

    const Vec3 n{0, 1, 0}, o{0, 0, 0};
    // From height 5, falling 3 for each 1 along z, the line meets the plane after 5/3 steps, at z
    // = 1 + 5/3.
    EXPECT_TRUE(CheckBlockInCamera::GetIntersectWithLineAndPlane({1, 5, 1}, {0, -3, 1}, n, o) == Vec3(1, 0, 1 + 5.f / 3));
    // Parallel, or a direction too short to have one: no finite point, the start is returned.
    EXPECT_TRUE(CheckBlockInCamera::GetIntersectWithLineAndPlane({1, 5, 1}, {1, 0, 0}, n, o) == Vec3(1, 5, 1));
    EXPECT_TRUE(CheckBlockInCamera::GetIntersectWithLineAndPlane({1, 5, 1}, {0, 1e-6f, 0}, n, o) == Vec3(1, 5, 1));

    // Without a camera nothing is built; an unbuilt or zero-range footprint keeps every block.
    CheckBlockInCamera none;
    none.Update(0, 0, 100);
    EXPECT_TRUE(none.IsDegenerate());
    EXPECT_TRUE(none.CheckBlockIn(3, 3, 1000));
}
