// The image widgets over recording resource hooks: loading by path, the stale-load checks, the
// materials learnt at creation and graying. Hooks answer at once or when the test says.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/GlobalExtends.h"
#include "OrvaneBridge/IResourceRef/ResRefWare.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"

using OrvaneBridge::IResourceRef::ResRefWare;
using Platform::Ref;
using Platform::SceneObject;

namespace {

struct CoreLines : OrvaneEngineCore::LoggerUtility {
    // Only warnings are kept, since the widgets report refused and stale loads there; errors reach
    // the tests another way, through the Platform log sink set in SetUp.
    std::vector<std::string> warnings;
    void Debug(const std::string&) override {}
    void Info(const std::string&) override {}
    void Warning(const std::string& m) override { warnings.push_back(m); }
    void Error(const std::string&) override {}
};

std::shared_ptr<Platform::Material> NamedMaterial(const std::string& path) {
    auto m = std::make_shared<Platform::Material>();
    // Takes what follows the last slash: "m/Default_UI" gives "Default_UI". Without a slash rfind
    // gives npos, and npos + 1 wraps to 0, so the whole path becomes the name.
    m->name = path.substr(path.rfind('/') + 1);
    return m;
}

struct ImageWidgets : ::testing::Test {
    Platform::TestClock clock;
    std::shared_ptr<CoreLines> core = std::make_shared<CoreLines>();
    std::vector<std::string> errors;
    std::vector<std::string> asked;
    std::vector<std::function<void()>> pending;
    bool atOnce = true;
    Platform::Log::Sink oldSink;

    void Answer(std::function<void()> a) {
        // With atOnce the hook has answered by the time it returns; without it the answer waits in
        // pending, and the test chooses when and in what order it comes.
        if (atOnce) {
            a();
        } else {
            pending.push_back(std::move(a));
        }
    }
    // Answers the held requests in the order asked (answers may ask again).
    void AnswerAll() {
        while (!pending.empty()) {
            // Moved out and erased before it runs: an answer that asks again pushes to pending,
            // which may move the vector's elements while one of them is being called.
            auto a = std::move(pending.front());
            pending.erase(pending.begin());
            a();
        }
    }

    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        OrvaneEngineCore::Log::Init(core);
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Warning;
        // The sink captures this fixture, so TearDown has to put the old one back before the
        // fixture is destroyed; the hooks bound below need the same.
        oldSink = Platform::Log::SetSink([this](const Platform::LogMessage& m) {
            if (m.type == Platform::LogType::Error) errors.push_back(m.text);
        });
        // self is left generic because the image slot and the raw image slot pass different widget
        // types. The request is noted before it is answered, so asked shows the order of requests
        // even for held ones.
        auto mat = [this](const std::string& path, auto self, ResRefWare::MaterialDone done) {
            asked.push_back("mat " + path);
            Answer([path, done] { done(NamedMaterial(path)); });
        };
        ResRefWare::Bind({}, {},
                         [this](const std::string& path, const std::string& name, const Ref<KivImage>& img,
                                ResRefWare::ImageDone done) {
                             asked.push_back("sprite " + path + "|" + name);
                             Answer([img, done] { done(img); });
                         },
                         mat,
                         [this](const std::string& path, const Ref<KivRawImage>& img, ResRefWare::RawImageDone done) {
                             asked.push_back("texture " + path);
                             Answer([img, done] { done(img); });
                         },
                         mat);
    }
    void TearDown() override {
        ResRefWare::Bind({}, {}, {}, {}, {}, {});
        Platform::Log::SetSink(oldSink);
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Off;
        OrvaneEngineCore::Log::Init(nullptr);
        // A test may switch to the editor, where refused loads also warn; later tests must find
        // the player setting again.
        Platform::Application::platform(Platform::RuntimePlatform::LinuxPlayer);
        Platform::Player::Reset();
    }
};

