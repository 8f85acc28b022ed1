// The camera loop and the frame record: order, culling, hooks, replacement, nesting, globals and
// the canonical text.
#include <gtest/gtest.h>

#include <sstream>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Gui.h"

using namespace Platform;

namespace {

// Points at the running test's log. Hook components belong to scene objects and have no link to
// the fixture, so they reach the log through this pointer; while it is null they log nothing.
std::vector<std::string>* g_log = nullptr;

// Builds a filter for FrameRecord::Find. Tests fill in just the names they want to match, such as
// the shader alone to collect its draws across renderers.
DrawQuery Q(std::string camera, std::string shader, std::string source) {
    DrawQuery q;
    q.camera = std::move(camera);
    q.shader = std::move(shader);
    q.source = std::move(source);
    return q;
}

// Logs its hooks as "<object> <hook>"; a hook may run an action too.
class HookLog : public Behaviour {
public:
    std::function<void()> onPreRender;
    void OnPreCull() override { Say("OnPreCull"); }
    void OnPreRender() override {
        Say("OnPreRender");
        // Runs after the hook's own line is logged, so lines from a camera rendered inside the
        // action follow it. The check is needed because most hooks have no action and a test may
        // clear one.
        if (onPreRender) onPreRender();
    }
    void OnPostRender() override { Say("OnPostRender"); }

private:
    void Say(const std::string& what) {
        if (g_log) g_log->push_back(owner()->name + " " + what);
    }
};

struct GraphicsCamera : ::testing::Test {
    TestClock clock;
    std::vector<std::string> log;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        GraphicsDevice::Reset();
        GraphicsDevice::SetRecordMode(RecordMode::Full);
        Shader::ClearGlobals();
        // Set last, so nothing that runs during the resets above can write to this test's log.
        g_log = &log;
    }
    void TearDown() override {
        // Cleared before the player is reset, since the log is a member of this fixture and the
        // pointer must not outlive it.
        g_log = nullptr;
        Player::Reset();
        Shader::ClearGlobals();
        // Some tests switch to counting mode, so full recording is put back for whatever runs
        // next.
        GraphicsDevice::SetRecordMode(RecordMode::Full);
    }

    // One triangle is enough, because culling looks at the bounds. Its first two vertices are
    // opposite corners, giving a box from -0.5 to 0.5 on each axis, which the culling cases depend
    // on. The bounds have to be computed after the vertices are set.
    static std::shared_ptr<Mesh> Cube(const std::string& name = "cube") {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        m->SetVertices({{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}});
        m->SetTriangles({0, 1, 2});
        m->RecalculateBounds();
        return m;
    }
    static std::shared_ptr<Shader> MakeShader(const std::string& name, int queue = 2000, const std::string& renderType = "") {
        auto s = std::make_shared<Shader>();
        s->name = name;
        s->renderQueue = queue;
        // Without a render type the tag is left out altogether, so the replacement test has a
        // renderer whose shader lacks it.
        if (!renderType.empty()) s->tags["RenderType"] = renderType;
        return s;
    }
    // A renderer at `at` (a camera at the origin looks along +z).
    static Ref<MeshRenderer> Drawn(const std::string& name, Vec3 at, std::shared_ptr<Shader> shader = nullptr, int layer = 0) {
        auto o = SceneObject::Create(name);
        o->layer = layer;
        o->transform()->position(at);
        o->AddComponent<MeshFilter>()->sharedMesh = Cube();
        auto r = o->AddComponent<MeshRenderer>();
        // Each call makes its own material, and its own shader if none is given. Tests that need
        // sharing assign one material to several renderers afterwards.
        r->sharedMaterial = std::make_shared<Material>(shader ? shader : MakeShader("Unlit/Color"));
        return r;
    }
    static Ref<Camera> Eye(const std::string& name, float depth = 0) {
        auto o = SceneObject::Create(name);
        auto c = o->AddComponent<Camera>();
        c->depth = depth;
        return c;
    }
    // Names the objects drawn by a camera, in draw order. If the camera rendered more than once in
    // the frame, the draws of all its passes follow one another. The names are copied, so the
    // result stays valid after another step.
    static std::vector<std::string> DrawnBy(const std::string& camera) {
        std::vector<std::string> out;
        const auto& rec = GraphicsDevice::record();
        for (const FramePass* p : rec.PassesOf(camera))
            for (const FrameItem* d : rec.Draws(*p)) out.push_back(rec.NameOf(d->source));
        return out;
    }
};

}  // namespace

