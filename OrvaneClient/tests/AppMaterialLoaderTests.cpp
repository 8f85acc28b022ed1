// The application object's material loaders and reference hooks over the asset facade, served
// by a recording back end.
#include <gtest/gtest.h>

#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/Assets/ResourceRef.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "OrvaneClient/tests/AssetTestSupport.h"
#include "Platform/Graphics/Material.h"

namespace AppTest {
namespace {

using AssetBundleManager::MaterialRef;
using ResRefWare = OrvaneBridge::IResourceRef::ResRefWare;

using AppMaterials = Fixture;

// Runs the same three cases through each material loader and compares the back end's recorded
// calls, the callback and the MaterialRef left on the image's object. A path with no object leads
// to a load call and nothing else. A material is counted, held and handed over. An object of
// another type is also counted and held, but the callback gets null. The last test sends reference
// calls through the hooks instead and reads them from the same kind of recorder.
template <typename Image, typename Loader>
void CheckLoader(Loader load, AssetTest::RecordingManageResource& recorder) {
    auto material = std::make_shared<Platform::Material>("UI/Default");
    recorder.objects["GameAssets/Materials/Default_UI"] = {material, "gameassets/materials"};
    recorder.objects["GameAssets/Textures/NotAMaterial"] = {std::make_shared<Platform::Texture>(), "gameassets/textures"};
    struct Row {
        // A path may use "$" in place of "/": the first row is loaded as
        // GameAssets/Materials/Missing.
        const char* path;
        const char* loaded;
        int calls;
        std::shared_ptr<Platform::Object> received;
        const char* bundle;  // the holder's bundle; none when nothing is held
        const char* asset;
    } rows[] = {
        {"GameAssets$Materials$Missing", "GameAssets/Materials/Missing", 0, nullptr, nullptr, nullptr},
        {"GameAssets/Materials/Default_UI", "GameAssets/Materials/Default_UI", 1, material, "gameassets/materials", "Default_UI"},
        {"GameAssets/Textures/NotAMaterial", "GameAssets/Textures/NotAMaterial", 1, nullptr, "gameassets/textures", "NotAMaterial"},
    };
    for (const auto& r : rows) {
        // Cleared for each row, so a count of 1 can only come from this row.
        recorder.counts.clear();
        recorder.calls.clear();
        auto img = SceneObject::Create("Image")->AddComponent<Image>();
        int calls = 0;
        // Starts as a real object, so that a null answer differs from no answer.
        std::shared_ptr<Platform::Object> received = std::make_shared<Platform::Object>();
        load(r.path, img, [&](const std::shared_ptr<Platform::Object>& m) {
            ++calls;
            received = m;
        });
        std::vector<std::string> expected{std::string("LoadObject ") + r.loaded + " sync"};
        if (r.bundle) expected.push_back(std::string("AddRefCount ") + r.bundle + " " + r.asset);
        EXPECT_EQ(recorder.calls, expected) << r.path;
        EXPECT_EQ(calls, r.calls) << r.path;
        auto holder = img->gameObject()->template GetComponent<MaterialRef>();
        if (!r.bundle) {
            EXPECT_FALSE(holder) << r.path;
            // Without a holder there is no bundle name, and the comparisons below would read a
            // null string.
            continue;
        }
        EXPECT_EQ(received, r.received) << r.path;
        ASSERT_TRUE(holder) << r.path;
        EXPECT_EQ(holder->mAbPath, r.bundle);
        EXPECT_EQ(holder->mAssetName, r.asset);
        EXPECT_EQ(recorder.Count(r.bundle), 1) << r.path;
    }
}

TEST_F(AppMaterials, LoadersHoldTheMaterialAndCallBackOnce) {
    auto recorder = AssetTest::InstallRecorder();
    // Both loaders are static, so they run here with no application object.
    CheckLoader<KivImage>(&OVApplication::LoadKivImageMatBind, *recorder);
    CheckLoader<KivRawImage>(&OVApplication::LoadKivRawImageMatBind, *recorder);
}

TEST_F(AppMaterials, TheReferenceHooksReachTheBackEnd) {
    auto recorder = AssetTest::InstallRecorder();
    auto app = SceneObject::Create("Main")->AddComponent<OVApplication>();
    // Connects the static reference hooks to the asset facade; the calls below go through them.
    app->KivImageBind();
    ResRefWare::AddRefCount("ui/atlas", "icon");
    ResRefWare::AddRefCount("ui/atlas", "icon");
    ResRefWare::ReduceRefCount("ui/atlas", "icon");
    // Two added and one taken back leave 1.
    EXPECT_EQ(recorder->Count("ui/atlas"), 1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"AddRefCount ui/atlas icon", "AddRefCount ui/atlas icon",
                                                         "ReduceRefCount ui/atlas icon"}));
}

}  // namespace
}  // namespace AppTest
