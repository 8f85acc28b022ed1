#pragma once
// A generated entity world, a loader that answers block requests a set number of frames later,
// and the rig that runs a block step, a scan step and a main-thread step in the streamer's order.
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "OrvaneScene/BlockScheduler.h"

namespace OrvaneSceneTest {

using namespace OrvaneEngine;

// Instantiates at once when its template counts as already loaded.
class TestEntity : public OVEntity {
public:
    bool templateReady = true;
    int instantiated = 0;
    void Load(EntityResLoader*, const EntityCallback& done) override {
        nLoaded = 1;
        if (templateReady) {
            LoadAssetEnd(nullptr);
            done(shared_from_this());
        }
    }
    void InstantiateObj() override {
        ++instantiated;
        miState = SHOWED;
    }
};

struct EntitySpec {
    int32_t id;
    uint8_t group;
    float x, z;
};

struct World {
    int32_t len = 8, width = 8, size = 1000;
    std::map<std::pair<int, int>, std::vector<EntitySpec>> blocks;

    // n entities spread uniformly over the map, groups in turn.
    static World Generate(int32_t len, int32_t width, int32_t size, int n, int groups, uint32_t seed) {
        World w;
        w.len = len;
        w.width = width;
        w.size = size;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> X(0, static_cast<float>(len * size) - 0.01f);
        std::uniform_real_distribution<float> Z(0, static_cast<float>(width * size) - 0.01f);
        for (int i = 0; i < n; ++i) {
            float x = X(rng), z = Z(rng);
            w.blocks[{static_cast<int>(x) / size, static_cast<int>(z) / size}].push_back(
                {i, static_cast<uint8_t>(i % groups), x, z});
        }
        return w;
    }
};

class ScriptLoader : public EntityResLoader {
public:
    explicit ScriptLoader(const World* world, int delay = 1) : delay_(delay), world_(world) {}

    // Blocks whose file is absent; every file reads its block's (u, v) from its bytes.
    std::set<std::pair<int, int>> missing;
    std::vector<std::shared_ptr<MapBlock>> requested, released;
    int parses = 0;
    int delay_;

    std::shared_ptr<EntityList> DealBlockData(const MapBlockData& data) override {
        ++parses;
        std::string text(data.data.begin(), data.data.end());
        int u = 0, v = 0;
        std::sscanf(text.c_str(), "%d_%d", &u, &v);
        auto it = world_->blocks.find({u, v});
        if (it == world_->blocks.end() || it->second.empty()) return nullptr;
        auto list = std::make_shared<EntityList>();
        for (const auto& s : it->second) {
            auto e = std::make_shared<TestEntity>();
            e->ID = s.id;
            e->GroupID = s.group;
            e->PosX = s.x;
            e->PosZ = s.z;
            e->blockNode = data.block;
            list->push_back(e);
        }
        return list;
    }

