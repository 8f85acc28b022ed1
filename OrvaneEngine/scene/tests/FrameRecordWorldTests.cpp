// The sample world's frames recorded twice around Player::Reset: the same canonical records.
#include <gtest/gtest.h>

#include "LayerDoubles.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Graphics/Camera.h"
#include "WorldTestSupport.h"

using namespace OrvaneEngine;

namespace {

class FrameRecordWorld : public WorldTest::World {
protected:
    LayerDoubles::Installed layers;
    // The doubles are installed after SceneLayers::Reset, and the test repeats that order between
    // its runs.
    void SetUp() override {
        World::SetUp();
        Platform::Resources::SetRoot(WorldTest::Content() / "Resources");
        OVSceneManager::Reset();
        SceneLayers::Reset();
        layers.Install();
        // Loads the configuration synchronously, so the frame on which it arrives cannot differ
        // between runs.
        OVSceneManager::loadConfigAsync = false;
        Platform::Shader::ClearGlobals();
    }
    void TearDown() override {
        OVSceneManager::Reset();
        Platform::Player::Reset();
        SceneLayers::Reset();
        Platform::Shader::ClearGlobals();
        World::TearDown();
    }

    // The world loaded around a walking player with its main camera; the digest of every frame.
    std::vector<uint64_t> Run(int frames, std::string* lastText) {
        auto player = Platform::SceneObject::Create("Player");
        player->transform()->position({-2500, 0, 2000});
        auto eye = Platform::SceneObject::Create("Main Camera", player);
        eye->tag = "MainCamera";
        eye->AddComponent<Platform::Camera>();
        OVSceneManager::LoadScene("SampleWorld", "SceneResourcesData/SampleWorld",
                                  player->transform()->GetComponent<Platform::Transform>(), SceneLoadType::All, nullptr);
        // Completes the entity layer before the first frame, again to keep load timing out of the
        // records.
        if (layers.entity) layers.entity->Finish();
        std::vector<uint64_t> digests;
        for (int i = 0; i < frames; ++i) {
            // Position depends only on the frame index, 10 units per frame: -2500 at frame 0 and
            // 490 at frame 299. With the fixed time step, no clock enters the result.
            player->transform()->position({-2500 + 10.f * static_cast<float>(i), 0, 2000});
            Platform::Player::Step(1.0 / 30);
            digests.push_back(Platform::GraphicsDevice::record().Digest());
        }
        *lastText = Platform::GraphicsDevice::record().Canonical();
        return digests;
    }
};

}  // namespace

TEST_F(FrameRecordWorld, TwoRunsAroundAResetGiveEqualDigests) {
    std::string first, second;
    const auto a = Run(300, &first);
    // Brings the static state back to what the first run started from; anything left over could
    // change the digests.
    OVSceneManager::Reset();
    Platform::Player::Reset();
    SceneLayers::Reset();
    layers.Install();
    Platform::Shader::ClearGlobals();
    const auto b = Run(300, &second);
    EXPECT_EQ(a, b);
    // The digests cover all 300 frames; this compares the readable text of the last one.
    EXPECT_EQ(first, second);
    // The main camera's pass is there, named as the canonical text names objects.
    EXPECT_NE(first.find("camera Main Camera#1"), std::string::npos) << first;
    // Position 0 means the text begins with this frame number, not merely contains it.
    EXPECT_EQ(first.find("frame 300 "), 0u) << first;
}
