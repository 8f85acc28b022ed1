// The world's engine I/O over the resource store: reference counts, the join object and the
// preload table.
#include <gtest/gtest.h>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/Graphics/Material.h"
#include "Platform/IO/TextAsset.h"

namespace WorldTest {
namespace {

using OrvaneEngine::DefaultEngineIO;
using OrvaneEngine::EngineIO;
using OrvaneEngine::EngineResPreload;
using OrvaneEngine::ResLoad;

using EngineIOTest = World;

// Holds the delivered asset by shared pointer, so a test can still ask whether it was destroyed
// after the store let go of it.
struct Received {
    int calls = 0;
    std::shared_ptr<Platform::Object> asset;
    std::string name;
};

TEST_F(EngineIOTest, ReferenceCountsFollowLoadsAndUnloads) {
    auto io = std::make_shared<DefaultEngineIO>(true);
    // An asynchronous load needs an active scene; without one the callback would run at once and
    // the zero call counts below would fail.
    ActivateScene();
    Received first, second;
    // The callback keeps a reference to its Received, which must therefore outlive the pending
    // load.
    auto into = [](Received& r) {
        return [&r](std::shared_ptr<Platform::Object> a, std::string n) {
            ++r.calls;
            r.asset = a;
            r.name = n;
        };
    };
    enum Op { LoadAsync, Unload, Step };
    // Counts rise on request, not on arrival: two loads give 2 while no callback has run, and the
    // frame step then delivers both. The first unload leaves 1 and a live asset, the second
    // reaches 0 and destroys it, and a third stays at 0 instead of going to -1.
    struct Row {
        Op op;
        Received* into;
        int refCount;  // GetRefCount("Hello") after the step
        int calls;     // first.calls + second.calls after the step
        bool destroyed;
    } rows[] = {
        {LoadAsync, &first, 1, 0, false},  {LoadAsync, &second, 2, 0, false}, {Step, nullptr, 2, 2, false},
        {Unload, nullptr, 1, 2, false},    {Unload, nullptr, 0, 2, true},     {Unload, nullptr, 0, 2, true},
    };
    int i = 0;
    for (const auto& r : rows) {
        if (r.op == LoadAsync) io->LoadAssetAsync("Hello", into(*r.into));
        if (r.op == Unload) io->UnLoadAsset("Hello");
        if (r.op == Step) Frames(3);
        EXPECT_EQ(io->GetRefCount("Hello"), r.refCount) << "step " << i;
        EXPECT_EQ(first.calls + second.calls, r.calls) << "step " << i;
        // Empty until the frame step has run, so the destroyed column has no effect in the first
        // two rows.
        if (first.asset) {
            EXPECT_EQ(first.asset->IsDestroyed(), r.destroyed) << "step " << i;
        }
        ++i;
    }
    EXPECT_EQ(first.name, "Hello");
    // Both requests receive the same object, so destroying it affects every holder.
    EXPECT_EQ(first.asset, second.asset);
    EXPECT_TRUE(std::dynamic_pointer_cast<Platform::TextAsset>(first.asset));
}

TEST_F(EngineIOTest, UnloadReleasesTextMaterialAndTextureOnly) {
    auto io = std::make_shared<DefaultEngineIO>(false);
    struct Row {
        const char* path;
        bool found;
        // Whether the count reaching 0 also destroys the object; for a shader the entry goes but
        // the object lives on.
        bool unloadedFromStore;
    } rows[] = {
        {"Hello", true, true},   {"Leaf", true, true},   {"Icon", true, true},
        {"shader/Test/NotCompute", true, false},  // a shader is only forgotten
        {"Missing", false, false},                // null, still counted
        {"../io/Hello", false, false},            // refused by the store's key check, still counted
    };
    for (const auto& r : rows) {
        Received got;
        io->LoadAsset(r.path, [&](std::shared_ptr<Platform::Object> a, std::string n) {
            ++got.calls;
            got.asset = a;
            got.name = n;
        });
        EXPECT_EQ(got.calls, 1) << r.path;  // at once
        // A failed load still calls back, with null and the requested name, so the caller can
        // unload by that name.
        EXPECT_EQ(got.asset != nullptr, r.found) << r.path;
        EXPECT_EQ(got.name, r.path);
        // Failed loads are counted as well, so each load needs its matching unload whatever it
        // returned.
        EXPECT_EQ(io->GetRefCount(r.path), 1) << r.path;
        io->UnLoadAsset(got.name);
        EXPECT_EQ(io->GetRefCount(r.path), 0) << r.path;
        if (got.asset) {
            EXPECT_EQ(got.asset->IsDestroyed(), r.unloadedFromStore) << r.path;
        }
    }
    // Unloading an empty or unknown name must not create an entry. The empty table below also
    // shows that each row's entry was erased at 0, not kept with a zero count.
    io->UnLoadAsset("");
    io->UnLoadAsset("never loaded");
    EXPECT_TRUE(io->resourceDic.empty());
}

TEST_F(EngineIOTest, LoadAsyncFallsBackToAnImmediateLoadCountedOnce) {
    struct Row {
        bool loadAsync;
        bool scene;
        bool calledAtOnce;
    } rows[] = {{true, false, true}, {false, true, true}, {true, true, false}};
    // Loading is deferred only when both the flag is set and a scene is active; either one missing
    // gives an immediate callback.
    for (const auto& r : rows) {
        auto io = std::make_shared<DefaultEngineIO>(r.loadAsync);
        OrvaneEngine::OVSceneManager::SetActiveScene(r.scene ? ActivateScene() : nullptr);
        int calls = 0;
        io->LoadAssetAsync("Hello", [&](std::shared_ptr<Platform::Object>, std::string) { ++calls; });
        EXPECT_EQ(calls, r.calledAtOnce ? 1 : 0);
        // The count is 1 on both paths, so the fallback must not add a second reference on top of
        // the first.
        EXPECT_EQ(io->GetRefCount("Hello"), 1);
        // Completes the deferred row, and shows that the immediate rows do not call back a second
        // time.
        Frames(3);
        EXPECT_EQ(calls, 1);
        io->UnLoadAsset("Hello");
    }
}

TEST_F(EngineIOTest, LoadOutlivesTheSceneThatStartedIt) {
    auto io = std::make_shared<DefaultEngineIO>(true);
    // The callback uses this weak pointer, because a strong one would itself keep the engine I/O
    // alive and hide what the test measures.
    std::weak_ptr<DefaultEngineIO> weak = io;
    auto scene = ActivateScene();
    Received got;
    // Starts at -1 so that a callback that never ran cannot pass for a real count.
    int countAtCallback = -1;
    io->LoadAssetAsync("Hello", [&](std::shared_ptr<Platform::Object> a, std::string n) {
        ++got.calls;
        got.asset = a;
        got.name = n;
        countAtCallback = weak.lock()->GetRefCount(n);
    });
    // The scene goes before any frame has run, so the load has to finish without it.
    Platform::Destroy(scene->gameObject());
    io.reset();  // the pending load keeps its engine I/O until it has called back
    EXPECT_FALSE(weak.expired());
    Frames(3);
    EXPECT_EQ(got.calls, 1);
    EXPECT_TRUE(got.asset);
    EXPECT_EQ(countAtCallback, 1);
    // Once the callback has returned nothing else holds the engine I/O, so the finished load must
    // have dropped its reference.
    EXPECT_TRUE(weak.expired());
}

TEST_F(EngineIOTest, ComputeShaderFindLooksUnderShader) {
    auto io = std::make_shared<DefaultEngineIO>(false);
    // The name is given without the shader folder, unlike the full path shader/Test/NotCompute
    // used with LoadAsset above.
    auto kernels = io->ComputeShaderFind("Test/Kernels");
    ASSERT_TRUE(kernels);
    EXPECT_EQ(kernels->FindKernel("B"), 1);
    // An unknown kernel gives -1, while a known one gives its index.
    EXPECT_EQ(kernels->FindKernel("C"), -1);
    EXPECT_FALSE(io->ComputeShaderFind("Test/NotCompute"));  // a shader there is not a compute shader
    EXPECT_FALSE(io->ComputeShaderFind("Missing"));
}

TEST_F(EngineIOTest, LoadAssetFromFileOfAnotherKindCallsBackWithNull) {
    auto io = std::make_shared<DefaultEngineIO>(false);
    // ResLoad works through the installed core, so without this its counts would not show up in
    // io.
    EngineIO::SetIOCore(io);
    Platform::LogCapture log;
    struct Row {
        const char* path;
        bool material;
    } rows[] = {{"Leaf", true}, {"Hello", false}, {"Missing", false}};
    for (const auto& r : rows) {
        int calls = 0;
        std::shared_ptr<Platform::Material> got;
        ResLoad::LoadAssetFromFile<Platform::Material>(r.path, [&](std::shared_ptr<Platform::Material> m) {
            ++calls;
            got = std::move(m);
        });
        EXPECT_EQ(calls, 1) << r.path;
        EXPECT_EQ(got != nullptr, r.material) << r.path;
        // The reference is released in every row, the successful one included, unlike
        // LoadMaterial, which keeps it.
        EXPECT_EQ(io->GetRefCount(r.path), 0) << r.path;
    }
    EXPECT_TRUE(log.Contains("ResLoad: Hello: a Platform::TextAsset is not a Platform::Material"));
    // Only the wrong type logs an error; a missing asset gives null quietly.
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
}

TEST_F(EngineIOTest, LoadJsonFromFileGivesNullForBadTextAndReleasesIt) {
    auto io = std::make_shared<DefaultEngineIO>(false);
    EngineIO::SetIOCore(io);
    Platform::LogCapture log;
    struct Row {
        const char* path;
        const char* error;  // part of the one error, or null for none
    } rows[] = {
        {"Empty", nullptr},
        {"Missing", nullptr},
        {"Leaf", nullptr},  // not a text asset
        {"Hello", "ResLoad: Hello: not valid JSON"},
    };
    for (const auto& r : rows) {
        // Clears the capture so that each row counts only its own errors.
        log.Clear();
        int calls = 0;
        // Starts non-null, so the later null check proves that the callback really delivered null.
        std::shared_ptr<OrvaneEngine::OVSceneConfig> got = std::make_shared<OrvaneEngine::OVSceneConfig>();
        ResLoad::LoadJsonFromFile<OrvaneEngine::OVSceneConfig>(r.path, [&](std::shared_ptr<OrvaneEngine::OVSceneConfig> c) {
            ++calls;
            got = std::move(c);
        });
        EXPECT_EQ(calls, 1) << r.path;
        EXPECT_FALSE(got) << r.path;
        EXPECT_EQ(io->GetRefCount(r.path), 0) << r.path;
        EXPECT_EQ(log.Count(Platform::LogType::Error), r.error ? 1u : 0u) << r.path;
        if (r.error) {
            EXPECT_TRUE(log.Contains(r.error)) << r.path;
        }
    }
}

TEST_F(EngineIOTest, LoadMaterialKeepsItsReference) {
    auto io = std::make_shared<DefaultEngineIO>(false);
    EngineIO::SetIOCore(io);
    std::shared_ptr<Platform::Material> got;
    ResLoad::LoadMaterial("Leaf", [&](std::shared_ptr<Platform::Material> m) { got = std::move(m); });
    ASSERT_TRUE(got);
    // The caller now owns this reference; the unload below takes the count from 1 to 0 and
    // destroys the material.
    EXPECT_EQ(io->GetRefCount("Leaf"), 1);
    io->UnLoadAsset("Leaf");
    EXPECT_TRUE(got->IsDestroyed());
    // Falls back to Config while no scene is active; afterwards the active scene's own path is
    // returned.
    EXPECT_EQ(ResLoad::GetConfigPath(), "Config");
    ActivateScene("SceneResourcesData/Elsewhere");
    EXPECT_EQ(ResLoad::GetConfigPath(), "SceneResourcesData/Elsewhere");
}

TEST_F(EngineIOTest, InstanceInstallsADefaultWithoutPreloading) {
    // The fixture must start without a core, otherwise Instance would have nothing to install.
    EXPECT_TRUE(EngineIO::IsNull());
    auto first = EngineIO::Instance();
    EXPECT_TRUE(EngineIO::IsDefaultEngineIO());
    EXPECT_EQ(EngineIO::Instance(), first);
    // A core installed through Instance leaves the preload table uninitialised, so lookups return
    // null.
    EXPECT_FALSE(EngineResPreload::Instance().bInit);
    EXPECT_FALSE(EngineResPreload::Instance().FindShader("PlantsPreZ"));
}

TEST_F(EngineIOTest, AsyncCombinerJoinsHandles) {
    auto combiner = std::make_shared<OrvaneEngine::AsyncCombiner>();
    std::vector<std::string> seen;
    // Cuts the number to four characters, so 1.333333 is recorded as 1.33.
    combiner->ProgressBack([&](float p) { seen.push_back("progress " + std::to_string(p).substr(0, 4)); });
    combiner->AddCompletionCall([&] {
        seen.push_back("first");
        // A call added while the queue is running joins its end and runs in the same pass, after
        // the second call.
        combiner->AddCompletionCall([&] { seen.push_back("queued while running"); });
    });
    combiner->AddCompletionCall([&] { seen.push_back("second"); });
    auto a = combiner->CreateAsyncHandle();
    auto b = combiner->CreateAsyncHandle();
    // Progress is finishes divided by handles made: 1/2 gives 0.50, 2/2 gives 1.00 and runs the
    // calls, and the repeated finish gives 3/2 = 1.50.
    a.Finish();
    b.Finish();
    b.Finish();  // twice: progress above 1, the calls do not run again
    EXPECT_EQ(seen, (std::vector<std::string>{"progress 0.50", "progress 1.00", "first", "second", "queued while running",
                                              "progress 1.50"}));
    // A second batch: a handle made after all finished runs what is queued by then.
    seen.clear();
    combiner->AddCompletionCall([&] { seen.push_back("batch two"); });
    // The totals carry over from the first batch: this is the third handle and its finish the
    // fourth, so progress is 4/3 = 1.33. Making the handle runs nothing, although three finishes
    // already match three handles.
    auto c = combiner->CreateAsyncHandle();
    EXPECT_TRUE(seen.empty());
    c.Finish();
    EXPECT_EQ(seen, (std::vector<std::string>{"progress 1.33", "batch two"}));
}

TEST_F(EngineIOTest, PreloadRunsOnTheFirstSetIOCoreOnly) {
    // Preloading looks up shaders and resources during SetIOCore, so the list and the root must be
    // in place first.
    Platform::ShaderRegistry::LoadList((Content() / "shaders.json").string());
    Platform::Resources::SetRoot(Content() / "Resources");
    struct Row {
        bool compute;
        bool nullFirst;
        bool preloaded;
    } rows[] = {{true, false, true}, {false, false, true}, {true, true, false}};
    for (const auto& r : rows) {
        // The core and the preload table are static state; both are reset, or a later row would
        // find the earlier preload done.
        EngineIO::Reset();
        EngineResPreload::Instance().Reset();
        Platform::DeviceProfile profile;
        profile.supportsComputeShaders = r.compute;
        // Set before the core is installed, because preloading decides by this profile whether to
        // load compute shaders.
        Platform::GraphicsDevice::SetProfile(profile);
        auto& pre = EngineResPreload::Instance();
        EXPECT_FALSE(pre.FindShader("PlantsPreZ"));
        EXPECT_FALSE(pre.AddShader("X", "OrvaneEngine/Plant/OrvanePlantsPreZ"));  // no core yet
        // A null core still uses up the first call, so the real core set next does not trigger
        // preloading.
        if (r.nullFirst) EngineIO::SetIOCore(nullptr);
        EngineIO::SetIOCore(std::make_shared<DefaultEngineIO>(true));
        EXPECT_EQ(pre.FindShader("PlantsPreZ") != nullptr, r.preloaded);
        EXPECT_EQ(pre.FindMaterial("matPlantAfterPreZ") != nullptr, r.preloaded);
        // Keys match exactly: the stored name has Plant in the singular, and the plural form finds
        // nothing.
        EXPECT_FALSE(pre.FindMaterial("matPlantsAfterPreZ"));
        const bool kernels = r.preloaded && r.compute;
        EXPECT_EQ(pre.FindComputeShader("OceanFFT") != nullptr, kernels);
        if (kernels) {
            EXPECT_TRUE(pre.FindComputeShader("OceanSimulator")->HasKernel("UpdateSpectrumCS"));
            EXPECT_TRUE(pre.FindComputeShader("OceanFoam")->HasKernel("Foam_CS"));
            EXPECT_EQ(pre.FindComputeShader("OceanFFT")->FindKernel("Radix008A_CS2"), 1);
        }
        if (r.preloaded) {
            EXPECT_EQ(pre.FindMaterial("matPlantsPreZ")->shader, pre.FindShader("PlantsPreZ"));
            EXPECT_EQ(pre.FindMaterial("matPlantsPreZ")->renderQueue(), 1900);
        }
        // Holds in the null-first row too: the later core is adopted and only the preloading is
        // lost.
        EXPECT_TRUE(pre._core);
    }
}

TEST_F(EngineIOTest, PreloadWithAMissingPlantShaderMakesNoMaterial) {
    Platform::ShaderRegistry::LoadList((Content() / "shaders.json").string());
    // Removed after the list is loaded, so exactly one of the preloaded plant shaders is missing.
    Platform::ShaderRegistry::Remove("OrvaneEngine/Plant/OrvanePlantsDiffuseAfterPreZ");
    Platform::LogCapture log;
    EngineIO::SetIOCore(std::make_shared<DefaultEngineIO>(true));
    auto& pre = EngineResPreload::Instance();
    EXPECT_TRUE(pre.FindMaterial("matPlantsPreZ"));
    EXPECT_FALSE(pre.FindMaterial("matPlantAfterPreZ"));
    EXPECT_TRUE(pre.dicShader.count("PlantsAfterPreZ"));  // the null result is stored too
    // One error in total, for the shader; the skipped material adds none of its own.
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("OrvaneEngine/Plant/OrvanePlantsDiffuseAfterPreZ"));
}

}  // namespace
}  // namespace WorldTest
