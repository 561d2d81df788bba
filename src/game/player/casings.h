#pragma once
// Spent casings thrown out of the first-person gun: a pool of 20 that fall, tumble, tinkle on
// landing and vanish. They exist only with one player. Game thread only.
// Region code: the PAL build keeps both matrices as 3x3, so its record is smaller.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "region.h"
#include "types.h"

#ifndef TAMRO_REGION_PAL
#error "game/player/casings.h is region code: list its users with tamro_region_sources"
#endif

struct ALSoundState;
struct ModelFileHeader;

template <bool Pal> struct CasingMatrix { f32 m[4][4]; };
template <> struct CasingMatrix<true> { f32 m[3][3]; };

struct CasingRecord {
    f32 floor_y_pos; // the height it lands at
    coord3d pos;
    coord3d vel; // per tick
    CasingMatrix<kRegion.pal> rot_mtx;
    CasingMatrix<kRegion.pal> rot_velocity_mtx; // turned by this each tick
    ModelFileHeader* header;                    // null: a free slot
};
static_assert(sizeof(CasingRecord) == (kRegion.pal ? 112 : 168));
static_assert(offsetof(CasingRecord, vel) == 16 && offsetof(CasingRecord, rot_mtx) == 28);

constexpr s32 kCasingCount = 20;
extern CasingRecord g_Casings[kCasingCount];
// The landing tinkle's sound handle (null while none plays).
extern ALSoundState* g_CasingSfxState;

constexpr s32 kSfxCasingLands = 122;
// Tests: called with each landing sound played.
extern void (*g_CasingSoundObserver)(s32 sound);

// A casing of `header` at the matrix's position and orientation, not turning; null when all
// 20 are in flight.
CasingRecord* casingCreate(ModelFileHeader* header, Mtxf* matrix);
// The casing a shot of `hand` throws out (one player only, items with a casing model), to
// land at `floor_y`.
void sub_GAME_7F068508(s32 hand, f32 floor_y);
// One casing's fall over this frame's ticks; on landing it is freed and, unless a hand is
// firing, tinkles.
void update_bullet_casing(CasingRecord* casing);
// Once a frame from the logic tick: every casing in flight.
void update_bullet_casings(void);
// One casing's model for the current view (nothing while its model is not loaded or it lies
// far off screen); all casings from the HUD pass.
Gfx_le* sub_GAME_7F068EC4(CasingRecord* casing, Gfx_le* gdl);
Gfx_le* gunRenderCasings(Gfx_le* gdl);
