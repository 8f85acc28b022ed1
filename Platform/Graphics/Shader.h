#pragma once
// Shaders and compute shaders by full name ("OrvaneEngine/Ocean/OceanFFT"). Nothing is compiled or
// run: an asset of either kind is its name. A ".shader" or ".compute" file is JSON naming it:
// {"name": "OrvaneEngine/Ocean/OceanFFT"}.
#include <memory>
#include <string_view>

#include "Platform/Scene/Object.h"

namespace Platform {

class Shader : public Object {
public:
    // The ".shader" asset of the resource store with that full name (the first in path order), or
    // null.
    static std::shared_ptr<Shader> Find(std::string_view fullName);
};
ORVANE_REFLECT(Shader) { b.NoFactory(); }  // shaders come from the asset stores

class ComputeShader : public Object {};
ORVANE_REFLECT(ComputeShader) { b.NoFactory(); }

}  // namespace Platform
