/*
 * Registers EventTrigger for reflection; its handler bodies are inline in the header.
 */
#include "Platform/UI/EventTrigger.h"

namespace Platform {

ORVANE_REGISTER(EventTrigger);

}  // namespace Platform
