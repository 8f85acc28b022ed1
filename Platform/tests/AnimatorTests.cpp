// The animator and the image materials: what they hold is carried by copies and templates.
#include <gtest/gtest.h>

#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Animator.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

// Shares one controller and one material between a parent's components and a child's, copies the
// parent with Instantiate, and expects the copy and its child to refer to those same assets, while
// a newly added Image has no material.
TEST(AnimatorAndMaterials, ACopyHoldsTheSameControllerAndMaterials) {
    TestClock clock;
    MainThreadQueue::SetMainThread();
    Player::Reset();
    auto controller = std::make_shared<AnimatorController>();
    controller->states = {"Idle"};
    auto material = std::make_shared<Material>("UI/Default");
    auto o = SceneObject::Create("Hero");
    o->AddComponent<Animator>()->runtimeAnimatorController = controller;
    o->AddComponent<Image>()->material = material;
    SceneObject::Create("Bg", o)->AddComponent<RawImage>()->material = material;

    auto copy = Instantiate(o);
    // Comparing shared_ptrs compares addresses, so a copy that held an equal but separate
    // controller or material would fail here.
    EXPECT_EQ(copy->GetComponent<Animator>()->runtimeAnimatorController, controller);
    EXPECT_EQ(copy->GetComponent<Image>()->material, material);
    EXPECT_EQ(copy->GetChild(0)->GetComponent<RawImage>()->material, material);
    EXPECT_FALSE(SceneObject::Create("Plain")->AddComponent<Image>()->material);
    Player::Reset();
}
