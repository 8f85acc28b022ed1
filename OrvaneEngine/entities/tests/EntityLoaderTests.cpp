// The loader's template records over a scripted engine I/O whose loads complete when told.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/entities/tests/ScriptedEngineIO.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

namespace {

using namespace OrvaneEngine;
using EntityTest::ScriptedIO;

// An entity that asks the loader as the kinds do, and records what it was given.
class Probe : public OVEntity {
public:
    // Shared by the entities of one test, so the order of the IDs shows the order in which the
    // loader answered.
    std::vector<std::string>* answers = nullptr;
    std::shared_ptr<Platform::Object> got;
    // Counts answers, including those that come after a release and bring no template.
    int calls = 0;
    VeskEntityResLoader* loader = nullptr;
    EntityCallback cb;

    // nLoaded is 0 when idle, 1 while waiting and 2 once answered. It must be 1 before the loader
    // is asked: a template that is already loaded is answered inside LoadEntityAsync, and
    // LoadAssetEnd accepts it only in state 1.
    void Load(EntityResLoader* l, const EntityCallback& callback) override {
        nLoaded = 1;
        loader = static_cast<VeskEntityResLoader*>(l);
        cb = callback;
        // shared_from_this needs the probe to be owned by a shared_ptr, which the fixture's Entity
        // provides.
        loader->LoadEntityAsync(std::static_pointer_cast<OVEntity>(shared_from_this()), mszResPath);
    }
    // The template is taken only while waiting, so an answer after UnLoad leaves got empty and the
    // state at 0. The callback and the counters run either way.
    void LoadAssetEnd(const Platform::Ref<Platform::Object>& obj) override {
        if (nLoaded == 1) {
            nLoaded = 2;
            got = obj.lock();
        }
        ++calls;
        if (answers) answers->push_back(std::to_string(ID));
        if (cb) cb(std::static_pointer_cast<OVEntity>(shared_from_this()));
    }
    // A waiting entity cancels its request and an answered one releases the asset. In state 0 the
    // loader is not touched, so a second UnLoad gives nothing back twice.
    void UnLoad() override {
        if (nLoaded == 1) loader->CancelEntityLoad(this, mszResPath);
        if (nLoaded == 2) loader->ReleaseEntityAsset(this, mszResPath);
        got.reset();
        nLoaded = 0;
        miState = NONE;
    }
};

class Loader : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedIO> io = std::make_shared<ScriptedIO>();
    std::unique_ptr<VeskEntityResLoader> loader;
    std::vector<std::string> answers;

    void SetUp() override {
        EngineIO::Reset();
        EngineIO::SetIOCore(io);
        loader = std::make_unique<VeskEntityResLoader>();
        // The one template present from the start; other paths fail to load unless a test adds
        // them.
        io->assets["T/A"] = std::make_shared<Platform::Object>();
    }
    void TearDown() override {
        // The loader is destroyed while the scripted I/O is still installed. The layer names are
        // global as well and are cleared for the next test.
        loader.reset();
        EngineIO::Reset();
        Platform::LayerMask::Reset();
    }
    std::shared_ptr<Probe> Entity(int id, const std::string& path) {
        auto e = std::make_shared<Probe>();
        e->ID = id;
        e->mszResPath = path;
        e->answers = &answers;
        return e;
    }
};