TEST_F(GraphicsCamera, CamerasRenderByDepthThenCreation) {
    struct Case {
        std::vector<float> depths;  // in creation order
        std::vector<std::string> order;
    };
    // In the last case c0 and c2 tie at depth 1 behind c1 at -1, and the tie falls back to
    // creation order.
    const Case cases[] = {
        {{0, 0, 0}, {"c0", "c1", "c2"}},
        {{2, 1, 0}, {"c2", "c1", "c0"}},
        {{1, -1, 1}, {"c1", "c0", "c2"}},
    };
    for (const auto& c : cases) {
        // Removes the previous case's cameras, which would otherwise add passes of their own.
        Player::Reset();
        for (size_t i = 0; i < c.depths.size(); ++i) Eye("c" + std::to_string(i), c.depths[i]);
        Player::Step(0.02);
        std::vector<std::string> order;
        for (const auto& p : GraphicsDevice::record().passes()) order.push_back(GraphicsDevice::record().NameOf(p.camera));
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(GraphicsCamera, CullingTakesActiveEnabledRenderersOnMaskedLayersInTheFrustum) {
    struct Case {
        const char* what;
        Vec3 at;
        int layer;
        int mask;
        bool drawn;
    };
    // Mask -1 has every bit set, so it accepts all layers. The box case is centred at z -0.1 and
    // spans -0.6 to 0.4: its centre is behind the eye, yet it must be drawn, so a test of the
    // centre point alone would fail here.
    const Case cases[] = {
        {"in front", {0, 0, 5}, 0, -1, true},
        {"behind", {0, 0, -5}, 0, -1, false},
        {"far beyond the far plane", {0, 0, 2000}, 0, -1, false},
        {"off to the side", {100, 0, 5}, 0, -1, false},
        {"a box reaching into the view", {0, 0, 0.3f - 0.4f}, 0, -1, true},
        {"layer in the mask", {0, 0, 5}, 8, 1 << 8, true},
        {"layer outside the mask", {0, 0, 5}, 8, ~(1 << 8), false},
    };
    for (const auto& c : cases) {
        Player::Reset();
        Eye("eye")->cullingMask = c.mask;
        Drawn("r", c.at, nullptr, c.layer);
        Player::Step(0.02);
        EXPECT_EQ(DrawnBy("eye").size(), c.drawn ? 1u : 0u) << c.what;
    }
    // Disabled renderers and inactive objects are left out.
    Player::Reset();
    Eye("eye");
    Drawn("off", {0, 0, 5})->enabled(false);
    Drawn("hidden", {0, 0, 5})->gameObject()->SetActive(false);
    Drawn("on", {0, 0, 5});
    Player::Step(0.02);
    EXPECT_EQ(DrawnBy("eye"), std::vector<std::string>{"on"});
    // The pass's own count of visible renderers must leave out the disabled and inactive ones as
    // well, not just the draw list.
    EXPECT_EQ(GraphicsDevice::record().passes()[0].visible, 1);
}

TEST_F(GraphicsCamera, IsVisibleFollowsTheLastFrame) {
    auto eye = Eye("eye");
    auto r = Drawn("r", {0, 0, 5});
    EXPECT_FALSE(r->isVisible());  // never drawn
    Player::Step(0.02);
    EXPECT_TRUE(r->isVisible());
    r->transform()->position({0, 0, -5});
    Player::Step(0.02);
    EXPECT_FALSE(r->isVisible());
    r->transform()->position({0, 0, 5});
    // The renderer is back in front of the eye here, so only the missing camera can make it
    // invisible. The flag has to be worked out anew each frame rather than kept from the last
    // camera that saw it.
    eye->enabled(false);
    Player::Step(0.02);
    EXPECT_FALSE(r->isVisible());  // no camera drew it
    eye->enabled(true);
    Player::Step(0.02);
    EXPECT_TRUE(r->isVisible());
}

TEST_F(GraphicsCamera, HooksRunInOrderOnTheCamerasObject) {
    auto eye = Eye("eye");
    eye->gameObject()->AddComponent<HookLog>();
    // Has the same hooks but no camera, so any line from it in the log would mean that hooks are
    // sent beyond the rendering camera's object.
    SceneObject::Create("elsewhere")->AddComponent<HookLog>();
    Drawn("r", {0, 0, 5});
    Player::Step(0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"eye OnPreCull", "eye OnPreRender", "eye OnPostRender"}));
    std::vector<FrameItemKind> kinds;
    for (const auto& i : GraphicsDevice::record().items()) kinds.push_back(i.kind);
    // Both early hooks come before the target is set and cleared, so what they change still
    // affects this pass. The sky follows the opaque draw, and OnPostRender closes the pass.
    EXPECT_EQ(kinds, (std::vector<FrameItemKind>{FrameItemKind::Hook, FrameItemKind::Hook, FrameItemKind::SetTarget,
                                                 FrameItemKind::Clear, FrameItemKind::Draw, FrameItemKind::Sky,
                                                 FrameItemKind::Hook}));
}

