#pragma once
// An engine I/O whose asynchronous loads complete when the test says, counting references per
// path as the real one does (a missing asset too).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneEngine/scene/IO/IEngineIO.h"

namespace EntityTest {

using namespace OrvaneEngine;

class ScriptedIO : public IEngineIO {
public:
    std::map<std::string, std::shared_ptr<Platform::Object>> assets;
    std::map<std::string, int> refs;
    std::vector<std::pair<std::string, AssetCallback>> pending;
    int loads = 0;

    bool HasFile(const std::string&) override { return true; }
    void LoadAsset(const std::string& path, AssetCallback cb) override {
        ++refs[path];
        ++loads;
        cb(Find(path), path);
    }
    void LoadAssetAsync(const std::string& path, AssetCallback cb) override {
        ++refs[path];
        ++loads;
        pending.emplace_back(path, std::move(cb));
    }
    void UnLoadAsset(const std::string& name) override {
        if (--refs[name] < 0) ADD_FAILURE() << "reference given back twice: " << name;
    }
    // Any shader name is found, as a shader of that name.
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string& name) override {
        auto s = std::make_shared<Platform::Shader>();
        s->name = name;
        return s;
    }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    int GetRefCount(const std::string& path) override { return refs.count(path) ? refs[path] : 0; }

    void CompleteAll() {
        auto p = std::move(pending);
        pending.clear();
        for (auto& [path, cb] : p) cb(Find(path), path);
    }

private:
    std::shared_ptr<Platform::Object> Find(const std::string& path) {
        auto it = assets.find(path);
        return it == assets.end() ? nullptr : it->second;
    }
};

}  // namespace EntityTest
