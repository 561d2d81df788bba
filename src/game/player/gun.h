#pragma once
// Stand-in for the held items, the hands, ammunition and casings: the hand fields the stage
// code reads and the calls it makes. Nothing is held, fired or reloaded.
#include "PR/gbi_types.h"
#include "types.h"

struct ALSoundState;

enum ITEM_IDS : s32 {
    ITEM_NOTHING = -1,
    ITEM_UNARMED = 0,
    ITEM_FIST = 1,
    ITEM_KNIFE = 2,
    ITEM_THROWKNIFE = 3,
    ITEM_WPPK = 4,
    ITEM_WPPKSIL = 5,
    ITEM_TT33 = 6,
    ITEM_SKORPION = 7,
    ITEM_AK47 = 8,
    ITEM_UZI = 9,
    ITEM_MP5K = 10,
    ITEM_MP5KSIL = 11,
    ITEM_SPECTRE = 12,
    ITEM_M16 = 13,
    ITEM_FNP90 = 14,
    ITEM_SHOTGUN = 15,
    ITEM_AUTOSHOT = 16,
    ITEM_SNIPERRIFLE = 17,
    ITEM_RUGER = 18,
    ITEM_ZORVICGUN = 19,
    ITEM_SILVERWPPK = 20,
    ITEM_GOLDWPPK = 21,
    ITEM_LASER = 22,
    ITEM_WATCHLASER = 23,
    ITEM_GRENADELAUNCH = 24,
    ITEM_ROCKETLAUNCH = 25,
    ITEM_GRENADE = 26,
    ITEM_TIMEDMINE = 27,
    ITEM_PROXIMITYMINE = 28,
    ITEM_REMOTEMINE = 29,
    ITEM_TRIGGER = 30,
    ITEM_TASER = 31,
    ITEM_TANKSHELLS = 32,
    ITEM_BOMBCASE = 33,
    ITEM_PLASTIQUE = 34,
    ITEM_FLAREPISTOL = 35,
    ITEM_PITONGUN = 36,
    ITEM_BUNGEE = 37,
    ITEM_DOORDECODER = 38,
    ITEM_BOMBDEFUSER = 39,
    ITEM_CAMERA = 40,
    ITEM_LOCKEXPLODER = 41,
    ITEM_DOOREXPLODER = 42,
    ITEM_BRIEFCASE = 43,
    ITEM_WEAPONCASE = 44,
    ITEM_SAFECRACKERCASE = 45,
    ITEM_KEYANALYSERCASE = 46,
    ITEM_BUG = 47,
    ITEM_MICROCAMERA = 48,
    ITEM_BUGDETECTOR = 49,
    ITEM_EXPLOSIVEFLOPPY = 50,
    ITEM_POLARIZEDGLASSES = 51,
    ITEM_DARKGLASSES = 52,
    ITEM_CREDITCARD = 53,
    ITEM_GASKEYRING = 54,
    ITEM_DATATHIEF = 55,
    ITEM_WATCHIDENTIFIER = 56,
    ITEM_WATCHCOMMUNICATOR = 57,
    ITEM_WATCHGEIGERCOUNTER = 58,
    ITEM_WATCHMAGNETREPEL = 59,
    ITEM_WATCHMAGNETATTRACT = 60,
    ITEM_QUILLFERNKEY = 61,
    ITEM_BLACKBOX = 62,
    ITEM_CIRCUITBOARD = 63,
    ITEM_CLIPBOARD = 64,
    ITEM_STAFFLIST = 65,
    ITEM_DOSSIERRED = 66,
    ITEM_PLANS = 67,
    ITEM_SPYFILE = 68,
    ITEM_BLUEPRINTS = 69,
    ITEM_MAP = 70,
    ITEM_AUDIOTAPE = 71,
    ITEM_VIDEOTAPE = 72,
    ITEM_DATTAPE = 73,
    ITEM_SPOOLTAPE = 74,
    ITEM_MICROFILM = 75,
    ITEM_MICROCODE = 76,
    ITEM_LECTRE = 77,
    ITEM_MONEY = 78,
    ITEM_GOLDBAR = 79,
    ITEM_HEROIN = 80,
    ITEM_KEYCARD = 81,
    ITEM_KEYYALE = 82,
    ITEM_KEYBOLT = 83,
    ITEM_SUIT_LF_HAND = 84,
    ITEM_JOYPAD = 85,
    ITEM_ROCKETROUND = 86,
    ITEM_GRENADEROUND = 87,
    ITEM_TOKEN = 88,
    ITEM_IDS_MAX = 89,
};

struct hand {
    s32 weaponnum;           // ITEM_IDS held
    s32 weapon_action_state; // state of the hand's state machine
    s32 trigger_down;
    ALSoundState* audioHandle; // the hand's sound, null when none
};

// The two tank sounds.
extern ALSoundState* g_TankSfxState[2];

void currentPlayerEquipWeaponWrapper(s32 hand, s32 item);
// The item in the current player's hand (0 right, 1 left).
s32 getCurrentPlayerWeaponId(s32 hand);
void attempt_reload_item_in_hand(s32 hand);
void set_max_ammo_for_cur_player(void);
void update_bullet_casings(void);

// Fills the whole frame buffer with black.
Gfx_le* clear_framebuffer_black(Gfx_le* gdl);