// The GUI pass: every running behaviour once a frame, after every camera drew; its labels live in
// that frame's record only, and counting mode keeps none.
class GuiLog : public HookLog {
public:
    void OnGUI() override {
        // Writes to the log directly because Say is private to HookLog.
        if (g_log) g_log->push_back(owner()->name + " OnGUI");
        GUI::Label({1, 2, 30, 40}, owner()->name, style);
    }
    GUIStyle style;
};

TEST_F(GraphicsCamera, GuiRunsOnceAFrameAfterTheCamerasAndRecordsItsLabels) {
    auto eye = Eye("eye");
    eye->gameObject()->AddComponent<GuiLog>()->style.fontSize = 30;
    // Keeps the default style, which the record shows as size 0 and white, next to the size 30 set
    // on the eye.
    SceneObject::Create("elsewhere")->AddComponent<GuiLog>();
    SceneObject::Create("off")->AddComponent<GuiLog>()->enabled(false);
    Player::Step(0.02);
    // The object without a camera gets OnGUI but no camera hooks, and the disabled behaviour gets
    // neither.
    EXPECT_EQ(log, (std::vector<std::string>{"eye OnPreCull", "eye OnPreRender", "eye OnPostRender", "eye OnGUI",
                                             "elsewhere OnGUI"}));
    const auto& labels = GraphicsDevice::record().guiLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "eye");
    EXPECT_EQ(labels[0].fontSize, 30);
    EXPECT_EQ(labels[1].color, (Color{1, 1, 1, 1}));
    EXPECT_NE(GraphicsDevice::record().Canonical().find("label [1 2 30 40] size 0 color [1 1 1 1] \"elsewhere\"\n"),
              std::string::npos);
    // Still two labels after a second frame, not four: each record starts with an empty list.
    Player::Step(0.02);
    EXPECT_EQ(GraphicsDevice::record().guiLabels().size(), 2u);
    GraphicsDevice::SetRecordMode(RecordMode::Counting);
    Player::Step(0.02);
    EXPECT_TRUE(GraphicsDevice::record().guiLabels().empty());
}

TEST_F(GraphicsCamera, OpaqueByQueueThenCreationTransparentFarToNear) {
    Eye("eye");
    auto transparent = MakeShader("T", 3000);
    Drawn("near glass", {0, 0, 3}, transparent);
    Drawn("opaque late", {0, 0, 5}, MakeShader("O2", 2450));
    Drawn("far glass", {0, 0, 9}, transparent);
    Drawn("opaque a", {0, 0, 6});
    Drawn("opaque b", {0, 0, 4});
    Drawn("overlay", {0, 0, 4}, MakeShader("Ov", 4000));
    Player::Step(0.02);
    // The queue decides first. Both objects in queue 2000 keep creation order although the later
    // one is nearer, then 2450 follows. In queue 3000 distance 9 goes before 3. The overlay at
    // distance 4 would fall between the two glasses if distance alone counted, but its queue of
    // 4000 puts it last.
    EXPECT_EQ(DrawnBy("eye"), (std::vector<std::string>{"opaque a", "opaque b", "opaque late", "far glass", "near glass", "overlay"}));
    // The sky slot sits between opaque and transparent.
    const auto& items = GraphicsDevice::record().items();
    // Zero doubles as not found. The assertion below therefore also protects the read of the item
    // before the sky.
    size_t sky = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == FrameItemKind::Sky) sky = i;
    ASSERT_GT(sky, 0u);
    EXPECT_EQ(items[sky - 1].queue, 2450);
    EXPECT_EQ(items[sky + 1].queue, 3000);
}

