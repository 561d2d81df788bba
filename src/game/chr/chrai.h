#pragma once
// Stand-in for the characters' tick and drawing: the calls the stage and player code make, and
// the body and head loads the debug tools use. No character ticks and nothing is drawn. The
// slots themselves are chrslots.h, the AI lists ailist.h, their sound channels aisound.h.
#include "types.h"

#include "PR/gbi_types.h"
#include "game/chr/ailist.h"
#include "game/chr/aisound.h"
#include "game/chr/chrslots.h"
#include "game/math/matrix_types.h"

struct PropRecord;
struct Model;
struct ModelFileHeader;
struct ALSoundState;
struct AIRecord;
struct GuardRecord;
struct StandTile;

// Set only while one character's matrices are computed; defined by the model matrix pass.
extern void (*g_ModelJointPositionedFunc)(s32 joint, Mtxf* matrix);

void chraiUpdateOnscreenPropCount(void);
s32 chrCanUseMoggModeScaling(s32 body, s32 head);
void chrCheckGuardsHeardSound(f32 noise);
void chrDetectRooms(ChrRecord* chr);
s32 chrHasStageFlag(void* chr, u32 bits);
void chrlvExplosionDamage(ChrRecord* chr, coord3d* from, f32 damage, s32 type);
void chrlvMergeKneelToStand(ChrRecord* chr, s32 arg);
void chrRemoved7F022E1C(f32 arg);
Gfx_le* chrRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
void chrSetFiring(ChrRecord* chr, s32 hand, s32 firing);
s32 chrTick(PropRecord* prop);
void expand_09_characters(s32 stage, GuardRecord* guard, s32 index);
Model* makeonebody(s32 body, s32 head, ModelFileHeader* bodyHeader, ModelFileHeader* headHeader, s32 arg,
                   Model* model); // stand-in: no model
void chrDecrementAnimationTablePointerCount(void);
void chrIncrementAnimationTablePointerCount(void);
void chrToggleD_8002C90C(void);
void sub_GAME_7F022EE0(s32 on);
void setAnimationRate(f32 rate);
f32 getAnimationRate(void);
s32 sub_GAME_7F02D630(ChrRecord* chr, s32 hand, coord3d* out); // 0: no muzzle position
void chraiCheckUseHeldItems(void);
void setanimationdebugflag(s32 on);

// ---- used by the debug tools ----
// Loads a body or head model file unless loaded; returns whether it loaded.
s32 load_body_head_if_not_loaded(s32 num);

// What the stand-in saw, for tests: the body and head numbers asked for, in order.
extern s32 g_ChraiStandInLoads[64];
extern s32 g_ChraiStandInLoadCount;
