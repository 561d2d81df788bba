#pragma once
// Stand-in for the gun module's ejected casings: their record and pool, which the boot
// clears (the pool is defined with the boot initialisers until that module is built).
// Region code: the PAL build keeps both matrices as 3x3, so its record is smaller.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "region.h"
#include "types.h"

#ifndef TAMRO_REGION_PAL
#error "game/player/casings.h is region code: list its users with tamro_region_sources"
#endif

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

constexpr s32 kCasingCount = 20;
extern CasingRecord g_Casings[kCasingCount];

// Stand-ins for the shot's tracer beam and ejected casing of a hand (noted, nothing is made).
void gunCreateBeamForHand(s32 hand);
void sub_GAME_7F068508(s32 hand);
// Stand-in for drawing a tracer beam: noted, draws nothing.
struct BeamRecord;
Gfx_le* sub_GAME_7F061E18(Gfx_le* gdl, BeamRecord* beam, s32 arg);
