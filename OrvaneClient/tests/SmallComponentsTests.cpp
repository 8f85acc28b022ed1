// The small components the delivered code uses: the data bag, the load-completion base, the
// pointer-event forwarder, the window base and the named types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Components/DeserializationPrefabAbs.h"
#include "OrvaneClient/Components/EventTriggerListener.h"
#include "OrvaneClient/Components/NamedTypes.h"
#include "OrvaneClient/Components/OVData.h"
#include "OrvaneClient/Extend/EngineExtend.h"
#include "OrvaneClient/FrameWork/WindowBase.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "Platform/Input/Input.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/Pointer.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

namespace SmallComponentsTest {

using namespace AppTest;
using Platform::TriggerEvent;
using SmallComponents = Fixture;

TEST(OVData, GetReadsTheStoredTypeOnly) {
    NetViewData data;  // the network view's bag is the same bag
    data.Container["hp"] = 12;
    // Wrapped in std::string because std::any would store a bare literal as const char*, which is
    // another type than the one read back.
    data.Container["name"] = std::string("Vo");
    // The key exists but holds no value. Get then returns the default of the requested type, null
    // for a pointer and 0 for int, whereas a missing key throws.
    data.Container["none"] = std::any();
    data.Container["owner"] = std::make_shared<OVData>();
    EXPECT_EQ(data.Get<int>("hp"), 12);
    EXPECT_EQ(data.Get<std::string>("name"), "Vo");
    EXPECT_EQ(data.Get<std::shared_ptr<OVData>>("none"), nullptr);
    EXPECT_EQ(data.Get<int>("none"), 0);
    EXPECT_TRUE(data.Get<std::shared_ptr<OVData>>("owner"));
    EXPECT_THROW(data.Get<int>("mp"), OrvaneEngineCore::KeyNotFoundException);
    // 12 was stored as an int, and no numeric conversion is tried: long fails just as std::string
    // does, although the value would fit.
    EXPECT_THROW(data.Get<long>("hp"), OrvaneEngineCore::InvalidCastException);
    EXPECT_THROW(data.Get<std::string>("hp"), OrvaneEngineCore::InvalidCastException);
    // EXPECT_THROW above checks only the exception type, so the call is repeated here to read the
    // message. If nothing were thrown this block would pass unnoticed, which the earlier check
    // rules out.
    try {
        data.Get<int>("mp");
    } catch (const OrvaneEngineCore::Exception& e) {
        EXPECT_EQ(e.Message(), "The given key 'mp' was not present in the dictionary.");
    }
}

TEST_F(SmallComponents, LoadCompletionCallsItsCallbackOnce) {
    auto loader = SceneObject::Create("prefab")->AddComponent<DeserializationPrefabAbs>();
    int calls = 0;
    // The count is already 1 when DoSomeThing returns, so the callback runs inside the call and
    // not in a later frame.
    loader->DoSomeThing(OrvaneEngineCore::CallBack<>([&] { ++calls; }), true, false);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(loader->loadOverCb);
    loader->OnLoadOver();  // forgotten after it ran
    EXPECT_EQ(calls, 1);
    loader->DoSomeThing(nullptr, false, true);  // calls nothing
    EXPECT_EQ(calls, 1);

    // A callback that starts the next load keeps that load's callback.
    int second = 0;
    // The outer callback stores a new one in the field while it is itself running. The field
    // therefore has to be emptied before the callback is called; clearing it afterwards would wipe
    // out the new one.
    loader->DoSomeThing(OrvaneEngineCore::CallBack<>([&] {
        loader->loadOverCb = OrvaneEngineCore::CallBack<>([&] { ++second; });
    }), false, false);
    EXPECT_TRUE(loader->loadOverCb);
    // Runs the inner callback that the previous load left behind, which brings second from 0 to 1.
    loader->OnLoadOver();
    EXPECT_EQ(second, 1);
}

TEST_F(SmallComponents, TheListenerForwardsEachEventWithItsOwnObject) {
    auto panel = SceneObject::Create("panel");
    // The child has no listener of its own. Events sent to it have to climb to the panel, and the
    // delegates must still be handed the panel, not the child.
    auto child = SceneObject::Create("label", panel);
    auto listener = EventTriggerListener::Get(panel);
    ASSERT_TRUE(listener);
    EXPECT_EQ(EventTriggerListener::Get(panel), listener);  // one listener per object
    EXPECT_EQ(panel->GetComponents<EventTriggerListener>().size(), 1u);
    EXPECT_FALSE(EventTriggerListener::Get(Ref<SceneObject>()));

    std::vector<std::string> got;
    // Builds a delegate that checks the object it gets and notes its name. name and panel are
    // captured by value because the delegate outlives this call, while got is captured by
    // reference so that all delegates write to the one list.
    auto record = [&](const char* name) {
        return EventTriggerListener::VoidDelegate([&got, name, panel](Ref<SceneObject> go) {
            EXPECT_EQ(go, panel) << name;
            got.push_back(name);
        });
    };
    listener->onClick = record("click");
    listener->onDown = record("down");
    listener->onEnter = record("enter");
    listener->onExit = record("exit");
    listener->onUp = record("up");
    listener->onSelect = record("select");
    listener->onUpdateSelect = record("updateSelect");
    const std::pair<TriggerEvent, const char*> events[] = {
        {TriggerEvent::PointerClick, "click"}, {TriggerEvent::PointerDown, "down"},
        {TriggerEvent::PointerEnter, "enter"}, {TriggerEvent::PointerExit, "exit"},
        {TriggerEvent::PointerUp, "up"},       {TriggerEvent::Select, "select"},
        {TriggerEvent::UpdateSelected, "updateSelect"},
    };
    for (auto [kind, name] : events) {
        // Emptied on each pass, so comparing with a one-element list proves that the matching
        // delegate ran exactly once and no other ran.
        got.clear();
        EXPECT_TRUE(Platform::SendTriggerEvent(child, kind)) << name;  // from a child up to the listener
        EXPECT_EQ(got, std::vector<std::string>{name});
    }
    got.clear();
    // Click on its own raises only the click, without a down or an up around it.
    EXPECT_TRUE(Platform::Click(panel));
    EXPECT_EQ(got, std::vector<std::string>{"click"});

    // Unset delegates are skipped.
    auto bare = EventTriggerListener::Get(SceneObject::Create("bare"));
    // The event still counts as handled: the listener received it even though no delegate was set.
    EXPECT_TRUE(Platform::SendTriggerEvent(bare->gameObject(), TriggerEvent::PointerClick));
}

TEST_F(SmallComponents, TheListenerGetsTheEventSystemsPointerEvents) {
    // Input and pointer state is static and would carry over from an earlier test, so it is reset
    // here and again at the end.
    Platform::Input::Reset();
    Platform::EventSystem::ResetPointers();
    // Nothing is sent to the listener directly in this test. The scripted pointer goes through the
    // event system and its touch module to the canvas, and from there to the panel, so these
    // objects have to exist before the script plays.
    auto system = SceneObject::Create("EventSystem");
    system->AddComponent<Platform::EventSystem>();
    system->AddComponent<Platform::TouchInputModule>();
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<Platform::Canvas>();
    canvas->AddComponent<Platform::GraphicRaycaster>();
    auto panel = SceneObject::Create("panel", canvas);
    panel->AddComponent<Platform::RectTransform>();
    panel->AddComponent<Platform::Image>();
    auto listener = EventTriggerListener::Get(panel);
    std::vector<std::string> got;
    auto record = [&](const char* name) { return EventTriggerListener::VoidDelegate([&got, name](Ref<SceneObject>) { got.push_back(name); }); };
    listener->onClick = record("click");
    listener->onDown = record("down");
    listener->onEnter = record("enter");
    listener->onExit = record("exit");
    listener->onUp = record("up");
    Platform::PointerScript({{0, 0, Platform::PointerAction::Press, {640, 360}}, {1, 0, Platform::PointerAction::Release, {640, 360}}})
        .Play(0.02);
    // No movement is scripted, yet "enter" comes before "down" and "exit" after "click". A touch
    // does not hover: the press brings the pointer onto the panel and the release takes it away
    // again.
    EXPECT_EQ(got, (std::vector<std::string>{"enter", "down", "up", "click", "exit"}));
    // Runs even if the comparison above failed, since EXPECT does not leave the test.
    Platform::Input::Reset();
    Platform::EventSystem::ResetPointers();
}

TEST_F(SmallComponents, WindowsAndNamedTypes) {
    auto window = SceneObject::Create("window")->AddComponent<FrameWork::WindowBase>();
    // Checked without running a frame, so m_Transform has to be set by the time AddComponent
    // returns.
    EXPECT_EQ(window->m_Transform.get(), window->transform());
    EXPECT_TRUE(window->Args.empty());

    auto transform = SceneObject::Create("holder")->transform();
    // The holder has no WindowBase yet, so this call adds one; the next call must find that same
    // component and not add a second.
    auto viaTransform = EngineExtend::GetOrAddComponent<FrameWork::WindowBase>(transform);
    EXPECT_EQ(EngineExtend::GetOrAddComponent<FrameWork::WindowBase>(transform), viaTransform);
    // The cast gives the null a Transform type, which a bare nullptr lacks. A null transform
    // yields a null component and no exception.
    EXPECT_FALSE(EngineExtend::GetOrAddComponent<FrameWork::WindowBase>(static_cast<Platform::Transform*>(nullptr)));

    // CreateInstance makes a scene object for the manager too, named after the class without its
    // namespace.
    auto scenes = Scene::SceneManager::CreateInstance();
    EXPECT_EQ(scenes->gameObject()->name, "SceneManager");
    EXPECT_EQ(Graphics::GraphicsManager::CreateInstance()->gameObject()->name, "GraphicsManager");

    namespace R = Platform::Reflect;
    // Each row pairs a type's full name with that of its direct base; an empty string means that
    // the type describes no base.
    const std::pair<const char*, const char*> described[] = {
        {"OrvaneClient.SplineCollector", "OrvaneClient.ComponentSwitch"},
        {"OrvaneClient.SubCameraInfo", "OrvaneClient.ComponentSwitch"},
        {"OrvaneClient.RoutineRuner", "Platform.Behaviour"},
        {"OrvaneClient.CallbackEventInfo", ""},
        {"OrvaneClient.Scene.SceneManager", "OrvaneClient.SingletonManager<OrvaneClient::Scene::SceneManager>"},
        {"OrvaneClient.Graphics.GraphicsManager", "OrvaneClient.SingletonManager<OrvaneClient::Graphics::GraphicsManager>"},
        {"OrvaneClient.EventTriggerListener", "Platform.EventTrigger"},
        {"OrvaneClient.DeserializationPrefabAbs", "Platform.Behaviour"},
        {"FrameWork.WindowBase", "Platform.Behaviour"},
    };
    for (auto [name, base] : described) {
        const R::TypeInfo* t = R::Registry::Instance().Find(name);
        // ASSERT and not EXPECT, because t is dereferenced right after; the first unknown name
        // therefore ends the test.
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->base ? t->base->fullName : "", base) << name;
        EXPECT_TRUE(t->Create()) << name;  // made by name through its factory
    }
}

}  // namespace SmallComponentsTest
