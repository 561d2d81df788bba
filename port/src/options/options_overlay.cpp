// Stand-in for the options overlay: closed, and no setting edits are ever queued.
#include "options/options_overlay.h"

// No overlay yet, so no setting edits are ever queued.
void watchSettingsGameTick(void) {}
