#pragma once
// Stand-in for the front end's demo controls the debug menu uses. Demos through the
// development host cannot happen on the PC (the link is inert); recording slots are kept.
#include "types.h"

// Stops demo recording and finalises the stream (the held buttons end it).
void stop_recording_ramrom(u16 held);
// Arms demo recording slot 0-3 for the next stage load; other values are ignored.
void setRamRomRecordSlot(s32 slot);
void replay_recorded_ramrom_from_indy(void);
void save_ramrom_to_devtool(void);
void load_ramrom_from_devtool(void);

// Stand-in state for tests: the armed slot (-1 none) and the calls seen.
extern s32 g_RamRomArmedSlot;
extern s32 g_RamRomStopCalls;
extern s32 g_RamRomHostCalls;
