#pragma once
// The options overlay as the console kernel meets it. The overlay itself is not built yet:
// it is closed and queues no edits.

// Applies queued save-file setting edits on the game thread; called after every message the
// game thread receives from its frame queue.
void watchSettingsGameTick(void);
