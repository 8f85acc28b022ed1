// The mask's screen rectangle published to shaders, through the UI camera found by name or given.
#include <gtest/gtest.h>

#include "OrvaneBridge/MaskPlus.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/RectTransform.h"

using Platform::Ref;
using Platform::SceneObject;
using Platform::Vec4;

namespace {

// Checks the rectangle that MaskPlus publishes as a global shader vector, in fractions of the
// screen. The fixture fixes the screen at 1000 by 500 pixels, so a mask of 250 by 125 in the
// lower-left corner must give 0.25 both ways, and it restores the old resolution afterwards
// because that is shared state. The cases reach the same fractions through different cameras,
// scales and canvases.
struct MaskPlusTest : ::testing::Test {
    int oldW = 0, oldH = 0;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        oldW = Platform::Screen::width();
        oldH = Platform::Screen::height();
        Platform::Screen::SetResolution(1000, 500);
    }
    void TearDown() override {
        Platform::Screen::SetResolution(oldW, oldH);
        Platform::Player::Reset();
    }
};

// An orthographic camera showing the screen with `unit` world units a pixel.
Ref<Platform::Camera> UiCamera(const char* name, float unit) {
    auto o = SceneObject::Create(name);
    // Half the screen in world units, which puts the world origin on the lower-left pixel.
    o->transform()->position({500 * unit, 250 * unit, -10});
    Ref<Platform::Camera> c = o->AddComponent<Platform::Camera>();
    c->orthographic = true;
    // The orthographic size is half the view's height. With a unit of 0.01 it is 2.5, so the view
    // is 5 units high and, at two to one, 10 wide.
    c->orthographicSize = 250 * unit;
    return c;
}

// The vector is global and belongs to no single mask, so this reads whatever was published last.
void ExpectClip(const Vec4& want) {
    const Vec4 got = Platform::Shader::GetGlobalVector(MaskPlus::MaskClipName);
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
    EXPECT_NEAR(got.z, want.z, 1e-4);
    EXPECT_NEAR(got.w, want.w, 1e-4);
}

}  // namespace

TEST_F(MaskPlusTest, LowerLeftQuarterPublishesItsFractionsAtStartAndOnDemand) {
    UiCamera(MaskPlus::CameraName, 1);
    // A value that differs from the expected one in each component, so the check after the first
    // step fails if nothing was published.
    Platform::Shader::SetGlobalVector(MaskPlus::MaskClipName, Vec4{9, 9, 9, 9});
    auto o = SceneObject::Create("mask");
    auto rt = o->AddComponent<Platform::RectTransform>();
    // With the pivot in its lower-left corner the rectangle grows right and up from the origin,
    // the screen's corner.
    rt->pivot = {0, 0};
    rt->sizeDelta = {250, 125};
    Ref<MaskPlus> mask = o->AddComponent<MaskPlus>();
    Platform::Player::Step(0.02);  // start
    ExpectClip({0, 0, 0.25f, 0.25f});
    // The test never assigned a camera, so this one was found by its name.
    EXPECT_TRUE(mask->cam);

    rt->sizeDelta = {500, 250};  // not followed until asked
    Platform::Player::Step(0.02);
    ExpectClip({0, 0, 0.25f, 0.25f});
    mask->ResetShaderMaskClip();
    ExpectClip({0, 0, 0.5f, 0.5f});
}

TEST_F(MaskPlusTest, AGivenCameraOverAScaledCanvasGivesTheSameFractions) {
    auto o = SceneObject::Create("mask");
    o->SetActive(false);
    auto rt = o->AddComponent<Platform::RectTransform>();
    rt->pivot = {0, 0};
    rt->sizeDelta = {250, 125};
    // Scaled, the mask is 2.5 by 1.25 world units in a view of 10 by 5, again a quarter each way.
    o->transform()->localScale = {0.01f, 0.01f, 0.01f};
    Ref<MaskPlus> mask = o->AddComponent<MaskPlus>();
    // The name differs from CameraName, so a lookup by name could not supply this camera.
    mask->cam = UiCamera("other camera", 0.01f);
    o->SetActive(true);
    mask->ResetShaderMaskClip();
    ExpectClip({0, 0, 0.25f, 0.25f});
}

TEST_F(MaskPlusTest, UnderAnOverlayAndUnderACameraCanvas) {
    for (bool cameraCanvas : {false, true}) {
        SCOPED_TRACE(cameraCanvas ? "camera canvas" : "overlay");
        // Drops the objects of the pass before, whose camera has the same name and could be found
        // instead.
        Platform::Player::Reset();
        // An overlay canvas is laid out in pixels about its centre at the origin: a camera showing
        // those pixels. A camera canvas places itself before its camera.
        Ref<Platform::Camera> cam = cameraCanvas ? UiCamera(MaskPlus::CameraName, 0.01f) : UiCamera(MaskPlus::CameraName, 1);
        // UiCamera puts the origin at the lower-left pixel. Here it must be the centre, so that x
        // runs from -500 to 500 and y from -250 to 250.
        if (!cameraCanvas) cam->transform()->position({0, 0, -10});
        auto root = SceneObject::Create("canvas");
        root->AddComponent<Platform::RectTransform>();
        auto canvas = root->AddComponent<Platform::Canvas>();
        if (cameraCanvas) {
            canvas->renderMode = Platform::RenderMode::ScreenSpaceCamera;
            canvas->worldCamera = cam;
            canvas->planeDistance = 5;
        }
        auto o = SceneObject::Create("mask", root);
        auto rt = o->AddComponent<Platform::RectTransform>();
        // Both anchors in the parent's lower-left corner make sizeDelta the full size, and the
        // zero anchoredPosition then sets the pivot on that corner.
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->sizeDelta = {250, 125};
        rt->anchoredPosition = {0, 0};
        Ref<MaskPlus> mask = o->AddComponent<MaskPlus>();
        Platform::Player::Step(0.02);  // lays the canvas out
        // Asked for again after the layout, so the result does not depend on whether the start
        // step ran before the canvas had its place.
        mask->ResetShaderMaskClip();
        ExpectClip({0, 0, 0.25f, 0.25f});
    }
}
