#pragma once
// Stand-in for the characters and their AI: the character slots and the object sound slots
// the teardown walks, and the per-player calls of the render pass. No character exists.
#include "types.h"

struct PropRecord;
struct Model;
struct ALSoundState;

// A character slot: the fields the stage code reads.
struct ChrRecord {
    PropRecord* prop;
    Model* model; // null: slot empty
};

extern ChrRecord* g_ChrSlots;
extern s32 g_NumChrSlots;

struct sfxRecord {
    ALSoundState* state;
};
constexpr s32 kObjectSoundSlots = 8;
extern sfxRecord sfx_related[kObjectSoundSlots];

void chraiUpdateOnscreenPropCount(void);
void chraiCheckUseHeldItems(void);
void setanimationdebugflag(s32 on);
