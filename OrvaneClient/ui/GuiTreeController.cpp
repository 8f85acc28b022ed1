/*
 * Registers GuiTreeController for reflection; its methods are inline in the header.
 */
#include "OrvaneClient/ui/GuiTreeController.h"

namespace OrvaneClient::GUI {
ORVANE_REGISTER(GuiTreeController);
}
