// Stand-in for the front end's services that the player and stage code call.
#include "game/menu/frontend_services.h"

#include "game/stage/standin_trace.h"

#include "game/menu/frontend.h"

s32 get_player_control_style(s32 /*player*/) {
    return 0;
}
u16 get_player_mp_char_head(s32 /*player*/) {
    return 0;
}
u16 get_player_mp_char_body(s32 /*player*/) {
    return 0;
}
u8 get_player_mp_char_gender(s32 /*player*/) {
    return 1;
}

void unlock_all_mp_chars(void) {
    num_chars_selectable_mp = 64;
}
