#pragma once
// The multiplayer per-player pages: character (menu 15), handicap (16) and control style (17),
// each player on its own controller in its own part of the screen; the character, handicap
// and control-style tables and the portrait strip. Game thread (front end and stage load).
#include "PR/gbi_types.h"
#include "types.h"

struct MP_selectable_chars {
    u16 text_preset; // the name, a title text
    u8 gender;       // 1 male, 0 female
    u8 select_photo; // portrait: group of four images of mpcharselimages
    s16 body, head;  // character model numbers
    f32 pov;         // eye height factor
};
constexpr s32 MP_CHAR_COUNT = 64;
extern const MP_selectable_chars mp_chr_setup[MP_CHAR_COUNT];

struct MP_handicap_menu {
    u16 text;
    f32 damage_modifier;
};
constexpr s32 MP_HANDICAP_COUNT = 11;
constexpr s32 MP_HANDICAP_DEFAULT = 5;
extern const MP_handicap_menu MP_handicap_table[MP_HANDICAP_COUNT];

enum CONTROLLER_CONFIG : s32 {
    CONTROLLER_CONFIG_TAVSA = 0,
    CONTROLLER_CONFIG_EBRILA = 1,
    CONTROLLER_CONFIG_NUVETTE = 2,
    CONTROLLER_CONFIG_DASQUELLE = 3,
    CONTROLLER_CONFIG_OSTREDA = 4, // 4-7 take two controllers a player
    CONTROLLER_CONFIG_LUSENKA = 5,
    CONTROLLER_CONFIG_ULRISSE = 6,
    CONTROLLER_CONFIG_ORSANNE = 7,
};
struct MP_controller_configuration_menu {
    u16 text;
    u8 style;
    u8 controllers; // a player
};
extern const MP_controller_configuration_menu MP_controller_configuration_table[8];

extern s32 player_char[4];         // row of mp_chr_setup, -1 none
extern s32 player_handicap[4];     // row of MP_handicap_table
extern s32 controlstyle_player[4]; // CONTROLLER_CONFIG
// How many rows of mp_chr_setup may be chosen: 8, 33 or 64.
extern s32 num_chars_selectable_mp;

// The pages' per-player state.
extern s32 player_has_selected_char[4];     // confirmed; cleared on entering each page
extern s32 mp_char_cur_select_player[4];    // the highlighted character
extern s32 mp_char_prev_select_player[4];   // the character at the strip's anchor
extern s32 mp_char_select_scroll_offset[4]; // the strip's offset in pixels, 0-83
extern s32 size_mp_select_image_player[4];  // the confirmed portrait's zoom, 0-11
extern s32 mp_stick_latch[4];               // 1 while the stick has been in its middle range

// The head, body, gender and eye height of the player's character row; a player without one
// uses the row of its own number, one outside 0-3 row 0.
u16 get_player_mp_char_head(s32 player);
u16 get_player_mp_char_body(s32 player);
u8 get_player_mp_char_gender(s32 player);
f32 get_player_mp_char_height(s32 player);
// The damage modifier of the player's handicap row.
f32 get_player_mp_handicap(s32 player);
// The player's control style (0 outside 0-3).
u32 get_player_control_style(s32 player);
// Every character selectable (a cheat).
void unlock_all_mp_chars(void);

// Whether a confirmed player holds that character.
bool get_players_who_have_selected_mp_char(s32 character);
// The strip's fade: 0 outside left < x < right, rising 6 a pixel over the 40 pixels at each end
// from 15, else 255.
s32 frontCalculateCharacterImageAlpha(s32 x, s32 left, s32 right);
// One portrait, four images in a 2 × 2 grid of quads centred on (x, y), grown by `zoom`.
Gfx_le* frontRenderCharacterPortrait(Gfx_le* gdl, s32 left, s32 right, s32 x, s32 y, s32 character, s32 zoom);

// The boot values of the per-player settings.
void mpPlayersSetBootValues(void);

void init_menu0f_mpcharsel(void);
void interface_menu0F_mpcharsel(void);
Gfx_le* constructor_menu0F_mpcharsel(Gfx_le* gdl);
void init_menu10_mphandicap(void); // also the control-style page's
void interface_menu10_mphandicap(void);
Gfx_le* constructor_menu10_mphandicap(Gfx_le* gdl);
void interface_menu11_mpcontrols(void);
Gfx_le* constructor_menu11_mpcontrol(Gfx_le* gdl);
