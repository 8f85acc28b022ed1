#pragma once
// Named pools of template instances grouped by asset path. A parked object is inactive under the
// pool's holder (far off screen); LoadObject hands the oldest parked one out again, detached and
// still inactive, before instantiating a new one. A pool with a limit or a parking time carries
// a checker that evicts at most one object per 0.2 s of game time.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneClient/Pools/PoolList.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneClient {

class Pool : public std::enable_shared_from_this<Pool> {
public:
    using Handle = std::function<void(const Platform::Ref<Platform::SceneObject>& obj)>;

    // The parked objects of one asset path, oldest first, with their park times (game time)
    // when the pool has a time limit.
    class TimedRes {
    public:
        PoolList<Platform::Ref<Platform::SceneObject>> _res;
        PoolList<float> _times;
        bool _haveTime = false;

        explicit TimedRes(bool haveTime) : _haveTime(haveTime) {}
        void Add(const Platform::Ref<Platform::SceneObject>& res);
        // Takes out the oldest; true when none is left.
        bool PopResThenIsEmpty(Platform::Ref<Platform::SceneObject>& res);
        void Remove(const Platform::Ref<Platform::SceneObject>& res);
        void RemoveAt(int index);
        void RemoveFirst();
        // The oldest and its park time (0 untimed); false when empty.
        bool GetFirstResAndTime(Platform::Ref<Platform::SceneObject>& res, float& time);
        int Count() const { return _res.Count(); }
        // Drops the entries of objects destroyed elsewhere.
        void RemoveDestroyed();
    };

    // Asset path -> its parked objects, in the order the paths were first parked.
    using Nodes = std::vector<std::pair<std::string, std::shared_ptr<TimedRes>>>;
    // What the pool loaded, by instance id (never reused): the object and its asset path.
    struct Loaded {
        Platform::Ref<Platform::SceneObject> obj;
        std::string path;
    };
    using Records = std::map<int, Loaded>;

    class PoolChecker : public Platform::Behaviour {
    public:
        static constexpr float CHECKTIME = 0.2f;
        static constexpr float EPSILON = 0.001f;
        int nodeLimit = 0;
        float nodeTTL = 0;
        std::shared_ptr<Nodes> nodes;
        std::shared_ptr<Records> records;

    protected:
        void Start() override;
        void Update() override;

    private:
        float _elaspe = 0;
        bool _checkLimit = false;
        bool _checkTTL = false;
    };

    std::string name;

    // Use through std::make_shared (PoolManager): late loads reach the pool through a weak handle.
    Pool(std::string poolName, int nodeLimit, float nodeTTL);

    void LoadObject(const std::string& path, Handle handle);
    // A new instance, parked before handle receives it; loadAsync is not used.
    void CacheObj(const std::string& path, Handle handle, bool loadAsync);
    void PutIn(const Platform::Ref<Platform::SceneObject>& keeper, bool modifyPosition);
    void Remove(const Platform::Ref<Platform::SceneObject>& keeper);
    // Every object under the holder destroyed at once, last child first.
    void Clean();
    void Destroy();

    const Platform::Ref<Platform::SceneObject>& Holder() const { return _holder; }
    const Nodes& ParkedNodes() const { return *_nodes; }
    const Records& ResPath() const { return *_resPath; }

private:
    TimedRes* Find(const std::string& path) const;
    void Erase(const std::string& path);
    // A new instance under the holder, recorded; then done (null when the asset is missing).
    void LoadNew(const std::string& path, Handle done);

    Platform::Ref<Platform::SceneObject> _holder;
    std::shared_ptr<Nodes> _nodes = std::make_shared<Nodes>();
    std::shared_ptr<Records> _resPath = std::make_shared<Records>();
    bool _haveTime = false;
};

ORVANE_REFLECT(Pool::PoolChecker) { b.template Base<Platform::Behaviour>(); }

class PoolManager {
public:
    static inline const std::string DEFAULTPOOL = "defaultPool";
    std::map<std::string, std::shared_ptr<Pool>> pools;

    std::shared_ptr<Pool> CreatePool(const std::string& poolName, int nodeLimit, float nodeTTL);
    void DestroyPool(const std::string& poolName);
    void CleanPool(const std::string& poolName);
    void LoadObjectFromPool(const std::string& path, Pool::Handle handle, const std::string& poolName = DEFAULTPOOL);
    void CacheObjToPool(const std::string& path, Pool::Handle handle, bool loadAsync,
                        const std::string& poolName = DEFAULTPOOL);
    void PutInPool(const Platform::Ref<Platform::SceneObject>& keeper, const std::string& poolName, bool modifyPosition);
    void RemoveFromPool(const Platform::Ref<Platform::SceneObject>& keeper, const std::string& poolName = DEFAULTPOOL);
    // The registered pool; "defaultPool" is made when absent, any other name is an error.
    std::shared_ptr<Pool> GetOrCreateDefaultPool(const std::string& poolName);
};

}  // namespace OrvaneClient
