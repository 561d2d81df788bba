// Stand-in for the save folders (slots, folders, the boot check): only the boot check's two
// reads, through the console's save calls until the controller layer's ones exist.
#include "game/menu/savefile.h"

#include "PR/os_hw.h"

namespace {
u8 s_header[32];
u8 s_slots[480];
} // namespace

void fileValidateSaves(void) {
    osEepromLongRead(nullptr, 0, s_header, sizeof s_header);
    osEepromLongRead(nullptr, 4, s_slots, sizeof s_slots);
}

u16 get_mTrack2Vol(void) {
    return 0x7FFF;
}
