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
    // Only JavaException is caught, so an exception of another type leaves the helper and fails
    // the test. A call that passes gives "", which cannot match the error text a failing case
    // expects.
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
    // The bridge is shared by the whole process, so classes and calls left by an earlier test are
    // dropped first.
    JavaBridge::Clear();
    // The class is looked up when the JavaClass is built, so the error comes before a method is
    // named.
    EXPECT_EQ(ErrorOf([] { (void)JavaClass(Java::kPlayerClass); }),
              std::string("java.lang.ClassNotFoundException: ") + Java::kPlayerClass);
    EXPECT_EQ(ErrorOf([] { JavaObject().Call<bool>("isSupportExit"); }),
              "java.lang.NullPointerException: Attempt to invoke method 'isSupportExit' on a null object reference");
    // Neither failure reached a class, so neither is logged.
    EXPECT_TRUE(JavaBridge::Calls().empty());
}

// The order of the calls below matters: the log is checked by index at the end, so a call added in
// between shifts the numbers.
TEST(PlatformJavaBridge, StandInClassesAnswerAndRecordEveryCall) {
    {
        // The inner block ends the life of the fake before the last check, which looks at what its
        // destructor leaves behind.
        JavaFake java;
        auto sdk = java.Class("com.x.Sdk");
        // The instance is made before the methods are added. It still answers them later, so
        // methods are found through the class at call time, not copied into the object.
        JavaObject instance = sdk.NewObject();
        // A handler may return a value, return null or throw. A plain C++ exception such as the
        // one in "breaks" reaches the caller as a java.lang.RuntimeException with the same text.
        sdk.Static("getInstance", JavaFake::Answer(instance))
            .Method("version", JavaFake::Answer("2.0"))
            .Method("nothing", JavaFake::Answer(nullptr))
            .Method("fails", JavaFake::Throw("java.lang.IllegalStateException", "not ready"))
            .Method("breaks", [](const JavaArgs&) -> JavaValue { throw std::runtime_error("broken"); })
            .Method("echo", [](const JavaArgs& a) { return JavaValue(a.at(0).ValueText() + "/" + a.at(1).ValueText()); });
        java.Activity("com.game.Main").Method("isOk", JavaFake::Answer(true));

        // The object set up by Activity() is what the player class returns from its current
        // activity field. This read is entry 0 of the call log.
        JavaObject jo = JavaClass(Java::kPlayerClass).GetStatic<JavaObject>(Java::kCurrentActivityField);
        ASSERT_TRUE(jo);
        EXPECT_EQ(jo.className(), "com.game.Main");
        EXPECT_TRUE(jo.Call<bool>("isOk"));
        JavaObject got = JavaClass("com.x.Sdk").CallStatic<JavaObject>("getInstance");
        EXPECT_EQ(got, instance);
        EXPECT_EQ(got.Call<JavaText>("version"), JavaText("2.0"));
        // A null string comes back as an empty optional and not as "", so callers can tell the two
        // apart.
        EXPECT_EQ(got.Call<JavaText>("nothing"), std::nullopt) << "a Java null";
        // The boxed 101 is typed as Integer and the null as String in the signature. Their texts
        // are "101" and "null", which the handler joins with a slash.
        EXPECT_EQ(got.Call<JavaText>("echo", JavaArg::BoxedInt(101), nullptr), JavaText("101/null"));
        got.Call("echo", "a", std::vector<std::string>{"b", "c"});  // a void call ignores the answer

        struct Case {
            std::function<void()> call;
            std::string error;
        };
        // A lookup fails on a wrong return type, an unknown name, or an instance method called as
        // a static one. The signature in the text is built from the call itself: one string
        // argument and no result give (Ljava/lang/String;)V. The lambdas hold `got` by reference,
        // so they must run inside this block.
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
        // An ASSERT, because the lines below index up to 7 and would read past the end of a
        // shorter log. The failure cases come after the first seven entries, so they do not shift
        // those.
        ASSERT_GE(calls.size(), 8u);
        using K = JavaBridge::Call::Kind;
        EXPECT_EQ(calls[0].kind, K::StaticField);
        EXPECT_EQ(calls[0].className, Java::kPlayerClass);
        EXPECT_EQ(calls[0].member, Java::kCurrentActivityField);
        EXPECT_EQ(calls[1].kind, K::Instance);
        EXPECT_EQ(calls[1].signature, "()Z");
        EXPECT_EQ(calls[2].kind, K::Static);
        EXPECT_EQ(calls[2].signature, "()Ljava/lang/Object;");
        // The declared types come from the arguments and from the template type of the result, not
        // from what the handler returned.
        EXPECT_EQ(calls[5].signature, "(Ljava/lang/Integer;Ljava/lang/String;)Ljava/lang/String;");
        EXPECT_EQ(calls[5].args, (JavaArgs{JavaArg::BoxedInt(101), JavaArg(nullptr)}));
        EXPECT_EQ(calls[6].signature, "(Ljava/lang/String;[Ljava/lang/String;)V");
        EXPECT_EQ(calls[6].args.at(1).ValueText(), "[b, c]");
        // Entry 7 is the first failure case: after the field read, isOk, getInstance, version,
        // nothing and two echo calls comes "fails". A call whose handler throws is therefore
        // logged too.
        EXPECT_EQ(java.Members()[7], "fails");
    }
    EXPECT_FALSE(JavaBridge::HasClass("com.x.Sdk")) << "the fake leaves the bridge empty";
}