TEST_F(GraphicsCamera, SubmeshesDrawWithTheirOwnMaterials) {
    Eye("eye");
    auto r = Drawn("r", {0, 0, 5});
    auto mesh = r->drawnMesh();
    mesh->subMeshCount(3);
    auto second = std::make_shared<Material>(MakeShader("Second"));
    // Three submeshes with two materials give two draws: submesh 0 with the original material,
    // submesh 1 with the second. Submesh 2 is skipped, and the material list is not padded to
    // match.
    r->sharedMaterials({r->sharedMaterial, second});  // the third submesh has none
    Player::Step(0.02);
    const auto& rec = GraphicsDevice::record();
    auto draws = rec.Find({});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->submesh, 0);
    EXPECT_EQ(rec.Snapshot(*draws[1]).shaderName(), "Second");
    EXPECT_EQ(r->sharedMaterials().size(), 2u);
}

TEST_F(GraphicsCamera, ReplacementShaderDrawsTheRenderersWhoseTagItLists) {
    auto eye = Eye("eye");
    Drawn("opaque", {0, 0, 5}, MakeShader("A", 2000, "Opaque"));
    Drawn("cutout", {0, 0, 5}, MakeShader("B", 2000, "TransparentCutout"));
    Drawn("untagged", {0, 0, 5});
    // A renderer is drawn if its own shader's RenderType value is among the space-separated words
    // in the replacement's tag. Opaque and TransparentCutout match; the untagged renderer has no
    // value to match and is left out.
    eye->SetReplacementShader(MakeShader("Depth", 2000, "Opaque TransparentCutout Other"), "RenderType");
    Player::Step(0.02);
    EXPECT_EQ(DrawnBy("eye"), (std::vector<std::string>{"opaque", "cutout"}));
    const auto& rec = GraphicsDevice::record();
    // The record names the replacement shader for these draws, not the renderers' own.
    EXPECT_EQ(rec.Find(Q("", "Depth", "")).size(), 2u);
    eye->SetReplacementShader(MakeShader("Only", 2000, "TransparentCutout"), "RenderType");
    Player::Step(0.02);
    EXPECT_EQ(DrawnBy("eye"), std::vector<std::string>{"cutout"});
    eye->SetReplacementShader(MakeShader("All"), "");  // no tag: everything, with it
    Player::Step(0.02);
    EXPECT_EQ(GraphicsDevice::record().Find(Q("", "All", "")).size(), 3u);
    eye->ResetReplacementShader();
    Player::Step(0.02);
    // The renderer's own shader is back, so the replacement never altered its material.
    EXPECT_EQ(GraphicsDevice::record().Find(Q("", "A", "")).size(), 1u);
}

TEST_F(GraphicsCamera, RenderInAHookRunsNestedAndCurrentFollows) {
    auto main = Eye("main");
    auto side = Eye("side");
    side->enabled(false);  // rendered only on request
    // Sees layer 3 only, which holds the marker. The main camera keeps its default mask and sees
    // both objects, so the two draw lists tell the passes apart.
    side->cullingMask = 1 << 3;
    Drawn("world", {0, 0, 5});
    Drawn("marker", {0, 0, 5}, nullptr, 3);
    std::vector<std::string> current;
    auto hook = main->gameObject()->AddComponent<HookLog>();
    hook->onPreRender = [&] {
        // Taken before and after the nested render: both must be main, which shows that the
        // current camera is restored once side has finished.
        current.push_back(Camera::current()->gameObject()->name);
        side->Render();
        current.push_back(Camera::current()->gameObject()->name);
        // Without the refusal this would call the same hook again and never end. The log confirms
        // it, with a single set of hook lines for main.
        main->Render();  // already rendering: refused
    };
    side->gameObject()->AddComponent<HookLog>();
    Player::Step(0.02);
    EXPECT_EQ(Camera::current(), nullptr);
    EXPECT_EQ(current, (std::vector<std::string>{"main", "main"}));
    EXPECT_EQ(log, (std::vector<std::string>{"main OnPreCull", "main OnPreRender", "side OnPreCull", "side OnPreRender",
                                             "side OnPostRender", "main OnPostRender"}));
    const auto& rec = GraphicsDevice::record();
    ASSERT_EQ(rec.passes().size(), 2u);
    // The outer pass is opened first and so has index 0; the nested one is pass 1 with nesting 1.
    EXPECT_EQ(rec.passes()[1].nesting, 1);
    EXPECT_EQ(DrawnBy("side"), std::vector<std::string>{"marker"});
    // Main still draws both objects after the nested render, so the inner camera's culling result
    // does not replace the outer one.
    EXPECT_EQ(DrawnBy("main"), (std::vector<std::string>{"world", "marker"}));
    // The main camera's items after the nested pass belong to it again.
    EXPECT_EQ(rec.items().back().pass, 0);
    // Outside the loop Render() runs at once.
    side->Render();
    // No step lies between, so this direct render joins the same record and side now has two
    // passes: the nested one and this one.
    EXPECT_EQ(GraphicsDevice::record().PassesOf("side").size(), 2u);
}

