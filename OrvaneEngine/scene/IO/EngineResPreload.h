#pragma once
// A few engine shaders, compute shaders and materials looked up once, when the first engine I/O
// is installed (EngineIO::SetIOCore), and found by short name afterwards.
#include <map>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/IO/IEngineIO.h"
#include "Platform/Graphics/Material.h"

namespace OrvaneEngine {

class EngineResPreload {
public:
    static EngineResPreload& Instance();

    bool bInit = false;
    std::shared_ptr<IEngineIO> _core;
    std::map<std::string, std::shared_ptr<Platform::ComputeShader>> dicComputeShader;
    std::map<std::string, std::shared_ptr<Platform::Shader>> dicShader;
    std::map<std::string, std::shared_ptr<Platform::Material>> dicMaterial;

    // Stores `core` every time; only the first call (also with a null core, which preloads
    // nothing) preloads: the ocean kernels when the device runs compute shaders, the two plant
    // shaders and a material on each ("matPlantsPreZ", "matPlantAfterPreZ"). A missing plant shader
    // gets no material and one error naming it.
    void Init(std::shared_ptr<IEngineIO> core);

    // Null without a core; else the lookup's result, stored (null too) under the name. A name is
    // stored once: later calls give what was stored.
    std::shared_ptr<Platform::ComputeShader> AddComputeShader(const std::string& name, const std::string& path);
    std::shared_ptr<Platform::Shader> AddShader(const std::string& name, const std::string& path);
    void AddMaterial(const std::string& name, std::shared_ptr<Platform::Material> material);

    std::shared_ptr<Platform::ComputeShader> FindComputeShader(const std::string& name) const;
    std::shared_ptr<Platform::Shader> FindShader(const std::string& name) const;
    std::shared_ptr<Platform::Material> FindMaterial(const std::string& name) const;

    // Tests: forgets everything, as before the first Init.
    void Reset();
};

}  // namespace OrvaneEngine