TEST(PlatformJavaBridge, PlainIntsIntAnswersAndInstanceFields) {
    JavaFake java;
    // Field gives the starting value for objects of the class and also fixes the field's type: 3
    // makes it an int, nullptr an object reference.
    auto info = java.Class("android.content.pm.PackageInfo").Field("versionCode", JavaValue(3)).Field("owner", nullptr);
    JavaObject first = info.NewObject(), second = info.NewObject();
    // This prepares one object directly and adds no entry to the call log, which the count of 14
    // below relies on.
    JavaFake::SetField(second, "versionCode", JavaValue(42));
    auto pm = java.Class("android.content.pm.PackageManager");
    // The handler keeps its own copy of the reference, and the copy still compares equal to
    // `second`.
    pm.Method("getPackageInfo", [second](const JavaArgs&) { return JavaValue(second); })
        .Method("count", JavaFake::Answer(JavaValue(-7)));
    JavaObject manager = pm.NewObject();

    EXPECT_EQ(manager.Call<JavaObject>("getPackageInfo", "com.game", JavaArg::Int(0)), second);
    EXPECT_EQ(manager.Call<int>("count", JavaArg::BoxedInt(1)), -7);
    EXPECT_EQ(first.Get<int>("versionCode"), 3) << "the class's first value";
    EXPECT_EQ(second.Get<int>("versionCode"), 42) << "the object's own value";
    // A null reference field reads as an empty JavaObject and does not throw. Only using that
    // empty object would.
    EXPECT_FALSE(first.Get<JavaObject>("owner"));
    first.Set("owner", manager);
    EXPECT_EQ(first.Get<JavaObject>("owner"), manager);
    EXPECT_FALSE(second.Get<JavaObject>("owner")) << "a write changes one object";

    struct Case {
        std::function<void()> call;
        std::string error;
    };
    // Reads and writes both check the type: an int field cannot be read or written as an object,
    // nor an object field read as an int. The last two cases have a null target and fail before a
    // class is involved.
    std::vector<Case> failures = {
        {[&] { manager.Call<bool>("count"); },
         "java.lang.NoSuchMethodError: no method with name='count' signature='()Z' in class Landroid/content/pm/PackageManager;"},
        {[&] { manager.Call<int>("getPackageInfo", "x", JavaArg::Int(0)); },
         "java.lang.NoSuchMethodError: no method with name='getPackageInfo' signature='(Ljava/lang/String;I)I' in class Landroid/content/pm/PackageManager;"},
        {[&] { first.Get<int>("owner"); },
         "java.lang.NoSuchFieldError: no \"I\" field \"owner\" in class \"Landroid/content/pm/PackageInfo;\""},
        {[&] { first.Get<JavaObject>("versionCode"); },
         "java.lang.NoSuchFieldError: no \"Ljava/lang/Object;\" field \"versionCode\" in class \"Landroid/content/pm/PackageInfo;\""},
        {[&] { first.Set("versionCode", manager); },
         "java.lang.NoSuchFieldError: no \"Ljava/lang/Object;\" field \"versionCode\" in class \"Landroid/content/pm/PackageInfo;\""},
        {[&] { manager.Get<int>("versionCode"); },
         "java.lang.NoSuchFieldError: no \"I\" field \"versionCode\" in class \"Landroid/content/pm/PackageManager;\""},
        {[&] { JavaObject().Get<int>("versionCode"); },
         "java.lang.NullPointerException: Attempt to read from field 'versionCode' on a null object reference"},
        {[&] { JavaObject().Set("owner", manager); },
         "java.lang.NullPointerException: Attempt to write to field 'owner' on a null object reference"},
    };
    for (const auto& c : failures) EXPECT_EQ(ErrorOf(c.call), c.error);

    using K = JavaBridge::Call::Kind;
    auto calls = java.Calls();
    // Eight calls passed above, and six of the eight failures had a real target, so 8 + 6 = 14.
    // Failed lookups on a real object are logged, here under the type that was asked for.
    ASSERT_EQ(calls.size(), 14u) << "a null target reaches no class";
    EXPECT_EQ(calls[0].signature, "(Ljava/lang/String;I)Ljava/lang/Object;");
    EXPECT_EQ(calls[0].args, (JavaArgs{JavaArg("com.game"), JavaArg::Int(0)}));
    EXPECT_NE(calls[0].args[1], JavaArg::BoxedInt(0)) << "a plain int is not a boxed one";
    EXPECT_EQ(calls[1].signature, "(Ljava/lang/Integer;)I");
    EXPECT_EQ(calls[2].kind, K::Field);
    EXPECT_EQ(calls[2].className, "android.content.pm.PackageInfo");
    EXPECT_EQ(calls[2].member, "versionCode");
    EXPECT_EQ(calls[2].signature, "I");
    EXPECT_EQ(calls[4].signature, "Ljava/lang/Object;");
    EXPECT_EQ(calls[5].kind, K::FieldWrite);
    EXPECT_EQ(calls[5].member, "owner");
    // A field write carries the new value in `value`, not in `args`.
    EXPECT_EQ(calls[5].value.object(), manager);
}

