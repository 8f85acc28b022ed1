// A module whose entry throws.
#include <stdexcept>

#include "Platform/Native/ModuleLoader.h"

extern "C" void OrvaneModuleRegister(Platform::ModuleRegistrar&) { throw std::runtime_error("no types today"); }
