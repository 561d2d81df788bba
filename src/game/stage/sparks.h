#pragma once
// Bullet impact sparks: the pool of 20 short-lived camera-facing squares (spark, flash or puff)
// that shots leave where they hit, aged by the frame's ticks and drawn in their rooms. Game
// thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct sImageTableEntry;

struct s_bullet_spark {
    s32 age;      // ticks since creation
    s16 lifetime; // 0: free
    s16 room;
    f32 framefactor;          // animation images per tick
    sImageTableEntry* images; // the animation
    coord3d pos;              // world units
    f32 offset1, offset2;     // cos a × radius, sin a × radius
    f32 radius;
    u8 colour[4]; // red, green, blue, alpha
};

constexpr s32 kBulletSparks = 20;
extern s_bullet_spark g_BulletSparkArray[kBulletSparks];
extern const u8 g_BulletSparkColors[8][4];

// Frees every spark (stage load).
void bullet_sparks_reset_all(void);
// Ages the live sparks by this frame's ticks; one reaching its lifetime is freed.
void bullet_sparks_update_all(void);
// Draws the live sparks on screen for the current player at *gdl (advanced); `zbufmode` as
// texSelect takes it.
void bullet_sparks_render_all(Gfx_le** gdl, s32 zbufmode);
// Takes the first free spark for an impact of `kind` at `pos` (world units) in `room`; null
// when all 20 are live.
s_bullet_spark* bullet_spark_create(coord3d* pos, s32 kind, f32 size, s32 room);
