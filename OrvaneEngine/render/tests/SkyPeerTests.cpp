// The sky model against its Python reference: the star-table fixtures the peer writes, and the
// scattering terms for a table of settings (ours within 1e-5 relative of the peer's doubles).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "OrvaneEngine/render/Sky/StarField.h"
#include "RenderPipelineDoubles.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace OrvaneEngine;

namespace {

// Checks the C++ sky code against a Python script run as a separate process. One test lets the
// script write star tables and builds meshes from them; the other sends the script a line of
// settings per row and compares the numbers it prints with the manager's own. Both exchange data
// through a scratch directory that is removed once the results are in memory, and each run's exit
// status is checked before its output is trusted. Rows and columns are matched by position alone,
// so their order has to agree on both sides.
std::string Peer() { return std::string(ORVANE_SOURCE_DIR) + "/tests/peers/sky.py"; }

class SkyPeerTest : public RenderTest::Fixture {
protected:
    void TearDown() override {
        // The term test creates a manager, which registers itself in this static pointer; clearing
        // it keeps it from reaching the next test.
        NeluManager::instance = nullptr;
        Fixture::TearDown();
    }
};

}  // namespace

TEST_F(SkyPeerTest, StarFixturesGiveTheFilteredStarsOrNone) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    auto dir = OrvaneTest::ScratchDir("sky_stars");
    // Starts as a failure value, so a run that never reports a status can't pass for success.
    int status = -1;
    OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote(Peer()) + " stars " + OrvaneTest::Quote((dir / "full").string()),
                    &status);
    ASSERT_EQ(status, 0);
    OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote(Peer()) + " short " + OrvaneTest::Quote((dir / "short").string()),
                    &status);
    ASSERT_EQ(status, 0);
    // Both files are read into memory before the directory is deleted below.
    const auto full = OrvaneTest::ReadFile(dir / "full");
    const auto shortTable = OrvaneTest::ReadFile(dir / "short");
    std::filesystem::remove_all(dir);
    auto mesh = StarField::BuildMesh(full, 1.5f);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount(), 3 * 4);  // three bright, finite stars; faint, bright and NaN left out
    // The side of a quad is the size argument times 9.9, here 14.85.
    EXPECT_NEAR((mesh->vertices()[0] - mesh->vertices()[1]).Magnitude(), 1.5f * 9.9f, 1e-3f);
    EXPECT_EQ(mesh->bounds().size(), Platform::Vec3::one * 2000000000.0f);
    EXPECT_FALSE(StarField::BuildMesh(shortTable, 1));
}

TEST_F(SkyPeerTest, ScatteringTermsMatchThePeer) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    struct Settings {
        float hour, rayleigh, mie, g, tr, tg, tb, gr, gg, gb;
        bool linear, hdr;
    };
    // The rows cover all four combinations of the two flags, an anisotropy of 0, tints at 0 and 1,
    // and both ends of the day with no Rayleigh scattering.
    const Settings table[] = {
        {12, 1, 1, 0.76f, 0.5f, 0.5f, 0.5f, 0.369f, 0.349f, 0.341f, false, true},
        {7, 2.5f, 0.4f, 0.2f, 0.1f, 0.9f, 0.3f, 0.2f, 0.4f, 0.6f, true, true},
        {17.5f, 0.6f, 3, 0.95f, 1, 0, 0.7f, 0.5f, 0.5f, 0.5f, true, false},
        {5.8f, 1.3f, 0.1f, 0, 0.25f, 0.75f, 1, 0.9f, 0.1f, 0.3f, false, false},
        {0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.369f, 0.349f, 0.341f, false, true},  // no Rayleigh: no NaN
        {24, 0, 2, 0.9f, 0.3f, 0.3f, 0.3f, 0.369f, 0.349f, 0.341f, true, true},
    };
    auto sky = Platform::SceneObject::Create("Sky");
    auto sunObj = Platform::SceneObject::Create("Directional Light");
    auto mgr = sky->AddComponent<NeluManager>();
    // Assigned directly, so the test doesn't depend on the lookup by name. Without a sun the
    // manager returns a fixed direction and the hour column would have no effect.
    mgr->SunLight = sunObj;
    std::string input;
    std::vector<std::vector<double>> ours;
    char line[512];
    for (const Settings& s : table) {
        mgr->RayleighScattering = s.rayleigh;
        mgr->MieScattering = s.mie;
        mgr->SunAnisotropyFactor = s.g;
        mgr->SkyTint = {s.tr, s.tg, s.tb, 1};
        mgr->GroundColor = {s.gr, s.gg, s.gb, 1};
        mgr->LinearSpace = s.linear;
        mgr->SkyboxHDR = s.hdr;
        mgr->Timeline = s.hour;
        mgr->RefuseEnvironment();
        // Nine significant digits are enough to restore a 32-bit float exactly, so both sides
        // start from the same inputs. The sun's height is sent in place of the hour, which spares
        // the peer the sun placement.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %d\n", mgr->SunDir().y, s.rayleigh,
                      s.mie, s.g, s.tr, s.tg, s.tb, s.gr, s.gg, s.gb, s.linear ? 1 : 0, s.hdr ? 1 : 0);
        input += line;
        const auto br = mgr->BetaR(), mc = mgr->mieConst(), ph = mgr->miePhase_g(), bt = mgr->bottomTint();
        // These fourteen values must keep the order of the peer's output columns and of the names
        // array below.
        ours.push_back({br.x, br.y, br.z, mc.x, mc.y, mc.z, ph.x, ph.y, ph.z, mgr->DayTime(), mgr->SunsetTime(), bt.x, bt.y, bt.z});
    }
    auto dir = OrvaneTest::ScratchDir("sky_terms");
    OrvaneTest::WriteFile(dir / "in.txt", std::vector<uint8_t>(input.begin(), input.end()));
    int status = -1;
    // The input arrives through a redirect, so the command has to pass through a shell, and the
    // paths are quoted for it.
    const std::string out = OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote(Peer()) + " terms < " +
                                                OrvaneTest::Quote((dir / "in.txt").string()),
                                            &status);
    // Removed before the status check, because a failing ASSERT returns at once and would leave
    // the directory behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0);
    std::istringstream lines(out);
    const char* names[] = {"betaR.x", "betaR.y", "betaR.z", "mieConst.x", "mieConst.y", "mieConst.z", "miePhase_g.x",
                           "miePhase_g.y", "miePhase_g.z", "DayTime", "SunsetTime", "bottom.r", "bottom.g", "bottom.b"};
    for (size_t row = 0; row < ours.size(); ++row) {
        std::string text;
        // Stops at a missing line; going on would compare rows with nothing.
        ASSERT_TRUE(std::getline(lines, text)) << "row " << row;
        std::istringstream values(text);
        for (size_t i = 0; i < ours[row].size(); ++i) {
            double theirs = 0;
            // Stream extraction doesn't accept the text nan, so a NaN printed by the peer stops
            // the test here.
            ASSERT_TRUE(values >> theirs);
            EXPECT_FALSE(std::isnan(ours[row][i])) << names[i] << " row " << row;
            // The absolute term covers expected values at or near 0, such as a clamped sunset. It
            // also dominates for small ones: for a beta of 0.0058 the relative part is only
            // 5.8e-8.
            EXPECT_LE(std::fabs(ours[row][i] - theirs), 1e-5 * std::fabs(theirs) + 1e-7) << names[i] << " row " << row;
        }
    }
}