TEST_F(GraphicsCamera, TargetsAndClearsAreRecordedAndRefusedTargetsDropDraws) {
    auto eye = Eye("eye");
    eye->clearFlags = CameraClearFlags::SolidColor;
    eye->backgroundColor = {1, 0, 0, 1};
    auto color = std::make_shared<RenderTexture>(RenderTextureDescriptor(64, 32));
    color->name = "colour";
    auto depth = std::make_shared<RenderTexture>(RenderTextureDescriptor(64, 32, RenderTextureFormat::Depth, 24));
    depth->name = "depth";
    // Both textures are 64 by 32. The pass must then report that viewport, and the aspect becomes
    // 64 / 32 = 2, whatever size the screen has.
    eye->SetTargetBuffers(color, depth);
    Drawn("r", {0, 0, 5});
    Player::Step(0.02);
    const auto& rec = GraphicsDevice::record();
    ASSERT_EQ(rec.passes().size(), 1u);
    EXPECT_EQ(rec.NameOf(rec.passes()[0].colorTarget), "colour");
    EXPECT_EQ(rec.NameOf(rec.passes()[0].depthTarget), "depth");
    // The clear is item 3 because the two early hooks are items 0 and 1 and the target change is
    // item 2.
    EXPECT_NE(rec.Canonical().find("SetTarget colour#1 depth#1\nitem 3 pass 0 Clear color depth [1 0 0 1]"), std::string::npos)
        << rec.Canonical();
    EXPECT_EQ(rec.counts().draws, 1);
    // The viewport and aspect follow the target, not the screen.
    EXPECT_EQ(rec.passes()[0].viewport.width, 64.f);
    EXPECT_EQ(eye->aspect(), 2.f);

    LogCapture capture;
    // A target of zero width cannot be drawn to. The camera still goes through its frame, but its
    // one draw is counted as dropped instead of drawn.
    eye->SetTargetBuffers(std::make_shared<RenderTexture>(RenderTextureDescriptor(0, 32)), nullptr);
    // This total is static and runs across tests, unlike the count in the record, so only the
    // difference is checked.
    const int dropped = RenderTexture::droppedDraws();
    Player::Step(0.02);
    EXPECT_EQ(GraphicsDevice::record().counts().draws, 0);
    EXPECT_EQ(GraphicsDevice::record().counts().droppedDraws, 1);
    EXPECT_EQ(RenderTexture::droppedDraws(), dropped + 1);
}

TEST_F(GraphicsCamera, NonJitteredProjectionStaysBesideAnOverriddenOne) {
    auto eye = Eye("eye");
    const Mat4 built = eye->projectionMatrix();
    Mat4 jittered = built;
    // A small offset in one cell, as temporal jitter would add. The plain matrix must keep the
    // value the camera built.
    jittered(0, 2) = 0.01f;
    eye->projectionMatrix(jittered);
    EXPECT_EQ(eye->projectionMatrix()(0, 2), 0.01f);
    EXPECT_EQ(eye->nonJitteredProjectionMatrix()(0, 2), built(0, 2));
    Mat4 other = built;
    other(1, 1) = 3;
    // Once set by hand, the plain matrix holds its own value, independent of the jittered one.
    eye->nonJitteredProjectionMatrix(other);
    EXPECT_EQ(eye->nonJitteredProjectionMatrix()(1, 1), 3);
    // One reset drops both overrides, so the plain matrix returns to the built value too.
    eye->ResetProjectionMatrix();
    EXPECT_EQ(eye->nonJitteredProjectionMatrix()(1, 1), built(1, 1));
}

