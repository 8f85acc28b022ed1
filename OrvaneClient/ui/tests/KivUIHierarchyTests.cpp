// The UI root as the builder makes it: a walk against the expected table for both camera forms,
// and the active states of the layers in play and in edit mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneClient/ui/KivUITypes.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {

// Builds the UI root through KivUiRuntimeUtility and compares it with written-out expectations:
// object paths, camera, canvases, scaler and images in both projections, then the layers that are
// active in each application mode. Walk flattens the tree into paths and FullStretch checks one
// object's rectangle, so the loops can look objects up by path. Platform and play state are static
// and take effect while the root is built, so they are set before the build and put back in
// TearDown. Each root is destroyed before the next one is made. A last test pins down enum names
// and their values.
struct UiHierarchy : ::testing::Test {
    void SetUp() override { MainThreadQueue::SetMainThread(); }
    void TearDown() override {
        Application::platform(RuntimePlatform::LinuxPlayer);
        Application::isPlaying(true);
        Player::Reset();
    }
};

// Path of every object below the root, depth first in sibling order.
void Walk(const Ref<SceneObject>& object, const std::string& prefix, std::vector<std::string>& out) {
    for (int i = 0; i < object->childCount(); ++i) {
        auto child = object->GetChild(i);
        // A parent is listed before its children, and the root itself not at all:
        // "KivUICanvas#/KivUIStage#" is followed by "KivUICanvas#/KivUIStage#/MainLayer".
        // FindChild takes the same paths.
        std::string path = prefix.empty() ? child->name : prefix + "/" + child->name;
        out.push_back(path);
        Walk(child, path, out);
    }
}

bool FullStretch(const Ref<SceneObject>& object) {
    // An object without a RectTransform gives false, because the null check comes first. Anchors
    // from (0, 0) to (1, 1) with zero position and sizeDelta make the rectangle equal to its
    // parent's.
    auto rect = object->GetComponent<RectTransform>();
    return rect && rect->anchorMin == Vec2(0, 0) && rect->anchorMax == Vec2(1, 1) && rect->pivot == Vec2(0.5f, 0.5f) &&
           rect->anchoredPosition == Vec2(0, 0) && rect->sizeDelta == Vec2(0, 0) &&
           object->transform()->localScale == Vec3(1, 1, 1);
}

TEST_F(UiHierarchy, BothCameraFormsMatchTheTable) {
    // Order counts as well as names: the lists are compared whole, so a missing, extra or moved
    // sibling fails.
    const std::vector<std::string> expected = {
        "KivUICamera#",
        "KivFloatBackUICanvas#",
        "KivFloatBackUICanvas#/FloatUIBackLayer#",
        "KivUICanvas#",
        "KivUICanvas#/KivUIBG#",
        "KivUICanvas#/KivRT#",
        "KivUICanvas#/UIBackLayer#",
        "KivUICanvas#/KivUIStage#",
        "KivUICanvas#/KivUIStage#/MainLayer",
        "KivUICanvas#/KivUIStage#/TopLayer",
        "KivUICanvas#/FloatingLayer_T#",
        "KivFloatFrontUICanvas#",
        "KivFloatFrontUICanvas#/FloatFrontUIBackLayer#",
        "FloatingLayer_A#",
        "FloatingLayer_B#",
        "FloatingLayer_C#",
    };
    for (bool orthographic : {true, false}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        // The two forms differ in the projection flag and in this distance of the canvas planes;
        // the other expectations are shared.
        const float plane = orthographic ? 50.0f : 100.0f;
        auto root = KivUiRuntimeUtility::CreatePrefab_KivUIManger(orthographic);
        EXPECT_EQ(root->name, "KivUIManager");
        EXPECT_FALSE(root->GetComponent<RectTransform>());
        std::vector<std::string> paths;
        Walk(root, "", paths);
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(root->layer, 5);
        for (const auto& path : paths) {
            auto object = root->FindChild(path);
            ASSERT_TRUE(object) << path;
            EXPECT_EQ(object->layer, 5) << path;
            // The camera object has no RectTransform, so FullStretch would be false for it.
            if (path != "KivUICamera#") {
                EXPECT_TRUE(FullStretch(object)) << path;
            }
            const bool inactive = path == "KivUICanvas#/KivRT#";
            EXPECT_EQ(object->activeSelf(), !inactive) << path;
        }

        auto cameraObject = root->FindChild("KivUICamera#");
        EXPECT_FALSE(cameraObject->GetComponent<RectTransform>());
        auto camera = cameraObject->GetComponent<Camera>();
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->clearFlags, CameraClearFlags::Depth);
        // 32 is 1 << 5, so the camera draws just layer 5, the one the root and the objects below
        // it are put in.
        EXPECT_EQ(camera->cullingMask, 32);
        EXPECT_FLOAT_EQ(camera->fieldOfView, 63.25f);
        EXPECT_FLOAT_EQ(camera->orthographicSize, 3.6f);
        EXPECT_EQ(camera->orthographic, orthographic);
        EXPECT_EQ(camera->nearClipPlane, 0.0f);
        EXPECT_EQ(camera->farClipPlane, 1000.0f);
        EXPECT_EQ(camera->depth, 98.0f);
        EXPECT_FALSE(camera->useOcclusionCulling);
        EXPECT_FALSE(camera->allowHDR);
        EXPECT_FALSE(camera->allowMSAA);

        struct CanvasRow {
            const char* path;
            int sortingOrder;
            bool overrideSorting;
        };
        // The orders run from the lettered floating layers at -100 to -80, through the back canvas
        // at -10 and the main one at 0, to the front canvas at 10. Only the lettered layers
        // override sorting, and for them the shader channels are not compared.
        for (const CanvasRow& row : {CanvasRow{"KivFloatBackUICanvas#", -10, false}, CanvasRow{"KivUICanvas#", 0, false},
                                     CanvasRow{"KivFloatFrontUICanvas#", 10, false}, CanvasRow{"FloatingLayer_A#", -100, true},
                                     CanvasRow{"FloatingLayer_B#", -90, true}, CanvasRow{"FloatingLayer_C#", -80, true}}) {
            SCOPED_TRACE(row.path);
            auto canvas = root->FindChild(row.path)->GetComponent<Canvas>();
            ASSERT_TRUE(canvas);
            EXPECT_EQ(canvas->renderMode, RenderMode::ScreenSpaceCamera);
            EXPECT_EQ(canvas->worldCamera.get(), camera.get());
            EXPECT_EQ(canvas->planeDistance, plane);
            EXPECT_EQ(canvas->sortingOrder, row.sortingOrder);
            EXPECT_EQ(canvas->overrideSorting, row.overrideSorting);
            if (!row.overrideSorting) {
                EXPECT_EQ(static_cast<uint32_t>(canvas->additionalShaderChannels), 17u);
            }
        }

        auto main = root->FindChild("KivUICanvas#");
        EXPECT_TRUE(main->GetComponent<GraphicRaycaster>());
        auto scaler = main->GetComponent<CanvasScaler>();
        ASSERT_TRUE(scaler);
        EXPECT_EQ(scaler->uiScaleMode, ScaleMode::ScaleWithScreenSize);
        EXPECT_EQ(scaler->referenceResolution, Vec2(1280, 720));
        EXPECT_EQ(scaler->screenMatchMode, ScreenMatchMode::Expand);

        auto bg = root->FindChild("KivUICanvas#/KivUIBG#")->GetComponent<RawImage>();
        auto rt = root->FindChild("KivUICanvas#/KivRT#")->GetComponent<RawImage>();
        ASSERT_TRUE(bg && rt);
        EXPECT_EQ(bg->color, Color(0, 0, 0, 1));
        // Alpha 0 comes on top of the object being inactive, so activating KivRT# alone does not
        // make its image visible.
        EXPECT_EQ(rt->color, Color(1, 1, 1, 0));

        auto nested = root->FindChild("KivUICanvas#/UIBackLayer#");
        auto nestedCanvas = nested->GetComponent<Canvas>();
        ASSERT_TRUE(nestedCanvas);
        // Unlike the six canvases above, this nested one is not in camera mode; it leaves sorting
        // override off and has a raycaster of its own.
        EXPECT_EQ(nestedCanvas->renderMode, RenderMode::ScreenSpaceOverlay);
        EXPECT_FALSE(nestedCanvas->overrideSorting);
        EXPECT_TRUE(nested->GetComponent<GraphicRaycaster>());
        DestroyNow(root);
    }
}

