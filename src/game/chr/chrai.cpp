// Stand-in for the characters and their AI.
#include "game/chr/chrai.h"

#include "game/stage/standin_trace.h"

ChrRecord* g_ChrSlots = nullptr;
s32 g_NumChrSlots = 0;
sfxRecord sfx_related[kObjectSoundSlots] = {};

void chraiUpdateOnscreenPropCount(void) {
    standinNote("chraiUpdateOnscreenPropCount");
}
void chraiCheckUseHeldItems(void) {
    standinNote("chraiCheckUseHeldItems");
}
void setanimationdebugflag(s32 on) {
    standinNoteArg("setanimationdebugflag", on);
}
