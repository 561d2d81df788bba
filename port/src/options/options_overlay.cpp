#include "options_overlay.h"

// No overlay yet, so no setting edits are ever queued.
void watchSettingsGameTick(void) {}
