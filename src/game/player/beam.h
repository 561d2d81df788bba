#pragma once
// Tracer and laser beams: one per hand of the player (`weapon_beam`) and of each character.
// A beam is set up from a start to a target, its streak moves along each frame and it is drawn
// as a textured strip facing the viewer. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct BeamRecord {
    s8 unk00; // state: 0 after creation, +1 per advance, -1 finished
    s8 item_id;
    u8 unk02[2];
    coord3d pos;   // start
    coord3d delta; // unit direction
    f32 unk1c;     // length of the path
    f32 unk20;     // travel per tick
    f32 unk24;     // length of the visible streak
    f32 unk28;     // where the streak is along the path
};
static_assert(sizeof(BeamRecord) == 0x2C && offsetof(BeamRecord, pos) == 4 &&
              offsetof(BeamRecord, unk1c) == 0x1C);

// Vertex colour the strip starts from: white, opaque.
extern Vertex D_80035C98;

// A beam of `item` from `from` to `to`. An item outside the item table gives a finished beam.
void CapBeamLengthAndDecideIfRendered(BeamRecord* beam, s32 item, coord3d* from, coord3d* to);
// The current player's tracer of `hand` from its muzzle to its tracer target; with several
// players the body's beam of that hand too when its gun points the same way.
void gunCreateBeamForHand(s32 hand);
// Moves a beam's streak by this frame's ticks; finished beams stay finished.
void gunAdvanceBeamTimer(BeamRecord* beam);
// A beam's strip (and the laser's end cap) seen from the current player; nothing for a
// finished beam or one whose frame memory is exhausted. `zbufmode` as texSelect takes it.
Gfx_le* sub_GAME_7F061E18(Gfx_le* gdl, BeamRecord* beam, s32 zbufmode);

// Once a frame from the logic tick: the spent casings in flight fall and land (the pool and
// the rest of their interface are region code, in casings.h).
void update_bullet_casings(void);
