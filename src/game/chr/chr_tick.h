#pragma once
// The character tick and drawing: AI and action, animation with root motion, the on-screen
// test, this frame's joint matrices (aim, flinch and big-head adjustments), the hit-entry list,
// hats and held weapons, dropped items and firing; the draw of the opaque and translucent
// passes. Also the global animation rate, the blood colour, the debug animation overrides and
// the QF_D193A speed trace. Game thread only.
#include "PR/gbi_types.h"
#include "PR/os.h"
#include "game/chr/chr_collision.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;

// One hat placement: offsets in model units (× 21.3 when applied) and axis scales.
struct headHat {
    f32 xoffset, yoffset, zoffset;
    f32 xsize, ysize, zsize;
};
constexpr s32 kHatHeadFirst = 42;
constexpr s32 kHatHeadCount = 28; // heads 42 to 69
constexpr s32 kHatKinds = 6;
// The table's rows are data the program does not carry: every entry is neutral (offsets 0,
// sizes 1) and the debug editor may change them.
extern headHat headHat_array_8003E464[kHatHeadCount][kHatKinds];

// CHR_RENDER_PART: the joints the joint callback adjusts.
enum CHR_RENDER_PART : s32 {
    CHR_RENDER_HEAD = 0,
    CHR_RENDER_TORSO = 1,
    CHR_RENDER_LEFT_ARM = 2,
    CHR_RENDER_RIGHT_ARM = 3,
};

extern f32 animation_rate;
extern rgba_u8 gBloodColour;
extern s32 D_8002C904; // debug: every character plays the debug animation
extern s32 g_AnimationTablePointerCountRelated;
extern s32 D_8002C90C; // debug: single-step switch
extern s32 D_8002C910; // debug: the single-step value

// The per-frame tick: TICKOP_FREE when the character was released during it, else NONE.
s32 chrTick(PropRecord* prop);
// Draws the character for the opaque (withalpha 0) or translucent (1) pass.
Gfx_le* chrRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
// One animation step of `ticks` with root motion and floor.
void chrUpdateAnim(ChrRecord* chr, s32 ticks);
// 1 with a view-space point a quarter of the way from the model's second matrix to its first
// and the model's screen box; 0 when off screen, dying, dead, not aimable or behind the eye.
s32 chrGetOnscreenRenderBounds(PropRecord* prop, coord3d* viewpointout, coord2d* minout, coord2d* maxout);
// Marks every carried object but the hat, the held weapons and the undroppable as dropped.
void chrDropItems(ChrRecord* chr);

void setAnimationRate(f32 rate);
f32 getAnimationRate(void);
void chrSetgBloodColour(const u8* colour);
void chrGetgBloodColour(u8* colourout);

// One step of the aim blend towards the target angles.
void chrUpdateAimProperties(ChrRecord* chr);
// The flinch's amount, 0 to 1 (0 when none runs).
f32 chrGetFlinchAmount(ChrRecord* chr);
// Starts a flinch with random directions unless one runs.
void chrSetHiddenToRandom(ChrRecord* chr);
// The last tick count of a flinch: 29 (23 in the PAL program).
s32 chrFlinchLastTick(void);
// Advances a running flinch by the ticks; past its last tick it rests at -1.
void chrAdvanceFlinch(ChrRecord* chr, s32 ticks);
// The joint callback, for the character named by chrSetJointCharacter.
void chrHandleJointPositioned(s32 bodypart, Mtxf* matrix);
// The character the joint callback works on (null: none).
void chrSetJointCharacter(ChrRecord* chr);

// Debug controls: the debug animation for every character (the stage's debug mode 8), the
// table index, the single step.
void setanimationdebugflag(s32 value);
void chrIncrementAnimationTablePointerCount(void);
void chrDecrementAnimationTablePointerCount(void);
void chrToggleD_8002C90C(void);
void sub_GAME_7F022EE0(s32 value);
// Called at stage load with the stage scale; does nothing.
void chrRemoved7F022E1C(f32 scale);

// The per-stage reset of this module's state (rate 1, debug values, trace slots).
void chrTickResetForStage(void);
// The trace's clock; null restores the console clock. For tests.
void chrD193aSetClockForTest(OSTime (*clock)(void));
