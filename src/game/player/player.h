#pragma once
// Stand-in for the player record: only the fields the host runtime and the stage code read or
// write (the view rectangle, the two viewports, the screen and projection values of the current
// view, the body prop, the previous position and the hands). The
// player module replaces it with the whole record.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/player/gun.h"
#include "types.h"

struct PropRecord;

struct player {
    s16 viewx, viewy;      // view size in pixels
    s16 viewleft, viewtop; // view position
    Vp viewports[2];       // one per video buffer index
    f32 c_screenwidth, c_screenheight;
    f32 c_screenleft, c_screentop;
    f32 c_perspnear, c_perspfovy, c_perspaspect;
    f32 c_halfwidth, c_halfheight;
    Mtx* projmatrix;
    Mtxf* projmatrixf;
    f32 fovy, aspect;
    PropRecord* prop;    // the player's body prop (null while there is none)
    coord3d tolvprevpos; // position at the previous move step
    hand hands[2];       // right, left
};
