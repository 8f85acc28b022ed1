// The registry of code modules: lookups in registration order and instances by type name.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneClient/FrameWork/Runtime.h"
#include "Platform/Native/Module.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

// Two modules that both hold a type "Shared.Item".
namespace RuntimeTestA {
// The virtual destructor makes Item polymorphic, which the dynamic_pointer_cast in the instance
// test needs. From() tells which module an object came from, since RuntimeTestB's Item overrides
// it.
struct Item {
    virtual ~Item() = default;
    virtual std::string From() const { return "A"; }
};
struct Widget : Item {};
struct Fixed {  // no parameterless constructor: no factory
    explicit Fixed(int) {}
};
struct Later : Item {};  // a second "Shared.Item" in the same module, described after the first
struct Umlaut {};
ORVANE_REFLECT(Item) {
    b.Name("Item", "Shared.Item");
    b.Module("RuntimeTestA");
}
ORVANE_REFLECT(Widget) {
    b.template Base<Item>();
    b.Name("Widget", "Shared.Widget");
    b.Module("RuntimeTestA");
}
ORVANE_REFLECT(Fixed) {
    b.Name("Fixed", "Shared.Fixed");
    b.Module("RuntimeTestA");
}
// Carries the same full name and module as Item, so a lookup of "Shared.Item" has two candidates
// inside RuntimeTestA. The lookup test expects Item's description and not this one.
ORVANE_REFLECT(Later) {
    b.template Base<Item>();
    b.Name("Item", "Shared.Item");
    b.Module("RuntimeTestA");
}
// The name starts with a letter outside ASCII, so the rows that ignore case can tell a folded "S"
// from an unfolded "Ä".
ORVANE_REFLECT(Umlaut) {
    b.Name("Ärger", "Shared.Ärger");
    b.Module("RuntimeTestA");
}
// Keep Item ahead of Later here: both claim "Shared.Item", and the lookup test counts on the first
// one described.
ORVANE_REGISTER(Item);
ORVANE_REGISTER(Widget);
ORVANE_REGISTER(Fixed);
ORVANE_REGISTER(Later);
ORVANE_REGISTER(Umlaut);
}  // namespace RuntimeTestA

namespace RuntimeTestB {
// Derives from A's Item so that a caller asking for RuntimeTestA::Item can receive an object of
// either module, with From() telling them apart.
struct Item : RuntimeTestA::Item {
    std::string From() const override { return "B"; }
};
// Unrelated to Item, which gives the instance test a requested type that a Widget can't be
// converted to.
struct Other {};
ORVANE_REFLECT(Item) {
    b.template Base<RuntimeTestA::Item>();
    b.Name("Item", "Shared.Item");
    b.Module("RuntimeTestB");
}
ORVANE_REFLECT(Other) {
    b.Name("Other", "Shared.Other");
    b.Module("RuntimeTestB");
}
ORVANE_REGISTER(Item);
ORVANE_REGISTER(Other);
}  // namespace RuntimeTestB

namespace {

using FrameWork::Runtime;
namespace Reflect = Platform::Reflect;

// Returns the module that is kept under the name and not the one just made: on a second call the
// new object is dropped and the earlier one comes back. The tests compare modules by pointer, so
// they need this stable identity.
std::shared_ptr<Platform::Module> ModuleOf(const char* name) {
    Platform::Module::Add(std::make_shared<Platform::Module>(name));  // the first of a name stays
    return Platform::Module::FindLoaded(name);
}

// Googletest builds a new fixture for each test, but the Runtime list is static and outlives them.
// It is emptied before and after each test so that no registration carries over in either
// direction.
struct RuntimeRegistry : ::testing::Test {
    std::shared_ptr<Platform::Module> a = ModuleOf("RuntimeTestA"), b = ModuleOf("RuntimeTestB");
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        // A module registered twice is listed twice and Remove takes out one registration, so one
        // call per listed entry empties the registry.
        for (const auto& m : Runtime::AssemblyList()) Runtime::Remove(m);
    }
};

