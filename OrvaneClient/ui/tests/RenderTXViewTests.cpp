// The model view over the UI root: a 200 x 200 view on layer 0, a camera of its own and a model
// turned by drags through the event system at 60 frames per second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/RenderTXView.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Quat.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

namespace {

using namespace Platform;

// Checks how a model view takes a render texture from the pool, gives it to its camera and image,
// returns it, and turns its model when dragged. Make builds the root, the view, a camera and a
// model, wires them together and steps once so that the view starts. The tests then call
// RenderTexInit with various sizes and settings, or play pointer scripts at the view. The pool's
// count of outstanding textures is static and shared between tests, which is why both SetUp and
// TearDown reset it.
struct ModelViews : UnitTest::Units {
    Ref<RenderTXView> view;
    Ref<Camera> camera;
    Ref<SceneObject> model;

    void SetUp() override {
        Units::SetUp();
        RenderTexture::ResetAll();
    }
    void TearDown() override {
        // The scene goes first and the pool is reset after it, so textures still held by views are
        // dealt with before the count starts again.
        Units::TearDown();
        RenderTexture::ResetAll();
    }
    // This hides the Make of Units that builds from a template, so within this fixture the name
    // means the model view.
    Ref<RenderTXView> Make(bool rotate = false) {
        Root();
        auto object = KivUiRuntimeUtility::CreatePrefab_UIBase(Layer(), 0, 0, 200, 200, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        object->name = "ModelView";
        camera = SceneObject::Create("ModelCamera")->AddComponent<Camera>();
        model = SceneObject::Create("Model");
        view = object->AddComponent<RenderTXView>();
        // The camera, the switch and the model are set before the Step, because the start already
        // makes a texture and needs them in place.
        view->renderCamera(camera);
        view->m_RotateModel = rotate;
        view->m_Model = model->GetComponent<Transform>();
        Step();
        return view;
    }
};

TEST_F(ModelViews, ThePoolsTextureIsTheCamerasTargetAndGoesBack) {
    Make();
    EXPECT_EQ(RenderTexture::outstanding(), 1);  // the start made one of the default size
    // The width 128.6 is cut to 128, not rounded to 129, and an antialiasing of 0 becomes 1, the
    // value for no multisampling.
    view->RenderTexInit({128.6f, 64}, 0, 16, TextureWrapMode::Repeat, FilterMode::Point, 4);
    // The count is still 1 because the texture made by the start went back when the new one was
    // taken.
    EXPECT_EQ(RenderTexture::outstanding(), 1);
    auto tex = view->renderTex();
    ASSERT_TRUE(tex);
    EXPECT_EQ(camera->targetTexture, tex);
    EXPECT_EQ(tex->descriptor().width, 128);
    EXPECT_EQ(tex->descriptor().height, 64);
    EXPECT_EQ(tex->depth(), 16);
    EXPECT_EQ(tex->format(), RenderTextureFormat::ARGB32);
    EXPECT_EQ(tex->antiAliasing(), 1);
    EXPECT_EQ(tex->hideFlags, HideFlags::HideAndDontSave);
    EXPECT_EQ(tex->anisoLevel, 4);
    EXPECT_EQ(tex->wrapMode, TextureWrapMode::Repeat);
    EXPECT_EQ(tex->filterMode, FilterMode::Point);
    auto raw = view->gameObject()->GetComponent<RawImage>();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->texture, tex);
    view->RenderTexInit({64, 64}, 4, 24, TextureWrapMode::Clamp, FilterMode::Bilinear, 1);
    EXPECT_EQ(view->renderTex()->antiAliasing(), 4);
    view->resetRT();
    auto rect = view->gameObject()->GetComponent<RectTransform>();
    // The view was built 200 x 200, and resetRT gives it the size of its current texture.
    EXPECT_EQ(rect->sizeDelta, Vec2(64, 64));

    // The object is fetched now, because the view takes its camera along when it is destroyed and
    // the camera could not be asked afterwards.
    auto cameraObject = camera->gameObject();
    Destroy(view->gameObject());
    Step();
    EXPECT_EQ(RenderTexture::outstanding(), 0);
    EXPECT_FALSE(cameraObject);
}

TEST_F(ModelViews, ARefusedSizeLeavesNoTextureAndTheTargetAsItWas) {
    Make();
    // The three sizes are zero, negative and far too large: 1 << 20 is 1,048,576 pixels wide.
    for (Vec2 size : {Vec2{0, 64}, Vec2{-8, 64}, Vec2{1 << 20, 64}}) {
        SCOPED_TRACE(std::to_string(size.x));
        // Each pass first gets a valid texture, so a count of 0 afterwards proves that the refusal
        // also gave the earlier one back.
        view->RenderTexInit({64, 64}, 1, 24, TextureWrapMode::Clamp, FilterMode::Bilinear, 1);
        const auto before = camera->targetTexture;
        LogCapture log;
        view->RenderTexInit(size, 1, 24, TextureWrapMode::Clamp, FilterMode::Bilinear, 1);
        EXPECT_FALSE(view->renderTex());
        EXPECT_EQ(camera->targetTexture, before);
        EXPECT_EQ(RenderTexture::outstanding(), 0);
        bool named = false;
        for (const auto& m : log.Messages()) {
            if (m.type == LogType::Error && m.text.find("RenderTXView ModelView") != std::string::npos) named = true;
        }
        EXPECT_TRUE(named) << ::testing::PrintToString(log.Texts());
    }
}

TEST_F(ModelViews, ADragRightTurnsTheModelBack) {
    Make(true);
    view->RenderTexInit({64, 64}, 1, 24, TextureWrapMode::Clamp, FilterMode::Bilinear, 1);
    auto listener = view->gameObject()->GetComponent<KivUIEventListener>();
    ASSERT_TRUE(listener);
    EXPECT_TRUE(listener->Down);
    EXPECT_TRUE(listener->Drag);
    EXPECT_EQ(listener->onEventDrag()->Count(), 1u);
    view->RenderTexInit({64, 64}, 1, 24, TextureWrapMode::Clamp, FilterMode::Bilinear, 1);
    EXPECT_EQ(listener->onEventDrag()->Count(), 1u);  // the old handlers went first

    Vec3 corners[4];
    view->gameObject()->GetComponent<RectTransform>()->GetWorldCorners(corners);
    const Vec3 c = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
    // The press lies 60 pixels left of the centre. The first move ends on the centre and the
    // second 50 to its right.
    const Vec2 at{c.x - 60, c.y};
    constexpr double kFrame = 1.0 / 60;
    // Past the drag threshold first, then one 50-pixel step in one frame.
    PointerScript({{0, 0, PointerAction::Press, at}, {1, 0, PointerAction::Move, at + Vec2{60, 0}}}).Play(kFrame, 1);
    const float before = model->transform()->localEulerAngles().y;
    PointerScript({{0, 0, PointerAction::Move, at + Vec2{110, 0}}}).Play(kFrame);
    float turned = model->transform()->localEulerAngles().y - before;
    // Euler angles are read back in 0 to 360. A turn from 0 by -8.33 reads as 351.67, and taking
    // off 360 restores the sign.
    if (turned > 180) turned -= 360;
    // 50 pixels times a frame of 1/60 s times a speed of 10 gives 8.33 degrees, negative for a
    // drag to the right.
    EXPECT_NEAR(turned, -50.0f / 60 * 10, 0.01f);
    PointerScript({{0, 0, PointerAction::Release, at + Vec2{110, 0}}}).Play(kFrame, 1);
}

}  // namespace
