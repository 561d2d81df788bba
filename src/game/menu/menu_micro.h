#pragma once
// The emulator menu (menu 25): the front end hands the screen to the emulated home computer,
// the program snapshot chosen by the buttons held on controller 3. The PAL program has no
// emulator: there the menu does nothing.
#include "types.h"

// The emulator's eight colours at half intensity (RGBA 5551).
extern const u16 color_palette_entries_50_percent[8];

// The snapshot the held buttons of controller 3 choose (0 to 7; 0 with none of them).
s32 microMenuSnapshotFor(u16 buttons);
