#pragma once
// Seams for tests of the save-file settings. The program itself never calls these.

// Forgets every queued and staged edit, the chosen profile, the snapshot and the once-per-process
// and once-per-mission marks.
void watchSettingsTestReset(void);