// One widget of either kind behind one call form: Load(path, name, material, show).
struct Subject {
    const char* kind;
    Ref<Platform::Graphic> graphic;
    // One call form for both kinds: the image ignores show, and the raw image ignores the name.
    // The callback's bool tells whether a widget came back, and it is false when the load was
    // refused.
    std::function<void(const std::string&, const std::string&, const std::string&, bool, std::function<void(bool)>)> load;
    std::function<float()> alpha;
    std::function<bool()> gray;
    std::function<void(bool)> setGray;
};

Subject Make(bool raw) {
    auto o = SceneObject::Create(raw ? "raw" : "image");
    Subject s;
    if (raw) {
        Ref<KivRawImage> w = o->AddComponent<KivRawImage>();
        s = {"KivRawImage", w,
             [w](const std::string& p, const std::string&, const std::string& m, bool show, std::function<void(bool)> cb) {
                 w->LoadImage(p, [cb](const Ref<KivRawImage>& r) { cb(static_cast<bool>(r)); }, m, show);
             },
             [w] { return w->Alpha(); }, [w] { return w->IsGray(); }, [w](bool g) { w->SetGray(g); }};
    } else {
        Ref<KivImage> w = o->AddComponent<KivImage>();
        s = {"KivImage", w,
             [w](const std::string& p, const std::string& n, const std::string& m, bool, std::function<void(bool)> cb) {
                 w->LoadImage(p, n, [cb](const Ref<KivImage>& r) { cb(static_cast<bool>(r)); }, m);
             },
             [w] { return w->Alpha(); }, [w] { return w->IsGray(); }, [w](bool g) { w->SetGray(g); }};
    }
    return s;
}

