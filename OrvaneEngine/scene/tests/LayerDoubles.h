#pragma once
// Layer doubles recording the calls the scene makes, installed through the scene's hooks.
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Layers/SceneLayers.h"

namespace LayerDoubles {

// Lines stay in arrival order, so comparing the whole vector checks the sequence. Tests clear it
// before the step they want to observe.
struct Record {
    std::vector<std::string> calls;
    void Add(std::string c) { calls.push_back(std::move(c)); }
    // Matches the full text, not a prefix: "road.Update 10,0,20" is not found when the line
    // recorded was "road.Update 10,0,20 cam".
    bool Has(const std::string& c) const {
        for (const auto& x : calls)
            if (x == c) return true;
        return false;
    }
};

// The casts cut toward zero, so 10.9 is logged as 10 and a fractional difference does not show in
// the log. Values must fit an int.
inline std::string Xyz(float x, float y, float z) {
    return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + "," +
           std::to_string(static_cast<int>(z));
}

struct Ocean : OrvaneEngine::IOceanLayer {
    // Borrowed from Installed, which must outlive the layer.
    Record* log;
    float seaLevel = -1e9f;  // no sea unless set
    Platform::Ref<Platform::SceneObject> root;
    explicit Ocean(Record* r) : log(r) {}
    OrvaneEngine::TerrainUtil* GetTerrainUtil() override { return nullptr; }
    // The callback is dropped without being run; the " cb" suffix is the trace that one was
    // passed. The root is made under the given parent so that tests can see the scene switch it
    // off.
    void Load(const std::string& p, const Platform::Ref<Platform::SceneObject>& parent, OrvaneTerrain::CallBack<> cb) override {
        log->Add("ocean.Load " + p + (cb ? " cb" : ""));
        root = Platform::SceneObject::Create("Ocean", parent);
    }
    Platform::Ref<Platform::SceneObject> GetRoot(bool) override { return root; }
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>&) override { log->Add("ocean.Update " + Xyz(x, y, z)); }
    // The height is written on a miss too. With seaLevel 12 and y 3 it gives 12 and true; with the
    // default level it gives y back and false. A level equal to y counts as a hit.
    bool PickOn(float, float y, float, float, float& h) override {
        h = seaLevel >= y ? seaLevel : y;
        return seaLevel >= y;
    }
    void SetEnvironment(const OrvaneEngine::Environment*) override { log->Add("ocean.SetEnvironment"); }
    void ClearAll(bool d) override { log->Add(std::string("ocean.ClearAll ") + (d ? "true" : "false")); }
    void MakeCurrent() override { log->Add("ocean.current"); }
};

struct River : OrvaneEngine::IRiverLayer {
    Record* log;
    // Road and river share this class, and the name is what tells their log lines and root objects
    // apart.
    std::string name;
    bool onRiver = false;
    Platform::Ref<Platform::SceneObject> root;
    River(Record* r, std::string n) : log(r), name(std::move(n)) {}
    OrvaneEngine::TerrainUtil* GetTerrainUtil() override { return nullptr; }
    void Load(const std::string& p, const Platform::Ref<Platform::SceneObject>& parent, OrvaneTerrain::CallBack<> cb) override {
        log->Add(name + ".Load " + p + (cb ? " cb" : ""));
        root = Platform::SceneObject::Create(name, parent);
    }
    Platform::Ref<Platform::SceneObject> GetRoot(bool) override { return root; }
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>&, bool check) override {
        log->Add(name + ".Update " + Xyz(x, y, z) + (check ? " cam" : ""));
    }
    void PreloadPlace(float x, float y, float z) override { log->Add(name + ".PreloadPlace " + Xyz(x, y, z)); }
    void ClearAll(bool d) override { log->Add(name + ".ClearAll " + (d ? "true" : "false")); }
    void MakeCurrent() override { log->Add(name + ".current"); }
    // Hands back the y it was given, so a test can tell from the height which y the scene passed
    // in; onRiver alone decides the hit.
    bool PickOn(float, float y, float, float, float& h) override {
        h = y;
        return onRiver;
    }
    void SetEnvironment(const OrvaneEngine::Environment*) override { log->Add(name + ".SetEnvironment"); }
};

