#pragma once
// Cheats: the table of 74 cheats, each player's ring of the last button presses and its
// matching against the table, which cheats are on for which player, and what switching each
// one on and off does. Entered with the controller in play or in the front end, switched on
// at stage start from the front end's options, and the toggles switched off at stage end.
// Game thread only.
#include "types.h"

enum CHEAT_IDS : s32 {
    CHEAT_UNUSED = 0, // ends the table
    CHEAT_EXTRA_MP_CHARS = 1,
    CHEAT_INVINCIBILITY,
    CHEAT_ALLGUNS,
    CHEAT_MAXAMMO,
    CHEAT_DEBUG_UNK5,
    CHEAT_DEACTIVATE_INVINCIBILITY,
    CHEAT_LINEMODE,
    CHEAT_2X_HEALTH,
    CHEAT_2X_ARMOR,
    CHEAT_INVISIBILITY,
    CHEAT_INFINITE_AMMO,
    CHEAT_MOGG_MODE,
    CHEAT_EXTRA_WEAPONS,
    CHEAT_TINY_TOLV,
    CHEAT_PAINTBALL,
    CHEAT_10X_HEALTH,
    CHEAT_MAGNUM,
    CHEAT_LASER,
    CHEAT_ZORVIC_GUN,
    CHEAT_SILVER_PP7,
    CHEAT_GOLD_PP7,
    CHEAT_TOLVPHASE,
    CHEAT_NO_RADAR_MP,
    CHEAT_TURBO_MODE,
    CHEAT_DEBUG_POS,
    CHEAT_FAST_ANIMATION,
    CHEAT_SLOW_ANIMATION,
    CHEAT_ENEMY_ROCKETS,
    CHEAT_2X_ROCKET_LAUNCHER,
    CHEAT_2X_GRENADE_LAUNCHER,
    CHEAT_2X_RCP90,
    CHEAT_2X_THROWING_KNIFE,
    CHEAT_2X_HUNTING_KNIFE,
    CHEAT_2X_LASER,
    CHEAT_UNLOCK_PAINTBALL, // 35: the first cheat-option unlock
    CHEAT_UNLOCK_INVINCIBLE,
    CHEAT_UNLOCK_MOGGMODE,
    CHEAT_UNLOCK_2XGL,
    CHEAT_UNLOCK_2XRL,
    CHEAT_UNLOCK_TURBO,
    CHEAT_UNLOCK_NORADAR,
    CHEAT_UNLOCK_TINY,
    CHEAT_UNLOCK_2XTKNIFE,
    CHEAT_UNLOCK_FAST,
    CHEAT_UNLOCK_INVIS,
    CHEAT_UNLOCK_ENEMYRL,
    CHEAT_UNLOCK_SLOW,
    CHEAT_UNLOCK_SILVERPPK,
    CHEAT_UNLOCK_2XHKNIFE,
    CHEAT_UNLOCK_INFAMMO,
    CHEAT_UNLOCK_2XFNP0,
    CHEAT_UNLOCK_GOLDPPK,
    CHEAT_UNLOCK_2XLASER,
    CHEAT_UNLOCK_ALLGUNS,
    CHEAT_UNLOCK_DAM, // 55: the first stage unlock
    CHEAT_UNLOCK_FACILITY,
    CHEAT_UNLOCK_RUNWAY,
    CHEAT_UNLOCK_SURFACE,
    CHEAT_UNLOCK_BUNKER,
    CHEAT_UNLOCK_SILO,
    CHEAT_UNLOCK_FRIGATE,
    CHEAT_UNLOCK_SURFACE2,
    CHEAT_UNLOCK_BUNKER2,
    CHEAT_UNLOCK_STATUE,
    CHEAT_UNLOCK_ARCHIVES,
    CHEAT_UNLOCK_STREETS,
    CHEAT_UNLOCK_DEPOT,
    CHEAT_UNLOCK_TRAIN,
    CHEAT_UNLOCK_JUNGLE,
    CHEAT_UNLOCK_CONTROL,
    CHEAT_UNLOCK_CAVERNS,
    CHEAT_UNLOCK_CRADLE,
    CHEAT_UNLOCK_AZTEK,
    CHEAT_UNLOCK_EGYPT, // 74
    CHEAT_INVALID = 75,
    CHEAT_MAX = 80,
};

enum CHEAT_MASK : s32 {
    CHEAT_MASK_MENUS = 1,      // entered in the front end (title stage)
    CHEAT_MASK_SPGAME = 2,     // entered in one-player play
    CHEAT_MASK_MPGAME = 4,     // entered in multiplayer play; front-end option applies there too
    CHEAT_MASK_SHOW_TEXT = 16, // no active mark: each entry is a one-time effect
    CHEAT_MASK_GLOBAL = 32,    // the mark is for every player at once
    CHEAT_MASK_TOGGLE = 64,    // switched off at stage end
};

constexpr s32 kCheatSequenceLength = 10;
constexpr s32 kCheatRingLength = 20;

struct CheatInfo {
    u8 cheat_id;
    u8 requiredInputCount;   // 0: switched on from the front end only
    const u16* cheatbuttons; // requiredInputCount button masks, one per press; null: none known
    u16 text_bank_id;        // name in the cheat menu, 0: the default name
    u16 unk_a;
    s32 maskfield; // CHEAT_MASK bits
};

// The rows in cheat-number order and a row of zeros.
extern const CheatInfo g_CheatInfo[CHEAT_INVALID];
// Each cheat's ten-press sequence, from the region's data tables; a sequence starting with 0
// is not known and cannot be entered.
extern const u16 g_CheatButtons[CHEAT_INVALID][kCheatSequenceLength];
// Per cheat number, bit n while the cheat is on for player n.
extern u8 g_CheatPlayerActive[CHEAT_INVALID + 1];

// Once per frame for the current player: records a new press and tries the table.
void cheat_buttons_mp_related(void);
void cheatTryActivateFromInputBuffer(void);
// Marks the cheat on (by its mask) and applies its effect for the current player.
void cheatButtonHandleCheatsTurnedOn(u32 cheat);
void cheatButtonHandleCheatsTurnedOff(u32 cheat);
// Stage start: a front-end cheat option switched on for the players it applies to.
void cheatButtonTurnOnCheatForPlayers(u32 cheat);
// Stage end: every toggle cheat that is on for any player is switched off.
void cheatDisableAllCheats(void);
s32 cheatIsActive(u32 cheat);
s32 cheatIsEnemyRockets(u32 cheat);
// Whether the cheat also applies in multiplayer games (its row's multiplayer mask bit).
s32 cheatCheckIfMPCheat(u32 cheat);
// The cheat's name in the cheat menu (the default name for rows without one); null when the
// text bank is not loaded.
u8* cheatGetMenuTextPointer(u32 cheat);
// Scales every eligible guard model by 0.8 (on) or 1.25 (off).
void cheatButtonSetMoggMode(u32 on);
s32 cheatButtonCountBitsSet(u16 bits);
// The on-screen cheat text is not drawn by this program: nothing to clear.
void disableOnscreenCheatText(void);

// Tells a test of the stage code which of the stage's calls arrived (arg -1: none).
void cheatSetObserverForTest(void (*observer)(const char* name, s32 arg));