TEST_F(GraphicsCamera, GlobalsAreOneTypedTableThatCountsEveryCall) {
    const int id = Shader::PropertyToID("_GlobalTint");
    Shader::SetGlobalColor("_GlobalTint", {1, 0.5f, 0, 1});
    Shader::SetGlobalColor(id, {1, 0.5f, 0, 1});  // equal value: still counted
    // The name and the id reach the same entry, so the two calls above count together.
    EXPECT_EQ(Shader::GlobalChangeCount(id), 2u);
    EXPECT_EQ(Shader::GetGlobalColor(id).g, 0.5f);
    // The entry holds a colour. Asking for a float gives zero and does not convert the colour or
    // take its first component.
    EXPECT_EQ(Shader::GetGlobalFloat(id), 0.f);  // another type reads as zero
    Shader::SetGlobalFloat("_Amount", 2.5f);
    Shader::SetGlobalInt("_Steps", -3);
    Shader::SetGlobalVector("_Wind", {1, 2, 3, 4});
    Shader::SetGlobalFloatArray("_Weights", {1, 2, 3});
    Shader::SetGlobalVectorArray("_Points", {{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(Shader::GetGlobalFloat("_Amount"), 2.5f);
    EXPECT_EQ(Shader::GetGlobalInt("_Steps"), -3);
    EXPECT_EQ(Shader::GetGlobalVector("_Wind").z, 3.f);
    EXPECT_EQ(Shader::GetGlobalFloatArray("_Weights"), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Shader::GetGlobalVectorArray("_Points").size(), 2u);
    EXPECT_EQ(Shader::GetGlobalVectorArray("_Points")[1].w, 8.f);
    EXPECT_EQ(Shader::GlobalChangeCount("_Never"), 0u);

    // Keywords: each call counts, whether it changes the set or not.
    Shader::EnableKeyword("FOG_ON");
    Shader::EnableKeyword("FOG_ON");
    Shader::EnableKeyword("A_FIRST");
    Shader::DisableKeyword("NEVER_ON");
    EXPECT_TRUE(Shader::IsKeywordEnabled("FOG_ON"));
    // The set has no duplicates and comes back sorted: A_FIRST was enabled after FOG_ON but is
    // listed before it.
    EXPECT_EQ(Shader::globalKeywords(), (std::vector<std::string>{"A_FIRST", "FOG_ON"}));
    // The calls are counted per keyword: FOG_ON was enabled twice, and the single disable of
    // NEVER_ON counts although it was never on.
    EXPECT_EQ(Shader::GlobalChangeCount("FOG_ON"), 2u);
    EXPECT_EQ(Shader::GlobalChangeCount("NEVER_ON"), 1u);
    Shader::DisableKeyword("FOG_ON");
    EXPECT_FALSE(Shader::IsKeywordEnabled("FOG_ON"));
}

TEST_F(GraphicsCamera, GlobalSeenByReplaysTheFrameFromItsStart) {
    // Set before the step, so the new record takes 1 as a starting value and does not list it as
    // one of its own changes.
    Shader::SetGlobalFloat("_Level", 1);
    Eye("eye")->gameObject()->AddComponent<HookLog>()->onPreRender = [] { Shader::SetGlobalFloat("_Level", 3); };
    Drawn("r", {0, 0, 5});
    Player::Step(0.02);  // _Level is 1 at this frame's start
    const auto& rec = GraphicsDevice::record();
    auto draws = rec.Find(Q("", "", "r"));
    ASSERT_EQ(draws.size(), 1u);
    // The first item is the OnPreCull hook, which comes before the write in OnPreRender and so
    // sees 1. The draw comes after the write and sees 3.
    EXPECT_EQ(rec.GlobalSeenBy(rec.items().front(), "_Level").Float(), 1.f);
    EXPECT_EQ(rec.GlobalSeenBy(*draws[0], "_Level").Float(), 3.f);
    EXPECT_EQ(rec.GlobalSeenBy(*draws[0], "_Unknown").type, GlobalType::None);
    // Just the write inside the hook counts; the one made before the step does not.
    EXPECT_EQ(rec.counts().globals, 1);
}

TEST_F(GraphicsCamera, SnapshotsAreTakenAtTheDrawAndSharedPerMaterialVersion) {
    auto eye = Eye("eye");
    auto shared = std::make_shared<Material>(MakeShader("S"));
    shared->SetFloat("_Size", 2);
    shared->EnableKeyword("B_KEY");
    shared->EnableKeyword("A_KEY");
    auto a = Drawn("a", {0, 0, 5});
    auto b = Drawn("b", {0, 0, 5});
    a->sharedMaterial = shared;
    b->sharedMaterial = shared;
    auto hook = eye->gameObject()->AddComponent<HookLog>();
    Player::Step(0.02);
    const auto& rec = GraphicsDevice::record();
    auto draws = rec.Find(Q("", "S", ""));
    ASSERT_EQ(draws.size(), 2u);
    // The material did not change between the two draws, so both refer to one snapshot.
    EXPECT_EQ(draws[0]->snapshot, draws[1]->snapshot);
    EXPECT_EQ(rec.Snapshot(*draws[0]).Float("_Size"), 2.f);
    EXPECT_EQ(rec.Snapshot(*draws[0]).keywordNames(), (std::vector<std::string>{"A_KEY", "B_KEY"}));
    // Changed after the frame: the record keeps the value at the draw.
    shared->SetFloat("_Size", 7);
    EXPECT_EQ(rec.Snapshot(*draws[0]).Float("_Size"), 2.f);
    // Changed between the two cameras' draws: a new snapshot for the second.
    auto second = Eye("second", 1);
    hook->onPreRender = nullptr;
    second->gameObject()->AddComponent<HookLog>()->onPreRender = [&] { shared->SetFloat("_Size", 9); };
    Player::Step(0.02);
    const auto& next = GraphicsDevice::record();
    EXPECT_EQ(next.Snapshot(*next.Find(Q("eye", "", "a"))[0]).Float("_Size"), 7.f);
    EXPECT_EQ(next.Snapshot(*next.Find(Q("second", "", "a"))[0]).Float("_Size"), 9.f);
    // Four draws need two snapshots, one for each value of _Size that was drawn with.
    EXPECT_EQ(next.snapshots().size(), 2u);
}

TEST_F(GraphicsCamera, CountingModeKeepsOnlyCounts) {
    Eye("eye");
    Drawn("r", {0, 0, 5});
    Drawn("s", {0, 0, 6});
    GraphicsDevice::SetRecordMode(RecordMode::Counting);
    Player::Step(0.02);
    // Written after the step yet counted in the same record, which stays open until the next step.
    Shader::SetGlobalFloat("_X", 1);
    const auto& rec = GraphicsDevice::record();
    // Items and passes are not kept in this mode, but the totals below must match what full
    // recording would have counted.
    EXPECT_TRUE(rec.items().empty());
    EXPECT_TRUE(rec.passes().empty());
    EXPECT_EQ(rec.counts().passes, 1);
    EXPECT_EQ(rec.counts().draws, 2);
    EXPECT_EQ(rec.counts().globals, 1);
    EXPECT_EQ(rec.census().size(), 2u);
}

TEST_F(GraphicsCamera, StagesRunByOrderThenRegistration) {
    std::vector<std::string> ran;
    // Registered first but run last because of its order of 10. The two plain stages give no
    // order; they fall between -10 and 10 and keep the sequence in which they were added.
    const int late = Player::AddStage(FrameStage::Fixed, "late", [&] { ran.push_back("late"); }, 10);
    const int first = Player::AddStage(FrameStage::Fixed, "first", [&] { ran.push_back("first"); }, -10);
    const int plain = Player::AddStage(FrameStage::Fixed, "plain", [&] { ran.push_back("plain"); });
    const int plain2 = Player::AddStage(FrameStage::Fixed, "plain2", [&] { ran.push_back("plain2"); });
    Player::Step(0.02);
    // The callbacks capture the local list by reference, so they must be removed before it goes
    // out of scope.
    for (int id : {late, first, plain, plain2}) Player::RemoveStage(id);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "plain", "plain2", "late"}));
}

