// Stand-in for the front end's pointer position.
#include "game/menu/menu_cursor.h"

f32 cursor_h_pos = 0.0f;
f32 cursor_v_pos = 0.0f;