    void Update(float) override {
        ++frame_;
        SwitchBuffer();
        while (!mLocalMapBlockQueue->empty()) {
            auto b = mLocalMapBlockQueue->front();
            mLocalMapBlockQueue->pop_front();
            requested.push_back(b);
            MapBlockData d;
            d.block = b;
            d.strFile = "SceneInfoData/SceneBlock" + std::to_string(b->u) + "_" + std::to_string(b->v);
            d.bLoadOK = !missing.count({b->u, b->v});
            if (d.bLoadOK) {
                std::string text = std::to_string(b->u) + "_" + std::to_string(b->v);
                d.data.assign(text.begin(), text.end());
            }
            pending_.push_back({frame_ + delay_ - 1, std::move(d)});
        }
        while (!mLocalMapBlockQueue_Unload->empty()) {
            released.push_back(mLocalMapBlockQueue_Unload->front());
            mLocalMapBlockQueue_Unload->pop_front();
        }
        while (!pending_.empty() && pending_.front().first <= frame_) {
            mBlockDataCallBack(std::move(pending_.front().second));
            pending_.pop_front();
        }
    }
    size_t InFlight() const { return pending_.size(); }

private:
    const World* world_;
    int frame_ = 0;
    std::deque<std::pair<int, MapBlockData>> pending_;
};

inline GroupInfo Groups(std::initializer_list<std::tuple<int, int, int>> idPriorityRadius) {
    GroupInfo g;
    for (auto [id, priority, radius] : idPriorityRadius) {
        auto e = std::make_shared<EntityGroup>();
        e->ID = static_cast<uint8_t>(id);
        e->scanPriority = priority;
        e->scanRadius = radius;
        g.push_back(e);
    }
    return g;
}

// Entities of window blocks within their group's radius, by brute force.
inline std::set<int> Oracle(const World& w, const GroupInfo& groups, float x, float z, float loadRadius) {
    int c = static_cast<int>(std::ceil(loadRadius / w.size));
    int cu = static_cast<int>(x / w.size), cv = static_cast<int>(z / w.size);
    std::set<int> ids;
    for (const auto& [uv, list] : w.blocks) {
        if (std::abs(uv.first - cu) > c || std::abs(uv.second - cv) > c) continue;
        for (const auto& e : list) {
            float r = static_cast<float>(groups[e.group]->scanRadius);
            if (std::hypot(e.x - x, e.z - z) <= r) ids.insert(e.id);
        }
    }
    return ids;
}

struct Rig {
    explicit Rig(const World& w, int delay = 1)
        : world(w),
          tree(-1000, -1000, w.len * w.size + 1000.0, w.width * w.size + 1000.0),
          loader(&world, delay),
          assembler(&loader),
          scheduler(&loader, &tree, &assembler),
          scanner(&tree, &assembler) {
        scheduler.Init(w.len, w.width, w.size);
        scanner.SetGroupInfo(nullptr);
    }
    void SetGroups(const GroupInfo& g) {
        groups = g;
        scheduler.SetGroupInfo(&groups);
        scanner.SetGroupInfo(&groups);
    }
    void Step(float x, float z, float loadRadius, float scanRadius = 1000) {
        scheduler.Update(x, z, loadRadius);
        scanner.Scan(x, z, scanRadius);
        loader.Update(0.016f);
        assembler.Update(0.016f);
    }
    std::set<std::pair<int, int>> MappedBlocks() {
        std::set<std::pair<int, int>> out;
        for (const auto& b : scheduler.GetAllBlock()) out.insert({b->u, b->v});
        return out;
    }
    // Ids of the entities the tree holds.
    std::multiset<int> TreeIds() {
        OrvaneEngineCore::CircleQueryObject all;
        all.Set(0, 0, 1e9);
        std::vector<OrvaneEngineCore::QuadTreeObject*> hits;
        tree.Query(all, hits, OrvaneEngineCore::QuadTreeObject::MaskEverything);
        std::multiset<int> ids;
        for (auto* h : hits) ids.insert(std::any_cast<OVEntity*>(h->UserData)->ID);
        return ids;
    }
    // Ids of the entities the mapped blocks hold.
    std::multiset<int> MappedIds() {
        std::multiset<int> ids;
        for (const auto& b : scheduler.GetAllBlock())
            if (b->listEntity)
                for (const auto& e : *b->listEntity) ids.insert(e->ID);
        return ids;
    }
    // Ids of the entities wanted now (nLoaded above 0) among the mapped blocks.
    std::set<int> LoadedIds() {
        std::set<int> ids;
        for (const auto& b : scheduler.GetAllBlock())
            if (b->listEntity)
                for (const auto& e : *b->listEntity)
                    if (e->nLoaded > 0) ids.insert(e->ID);
        return ids;
    }

    World world;
    OrvaneEngineCore::QuadTree tree;
    ScriptLoader loader;
    EntityAssembler assembler;
    BlockScheduler scheduler;
    EntityScanner scanner;
    GroupInfo groups;
};

}  // namespace OrvaneSceneTest
