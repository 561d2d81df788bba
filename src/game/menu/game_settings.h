#pragma once
// The player's control and display options and the two volumes: one global set of eight
// options shared by every player, the control style kept per player in the player record, and
// the accessors everyone goes through. The game thread writes them; the options overlay and the
// input poll read (and the overlay sets) them from their own threads, so every value is read and
// written whole (atomically).
#include "types.h"

// The options text bank's words (text id = kOptionsTextBase + enumerator).
enum LOPTIONE_STRINGS : u16 {
    OPTION_STR_FIRE = 0,
    OPTION_STR_01_AIM_LF = 1,
    OPTION_STR_ACTION = 2,
    OPTION_STR_WEAPON = 3,
    OPTION_STR_PAUSE = 4,
    OPTION_STR_MOVE = 5,
    OPTION_STR_LOOK = 6,
    OPTION_STR_QUESTION = 7,
    OPTION_STR_MOVESIGHT = 8,
    OPTION_STR_09_11TAVSA_LF = 9,
    OPTION_STR_12EBRILLA = 10,
    OPTION_STR_13NUVETTE = 11,
    OPTION_STR_14DASQUELLE = 12,
    OPTION_STR_21OSTREDA = 13,
    OPTION_STR_22LUSENKA = 14,
    OPTION_STR_23ULRISSE = 15,
    OPTION_STR_10_24ORSANNE_LF = 16,
    OPTION_STR_LOOKUPDOWN = 17,
    OPTION_STR_AUTOAIM = 18,
    OPTION_STR_LOOKAHEAD = 19,
    OPTION_STR_AIMCONTROL = 20,
    OPTION_STR_SIGHTONSCREEN = 21,
    OPTION_STR_AMMOONSCREEN = 22,
    OPTION_STR_SCREEN = 23,
    OPTION_STR_RATIO = 24,
    OPTION_STR_ON = 25,
    OPTION_STR_OFF = 26,
    OPTION_STR_UPRIGHT = 27,
    OPTION_STR_REVERSE = 28,
    OPTION_STR_TOGGLE = 29,
    OPTION_STR_HOLD = 30,
    OPTION_STR_FULL = 31,
    OPTION_STR_WIDE = 32,
    OPTION_STR_CINEMA = 33,
    OPTION_STR_NORMAL = 34,
    OPTION_STR_16_9 = 35,
    OPTION_STR_ABORT = 36,
    OPTION_STR_CONFIRM = 37,
    OPTION_STR_CANCEL = 38,
    OPTION_STR_MISSIONSTATUS = 39,
    OPTION_STR_COMPLETE = 40,
    OPTION_STR_INCOMPLETE = 41,
    OPTION_STR_QWATCHVERSION = 43,
    OPTION_STR_DOWN = 44,
    OPTION_STR_UP = 45,
    OPTION_STR_SIDESTEP_RIGHT = 46,
    OPTION_STR_SIDESTEP_LEFT = 47,
    OPTION_STR_FORWARD = 48,
    OPTION_STR_BACK = 49,
    OPTION_STR_CONTROLSTYLE = 50,
    OPTION_STR_CONTROLLER = 51,
    OPTION_STR_CONTROLLERS = 52,
    OPTION_STR_MUSIC = 53,
    OPTION_STR_FX = 54,
    OPTION_STR_FAILED = 55,
    OPTION_STR_2BACKGROUND = 56,
    OPTION_STR_3BRANNATHBRIEFING = 57,
    OPTION_STR_4PIMLOWBRANCH = 58,
    OPTION_STR_5DORRIMAY = 59,
    OPTION_STR_1MISSIONOBJECTIVES = 60,
};
constexpr u16 kOptionsTextBase = 0xAC00;
constexpr u16 optionText(LOPTIONE_STRINGS s) {
    return static_cast<u16>(kOptionsTextBase + s);
}

enum OPTIONS : s32 {
    PLAYER_OPTION_LOOK = 0,
    PLAYER_OPTION_AUTOAIM = 1,
    PLAYER_OPTION_AIM = 2,
    PLAYER_OPTION_SIGHT = 3,
    PLAYER_OPTION_LOOKAHEAD = 4,
    PLAYER_OPTION_AMMODISPLAY = 5,
    PLAYER_OPTION_SCREEN = 6,
    PLAYER_OPTION_RATIO = 7,
    PLAYER_OPTION_COUNT = 8,
};

enum SCREEN_SIZE_OPTION : s32 {
    SCREEN_SIZE_FULLSCREEN = 0,
    SCREEN_SIZE_WIDESCREEN = 1,
    SCREEN_SIZE_CINEMA = 2,
};

enum SCREEN_RATIO_OPTION : s32 {
    SCREEN_RATIO_NORMAL = 0,
    SCREEN_RATIO_16_9 = 1,
};

// One option: its label and up to three value words (0: no third value), and its value.
// current_value is read and written through std::atomic_ref only.
struct game_option_entry {
    u16 label;
    u16 value_text[3];
    u32 current_value;
};
static_assert(sizeof(game_option_entry) == 12);

extern game_option_entry game_options_entries[PLAYER_OPTION_COUNT];
// An option's value by its index (what the accessors below read and write); an index outside
// the table reads 0 and sets nothing.
u32 gameOptionValue(s32 option);
void gameOptionSetValue(s32 option, u32 value);

struct player;
// Stores a player's control style and the watch list's place for it (game thread only).
void playerStoreControlStyle(player* p, s32 style, s32 vspacing);

// The input poll and the overlay never touch a player's record: a stage start rebuilds the
// records under them. They read the style the game thread last published for a player number
// (0 for an absent one) and ask for a change, which the game thread makes at its next frame.
s32 controlStyleForInput(s32 playernum);
void controlStyleRequest(s32 playernum, s32 style);
// Game thread, once a frame: makes the asked changes, then publishes every player's style.
void controlStyleApplyRequests(void);

// The current player's control style (CONTROLLER_CONFIG 0-7); 0 without a current player.
s32 cur_player_get_control_type(void);
// Sets it and puts the watch's style list on it (cursor, target, scroll offset, settled).
// Nothing happens without a current player.
void cur_player_set_control_type(s32 style);

s32 get_cur_player_look_vertical_inverted(void);
void set_cur_player_look_vertical_inverted(s32 value);
s32 cur_player_get_autoaim(void);
void cur_player_set_autoaim(s32 value);
s32 cur_player_get_aim_control(void);
void cur_player_set_aim_control(s32 value);
u32 cur_player_get_sight_onscreen_control(void);
void cur_player_set_sight_onscreen_control(u32 value);
u32 cur_player_get_lookahead(void);
void cur_player_set_lookahead(u32 value);
u32 cur_player_get_ammo_onscreen_setting(void);
void cur_player_set_ammo_onscreen_setting(u32 value);
s32 cur_player_get_screen_setting(void);
void cur_player_set_screen_setting(s32 value);
s32 get_screen_ratio(void);
void set_screen_ratio(s32 value);

// The music volume (0-32767); setting it applies it to the second music track at once.
u16 get_mTrack2Vol(void);
void set_mTrack2Vol(u16 volume);
// The sound-effects volume, and applying one to every sound slot.
u16 call_sndGetSfxSlotFirstNaturalVolume(void);
void sub_GAME_7F0A91A0(u16 volume);

// Two or more controllers and a two-controller style (above 3) for the current player.
bool controllerCheckDualControllerTypesAllowed(void);