TEST_F(ImageWidgets, LoadImageAsksTheHooksAndCallsBack) {
    struct Call {
        std::string path, name, material;
        bool show = true;
    };
    struct Row {
        const char* what;
        bool raw;
        std::vector<Call> calls;
        std::vector<std::string> asked;
        std::vector<std::string> answers;  // "image" or "none" per callback
        float alpha;
        bool editor = false;
        size_t warnings = 0;
    };
    // Only one trailing separator is cut, so "ui/atlas//" still ends in one, and raw paths are not
    // cut at all. The image skips a repeat by path and name even when the material differs; the
    // raw image loads again when no material was given.
    const std::vector<Row> rows = {
        {"one trailing slash dropped", false, {{"ui/atlas/", "a", ""}}, {"sprite ui/atlas|a"}, {"image"}, 1},
        {"two keep one", false, {{"ui/atlas//", "a", ""}}, {"sprite ui/atlas/|a"}, {"image"}, 1},
        {"a backslash dropped", false, {{"ui\\atlas\\", "a", ""}}, {"sprite ui\\atlas|a"}, {"image"}, 1},
        {"empty path", false, {{"", "a", ""}}, {}, {"none"}, 0},
        {"empty sprite name, in the editor", false, {{"ui/atlas", "", ""}}, {}, {"none"}, 0, true, 1},
        {"raw: empty path in the editor", true, {{"", "", ""}}, {}, {"none"}, 0, true, 1},
        {"raw: an empty name is no matter", true, {{"ui/tex", "", ""}}, {"texture ui/tex"}, {"image"}, 1},
        {"raw: no trimming", true, {{"ui/tex/", "", ""}}, {"texture ui/tex/"}, {"image"}, 1},
        {"same path and name: at once, no hook", false, {{"ui/a", "x", ""}, {"ui/a", "x", "m/other"}},
         {"sprite ui/a|x"}, {"image", "image"}, 1},
        {"raw without material loads every time", true, {{"ui/tex", "", ""}, {"ui/tex", "", ""}},
         {"texture ui/tex", "texture ui/tex"}, {"image", "image"}, 1},
        {"raw with the same material: at once", true, {{"ui/tex", "", "m/Default_UI"}, {"ui/tex", "", "m/Default_UI"}},
         {"mat m/Default_UI", "texture ui/tex"}, {"image", "image"}, 1},
        {"raw hidden: alpha left alone", true, {{"ui/tex", "", "", false}}, {"texture ui/tex"}, {"image"}, 0.5f},
        {"material first, then sprite", false, {{"ui/a", "x", "m/Default_UI"}}, {"mat m/Default_UI", "sprite ui/a|x"},
         {"image"}, 1},
        {"raw: material first, then texture", true, {{"ui/tex", "", "m/Default_UI"}},
         {"mat m/Default_UI", "texture ui/tex"}, {"image"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Rows share one fixture, so the records of the row before are cleared first.
        asked.clear();
        core->warnings.clear();
        Platform::Application::platform(row.editor ? Platform::RuntimePlatform::WindowsEditor
                                                   : Platform::RuntimePlatform::LinuxPlayer);
        auto s = Make(row.raw);
        // Neither 0 nor 1, so the final alpha tells what the load did: 1 for a shown picture, 0
        // for a refused load, and 0.5 for a hidden one that left it alone.
        s.graphic->color.a = 0.5f;
        std::vector<std::string> answers;
        for (const auto& c : row.calls) {
            s.load(c.path, c.name, c.material, c.show, [&](bool got) { answers.push_back(got ? "image" : "none"); });
        }
        EXPECT_EQ(asked, row.asked);
        EXPECT_EQ(answers, row.answers);
        EXPECT_EQ(s.alpha(), row.alpha);
        EXPECT_EQ(core->warnings.size(), row.warnings);
        if (row.warnings) {
            EXPECT_NE(core->warnings[0].find("The path can not be null."), std::string::npos);
        }
        EXPECT_FALSE(s.gray());
        Platform::DestroyNow(s.graphic->gameObject());
    }
}

TEST_F(ImageWidgets, AMaterialOvertakenByAnotherLoadIsNotApplied) {
    atOnce = false;
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw" : "image");
        core->warnings.clear();
        auto s = Make(raw);
        int answered = 0;
        s.setGray(true);  // the load clears the gray state
        // Answers the gray material's load now, so that pending afterwards holds nothing but the
        // material requests of the two loads.
        AnswerAll();
        ASSERT_TRUE(s.gray());
        s.load("ui/a", "x", "m/Default_UI", true, [&](bool) { ++answered; });
        // The raw image's test ignores case: only its second path still counts as current.
        s.load("ui/b", "y", raw ? "M/DEFAULT_UI" : "m/Other", true, [&](bool) { ++answered; });
        auto before = s.graphic->material;
        pending.front()();  // the first material, then its picture
        pending.erase(pending.begin());
        // The first material's answer has just asked for its picture, which sits last; the second
        // load's material still waits before it. The picture is asked for even when the material
        // is stale, which makes answered 1 for both kinds.
        pending.back()();
        pending.pop_back();
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(s.alpha(), 1);
        EXPECT_FALSE(s.gray());
        // For the raw image the two names differ only in case, so the first material still counts
        // and is applied. The image sees two different names, warns with both and keeps the
        // material it had.
        if (raw) {
            EXPECT_TRUE(core->warnings.empty());
            ASSERT_TRUE(s.graphic->material);
            EXPECT_EQ(s.graphic->material->name, "Default_UI");
        } else {
            ASSERT_EQ(core->warnings.size(), 1u);
            EXPECT_NE(core->warnings[0].find("失效material 当前m/Other != 回调m/Default_UI"), std::string::npos);
            EXPECT_EQ(s.graphic->material, before);
        }
        // The second load is dropped unanswered, so it cannot leak into the other kind's round.
        pending.clear();
        Platform::DestroyNow(s.graphic->gameObject());
    }
}

TEST_F(ImageWidgets, UnsetHooksLeaveTheWidgetTransparent) {
    ResRefWare::Bind({}, {}, {}, {}, {}, {});
    for (bool raw : {false, true}) {
        for (const char* material : {"", "m/Default_UI"}) {
            auto s = Make(raw);
            int answered = 0;
            // A shown load sets alpha to 0 before it asks, and with no hook nothing raises it
            // again or calls back. Graying changes the state at once all the same, without waiting
            // for a material.
            s.load("ui/a", "x", material, true, [&](bool) { ++answered; });
            s.setGray(true);
            EXPECT_EQ(answered, 0);
            EXPECT_EQ(s.alpha(), 0);
            EXPECT_TRUE(s.gray());
            EXPECT_FALSE(s.graphic->material);
            Platform::DestroyNow(s.graphic->gameObject());
        }
    }
}

TEST_F(ImageWidgets, TheCreationStepLearnsTheSceneMaterial) {
    struct Row {
        const char* material;  // null: none
        bool gray;
        const char* normalLoad;  // what SetGray(false) then asks, from a gray start
        const char* grayLoad;    // what SetGray(true) asks from a normal start
    };
    // The pairs cannot be worked out by adding an ending: Default_Mask_Yuan_Gey goes back to
    // Default_Mask_Yuan, but that one asks for Default_Mask_Grey_Yuan. An unknown name and a
    // missing material both fall back to Default_UI_Gray.
    const std::vector<Row> rows = {
        {"Default_Mask_Yuan_Gey", true, "mat GameAssets/Materials/Default_Mask_Yuan", nullptr},
        {"Default_UI_Gray", true, "mat GameAssets/OrvaneCoreText/Material/Default_UI", nullptr},
        {"Default_UI", false, nullptr, "mat GameAssets/OrvaneCoreText/Material/Default_UI_Gray"},
        {"Default_Mask_Yuan", false, nullptr, "mat GameAssets/Materials/Default_Mask_Grey_Yuan"},
        {"Something", false, nullptr, "mat GameAssets/OrvaneCoreText/Material/Default_UI_Gray"},
        {nullptr, false, nullptr, "mat GameAssets/OrvaneCoreText/Material/Default_UI_Gray"},
    };
    for (bool raw : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.material ? row.material : "none");
            errors.clear();
            asked.clear();
            auto tmpl = SceneObject::Create("template");
            // An inactive template does not run its creation step, so the material can be set
            // first; the copy runs the step on SetActive(true), with material and name in place.
            // The name matters because the error text ends with it.
            tmpl->SetActive(false);
            Ref<Platform::Graphic> g = raw ? Ref<Platform::Graphic>(tmpl->AddComponent<KivRawImage>())
                                           : Ref<Platform::Graphic>(tmpl->AddComponent<KivImage>());
            if (row.material) {
                g->material = std::make_shared<Platform::Material>();
                g->material->name = row.material;
            }
            auto copy = Platform::Instantiate(tmpl);
            copy->name = "widget";
            copy->SetActive(true);
            // The cast goes across, from one base of the widget to another, and gives null for a
            // graphic that is not a gray member.
            auto* member = dynamic_cast<IGrayMember*>(copy->GetComponent<Platform::Graphic>().get());
            ASSERT_TRUE(member);
            EXPECT_EQ(member->IsGray(), row.gray);
            // A material with an unknown name is accepted as the normal state without an error;
            // only a missing one is reported.
            EXPECT_EQ(errors, row.material ? std::vector<std::string>{}
                                           : std::vector<std::string>{"此控件未设置默认材质球，请检查：widget"});
            member->SetGray(!row.gray);
            member->SetGray(!row.gray);  // once only
            std::vector<std::string> want;
            // Only one of the two is set in a row, the one for the state opposite to the start, so
            // a second SetGray that loaded again would show as an extra entry.
            if (row.normalLoad) want.push_back(row.normalLoad);
            if (row.grayLoad) want.push_back(row.grayLoad);
            EXPECT_EQ(asked, want);
            EXPECT_EQ(member->IsGray(), !row.gray);
            // Known ones are applied without a load; the material of a "Something" start is kept
            // as the normal one only when named so, so this one loads again.
            asked.clear();
            member->SetGray(row.gray);
            if (row.material && std::string(row.material).rfind("Default", 0) == 0) {
                EXPECT_TRUE(asked.empty());
            }
            Platform::DestroyNow(tmpl);
            Platform::DestroyNow(copy);
        }
    }
}