TEST_F(RuntimeRegistry, LookupsGoThroughTheModulesInRegistrationOrder) {
    // The rows below compare the addresses of descriptions. Three types here are named
    // "Shared.Item", so comparing names could not show which one was found.
    const Reflect::TypeInfo& itemA = Reflect::TypeOf<RuntimeTestA::Item>();
    const Reflect::TypeInfo& itemB = Reflect::TypeOf<RuntimeTestB::Item>();
    EXPECT_EQ(Runtime::GetType("Shared.Item"), nullptr);  // nothing registered

    Runtime::Add(a);
    Runtime::Add(a);  // twice: two registrations
    Runtime::Add(b);
    EXPECT_EQ(Runtime::AssemblyList(), (std::vector<std::shared_ptr<Platform::Module>>{a, a, b}));
    // A null type means that the lookup has to miss.
    struct Row {
        const char* name;
        bool ignoreCase;
        const Reflect::TypeInfo* type;
    };
    // These rows run against the list [a, a, b]. "Shared.Other" exists in B alone, so finding it
    // shows that a lookup goes on past modules without a match.
    const Row rows[] = {
        {"Shared.Item", false, &itemA},  // in both, and twice in A: the first registered
        {"Shared.Other", false, &Reflect::TypeOf<RuntimeTestB::Other>()},
        {"shared.widget", false, nullptr},
        {"shared.WIDGET", true, &Reflect::TypeOf<RuntimeTestA::Widget>()},
        {"Widget", true, nullptr},  // the full name only
        {"Shared.Widge", true, nullptr},
        {"", true, nullptr},
        {"shared.Ärger", true, &Reflect::TypeOf<RuntimeTestA::Umlaut>()},
        {"shared.ärger", true, nullptr},  // ASCII letters fold, others do not
    };
    for (const Row& r : rows) EXPECT_EQ(Runtime::GetType(r.name, r.ignoreCase), r.type) << r.name;

    Runtime::Remove(a);  // one registration of A remains
    EXPECT_EQ(Runtime::AssemblyList(), (std::vector<std::shared_ptr<Platform::Module>>{a, b}));
    EXPECT_EQ(Runtime::GetType("Shared.Item"), &itemA);
    Runtime::Remove(a);
    // The list went from [a, a, b] to [a, b] to [b]. A's Item hides B's until the last
    // registration of A is gone.
    EXPECT_EQ(Runtime::GetType("Shared.Item"), &itemB);
    EXPECT_EQ(Runtime::GetType("Shared.Widget"), nullptr);
    Runtime::Remove(a);  // none left: nothing happens
    EXPECT_EQ(Runtime::AssemblyList().size(), 1u);
    Runtime::Add(a);  // now after B
    EXPECT_EQ(Runtime::GetType("Shared.Item"), &itemB);
}

// The loader's sample module, signed as "BattleSystem" with a key made for the run and loaded.
TEST_F(RuntimeRegistry, ADeliveredModuleLoadedByTheLoader) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    using OrvaneTest::Quote;
    // When the module is already loaded, making the key, signing, verifying and loading are all
    // skipped, and only the lookups below run.
    auto module = Platform::Module::FindLoaded("BattleSystem");  // a repeated run loaded it already
    if (!module) {
        const auto dir = OrvaneTest::ScratchDir("runtime_module");
        const std::string bin = ORVANE_BINARY_DIR;
        // Paths are quoted because they are pasted into command lines, where a space would split
        // them.
        const std::string tool = Quote(bin + "/bin/modulesign"), key = Quote((dir / "dev.pem").string());
        // Starts as a failure, so the first assertion passes only if Run stored a 0.
        int status = -1;
        OrvaneTest::Run("openssl genpkey -algorithm ed25519 -out " + key + " 2>&1", &status);
        ASSERT_EQ(status, 0);
        std::string publicKey = OrvaneTest::Run(tool + " --public " + key, &status);
        ASSERT_EQ(status, 0);
        // Cuts trailing newlines off the tool's output: for "abc\n" the last other character is at
        // 2, so erasing starts at 3. With nothing but newlines, npos + 1 wraps to 0 and the string
        // becomes empty.
        publicKey.erase(publicKey.find_last_not_of('\n') + 1);
        // Signs under the same name that Verify is given below, with the private half of the key
        // whose public half was just read.
        OrvaneTest::Run(tool + " " + key + " " + Quote(bin + "/test-modules/good.so") + " BattleSystem " +
                            Quote((dir / "BattleSystem.bytes").string()) + " --app-version 1.0.0 --counter 1",
                        &status);
        ASSERT_EQ(status, 0);
        Platform::LogCapture log;
        // The key made above is the only one accepted here. Load then takes over the verified
        // result by move, so verification has to come first.
        auto verified = Platform::ModuleLoader::Verify("BattleSystem", OrvaneTest::ReadFile(dir / "BattleSystem.bytes"),
                                                       Platform::ModuleKeys::FromBase64({publicKey}), "BattleSystem.bytes",
                                                       Platform::ModuleExpectation::Any());
        ASSERT_TRUE(verified);
        std::string reason;
        module = Platform::ModuleLoader::Load(std::move(verified), &reason);
        ASSERT_TRUE(module) << reason;
        // Reached only after a successful load: a failed ASSERT returns from the test early and
        // leaves the files in place for inspection.
        std::filesystem::remove_all(dir);
    }
    Runtime::Add(a);
    Runtime::Add(module);
    const Reflect::TypeInfo* greeter = Runtime::GetType("testmodules.GREETER", true);
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->module, "BattleSystem");
    EXPECT_EQ(Runtime::GetType("TestModules.Greeter"), greeter);
    EXPECT_EQ(Runtime::GetType("testmodules.greeter"), nullptr);
    // Made through its registered factory; it is no Item.
    auto made = greeter->Create();
    ASSERT_TRUE(made);
    auto hello = greeter->FindMethod("Hello")->Invoke(made);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->AsString(), "hello from the module");
    // Create() worked above, so the null here comes from the requested type and not from a missing
    // factory.
    EXPECT_EQ(Runtime::Instance<RuntimeTestA::Item>("TestModules.Greeter"), nullptr);
    // Only the registration goes; the module itself is still held by this test. Lookups follow the
    // Runtime list, not what is loaded.
    Runtime::Remove(module);
    EXPECT_EQ(Runtime::GetType("TestModules.Greeter"), nullptr);
}

