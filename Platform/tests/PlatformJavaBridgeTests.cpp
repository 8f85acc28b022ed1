// The Java bridge stand-in: absent by default, stand-in classes, the call log, answers as messages.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Native/JavaFake.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;

namespace {

// The Java error a call throws, or "" when it passed.
template <typename F>
std::string ErrorOf(F&& call) {
    try {
        call();
    } catch (const JavaException& e) {
        return e.what();
    }
    return "";
}

struct Receiver : Behaviour {};

}  // namespace

TEST(PlatformJavaBridge, AbsentByDefault) {
    JavaBridge::Clear();
    EXPECT_EQ(ErrorOf([] { JavaClass(Java::kPlayerClass); }),
              std::string("java.lang.ClassNotFoundException: ") + Java::kPlayerClass);
    EXPECT_EQ(ErrorOf([] { JavaObject().Call<bool>("isSupportExit"); }),
              "java.lang.NullPointerException: Attempt to invoke method 'isSupportExit' on a null object reference");
    EXPECT_TRUE(JavaBridge::Calls().empty());
}

TEST(PlatformJavaBridge, StandInClassesAnswerAndRecordEveryCall) {
    {
        JavaFake java;
        auto sdk = java.Class("com.x.Sdk");
        JavaObject instance = sdk.NewObject();
        sdk.Static("getInstance", JavaFake::Answer(instance))
            .Method("version", JavaFake::Answer("2.0"))
            .Method("nothing", JavaFake::Answer(nullptr))
            .Method("fails", JavaFake::Throw("java.lang.IllegalStateException", "not ready"))
            .Method("breaks", [](const JavaArgs&) -> JavaValue { throw std::runtime_error("broken"); })
            .Method("echo", [](const JavaArgs& a) { return JavaValue(a.at(0).ValueText() + "/" + a.at(1).ValueText()); });
        java.Activity("com.game.Main").Method("isOk", JavaFake::Answer(true));

        JavaObject jo = JavaClass(Java::kPlayerClass).GetStatic<JavaObject>(Java::kCurrentActivityField);
        ASSERT_TRUE(jo);
        EXPECT_EQ(jo.className(), "com.game.Main");
        EXPECT_TRUE(jo.Call<bool>("isOk"));
        JavaObject got = JavaClass("com.x.Sdk").CallStatic<JavaObject>("getInstance");
        EXPECT_EQ(got, instance);
        EXPECT_EQ(got.Call<JavaText>("version"), JavaText("2.0"));
        EXPECT_EQ(got.Call<JavaText>("nothing"), std::nullopt) << "a Java null";
        EXPECT_EQ(got.Call<JavaText>("echo", JavaArg::BoxedInt(101), nullptr), JavaText("101/null"));
        got.Call("echo", "a", std::vector<std::string>{"b", "c"});  // a void call ignores the answer

        struct Case {
            std::function<void()> call;
            std::string error;
        };
        std::vector<Case> failures = {
            {[&] { got.Call("fails"); }, "java.lang.IllegalStateException: not ready"},
            {[&] { got.Call("breaks"); }, "java.lang.RuntimeException: broken"},
            {[&] { got.Call<bool>("version"); },
             "java.lang.NoSuchMethodError: no method with name='version' signature='()Z' in class Lcom/x/Sdk;"},
            {[&] { got.Call("absent", "x"); },
             "java.lang.NoSuchMethodError: no method with name='absent' signature='(Ljava/lang/String;)V' in class Lcom/x/Sdk;"},
            {[&] { JavaClass("com.x.Sdk").CallStatic<JavaText>("version"); },
             "java.lang.NoSuchMethodError: no static method with name='version' signature='()Ljava/lang/String;' in class Lcom/x/Sdk;"},
            {[&] { JavaClass("com.x.Sdk").GetStatic<JavaObject>("field"); },
             "java.lang.NoSuchFieldError: no \"Ljava/lang/Object;\" field \"field\" in class \"Lcom/x/Sdk;\""},
        };
        for (const auto& c : failures) EXPECT_EQ(ErrorOf(c.call), c.error);

        auto calls = java.Calls();
        ASSERT_GE(calls.size(), 8u);
        using K = JavaBridge::Call::Kind;
        EXPECT_EQ(calls[0].kind, K::StaticField);
        EXPECT_EQ(calls[0].className, Java::kPlayerClass);
        EXPECT_EQ(calls[0].member, Java::kCurrentActivityField);
        EXPECT_EQ(calls[1].kind, K::Instance);
        EXPECT_EQ(calls[1].signature, "()Z");
        EXPECT_EQ(calls[2].kind, K::Static);
        EXPECT_EQ(calls[2].signature, "()Ljava/lang/Object;");
        EXPECT_EQ(calls[5].signature, "(Ljava/lang/Integer;Ljava/lang/String;)Ljava/lang/String;");
        EXPECT_EQ(calls[5].args, (JavaArgs{JavaArg::BoxedInt(101), JavaArg(nullptr)}));
        EXPECT_EQ(calls[6].signature, "(Ljava/lang/String;[Ljava/lang/String;)V");
        EXPECT_EQ(calls[6].args.at(1).ValueText(), "[b, c]");
        EXPECT_EQ(java.Members()[7], "fails");
    }
    EXPECT_FALSE(JavaBridge::HasClass("com.x.Sdk")) << "the fake leaves the bridge empty";
}

TEST(ThreadedPlatformJavaBridge, AnswersArriveAsMessagesOnTheMainThread) {
    TestClock clock;
    Player::Reset();
    auto object = SceneObject::Create("(vornsdk_callback)");
    auto receiver = object->AddComponent<Receiver>();
    std::vector<std::string> got;
    receiver->RegisterMessage("OnAndroidResult", [&](const std::string& text) {
        got.push_back(std::string(MainThreadQueue::IsMainThread() ? "main:" : "other:") + text);
    });
    JavaFake java;
    java.Activity("com.game.Main").Method("login", [](const JavaArgs&) {
        // The native side answers later, from a thread of its own.
        std::thread([] { JavaFake::SendMessage("(vornsdk_callback)", "OnAndroidResult", R"({"code":111})"); }).join();
        return JavaValue();
    });
    JavaClass(Java::kPlayerClass).GetStatic<JavaObject>(Java::kCurrentActivityField).Call("login");
    EXPECT_TRUE(got.empty()) << "never inside the call";
    Player::Step(0.02);
    EXPECT_EQ(got, (std::vector<std::string>{R"(main:{"code":111})"}));
    Player::Reset();
}