TEST_F(GraphicsCamera, CanonicalTextOfASmallScene) {
    // Fixes the viewport written in the expected text. The usual size is put back at the end so
    // that later tests do not inherit this one.
    Screen::SetResolution(200, 100);
    auto eye = Eye("Main Camera");
    eye->clearFlags = CameraClearFlags::SolidColor;
    eye->backgroundColor = {0, 0, 0, 1};
    eye->farClipPlane = 100;
    // Replaces the perspective with round numbers that print exactly. The boxes span z 0 to 1,
    // which the view matrix turns into -1 to 0, so both lie inside the volume.
    eye->projectionMatrix(Mat4::identity);  // a box from -1 to 1 in every axis
    auto shader = MakeShader("Unlit/Color");
    auto mat = std::make_shared<Material>(shader);
    mat->name = "red";
    mat->SetColor("_Color", {1, 0, 0, 1});
    mat->SetInt("_Mode", -3);
    auto a = Drawn("box", {0, 0, 0.5f});
    auto b = Drawn("box", {0.25f, 0, 0.5f});
    a->sharedMaterial = mat;
    b->sharedMaterial = mat;
    a->drawnMesh()->name = "cube";
    b->drawnMesh()->name = "cube";
    Shader::EnableKeyword("FOG_ON");  // between steps: lands in the last record
    Player::Step(0.02);
    // Set after the step, so these two land at the end of this record with pass -1, meaning
    // outside any pass.
    Shader::SetGlobalFloat("_Time", 0.25f);
    Shader::SetGlobalInt("_Count", 7);
    // The number after # tells objects of the same name apart. Matrices are printed column by
    // column, so the second box's position (0.25, 0, 0.5) is in the last four numbers. Both draws
    // share snapshot 0 because they share a material. There is no Sky item, as the camera clears
    // to a solid colour. The Hook items appear although no behaviour listens for them.
    const std::string expected =
        "frame 1 passes 1 draws 2\n"
        "pass 0 camera Main Camera#1 nesting 0 target screen depth screen viewport [0 0 200 100] mask -1 clear SolidColor "
        "background [0 0 0 1] visible 2 view [1 0 0 0 0 1 0 0 0 0 -1 0 0 0 0 1] projection [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]\n"
        "snapshot 0 material red#1 shader Unlit/Color queue 2000 keywords [] _Color=Color[1 0 0 1] _Mode=Int[-3]\n"
        "item 0 pass 0 Hook OnPreCull\n"
        "item 1 pass 0 Hook OnPreRender\n"
        "item 2 pass 0 SetTarget screen screen\n"
        "item 3 pass 0 Clear color depth [0 0 0 1]\n"
        "item 4 pass 0 Draw box#1 mesh cube#1 submesh 0 layer 0 queue 2000 snapshot 0 matrix [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0.5 1]\n"
        "item 5 pass 0 Draw box#2 mesh cube#2 submesh 0 layer 0 queue 2000 snapshot 0 matrix [1 0 0 0 0 1 0 0 0 0 1 0 0.25 0 0.5 1]\n"
        "item 6 pass 0 Hook OnPostRender\n"
        "item 7 pass -1 SetGlobal _Time Float[0.25]\n"
        "item 8 pass -1 SetGlobal _Count Int[7]\n";
    const auto& rec = GraphicsDevice::record();
    EXPECT_EQ(rec.Canonical(), expected);
    // The stream form must give the same text as the string form, byte for byte.
    std::ostringstream out;
    rec.WriteCanonical(out);
    EXPECT_EQ(out.str(), expected);
    // FNV-1a 64 of the text.
    uint64_t h = 14695981039346656037ull;
    // The order matters: each byte is mixed in by XOR before the multiplication, which wraps at 64
    // bits. Reading the text as unsigned char keeps bytes above 127 from being sign-extended.
    for (unsigned char c : expected) h = (h ^ c) * 1099511628211ull;
    EXPECT_EQ(rec.Digest(), h);
    // The keyword set between the steps landed in the record before.
    EXPECT_NE(GraphicsDevice::previousRecord().Canonical().find("GlobalKeyword FOG_ON on"), std::string::npos);
    Screen::SetResolution(1280, 720);
}