// The second request joins the pending load: the record's Count rises to 2 while the I/O sees one
// load.
TEST_F(Loader, OneLoadPerTemplateServedInRequestOrderThenAtOnce) {
    auto a = Entity(1, "T/A"), b = Entity(2, "T/A");
    a->Load(loader.get(), nullptr);
    b->Load(loader.get(), nullptr);
    EXPECT_EQ(io->loads, 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(loader->ResObjectDictionary["T/A"].Count, 2);
    io->CompleteAll();
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(a->got, io->assets["T/A"]);
    EXPECT_TRUE(loader->LoadingObjectDictionary.empty());
    // Loaded: the answer comes inside Load.
    auto c = Entity(3, "T/A");
    c->Load(loader.get(), nullptr);
    // No CompleteAll has run since the request.
    EXPECT_EQ(answers.back(), "3");
    EXPECT_EQ(io->loads, 1);
    for (auto& e : {a, b, c}) e->UnLoad();
    EXPECT_EQ(io->GetRefCount("T/A"), 0);
    EXPECT_TRUE(loader->ResObjectDictionary.empty());
}

// A cancel cannot stop the load, so the record stays with a Count of 0 until the completion
// arrives and clears it.
TEST_F(Loader, AReleaseBeforeArrivalGivesEverythingBack) {
    auto a = Entity(1, "T/A");
    a->Load(loader.get(), nullptr);
    a->Load(loader.get(), nullptr);  // asked again while waiting: counted once
    EXPECT_EQ(loader->ResObjectDictionary["T/A"].Count, 1);
    a->UnLoad();
    EXPECT_EQ(loader->ResObjectDictionary["T/A"].Count, 0);
    io->CompleteAll();
    // Both requests answered, the template not given, the record and the reference gone.
    EXPECT_EQ(a->calls, 2);
    EXPECT_EQ(a->got, nullptr);
    EXPECT_EQ(a->nLoaded, 0);
    EXPECT_TRUE(loader->ResObjectDictionary.empty());
    EXPECT_EQ(io->GetRefCount("T/A"), 0);

    // Released and wanted again before arrival: counted once, given the template once.
    auto b = Entity(2, "T/A");
    b->Load(loader.get(), nullptr);
    b->UnLoad();
    b->Load(loader.get(), nullptr);
    // Two loads in the whole test: one for a, one for b. The second request of b joined its own
    // pending load, since the record was still there.
    EXPECT_EQ(io->loads, 2);
    io->CompleteAll();
    EXPECT_EQ(b->got, io->assets["T/A"]);
    EXPECT_EQ(loader->ResObjectDictionary["T/A"].Count, 1);
    b->UnLoad();
    EXPECT_EQ(io->GetRefCount("T/A"), 0);
}

// A failed load still leaves a record and a reference that must be given back like those of a good
// one.
TEST_F(Loader, AFailedLoadIsRecordedAndItsReferenceGivenBackOnce) {
    Platform::LogCapture log;
    auto a = Entity(1, "T/Missing"), b = Entity(2, "T/Missing");
    a->Load(loader.get(), nullptr);
    io->CompleteAll();
    EXPECT_TRUE(log.Contains("LoadEntityAsync: T/Missing"));
    // The entity counts as answered although it got no template, so its UnLoad goes through the
    // release path.
    EXPECT_EQ(a->nLoaded, 2);
    b->Load(loader.get(), nullptr);  // the failure is remembered: no second load
    EXPECT_EQ(io->loads, 1);
    EXPECT_EQ(b->calls, 1);
    a->UnLoad();
    b->UnLoad();
    EXPECT_EQ(io->GetRefCount("T/Missing"), 0);
    // The error belongs to the load, not to the entities: b is answered from the record without
    // another one.
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
}

// An empty path is answered inside Load with no template, and the release that follows leaves no
// record behind.
TEST_F(Loader, AnEntityWithoutPathSettlesWithoutARequest) {
    auto a = Entity(1, "");
    a->Load(loader.get(), nullptr);
    EXPECT_EQ(a->nLoaded, 2);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(io->loads, 0);
    a->UnLoad();
    EXPECT_TRUE(loader->ResObjectDictionary.empty());
}

// ClearAll forgets the records, but a load that is under way cannot be recalled. Its completion
// must not be mistaken for the newer load of the same path.
TEST_F(Loader, ACompletionAfterClearAllOnlyGivesItsReferenceBack) {
    auto a = Entity(1, "T/A"), b = Entity(2, "T/B");
    io->assets["T/B"] = std::make_shared<Platform::Object>();
    a->Load(loader.get(), nullptr);
    io->CompleteAll();
    b->Load(loader.get(), nullptr);
    loader->ClearAll();
    EXPECT_EQ(io->GetRefCount("T/A"), 0);
    // This reference belongs to the load of b, which has not completed yet.
    EXPECT_EQ(io->GetRefCount("T/B"), 1);
    // Asked again before the old load completes: a load of its own.
    auto c = Entity(3, "T/B");
    c->Load(loader.get(), nullptr);
    // One load for T/A and two for T/B, the forgotten one and the new one.
    EXPECT_EQ(io->loads, 3);
    io->CompleteAll();
    EXPECT_EQ(b->got, nullptr);
    // The single answer found b still waiting, so the empty got means that it was handed no
    // template.
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(c->got, io->assets["T/B"]);
    // Two loads of T/B have completed; one reference went back and the other is held for c.
    EXPECT_EQ(io->GetRefCount("T/B"), 1);
    a->UnLoad();  // its record is gone: nothing given back twice
    b->UnLoad();
    c->UnLoad();
    EXPECT_EQ(io->GetRefCount("T/A"), 0);
    EXPECT_EQ(io->GetRefCount("T/B"), 0);
}

// A template with an instancing buffer is kept for five seconds after its last user leaves, so a
// quick return costs no new load.
TEST_F(Loader, BuffersWaitFiveSecondsAndAreRevived) {
    auto a = Entity(1, "T/A");
    a->Load(loader.get(), nullptr);
    io->CompleteAll();
    auto buffer = loader->GetInstancingGroup("T/A");
    EXPECT_EQ(loader->GetInstancingGroup("T/A"), buffer);
    a->UnLoad();
    // The last user: the buffer waits, the record and the reference stay.
    ASSERT_EQ(loader->listInstancingGroupUnload.size(), 1u);
    EXPECT_TRUE(loader->GetAllInstancingGroup().empty());
    EXPECT_EQ(io->GetRefCount("T/A"), 1);
    // Three of the five seconds pass, which is not enough to drop the buffer.
    loader->UpdateInstancingGroupUnload(3.0f);
    auto again = Entity(2, "T/A");
    again->Load(loader.get(), nullptr);
    EXPECT_EQ(io->loads, 1);
    EXPECT_EQ(loader->GetInstancingGroup("T/A"), buffer);
    // Revival starts the delay afresh. Had the earlier 3 seconds counted, the 4.9 below would pass
    // the limit; as it is, another 0.1 is needed.
    EXPECT_EQ(buffer->unloadTime, 5.0f);
    EXPECT_TRUE(loader->listInstancingGroupUnload.empty());
    again->UnLoad();
    loader->UpdateInstancingGroupUnload(4.9f);
    EXPECT_EQ(io->GetRefCount("T/A"), 1);
    loader->UpdateInstancingGroupUnload(0.1f);
    EXPECT_TRUE(loader->listInstancingGroupUnload.empty());
    EXPECT_TRUE(loader->ResObjectDictionary.empty());
    EXPECT_EQ(io->GetRefCount("T/A"), 0);
}

// The first update lets all three delays run out, yet one buffer is dropped per call, which
// spreads the work over frames. The later calls pass no time and still drop one each.
TEST_F(Loader, ThreeBuffersGoInThreeFrames) {
    std::vector<std::shared_ptr<Probe>> es;
    for (int i = 0; i < 3; ++i) {
        const std::string p = "T/" + std::to_string(i);
        io->assets[p] = std::make_shared<Platform::Object>();
        es.push_back(Entity(i, p));
        es.back()->Load(loader.get(), nullptr);
    }
    io->CompleteAll();
    for (auto& e : es) loader->GetInstancingGroup(e->mszResPath);
    for (auto& e : es) e->UnLoad();
    loader->UpdateInstancingGroupUnload(5.0f);
    EXPECT_EQ(loader->listInstancingGroupUnload.size(), 2u);
    loader->UpdateInstancingGroupUnload(0.0f);
    EXPECT_EQ(loader->listInstancingGroupUnload.size(), 1u);
    loader->UpdateInstancingGroupUnload(0.0f);
    EXPECT_TRUE(loader->listInstancingGroupUnload.empty());
}

// Both look-ups take a group index and fall back when it finds nothing: the layer to the caller's
// value, the distance to the loader's own setting.
TEST_F(Loader, LayerAndDistanceLookUps) {
    ASSERT_TRUE(Platform::LayerMask::Load(ORVANE_SOURCE_DIR "/content/layers.json"));
    EXPECT_EQ(loader->GetLayerByConfig(0, 7), 7);  // no config
    EXPECT_EQ(loader->GetImpostorDistance(0), 600.0f);
    loader->SetImpostorDistance(250);
    auto config = std::make_shared<EntityConfig>();
    // The position in the list is the group number, so group 4 has shadow 9, a value without a
    // layer of its own that ends up with "SceneObject".
    for (int shadow : {0, 1, 2, 3, 9}) {
        auto g = std::make_shared<EntityGroup>();
        g->shadow = shadow;
        g->gpuBillboardDistance = 100.0f + static_cast<float>(shadow);
        config->entityGroupInfo.push_back(g);
    }
    loader->SetEntityConfig(config);
    const struct {
        uint8_t group;
        const char* layer;
    } cases[] = {{0, "SceneObject"}, {1, "ObjectStaticShadow"}, {2, "ObjectDynamicShadow"}, {3, "Terrain"}, {4, "SceneObject"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        // Makes sure the name was found and that its layer cannot be confused with the fallback 7.
        EXPECT_GE(Platform::LayerMask::NameToLayer(c.layer), 8);
        EXPECT_EQ(loader->GetLayerByConfig(c.group, 7), Platform::LayerMask::NameToLayer(c.layer));
    }
    EXPECT_EQ(loader->GetLayerByConfig(5, 7), 7);  // past the groups
    // Group 2 has shadow 2, so its distance is 100 + 2. Group 5 is past the end and gets the 250
    // set above instead of the initial 600.
    EXPECT_EQ(loader->GetImpostorDistance(2), 102.0f);
    EXPECT_EQ(loader->GetImpostorDistance(5), 250.0f);
    Platform::LayerMask::Reset();  // no such layer: the given one
    EXPECT_EQ(loader->GetLayerByConfig(1, 7), 7);
}

}  // namespace
