/*
 * Registers the two dialogue record types for use through reflection.
 */
#include "OrvaneClient/ui/DialogData.h"

ORVANE_REGISTER(DialogPortraitInfo);
ORVANE_REGISTER(DialogData);
