#pragma once
// Explosions: props that own a slot of a small pool, spread flames over a growing box, damage
// the objects, characters and players in a growing range, start smoke, scorch and debris, and
// are freed once their last flame has burnt out. Driven by a table of 21 types (the bullet puff
// is type 1). Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

#include <cstddef>

struct PropRecord;
struct StandTile;

// One flame: `frame` 0 is a free part, else ticks since it appeared (from 1). `size` and `rot`
// are the flame's half-extent along the view's right and up vectors.
struct ExplosionPart {
    coord3d pos;
    f32 size;
    f32 rot;
    s16 frame;
    u8 bb;
    u8 pad;
};
static_assert(sizeof(ExplosionPart) == 24);

constexpr s32 kExplosionParts = 40;

struct Explosion {
    PropRecord* prop;   // null: the slot is free
    PropRecord* source; // never damaged by its own explosion
    ExplosionPart parts[kExplosionParts];
    s16 age;
    s16 unk3CA; // the age from which the next damage may be dealt
    s8 explosion_type;
    s8 unk3CD; // leaves a scorch decal
    s8 player; // credited with the kills and damage
    s8 unk3CF;
    coord3d pos; // the scorch position; x 999,999.9 when none is wanted
    s16 room;
    s16 unk3DE;
};
static_assert(sizeof(Explosion) == 1000);
static_assert(offsetof(Explosion, age) == 976 && offsetof(Explosion, pos) == 984);
// The name the stage loader and the teardown use.
using ExplosionRecord = Explosion;

struct s_explosiontype {
    f32 hrange, vrange;   // the flame box at age 0
    f32 hchange, vchange; // its growth per tick of age
    f32 explosion_size;   // a flame's base size, the shake weight, a quarter of the scorch
    f32 explosion_range;  // damage range at age 0
    f32 dmg_range;        // ... at the end of `duration`
    s16 duration;         // ticks of spreading and damage
    s16 propagationrate;
    f32 flareanimspeed; // ticks per animation frame of a flame
    s16 numshrapnelbits;
    f32 shrapnel_size, shrapnel_scatter_dist, shrapnel_hvel, shrapnel_vvel;
    u8 smoketype;
    u8 sndID; // 0: none
    f32 damage;
};

constexpr s32 kExplosionTypes = 21;
enum EXPLOSION_DEF : s16 {
    EXPLOSION_DEF_DRONE = 12,
    EXPLOSION_DEF_STANDARD = 13,
    EXPLOSION_DEF_MASSIVE = 17,
    EXPLOSION_DEF_PLAYER = 18,
    EXPLOSION_DEF_FACILITY_REMOTE = 19,
};
enum : u8 {
    EXPLOSION_2B_SFX = 170,
    EXPLOSION_4A_SFX = 172,
    EXPLOSION_4B_SFX = 173,
    EXPLOSION_5A_SFX = 174,
    EXPLOSION_1B_SFX = 181,
    EXPLOSION_1C_SFX = 182,
};
// This region's table (the 50 Hz one differs in growth and duration).
extern const s_explosiontype g_ExplosionTypes[kExplosionTypes];

// The pool: 6 slots, 24 with "Game.QoLExplosionLimit"; allocated by the stage loader.
extern Explosion* g_ExplosionBuffer;
extern s32 g_ExplosionBufferLen;
// The screen-shake countdown a new explosion sets to 6.
extern s32 g_NumExplosionEntries;

// The animation frames of a flame; each is drawn as an additive billboard with the flame texture.
constexpr s32 kExplosionFlameFrames = 15;

// 0 when every slot is taken (nothing happens, no sound); 1 otherwise, also when no prop could
// be had, in which case only the shake and the sound happen. `rooms` ends with 255.
s32 explosionCreate(PropRecord* source, coord3d* target_pos, StandTile* target_stan, s16 explosion_type,
                    s32 makescorch, s32 player, u8* rooms, s32 fixedrooms);
// The logic tick: TICKOP_FREE once the explosion has ended (the slot is free by then).
s32 explosionTick(PropRecord* prop);
// The per-player tick: only the depth key.
s32 explosionChrpropExplosionTick(PropRecord* prop);
// Damage to everything in the explosion's rooms within the box, at most every quarter of the
// type's duration.
void explosionInflictDamage(PropRecord* prop, f32 horiz_range, f32 vert_range);
// Draws the flames in the translucent pass (withalpha 1) and frees the burnt-out ones.
Gfx_le* explosionRenderPropExplosion(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
Gfx_le* explosionRenderPart(ExplosionPart* part, Gfx_le* gdl, coord3d* roomorigin);
