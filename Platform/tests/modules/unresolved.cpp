// A module needing a symbol nothing in the process defines: the dynamic loader refuses it.
#include "Platform/Native/ModuleLoader.h"

extern "C" void OrvaneTestSymbolNowhere();

extern "C" void OrvaneModuleRegister(Platform::ModuleRegistrar&) { OrvaneTestSymbolNowhere(); }
