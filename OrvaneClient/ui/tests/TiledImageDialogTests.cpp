// The tiling raw image on a canvas of its own (scale 1 or 2) and the dialogue records through
// JSON.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/ui/DialogData.h"
#include "OrvaneClient/ui/TiledRawImage.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Reflect/JsonRecord.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasRenderer.h"

namespace {

using namespace Platform;

// The frame refresh of the tiled image waits for the static flag IsInited, so the fixture raises
// it for each test and lowers it again on the way out. A test that forgets it would see stale UVs
// after Step().
struct Tiles : UnitTest::Units {
    Ref<TiledRawImage> image;
    Ref<CanvasScaler> scaler;

    void SetUp() override {
        Units::SetUp();
        OrvaneClient::OVApplication::IsInited = true;
    }
    void TearDown() override {
        OrvaneClient::OVApplication::IsInited = false;
        Units::TearDown();
    }
    // Builds a fresh canvas with one tiled image of 200 x 100 under it and runs one frame before
    // the test reads anything. With the default scale of 1 the scaler keeps the mode it was
    // created with.
    void Make(float scale = 1) {
        auto canvas = SceneObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        scaler = canvas->AddComponent<CanvasScaler>();
        if (scale != 1) {
            scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
            // Both axes are divided by the same number, so width and height ask for the same
            // factor. With scale 2 the reference is half the screen, and the canvas has to double
            // it to fill the screen.
            scaler->referenceResolution = {Screen::width() / scale, Screen::height() / scale};
        }
        auto object = SceneObject::Create("tiled", canvas);
        object->AddComponent<RectTransform>()->sizeDelta = {200, 100};
        object->AddComponent<CanvasRenderer>();
        image = object->AddComponent<TiledRawImage>();
        Step();
    }
    Rect UV() const { return image->uvRect; }
};

// The expected repeat count per axis is size * canvas scale / (unit * unit scale), where a zero
// unit or a zero scale counts as 1. In the third row x gives 200 / (50 * 1) = 4 and y gives 100 /
// (25 * 2) = 2; in the fourth x gives 200 * 2 / 50 = 8.
TEST_F(Tiles, RepeatsByUnitScaleAndCanvasScale) {
    struct Case {
        const char* what;
        float canvasScale;
        Vec2 unit, scale, offset;
        Rect uv;
    };
    const Case cases[] = {
        {"4 x 2", 1, {50, 50}, {1, 1}, {0, 0}, {0, 0, 4, 2}},
        {"zero unit: once per unit", 1, {0, 0}, {1, 1}, {0, 0}, {0, 0, 200, 100}},
        {"zero scale counts 1", 1, {50, 25}, {0, 2}, {0.25f, 0.5f}, {0.25f, 0.5f, 4, 2}},
        {"canvas scale 2 doubles", 2, {50, 50}, {1, 1}, {0, 0}, {0, 0, 8, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(c.canvasScale);
        // The expected counts hold only for this factor, so a scaler that gave another one stops
        // the test here.
        ASSERT_EQ(image->canvas()->scaleFactor(), c.canvasScale);
        image->TexUnitSize(c.unit);
        image->TexUnitScale(c.scale);
        image->Offset(c.offset);
        // The setters only mark the image; the frame computes the rectangle and clears the mark.
        Step();
        EXPECT_FALSE(image->isDirty);
        EXPECT_EQ(UV().x, c.uv.x);
        EXPECT_EQ(UV().y, c.uv.y);
        EXPECT_FLOAT_EQ(UV().width, c.uv.width);
        EXPECT_FLOAT_EQ(UV().height, c.uv.height);
        // The quad's UVs follow the rectangle (bottom left, top left, top right, bottom right).
        const auto mesh = image->gameObject()->GetComponent<CanvasRenderer>()->mesh();
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->uv().size(), 4u);
        EXPECT_EQ(mesh->uv()[0], Vec2(c.uv.x, c.uv.y));
        // Corner 2 is the top right, origin plus size: (0.25 + 4, 0.5 + 2) = (4.25, 2.5) in the
        // third row.
        EXPECT_EQ(mesh->uv()[2], Vec2(c.uv.x + c.uv.width, c.uv.y + c.uv.height));
        // The image hangs under the canvas, so destroying the parent removes the whole round
        // before Make() builds the next.
        Destroy(image->gameObject()->parent());
        Step();
    }
}

TEST_F(Tiles, EqualValuesMarkNothingAndTheFrameStepWaitsForTheApplication) {
    Make();
    image->TexUnitSize({50, 50});
    Step();
    // As a float 50.000001 rounds to exactly 50, but 1.000001 and 0.000001 do differ from 1 and 0.
    // The next two setters therefore rely on a comparison with a tolerance to leave isDirty false.
    image->TexUnitSize({50.000001f, 50});
    image->TexUnitScale({1, 1.000001f});
    image->Offset({0.000001f, 0});
    EXPECT_FALSE(image->isDirty);

    OrvaneClient::OVApplication::IsInited = false;
    image->TexUnitSize({100, 50});
    Step();
    // The mark outlives the skipped frame, so the change is not lost: the width stays at 200 / 50
    // = 4 until the flag is back, then becomes 200 / 100 = 2.
    EXPECT_TRUE(image->isDirty);
    EXPECT_FLOAT_EQ(UV().width, 4);
    OrvaneClient::OVApplication::IsInited = true;
    Step();
    EXPECT_FLOAT_EQ(UV().width, 2);

    // A size change draws at once, dirty or not.
    OrvaneClient::OVApplication::IsInited = false;
    image->rectTransform()->sizeDelta = {400, 100};
    Step();
    // The unit is still 100 wide, so 400 / 100 = 4, reached while IsInited is false.
    EXPECT_FLOAT_EQ(UV().width, 4);

    auto texture = std::make_shared<Texture2D>(64, 32);
    image->texture = texture;
    image->useNativeTexSize();
    EXPECT_EQ(image->TexUnitSize(), Vec2(64, 32));
    // No frame has run since the call, so the mark it set is still visible.
    EXPECT_TRUE(image->isDirty);
}

TEST(DialogRecords, CreatedEmptyAndCarriedByJson) {
    DialogData empty;
    EXPECT_TRUE(empty.PortraitDic.empty() && empty.PortraitList.empty() && empty.ProtraitPosList.empty() &&
                empty.DialogList.empty() && empty.DialogAudioPathList.empty() && empty.DialogEventList.empty());

    const auto json = Json::parse(R"({
        "PortraitDic": [{"PortraitID": 3, "PortraitType": "prefab", "PortraitPath": "p/a", "PortraitMaterialPath": "m/a",
                         "PortraitTitleType": "Image", "PortraitTitleValue": "t", "PortraitTitleMaterialPath": "m/t"}],
        "PortraitList": [3, 3],
        "ProtraitPosList": ["PositionB", "PositionA"],
        "DialogList": ["你好", "bye"],
        "DialogAudioPathList": ["a/1", "a/2"],
        "DialogEventList": ["", "end"]})");
    auto data = Reflect::JsonRecord::Read<DialogData>(json);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->PortraitDic.size(), 1u);
    const auto& p = *data->PortraitDic[0];
    EXPECT_EQ(p.PortraitID, 3);
    EXPECT_EQ(p.PortraitType, DialogPortraitType::prefab);
    EXPECT_EQ(p.PortraitTitleType, DialogPortraitTitleType::Image);
    EXPECT_EQ(p.PortraitTitleMaterialPath, "m/t");
    // Enum values are read by name, and the list keeps the order of the JSON, B before A.
    EXPECT_EQ(data->ProtraitPosList, (std::vector<DialogPortraitPosition>{DialogPortraitPosition::PositionB,
                                                                          DialogPortraitPosition::PositionA}));
    EXPECT_EQ(data->DialogList[0], "你好");
    const std::string text = Reflect::JsonRecord::Write(data, -1);
    auto again = Reflect::JsonRecord::Read<DialogData>(Json::parse(text));
    // Comparing the two texts also covers the lists not checked one by one above, such as the
    // repeated ID in PortraitList and the empty event name.
    EXPECT_EQ(Reflect::JsonRecord::Write(again, -1), text);
}

}  // namespace