TEST(ThreadedPlatformJavaBridge, AnswersArriveAsMessagesOnTheMainThread) {
    TestClock clock;
    Player::Reset();
    // The name is the address of the message, so it must match the first argument of SendMessage
    // below.
    auto object = SceneObject::Create("(vornsdk_callback)");
    auto receiver = object->AddComponent<Receiver>();
    std::vector<std::string> got;
    // The prefix records the thread the handler runs on, which the text alone would not show.
    receiver->RegisterMessage("OnAndroidResult", [&](const std::string& text) {
        got.push_back(std::string(MainThreadQueue::IsMainThread() ? "main:" : "other:") + text);
    });
    JavaFake java;
    // The join makes sure the message was sent before login returns, so the check for an empty
    // list below is not a matter of luck. It also means that sending must not wait for the main
    // thread, which is blocked here.
    java.Activity("com.game.Main").Method("login", [](const JavaArgs&) {
        // The native side answers later, from a thread of its own.
        std::thread([] { JavaFake::SendMessage("(vornsdk_callback)", "OnAndroidResult", R"({"code":111})"); }).join();
        return JavaValue();
    });
    JavaClass(Java::kPlayerClass).GetStatic<JavaObject>(Java::kCurrentActivityField).Call("login");
    EXPECT_TRUE(got.empty()) << "never inside the call";
    // One frame is enough to deliver the queued message, now on the main thread.
    Player::Step(0.02);
    EXPECT_EQ(got, (std::vector<std::string>{R"(main:{"code":111})"}));
    Player::Reset();
}
