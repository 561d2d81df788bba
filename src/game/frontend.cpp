/*
 * Holds one global, a changeable count that starts at 8.
 */
#include "game/frontend.h"

s32 num_chars_selectable_mp = 8;
