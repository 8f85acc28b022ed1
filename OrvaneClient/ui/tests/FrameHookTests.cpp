// The base behaviour's every-frame hook, which the animator steps in: it runs in every play-mode
// frame, before and after the application object has started; OnUpdate only after.
#include <gtest/gtest.h>

#include "OrvaneClient/ui/tests/UnitTestSupport.h"

namespace UnitTest {
namespace {

struct Counting : OrvaneClient::ComponentSwitch {
    int every = 0, updates = 0;
    void OnEveryFrame() override { ++every; }
    void OnUpdate() override { ++updates; }
};

TEST_F(Units, TheEveryFrameHookRunsBeforeTheApplicationStarted) {
    Root();  // a UI manager alone: no application object is made for the component
    auto c = SceneObject::Create("Counting")->AddComponent<Counting>();
    Step(2);
    EXPECT_EQ(c->every, 2);
    EXPECT_EQ(c->updates, 0);
    OrvaneClient::OVApplication::IsInited = true;
    Step();
    EXPECT_EQ(c->every, 3);
    EXPECT_EQ(c->updates, 1);
}

}  // namespace
}  // namespace UnitTest
