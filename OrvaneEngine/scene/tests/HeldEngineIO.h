#pragma once
// An engine I/O whose loads wait until the test delivers them: assets by path, a reference count
// per path taken by every load (a missing asset too) and given back by UnLoadAsset.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/IO/EngineIO.h"

namespace WorldTest {

class HeldEngineIO : public OrvaneEngine::IEngineIO {
public:
    std::map<std::string, std::shared_ptr<Platform::Object>> assets;
    std::map<std::string, int> refs;
    std::vector<std::string> requests;

    bool HasFile(const std::string& path) override { return assets.count(path) > 0; }
    void LoadAsset(const std::string& path, OrvaneEngine::AssetCallback callback) override {
        Take(path);
        if (callback) callback(Find(path), path);
    }
    void LoadAssetAsync(const std::string& path, OrvaneEngine::AssetCallback callback) override {
        Take(path);
        pending_.push_back({path, std::move(callback)});
    }
    void UnLoadAsset(const std::string& name) override {
        auto it = refs.find(name);
        if (it == refs.end() || it->second <= 0) {
            overReleased.push_back(name);
            return;
        }
        if (--it->second == 0) refs.erase(it);
    }
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string&) override { return nullptr; }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    int GetRefCount(const std::string& path) override {
        auto it = refs.find(path);
        return it == refs.end() ? 0 : it->second;
    }

    // Delivers every load asked so far and those they ask in turn; the number delivered.
    int DeliverAll() {
        int n = 0;
        while (!pending_.empty()) {
            DeliverFirst();
            ++n;
        }
        return n;
    }
    // Delivers the oldest waiting load whose path ends in `suffix` (false when none waits).
    bool Deliver(const std::string& suffix) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->path.size() < suffix.size() || it->path.compare(it->path.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            auto load = std::move(*it);
            pending_.erase(it);
            if (load.callback) load.callback(Find(load.path), load.path);
            return true;
        }
        return false;
    }
    size_t Waiting() const { return pending_.size(); }
    int TotalRefs() const {
        int n = 0;
        for (const auto& [path, count] : refs) n += count;
        return n;
    }
    std::vector<std::string> overReleased;

private:
    struct Load {
        std::string path;
        OrvaneEngine::AssetCallback callback;
    };
    void Take(const std::string& path) {
        ++refs[path];
        requests.push_back(path);
    }
    std::shared_ptr<Platform::Object> Find(const std::string& path) const {
        auto it = assets.find(path);
        return it == assets.end() ? nullptr : it->second;
    }
    void DeliverFirst() {
        auto load = std::move(pending_.front());
        pending_.pop_front();
        if (load.callback) load.callback(Find(load.path), load.path);
    }
    std::deque<Load> pending_;
};

}  // namespace WorldTest
