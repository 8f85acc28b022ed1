#pragma once
// The environment loader's authoring half: writing a record's JSON into the project and the
// editor's read of an environment text from the project files.
#include <string>

#include "OrvaneEngine/render/Environment/Environment.h"

namespace OrvaneEngine::Authoring {

class EnvironmentLoaderAuthoring {
public:
    // Writes JsonEnv::Encode(env) to <root>/Resources/<strPath> (".json" added to a path without
    // '.'); false, with one error, for a record Encode refuses, a refused path or a failed write.
    static bool SaveJson(Environment& env, const std::string& strPath);
};

}  // namespace OrvaneEngine::Authoring
