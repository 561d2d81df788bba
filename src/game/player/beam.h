#pragma once
// A tracer or laser beam of one hand: the player's guns and each character hold their own.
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

// Once a frame: the ejected casings fall and land (stand-in: nothing moves yet).
void update_bullet_casings(void);
