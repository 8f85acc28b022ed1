/*
 * Registers DisplayConfig from a single source file, apart from its reflected declaration.
 */
#include "OrvaneClient/App/DisplayConfig.h"

namespace OrvaneClient {
ORVANE_REGISTER(DisplayConfig);
}
