#include "OrvaneEngine/scene/Containers/DynamicArray.h"

#include <cstdio>

namespace OrvaneEngine::detail {

void ReportArrayIndexOutOfRange() { std::fputs("arrayIndex out of range.\n", stderr); }

}  // namespace OrvaneEngine::detail
