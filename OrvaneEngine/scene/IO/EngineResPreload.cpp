/*
 * Looks up a fixed set of shaders through the I/O core and keeps them by short name in one
 * process-wide instance. Init stores the core first, because the shader lookups go through it, and
 * then fills the maps. The Find methods only read those maps and never start a lookup.
 */
#include "OrvaneEngine/scene/IO/EngineResPreload.h"

#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

EngineResPreload& EngineResPreload::Instance() {
    static EngineResPreload instance;
    return instance;
}

void EngineResPreload::Init(std::shared_ptr<IEngineIO> core) {
    _core = std::move(core);
    // After a second core is installed the maps still hold what the first one found.
    if (bInit) return;
    bInit = true;
    if (!_core) return;
    if (Platform::GraphicsDevice::profile().supportsComputeShaders) {
        AddComputeShader("OceanSimulator", "OrvaneEngine/Ocean/OceanSimulator");
        AddComputeShader("OceanFFT", "OrvaneEngine/Ocean/OceanFFT");
        AddComputeShader("OceanFoam", "OrvaneEngine/Ocean/OceanFoam");
    }
    struct Plant {
        const char* shader;
        const char* path;
        const char* material;
    };
    for (const Plant& p : {Plant{"PlantsPreZ", "OrvaneEngine/Plant/OrvanePlantsPreZ", "matPlantsPreZ"},
                           Plant{"PlantsAfterPreZ", "OrvaneEngine/Plant/OrvanePlantsDiffuseAfterPreZ", "matPlantAfterPreZ"}}) {
        auto shader = AddShader(p.shader, p.path);
        // The null stays in dicShader under the short name, so FindShader gives null too. The loop
        // then goes on to the other shader.
        if (!shader) {
            Platform::Log::Error(std::string("EngineResPreload: shader '") + p.path + "' not found; no " + p.material);
            continue;
        }
        AddMaterial(p.material, std::make_shared<Platform::Material>(shader));
    }
}

std::shared_ptr<Platform::ComputeShader> EngineResPreload::AddComputeShader(const std::string& name, const std::string& path) {
    if (!_core) return nullptr;
    // A stored null also counts as found, so a failed lookup is not tried again until Reset.
    if (auto it = dicComputeShader.find(name); it != dicComputeShader.end()) return it->second;
    return dicComputeShader[name] = _core->ComputeShaderFind(path);
}

std::shared_ptr<Platform::Shader> EngineResPreload::AddShader(const std::string& name, const std::string& path) {
    if (!_core) return nullptr;
    if (auto it = dicShader.find(name); it != dicShader.end()) return it->second;
    return dicShader[name] = _core->ShaderFind(path);
}

void EngineResPreload::AddMaterial(const std::string& name, std::shared_ptr<Platform::Material> material) {
    // emplace leaves an existing entry alone, so the first material under a name stays and a later
    // one is dropped.
    dicMaterial.emplace(name, std::move(material));
}

template <typename M>
static typename M::mapped_type FindIn(const M& map, const std::string& name) {
    // find does not insert, unlike operator[]. A missing name and a stored null look the same to
    // the caller.
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

std::shared_ptr<Platform::ComputeShader> EngineResPreload::FindComputeShader(const std::string& name) const {
    return FindIn(dicComputeShader, name);
}
std::shared_ptr<Platform::Shader> EngineResPreload::FindShader(const std::string& name) const { return FindIn(dicShader, name); }
std::shared_ptr<Platform::Material> EngineResPreload::FindMaterial(const std::string& name) const {
    return FindIn(dicMaterial, name);
}

void EngineResPreload::Reset() {
    // Lets the next Init preload again. Shared pointers already handed out keep their objects
    // alive after the maps are cleared.
    bInit = false;
    _core.reset();
    dicComputeShader.clear();
    dicShader.clear();
    dicMaterial.clear();
}

}  // namespace OrvaneEngine
