#pragma once
// The boot- and stage-time initialisers: the tables and pools other modules use, set up once
// at boot (permanent bank) or at every stage load (stage bank, living one stage).
// Game thread only.
#include "types.h"

struct Explosion;
struct Smoke;

// ---- boot ----

// The lengths of the random body and head lists (num_bodies and the heads' counts, kept by the
// body module), each up to its first negative entry.
void reset_counter_rand_body_head(void);

// Every ejected casing's record free (game/player/casings.h).
void casingsInit(void);

// The animation data (null while the program carries none) and its size in bytes. The entry
// tables are game/model/animation_table.h's.
extern u8* ptr_animation_table;
extern u32 ptr_animation_table_size;
// The cartridge address of the animations' frame data, added to each record's first word.
extern u32 animationEntriesRomStart;
// Loads the animation data from the cartridge in the permanent bank, converts it and expands
// both entry tables. Entries without data to point into are dropped with an error line.
void alloc_load_expand_ani_table(void);
// Makes each entry (an offset, 1 skipped) the console address of its record in the table, and
// the record's words at bytes 8 and 16 too; then adds animationEntriesRomStart to each record's
// first word. A record named twice is changed once. An entry that would be address 0, or whose
// record does not lie inside the table, breaks the table: it is logged by its index and the
// table ends there (the entry becomes 0). Returns the entries walked.
s32 expand_ani_table_entries(u32* entries);
void initAnimationsBuffer(void* buffer, void* queue, s32 value);

void initGameData(void); // the front end's boot values
void init_player_gait_object(void);
// The model code's vertex allocator, then initWeaponAnimGroups.
void init_weapon_animation_groups_maybe(void);

// The characters' animation tables resolved: every group of the six firing tables whose count is
// still negative, then the walking and rolling attacks' records (each table once); the hit
// reactions' lists whose count is still negative, counted, the back-to-wall and explosion
// deaths; then the eight movement animations' average root speeds (chrlv_speeds.h): the root's
// z summed over the frames, x 0.1 over the frame count, 0 for one of fewer than 2 frames.
void initWeaponAnimGroups(void);
struct weapon_firing_animation_table;
struct anim_group_info;
// Each record up to the first with animation offset 0 takes the address of its animation in
// the animation data, and its turn rate (turn_angle_per_frame) = the root's turn summed over
// the first floor(unk04) frames, as a signed 16-bit angle in radians, over unk04 (0 when unk04
// is not positive). A record whose offset is not a record of the loaded data ends the table
// there (logged, its offset made 0). Returns the records resolved.
s32 initResolveAnimGroupTable(weapon_firing_animation_table* table);
// The same for each of a table's 32 groups whose count is still negative: the count is set.
void initResolveAnimGroups(anim_group_info** groups);
struct StruckAnim;
struct ExplosionAnim;
// A reaction table (hit reactions' death and flinch lists, the back-to-wall deaths, the
// explosion deaths): each entry up to the first without a name takes the address of its
// animation, the record of the animation list's entry for the name (null for a name the
// region's list does not give). Returns the entries walked; 0 for no table.
template <class Entry> s32 initResolveAnimTable(Entry* entries);
extern template s32 initResolveAnimTable<StruckAnim>(StruckAnim* entries);
extern template s32 initResolveAnimTable<ExplosionAnim>(ExplosionAnim* entries);
struct ModelAnimation;
// Sums over the frames [first, end) of an animation's root values: the turn (a 16-bit angle,
// wrapping) and the z translation; 0 for no animation or one without root values.
u16 sub_GAME_7F0001F0(ModelAnimation* anim, s32 first, s32 end);
f32 sub_GAME_7F000290(ModelAnimation* anim, s32 first, s32 end);

// ---- stage load ----

// The stage texture pool's size in bytes; "-mt" (KiB) sets it and it stays for later stages.
extern s32 g_TexPoolBytes;
// Sets up the stage texture pool (QF_D85TEX traces it).
void set_mt_tex_alloc(void);
// Title stage: the front end's title-load values, the cast-model and menu frame buffers, the
// folder models forgotten and the title screens' matrix buffers.
void init_menus_or_reset(void);
// Auto-aim at full strength; empties the active and on-screen lists, threads the pool and
// allocates the room lists.
void init_load_objpos_table(void);
// Object globals: the monitor controllers, the armed-mine table, the alarm, gas and clock,
// the weapon, hat, crate, projectile and embedment pools (all free), the setup's link lists,
// the object multipliers.
void reinit_between_menus(void);
void initialize_proxy_mine_table(void); // the armed-mine table alone
void init_sound_effects_registers(void);
void init_guards(void); // no character slots until the setup's guard count is known
// g_NumChrSlots = count + 10 free slots in the stage bank (count 0 without a setup).
void alloc_init_GUARDdata_entries(s32 count);
// Every body and head model is reloaded on first use; the random picks (the body module's
// current_random_*) start anywhere.
void bodiesReset(s32 stage);
// The current player's inventory: count + 30 free slots.
void alloc_additional_item_slots(s32 count);

// Effect pools.
constexpr u32 kExplosionSlotBytes = 1000;
constexpr u32 kSmokeSlotBytes = 416;
constexpr u32 kScorchBytes = 96;
constexpr u32 kImpactBytes = 88;
constexpr u32 kParticleBytes = 120;
constexpr s32 kScorchCount = 20;
constexpr s32 kImpactCount = 100;
extern u8* g_ScorchBuffer; // null in a multiplayer game
extern s32 g_NumScorchEntries;
extern u8* g_BulletImpactBuffer;
extern s32 g_NumImpactEntries;
extern u8* g_FlyingParticlesBuffer;
extern s32 max_particles;
extern s32 g_NumParticleEntries;
extern s32 g_NumSmokeEntries;
// Explosions and smoke (more with "Game.QoLExplosionLimit"), scorch decals in a one-player
// game, bullet impacts and flying particles (200 over the players, halved on stages 29 and 30).
void alloc_explosion_smoke_casing_scorch_impact_buffers(void);

// The intro camera's three floats.
extern f32 flt_CODE_bss_80079E80, flt_CODE_bss_80079E84, flt_CODE_bss_80079E88;
void sub_GAME_7F007290(void);
// The cheat text record.
extern u8 g_CheatPlayerTextRelated[56];
void initCheatTextBuffer(void);
// The current player's all-guns flag off and its ten held-time records free.
void reinit_gunheld_totaltime(void);
