#pragma once
// Stand-in for the boot- and stage-time initialisers: each notes its call and sets up
// nothing, except the front end's title-stage reset, the prop pool with its room lists and the
// character slots, which the stage load relies on.
#include "types.h"

// Boot.
void reset_counter_rand_body_head(void);
void casingsInit(void);
void alloc_load_expand_ani_table(void);
void initGameData(void); // the front end's boot values
void init_player_gait_object(void);
void init_weapon_animation_groups_maybe(void);

// Stage load.
void set_mt_tex_alloc(void);
void init_menus_or_reset(void); // title stage: the front end's title-load values
// Empties the active and on-screen lists, threads the pool and allocates the room lists.
void init_load_objpos_table(void);
void reinit_between_menus(void);
void init_sound_effects_registers(void);
void init_guards(void); // no character slots until the setup's guard count is known
// g_NumChrSlots = count + 10 free slots in the stage bank (count 0 without a setup).
void alloc_init_GUARDdata_entries(s32 count);
void bodiesReset(s32 stage);
// The current player's inventory slots: count + 30.
void alloc_additional_item_slots(s32 count);
void alloc_explosion_smoke_casing_scorch_impact_buffers(void);
void sub_GAME_7F007290(void);
void initCheatTextBuffer(void);
void reinit_gunheld_totaltime(void);
