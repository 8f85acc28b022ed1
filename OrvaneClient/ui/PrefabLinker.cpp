/*
 * Registers the PrefabLinker component type and adds no behaviour to it.
 */
#include "OrvaneClient/ui/PrefabLinker.h"

ORVANE_REGISTER(PrefabLinker);