struct Entity : OrvaneEngine::IEntityLayer {
    Record* log;
    // Returned by GetWaitLoadNum(); a test sets it to imitate entities still to be loaded.
    int32_t waiting = 0;
    OrvaneTerrain::CallBack<> pending;  // the load's callback, run by Finish()
    Platform::Ref<Platform::SceneObject> root;
    explicit Entity(Record* r) : log(r) {}
    void SetLoadRange(float a, float b, float c, float d) override {
        log->Add("entity.SetLoadRange " + Xyz(a, b, c) + "," + std::to_string(static_cast<int>(d)));
    }
    void SetCenterPos(float x, float z) override { log->Add("entity.SetCenterPos " + Xyz(x, 0, z)); }
    void SetMaxInstantiateNum(int32_t n) override { log->Add("entity.SetMaxInstantiateNum " + std::to_string(n)); }
    void SetScanRadiusScale(float s) override { log->Add("entity.SetScanRadiusScale " + std::to_string(s)); }
    void SetImpostorDistance(float d) override { log->Add("entity.SetImpostorDistance " + std::to_string(static_cast<int>(d))); }
    // Nothing completes here: the callback is parked in pending, and a further Load before
    // Finish() would replace it.
    void Load(const std::string& p, std::shared_ptr<OrvaneEngine::EntityConfig>, const Platform::Ref<Platform::SceneObject>& parent,
              OrvaneTerrain::CallBack<> cb) override {
        log->Add("entity.Load " + p);
        root = Platform::SceneObject::Create("Entity", parent);
        pending = std::move(cb);
    }
    // Ends the load at a moment the test picks. pending is cleared before the callback runs, so a
    // callback that starts another load keeps its new pending value, and a second Finish() does
    // nothing.
    void Finish() {
        auto cb = std::move(pending);
        pending = nullptr;
        if (cb) cb();
    }
    void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>&, bool check) override {
        log->Add("entity.Update " + Xyz(x, y, z) + (check ? " cam" : ""));
    }
    int32_t GetWaitLoadNum() override { return waiting; }
    Platform::Ref<Platform::SceneObject> GetRoot() override { return root; }
    void SetActive(bool v) override { log->Add(std::string("entity.SetActive ") + (v ? "true" : "false")); }
    // Logs first and then answers inside the call, so lines caused by the callback follow this
    // one. ClearAll does the same.
    void SetThread(bool b, OrvaneTerrain::CallBack<> cb) override {
        log->Add(std::string("entity.SetThread ") + (b ? "true" : "false"));
        if (cb) cb();
    }
    void ApplyConfigChanged() override { log->Add("entity.ApplyConfigChanged"); }
    void ClearAll(OrvaneTerrain::CallBack<> cb, bool d) override {
        log->Add(std::string("entity.ClearAll ") + (d ? "true" : "false"));
        if (cb) cb();
    }
    void MakeCurrent() override { log->Add("entity.current"); }
};

struct Instanced : OrvaneEngine::IInstancedRenderer {
    Record* log;
    explicit Instanced(Record* r) : log(r) {}
    void SetVisible(bool v) override { log->Add(std::string("instanced.SetVisible ") + (v ? "true" : "false")); }
    void ForceUpdateAllGeometryInstancingGroup() override {}
    void ManualRender(const Platform::Ref<Platform::Camera>&, bool) override {}
    bool IsObjectActive() const override { return true; }
};

// Installs every double; the last made of each kind is reachable for the test.
struct Installed {
    // The doubles and the hooks point at this object, so it must stay at one address, and the
    // hooks must be reset before it is destroyed.
    Record log;
    // These four stay null until the matching factory runs. The layers belong to whoever called
    // the factory, so a pointer dangles once that owner lets its layer go.
    Ocean* ocean = nullptr;
    River* road = nullptr;
    River* river = nullptr;
    Entity* entity = nullptr;
    Instanced instanced{&log};
    bool lakeAnswer = false;
    void Install() {
        auto& h = OrvaneEngine::SceneLayers::Hooks();
        h.makeOcean = [this] { auto o = std::make_unique<Ocean>(&log); ocean = o.get(); return o; };
        h.makeRoad = [this] { auto o = std::make_unique<River>(&log, "road"); road = o.get(); return o; };
        h.makeRiver = [this] { auto o = std::make_unique<River>(&log, "river"); river = o.get(); return o; };
        h.makeEntity = [this] { auto o = std::make_unique<Entity>(&log); entity = o.get(); return o; };
        // Lends out the member, so the receiver must not delete it.
        h.instancedRenderer = [this] { return &instanced; };
        // Writes the height even when the answer is false, as the river double does.
        h.lakePickOn = [this](float, float y, float, float, float& height) { height = y; return lakeAnswer; };
        h.light.update = [this](OrvaneEngine::OVScene&) { log.Add("light.Update"); };
        h.light.needRefuse = [this] { log.Add("light.NeedRefuse"); };
    }
};

}  // namespace LayerDoubles
