/*
 * Checks when UI graphics mark themselves dirty and what a rebuild hands to the CanvasRenderer.
 * Setters and enabling raise marks for vertices, material and layout; Rebuild acts on the marks
 * that are set and clears them. The tests call Rebuild themselves instead of stepping frames, and
 * read counters to tell work done from work skipped.
 */
#include <gtest/gtest.h>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Sprite.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Scene/Player.h"
#include "Platform/UI/CanvasRenderer.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {

struct UiGraphic : ::testing::Test {
    void SetUp() override {
        Player::Reset();
        Application::Reset();
    }
    void TearDown() override { Player::Reset(); }
};

// A graphic whose mesh step is its own.
struct Dots : MaskableGraphic {
    // Number of times the mesh step ran, which shows whether a rebuild really made a mesh.
    int populated = 0;
    void OnPopulateMesh(Mesh& mesh) override {
        ++populated;
        // The mesh is emptied before it is filled, so the result is one vertex whatever it held
        // before.
        mesh.Clear();
        mesh.SetVertices({{1, 2, 3}});
    }
};

}  // namespace

TEST_F(UiGraphic, TextSetterMarksOnlyRealChanges) {
    auto t = SceneObject::Create("t")->AddComponent<Text>();
    // Adding the component may already have raised marks, so the counts are taken relative to
    // these.
    const int v0 = t->verticesDirtyCount(), l0 = t->layoutDirtyCount();
    // The cases run in order on one Text, and each builds on the value the last one left. In the
    // end two vertex marks and one layout mark have been added.
    struct Case {
        const char* value;
        int vertices, layout;  // marks added
        const char* after;
    } cases[] = {
        {"", 0, 0, ""},          // empty over empty: nothing
        {"abc", 1, 1, "abc"},    // new text: mesh and layout
        {"abc", 0, 0, "abc"},    // the same: nothing
        {"", 1, 0, ""},          // cleared: mesh only
    };
    int v = v0, l = l0;
    for (const auto& c : cases) {
        t->SetText(c.value);
        v += c.vertices;
        l += c.layout;
        EXPECT_EQ(t->verticesDirtyCount(), v) << c.value;
        EXPECT_EQ(t->layoutDirtyCount(), l) << c.value;
        EXPECT_EQ(t->GetText(), c.after);
    }
    EXPECT_TRUE(t->supportRichText);
}

TEST_F(UiGraphic, RebuildHandsMeshAndMaterialToTheCanvasRenderer) {
    auto o = SceneObject::Create("g");
    auto cr = o->AddComponent<CanvasRenderer>();
    auto d = o->AddComponent<Dots>();  // enabling marks everything dirty
    EXPECT_TRUE(d->verticesDirty() && d->materialDirty() && d->layoutDirty());
    // Assigned while the material mark from enabling is still set, so the first Rebuild picks it
    // up.
    d->material = std::make_shared<Material>("UI/Default");
    d->Rebuild();
    EXPECT_EQ(d->populated, 1);
    EXPECT_EQ(cr->setMeshCount(), 1);
    EXPECT_EQ(cr->mesh()->vertices().size(), 1u);
    EXPECT_EQ(cr->setMaterialCount(), 1);
    EXPECT_EQ(cr->material(), d->material);
    // Dots names no texture of its own, so the renderer gets the white one.
    EXPECT_EQ(cr->texture(), Texture2D::whiteTexture());
    EXPECT_FALSE(d->verticesDirty() || d->materialDirty());

    d->Rebuild();  // nothing marked: nothing handed over
    EXPECT_EQ(cr->setMeshCount(), 1);
    d->SetMaterialDirty();
    d->Rebuild();
    // Only the material was marked: the mesh count stays at 1 while the material count goes to 2.
    EXPECT_EQ(cr->setMeshCount(), 1);
    EXPECT_EQ(cr->setMaterialCount(), 2);

    d->enabled(false);  // turned off: the renderer drops what it had
    EXPECT_FALSE(cr->mesh());
    d->enabled(true);
    // The renderer lost its mesh, so turning the graphic on must mark it again or it would stay
    // blank.
    EXPECT_TRUE(d->verticesDirty());
}

TEST_F(UiGraphic, MainTextureFallsBackToWhite) {
    auto o = SceneObject::Create("g");
    auto image = o->AddComponent<Image>();
    auto raw = SceneObject::Create("r")->AddComponent<RawImage>();
    // Neither has a texture yet. Later the Image takes it through its sprite and the RawImage
    // directly, and both must then give that same texture.
    EXPECT_EQ(image->mainTexture(), Texture2D::whiteTexture());
    EXPECT_EQ(raw->mainTexture(), Texture2D::whiteTexture());
    auto tex = std::make_shared<Texture2D>();
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = tex;
    image->sprite = sprite;
    raw->texture = tex;
    EXPECT_EQ(image->mainTexture(), tex);
    EXPECT_EQ(raw->mainTexture(), tex);
}
