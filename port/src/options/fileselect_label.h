#pragma once
// The file-select screen's "PC Options" item beside the erase option: pointing at it and
// pressing A, Z or Start opens the options overlay. It also runs the screen's two start-up
// test aids (QF_FILESELECT_OVERLAY, QF_OVNAV). Game thread, from the file-select draw.
#include "types.h"

struct Gfx_le;

// Draws the label (and handles its activation); returns the advanced list.
Gfx_le* optionsFileSelectLabel(Gfx_le* gdl);

// Where the label was last placed and its size (tests).
void optionsFileSelectLabelBox(s32* x, s32* y, s32* w, s32* h);
// Whether the last draw was highlighted (tests).
s32 optionsFileSelectLabelHighlighted(void);
// Test seam: the sound it plays on activation (null: the sound-effect player).
void optionsFileSelectSetSfxForTest(void (*play)(s16 sound));
