/*
 * Turns an environment record into JSON text first and hands it to the project writer only when
 * encoding succeeded, so a record whose encoding throws leaves the target path untouched.
 */
#include "OrvaneEngine/authoring/EnvironmentAuthoring.h"

#include <exception>

#include "OrvaneEngine/authoring/Authoring.h"
#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine::Authoring {

bool EnvironmentLoaderAuthoring::SaveJson(Environment& env, const std::string& strPath) {
    std::string text;
    try {
        text = JsonEnv::Encode(env);
    } catch (const std::exception& e) {
        Platform::Log::Error("Authoring: " + strPath + ": " + e.what());
        return false;
    }
    return ResLoad::SaveText(text, strPath);
}

}  // namespace OrvaneEngine::Authoring
