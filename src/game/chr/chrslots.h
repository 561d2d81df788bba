#pragma once
// The character slots: a fixed table of character records per stage in the stage bank (the
// setup's guard records plus 10), a slot free while its model is null, numbers from 5000, the
// background runners that run the stage's AI lists above 4095, and the difficulty modifiers.
// Game thread only.
#include "game/chr/chrrecord.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct AIListRecord;

constexpr s32 kChrSpareSlots = 10;         // for characters spawned during play
constexpr s16 kChrFirstNumber = 5000;      // the first number a stage hands out
constexpr s16 kChrBackgroundNumber = 254;  // every background runner's number
constexpr s32 kBackgroundListFirst = 4096; // stage lists from this number on run in the background

extern ChrRecord* g_ChrSlots; // null between stages
extern s32 g_NumChrSlots;
extern s32 player1_guardID;     // the next number handed out
extern ChrRecord* g_ActiveChrs; // background runners, null when none
extern s32 g_ActiveChrsCount;
extern s32 g_SeenTolvRecentlyGuardCount;
extern s32 objectiveregisters1; // 32 stage flags of the AI lists

// Difficulty modifiers of the guards: 1.0 at stage start, set each tick by the stage.
extern f32 g_AiReactionSpeed;
extern f32 g_AiHealthModifier;
extern f32 g_AiDamageModifier;
extern f32 g_AiAccuracyModifier;

s32 get_numguards(void);
// Slots whose model is null; 0 without a table.
s32 chrGetNumFree(void);
// A prop from the pool bound to the first free slot, or null when the pool or the table is
// full (then nothing is taken from either).
PropRecord* chrAllocate(Model* model, coord3d* pos, f32 angle, StandTile* stan, AIRecord* ailist);
// Releases the character of a prop: its sounds stopped, its model's vertices restored, out of
// its rooms, its children freed, its model given back and the slot freed. The prop itself is
// the caller's to delist and free.
void chrpropCleanupForRemoval(PropRecord* prop);
// The first live slot with that number, or null.
ChrRecord* chrFindByLiteralId(s32 chrnum);
// The weapon prop in a hand (GUNRIGHT, GUNLEFT), or null.
PropRecord* chrGetEquippedWeaponProp(ChrRecord* chr, s32 hand);
// The same, but null when the weapon's item lacks weapon-table bit 0x200.
PropRecord* chrGetEquippedWeaponPropWithCheck(ChrRecord* chr, s32 hand);
void chrSetMaxDamage(ChrRecord* chr, f32 value);
f32 chrGetMaxDamage(ChrRecord* chr);
void chrAddHealth(ChrRecord* chr, f32 value);
// The armour left: -damage while damage is negative, else 0.
f32 chrGetArmor(ChrRecord* chr);
// Sets CHRHIDDEN_MOVING unless `clear`, which clears it.
void chrSetMoving(ChrRecord* chr, bool clear);
// Stage start: the stage flags, the four modifiers and the chase count.
void init_obj_register_difficulty_vals(void);
// End of the setup load: one background runner per list of the setup's AI-list table numbered
// above 4095, in table order.
void alloc_false_GUARDdata_to_exec_global_action(void);
// count × 16 bytes of this frame's display-list memory.
void* get_ptr_allocated_block_for_vertices(s32 count);
void set_show_patrols_flag(s32 flag);
s32 get_show_patrols_flag(void);
