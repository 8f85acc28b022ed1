/*
 * Forwards each UI log line to the core log function of the same level, keeping no state of its
 * own.
 */
#include "OrvaneClient/ui/OVLoggerBridge.h"

#include "OrvaneEngineCore/Log/Log.h"

using OrvaneEngineCore::Log;

void OVLoggerBridge::Debug(const std::string& message) { Log::Debug(message); }
void OVLoggerBridge::Info(const std::string& message) { Log::Info(message); }
void OVLoggerBridge::Warning(const std::string& message) { Log::Warning(message); }
void OVLoggerBridge::Error(const std::string& message) { Log::Error(message); }
