// The image widgets over the application object's own hooks in resources mode: sprites from an
// atlas folder, a texture, and the normal, gray and mask materials of the content.
#include <gtest/gtest.h>

#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "Platform/Graphics/Material.h"
#include "Platform/IO/Resources.h"

namespace AppTest {
namespace {

struct AppImageWidgets : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        ServeAssetsFromResources();
        SceneObject::Create("Main")->AddComponent<OVApplication>();
        Frames(3);
    }
    // A widget whose creation step sees the named material of the content (none: no material).
    template <typename W>
    static Ref<W> Made(const char* name, const char* materialPath) {
        auto o = SceneObject::Create(name);
        o->SetActive(false);
        auto w = o->template AddComponent<W>();
        if (materialPath) w->material = std::dynamic_pointer_cast<Platform::Material>(Platform::Resources::Load(materialPath));
        o->SetActive(true);
        return w;
    }
    static std::string MaterialName(const Platform::Graphic& g) { return g.material ? g.material->name : "none"; }
};

TEST_F(AppImageWidgets, SpritesTexturesAndMaterialsComeThroughTheFrame) {
    ASSERT_TRUE(OVApplication::IsInited);
    auto image = Made<KivImage>("Picture", KivImage::Material_PATH);
    int answers = 0;
    image->LoadImage("SampleUI/Atlas/", "SampleIcon", [&](const Ref<KivImage>& got) {
        EXPECT_EQ(got, image);
        ++answers;
    });
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(image->sprite);
    EXPECT_EQ(image->sprite->name, "SampleIcon");
    EXPECT_EQ(image->Alpha(), 1);
    EXPECT_FALSE(image->Reference().mAbPath.empty());  // the frame made it the holder

    // Gray and back: the gray material loaded, the normal one known from the creation step.
    image->SetGray(true);
    EXPECT_EQ(MaterialName(*image), "Default_UI_Gray");
    image->SetGray(false);
    EXPECT_EQ(MaterialName(*image), "Default_UI");

    // A mask material with the sprite: the material first, then the picture.
    auto masked = Made<KivImage>("Masked", nullptr);
    masked->LoadImage("SampleUI/Atlas", "SampleIcon", {}, KivImage::Material_Mask_PATH);
    EXPECT_EQ(MaterialName(*masked), "Default_Mask_Yuan");
    masked->SetGray(true);  // the known normal one is a mask: its gray form
    EXPECT_EQ(MaterialName(*masked), "Default_Mask_Grey_Yuan");

    auto raw = Made<KivRawImage>("Raw", KivRawImage::Material_PATH);
    raw->LoadImage("SampleUI/Atlas/SampleIcon");
    EXPECT_TRUE(raw->texture);
    EXPECT_EQ(raw->Alpha(), 1);
    raw->SetGray(true);
    EXPECT_EQ(MaterialName(*raw), "Default_UI_Gray");
}

TEST_F(AppImageWidgets, AGrayMaskTemplateIsRestoredWithTheMaskMaterial) {
    auto tmpl = SceneObject::Create("Template");
    tmpl->SetActive(false);
    auto w = tmpl->AddComponent<KivImage>();
    w->material = std::make_shared<Platform::Material>();
    w->material->name = "Default_Mask_Yuan_Gey";
    auto copy = Platform::Instantiate(tmpl);
    copy->SetActive(true);
    auto image = copy->GetComponent<KivImage>();
    EXPECT_TRUE(image->IsGray());
    image->SetGray(false);
    EXPECT_EQ(MaterialName(*image), "Default_Mask_Yuan");
}

}  // namespace
}  // namespace AppTest
