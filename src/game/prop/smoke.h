#pragma once
// The after-effects of explosions: clouds of smoke (props with up to 10 puffs, driven by a
// table of 11 types), scorch decals on the floor (one-player games only), flying debris thrown
// from the blast, and the view shake. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

#include <cstddef>

struct PropRecord;
struct StandTile;

// One puff: `size` 0 is a free puff; `alpha` 0 to 255; `count` ticks since it appeared.
struct SmokePart {
    coord3d pos;
    f32 size;
    f32 rot;
    f32 deltarot;
    f32 offset1, offset2; // phases of the sideways wobble
    f32 alpha;
    s16 count;
    s16 pad;
};
static_assert(sizeof(SmokePart) == 40);

constexpr s32 kSmokeParts = 10;

struct Smoke {
    PropRecord* prop; // null: the slot is free
    s16 duration;     // the cloud's age in ticks, despite the name
    s16 smoke_type;
    s32 pad;
    SmokePart parts[kSmokeParts];
};
static_assert(sizeof(Smoke) == 416 && offsetof(Smoke, parts) == 16);
using SmokeRecord = Smoke;

struct s_smoketype {
    s16 duration;     // puffs are spawned while the age is below it
    s16 rateappear;   // ticks over which a new puff fades in
    s16 ratedissolve; // spawn interval, and the least age at which the cloud may end
    s16 size;         // base puff size
    f32 bg_rotrate;   // range of a puff's spin
    u8 r, g, b;
    f32 fg_rotrate;        // alpha a puff loses per tick
    s16 propagated_clouds; // the closing stretch in which new puffs start fainter
};
constexpr s32 kSmokeTypes = 11;
// This region's table (the 50 Hz one differs in the tick counts).
extern const s_smoketype g_SmokeTypes[kSmokeTypes];

// The pool: 20 slots, 40 with "Game.QoLExplosionLimit"; allocated by the stage loader.
extern Smoke* g_SmokeBuffer;
extern s32 g_SmokeBufferLen;

// One scorch decal (room-relative, room units); `roomid` -1 is a free slot.
struct Scorch {
    s16 roomid;
    u8 unk02;
    s8 unk03;
    coord3d pos;
    f32 explosion_size; // half-size
    u32 pad;
    void* model;
    Vertex vertex_list[4];
};
static_assert(sizeof(Scorch) == 96 && offsetof(Scorch, vertex_list) == 32);
constexpr s32 kScorchDecals = 20;

// One debris piece: `unk00` 0 is dead, else its age + 1 in ticks.
struct FlyingParticles {
    s32 unk00;
    coord3d position;
    coord3d rotation;
    coord3d position_drift; // per tick
    coord3d rotation_drift;
    s32 unk34;
    Vertex vertex_list[4];
};
static_assert(sizeof(FlyingParticles) == 120 && offsetof(FlyingParticles, vertex_list) == 56);

// The shake countdowns: the main one (explosions, the tank gun) and the one that adds a steady
// shake (the tank gun).
extern s32 g_NumExplosionEntries;
extern s32 g_NumSmokeEntries;

// Starts a cloud at pos; nothing when no slot or no prop is free. With several players every
// cloud passed on the way to the free slot stops spawning (types 7 to 9 excepted).
void explosionCreateSmoke(coord3d* pos, StandTile* stan, s16 smoke_type, u8* rooms, s32 fixedrooms);
s32 explosionSmokeTick(PropRecord* prop);
// The per-player tick: only the depth key.
s32 explosionChrpropSmokeTick(PropRecord* prop);
Gfx_le* explosionRenderPropSmoke(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
Gfx_le* explosionSmokeRenderPart(Smoke* smoke, SmokePart* part, Gfx_le* gdl, coord3d* roomorigin);

// A scorch decal of that size (capped at 200) at pos in room; one-player games only. `pos` is
// turned into room-relative units in place. The ring's oldest decal is replaced.
void explosionScorchTick(coord3d* pos, f32 explosion_size, s32 room);
// The decals of the rooms drawn this frame; none with several players.
Gfx_le* explosionRenderScorchBuffer(Gfx_le* gdl);

// Throws one debris piece into the ring (the oldest is replaced).
void explosionInitFlyingParticles(coord3d* spawnpos, f32 spawn_rand_scale, f32 spawn_horiz_drift_scale,
                                  f32 spawn_vert_drift_scale, f32 spawn_tex_scale);
// Once a frame: moves and ages every piece.
void explosionUpdateFlyingParticles(void);
Gfx_le* explosionRenderFlyingParticles(Gfx_le* gdl);

// The shake for a viewer at source_pos looking along source_mag, into result (and the video
// shake). Advances the countdowns.
void explosionScreenShake(coord3d* source_pos, coord3d* source_mag, coord3d* result);
// Both countdowns to 6 (the tank gun).
void setSixExplosionAndSmokeEntries(void);
// Rounds half away from zero.
s32 explosionRoundFloat(f32 value);
