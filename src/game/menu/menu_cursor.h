#pragma once
// Stand-in for the front end's pointer position that the mouse pointer writes.
#include "types.h"

extern f32 cursor_h_pos;
extern f32 cursor_v_pos;