TEST_F(GraphicsCamera, AHookDestroyingRenderersOrItsCameraEndsTheRenderSafely) {
    auto eye = Eye("eye");
    auto gone = Drawn("gone", {0, 0, 5});
    Drawn("kept", {0, 0, 6});
    auto hook = eye->gameObject()->AddComponent<HookLog>();
    // OnPreRender runs after culling, so the renderer is already on the list of things to draw
    // when it is destroyed. The draw loop has to notice that and skip it.
    hook->onPreRender = [&] { DestroyNow(gone->gameObject()); };
    Player::Step(0.02);
    EXPECT_EQ(DrawnBy("eye"), std::vector<std::string>{"kept"});  // culled in, destroyed before its draw
    // Replaces the earlier action, whose renderer no longer exists. This one destroys the camera's
    // object, and with it the hook component that is running.
    hook->onPreRender = [&] { DestroyNow(eye->gameObject()); };
    Player::Step(0.02);
    EXPECT_FALSE(eye);
    // The pass was opened before the hook ran and stays in the record even though its camera is
    // gone. The next frame has no camera left and so records no pass.
    EXPECT_EQ(GraphicsDevice::record().passes().size(), 1u);
    Player::Step(0.02);
    EXPECT_TRUE(GraphicsDevice::record().passes().empty());
}
