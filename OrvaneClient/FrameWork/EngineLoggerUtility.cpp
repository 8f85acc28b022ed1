/*
 * Forwards the core logger's lines to the platform log, where Debug and Info both arrive at info
 * level and cannot be told apart by it.
 */
#include "OrvaneClient/FrameWork/EngineLoggerUtility.h"

#include "Platform/Threads/Log.h"

namespace OrvaneClient {

void EngineLoggerUtility::Debug(const std::string& line) {
    if (Passes(line)) Platform::Log::Info(line);
}

void EngineLoggerUtility::Info(const std::string& line) {
    if (Passes(line)) Platform::Log::Info(line);
}

void EngineLoggerUtility::Warning(const std::string& line) {
    if (Passes(line)) Platform::Log::Warning(line);
}

void EngineLoggerUtility::Error(const std::string& line) { Platform::Log::Error(line); }

}  // namespace OrvaneClient