TEST_F(ImageWidgets, BothWidgetsAreGrayMembers) {
    auto o = SceneObject::Create("o");
    o->AddComponent<KivImage>();
    o->AddComponent<KivRawImage>();
    auto members = GlobalExtends::GetInterfaces<IGrayMember>(o);
    ASSERT_TRUE(members);
    EXPECT_EQ(members->size(), 2u);
}

TEST_F(ImageWidgets, AMaterialArrivingForAStateLeftMeanwhileIsKeptNotApplied) {
    atOnce = false;
    for (bool raw : {false, true}) {
        auto s = Make(raw);
        s.setGray(true);
        EXPECT_TRUE(s.gray());  // at once, while the load is pending
        s.setGray(false);  // both loads pending
        EXPECT_FALSE(s.gray());
        ASSERT_EQ(pending.size(), 2u);
        // pending[0] is the gray load and pending[1] the normal one. An arriving material is
        // checked against the present state, now normal, so the gray one is stored without being
        // shown.
        pending[0]();      // the gray one arrives late
        EXPECT_FALSE(s.graphic->material);
        pending[1]();
        ASSERT_TRUE(s.graphic->material);
        EXPECT_EQ(s.graphic->material->name, "Default_UI");
        EXPECT_FALSE(s.gray());
        pending.clear();
        asked.clear();
        s.setGray(true);  // the gray material was kept
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(s.graphic->material->name, "Default_UI_Gray");
        Platform::DestroyNow(s.graphic->gameObject());
    }
}

