// Stand-in for the front end's demo controls the debug menu uses.
#include "game/menu/ramrom_debug.h"

s32 g_RamRomArmedSlot = -1;
s32 g_RamRomStopCalls = 0;
s32 g_RamRomHostCalls = 0;

void stop_recording_ramrom(u16 held) {
    (void)held;
    g_RamRomStopCalls++;
}

void setRamRomRecordSlot(s32 slot) {
    if (slot >= 0 && slot <= 3) {
        g_RamRomArmedSlot = slot;
    }
}

void replay_recorded_ramrom_from_indy(void) {
    g_RamRomHostCalls++;
}
void save_ramrom_to_devtool(void) {
    g_RamRomHostCalls++;
}
void load_ramrom_from_devtool(void) {
    g_RamRomHostCalls++;
}
