/*
 * Logs a bad array index, so the template header needs no logging include.
 */
#include "OrvaneEngine/scene/Containers/DynamicArray.h"

#include "Platform/Threads/Log.h"

namespace OrvaneEngine::detail {

void ReportArrayIndexOutOfRange() { Platform::Log::Error("arrayIndex out of range."); }

}  // namespace OrvaneEngine::detail