TEST_F(ImageWidgets, ACopyStartsWithoutPaths) {
    auto o = SceneObject::Create("o");
    auto image = o->AddComponent<KivImage>();
    auto raw = o->AddComponent<KivRawImage>();
    // Hooks answer at once here, so both widgets have their path, picture and material before the
    // copy is made.
    image->LoadImage("ui/a", "x", {}, "m/Default_UI");
    raw->LoadImage("ui/t", {}, "m/Default_UI");
    image->SetGray(true);
    raw->SetGray(true);
    auto copy = Platform::Instantiate(o);
    auto copyImage = copy->GetComponent<KivImage>();
    auto copyRaw = copy->GetComponent<KivRawImage>();
    EXPECT_TRUE(copyImage->m_currenPath.empty() && copyImage->m_currentSpriteName.empty() && copyRaw->CurrentPath.empty());
    // The gray state comes back only from the copied material, through the creation step.
    EXPECT_TRUE(copyImage->IsGray() && copyRaw->IsGray());
    asked.clear();
    // Had the paths been copied, the shortcut for a repeated load would answer at once and asked
    // would stay empty.
    copyImage->LoadImage("ui/a", "x", {}, "m/Default_UI");  // nothing current: loaded again
    copyRaw->LoadImage("ui/t", {}, "m/Default_UI");
    EXPECT_EQ(asked, (std::vector<std::string>{"mat m/Default_UI", "sprite ui/a|x", "mat m/Default_UI", "texture ui/t"}));
}

TEST_F(ImageWidgets, AHookAnsweringAfterTheWidgetIsGoneTouchesNothing) {
    atOnce = false;
    for (bool raw : {false, true}) {
        for (const char* material : {"", "m/Default_UI"}) {
            auto s = Make(raw);
            int answered = 0;
            s.load("ui/a", "x", material, true, [&](bool) { ++answered; });
            s.setGray(true);
            // A Ref does not keep the widget alive, so lock() takes a real share; the fields can
            // then be read after DestroyNow.
            auto keep = s.graphic.lock();  // the object outlives its destruction
            Platform::DestroyNow(s.graphic->gameObject());
            // Answers both held requests, the load's first one and the gray material. A late
            // answer has to notice that the widget is gone: no callback, alpha left at the 0 the
            // load set, and no material.
            AnswerAll();
            EXPECT_EQ(answered, 0);
            EXPECT_EQ(keep->color.a, 0);
            EXPECT_FALSE(keep->material);
        }
    }
}

TEST_F(ImageWidgets, AThrowingCallbackIsLoggedAndTheLoadCompletes) {
    auto s = Make(false);
    // The exception must not escape from the load: it is caught and logged as an error, and the
    // picture is shown all the same, hence alpha 1.
    s.load("ui/a", "x", "", true, [](bool) { throw std::runtime_error("boom"); });
    EXPECT_EQ(s.alpha(), 1);
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);  // the first: no material set
    EXPECT_NE(errors[1].find("boom"), std::string::npos);
}

}  // namespace