TEST_F(UiHierarchy, LayersHiddenOnlyWhileEditingOutsidePlayMode) {
    const std::vector<std::string> hidden = {"KivFloatBackUICanvas#/FloatUIBackLayer#", "KivUICanvas#/UIBackLayer#",
                                             "KivFloatFrontUICanvas#/FloatFrontUIBackLayer#", "FloatingLayer_A#",
                                             "FloatingLayer_B#", "FloatingLayer_C#", "KivUICanvas#/FloatingLayer_T#"};
    struct Mode {
        RuntimePlatform platform;
        bool playing;
        bool layersActive;
    };
    // The first two rows differ in play state alone, which shows that being in the editor is not
    // enough to hide the layers; the third is the player, where they are active too.
    for (const Mode& mode : {Mode{RuntimePlatform::LinuxEditor, false, false}, Mode{RuntimePlatform::LinuxEditor, true, true},
                             Mode{RuntimePlatform::LinuxPlayer, true, true}}) {
        Application::platform(mode.platform);
        Application::isPlaying(mode.playing);
        auto root = KivUiRuntimeUtility::CreatePrefab_KivUIManger(true);
        for (const auto& path : hidden) {
            auto object = root->FindChild(path);
            ASSERT_TRUE(object) << path;
            EXPECT_EQ(object->activeSelf(), mode.layersActive) << path << " playing " << mode.playing;
        }
        // The stage is not among the listed layers and stays active in all three modes.
        EXPECT_TRUE(root->FindChild("KivUICanvas#/KivUIStage#")->activeSelf());
        DestroyNow(root);
    }
}

TEST(UiEnums, MemberNamesParseExactly) {
    const auto& scale = Reflect::EnumOf<ScaleModeType>();
    EXPECT_EQ(scale.Parse("envelopeScreen"), 5);
    EXPECT_EQ(scale.Parse("noScale"), 1);
    // Names match by exact case: "noScale" gives 1, while "NoScale" gives nothing.
    EXPECT_FALSE(scale.Parse("NoScale"));
    const auto& align = Reflect::EnumOf<BGAlignType>();
    EXPECT_EQ(align.Parse("center"), 4);
    EXPECT_EQ(align.Parse("bRight"), 8);
    EXPECT_FALSE(align.Parse("Center"));
}

}  // namespace