// B is added before A, the reverse of the lookup test, so "Shared.Item" has to produce B's object,
// while the Widget is found in A behind it.
TEST_F(RuntimeRegistry, InstancesComeFromTheRegisteredFactoryAsT) {
    Runtime::Add(b);
    Runtime::Add(a);
    auto item = Runtime::Instance<RuntimeTestA::Item>("Shared.Item");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->From(), "B");
    auto widget = Runtime::Instance<RuntimeTestA::Item>("SHARED.widget", true);
    ASSERT_TRUE(widget);
    // A non-null Item pointer would not prove which type was made, so the cast checks that the
    // object really is a Widget.
    EXPECT_TRUE(std::dynamic_pointer_cast<RuntimeTestA::Widget>(widget));
    EXPECT_EQ(Runtime::Instance<RuntimeTestA::Item>("Shared.Nothing"), nullptr);
    EXPECT_EQ(Runtime::Instance<RuntimeTestA::Fixed>("Shared.Fixed"), nullptr);      // no factory
    EXPECT_EQ(Runtime::Instance<RuntimeTestB::Other>("Shared.Widget"), nullptr);    // no Other
    EXPECT_EQ(Runtime::Instance<RuntimeTestB::Item>("Shared.Widget"), nullptr);     // a sibling, not a base
}

using ThreadedRuntime = RuntimeRegistry;

TEST_F(ThreadedRuntime, ChangesWhileLookupsRun) {
    // This one registration is the baseline. The writers put in as much as they take out, so it is
    // also what must remain at the end.
    Runtime::Add(a);
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0}, readers{0};
    std::vector<std::thread> threads;
    // The writers are started first and so hold indexes 0 and 1 of threads; the joins below rely
    // on that.
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&] {
            while (readers.load() < 2) std::this_thread::yield();  // changes only while lookups run
            for (int i = 0; i < 5000; ++i) {
                Runtime::Add(b);
                // Adding before removing keeps the number of registrations of A between 1 and 3:
                // the baseline plus at most one from each of the two writers. B swings between 0
                // and 2.
                Runtime::Add(a);
                Runtime::Remove(b);
                Runtime::Remove(a);
            }
        });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            // Counted before the first lookup; the writers hold back until both readers have got
            // here.
            ++readers;
            while (!stop.load()) {
                // Each writer adds A before it takes one out: A is always registered.
                if (!Runtime::GetType("Shared.Widget")) ++misses;
                // Widget is described in A alone, so a null from either call means that a reader
                // saw a moment without A.
                if (!Runtime::Instance<RuntimeTestA::Item>("shared.widget", true)) ++misses;
            }
        });
    // The writers are joined before stop is set, so lookups go on until the last change. Joining
    // the readers first would never return, because they loop until stop is true.
    threads[0].join();
    threads[1].join();
    stop = true;
    for (size_t i = 2; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(Runtime::AssemblyList(), (std::vector<std::shared_ptr<Platform::Module>>{a}));
}

}  // namespace
