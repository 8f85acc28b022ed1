#include "Platform/UI/Effects.h"

namespace Platform {

ORVANE_REGISTER(Outline);
ORVANE_REGISTER(Mask);

}  // namespace Platform
