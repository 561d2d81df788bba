// Cheats: the table, the input ring and matching, the active marks, the effects and unlocks.
#include "game/player/cheat.h"

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "debug/debugmenu.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrslots.h"
#include "game/lang/language.h"
#include "game/menu/frontend_services.h"
#include "game/menu/mission_result.h"
#include "game/menu/savefile.h"
#include "game/model/modelmgr.h"
#include "game/player/ammo.h"
#include "game/player/hudmsg.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"

namespace {

// Text ids of the miscellaneous bank (bank 44).
constexpr u16 misc(u16 slot) {
    // The bank number sits above the slot, so a slot must stay below LANG_SLOTS or the id would
    // name a text of the next bank.
    return static_cast<u16>(44 * LANG_SLOTS + slot);
}
constexpr u16 MISC_STR_00_INVINCIBLE = misc(0x00);
constexpr u16 MISC_STR_01_ALLGUNS = misc(0x01);
constexpr u16 MISC_STR_04_TOLVINVISIBLE = misc(0x04);
constexpr u16 MISC_STR_06_INFINITAMMO = misc(0x06);
constexpr u16 MISC_STR_07_MOGGMODE = misc(0x07);
constexpr u16 MISC_STR_08_TINYTOLV = misc(0x08);
constexpr u16 MISC_STR_0A_MAGNUM = misc(0x0A);
constexpr u16 MISC_STR_0B_LASER = misc(0x0B);
constexpr u16 MISC_STR_0C_ZORVICGUN = misc(0x0C);
constexpr u16 MISC_STR_0D_SILVERPPK = misc(0x0D);
constexpr u16 MISC_STR_0E_GOLDPPK = misc(0x0E);
constexpr u16 MISC_STR_0F_INVINCIBILITYON_LF = misc(0x0F);
constexpr u16 MISC_STR_10_ALLGUNSON_LF = misc(0x10);
constexpr u16 MISC_STR_11_MAXIMUMAMMO_LF = misc(0x11);
constexpr u16 MISC_STR_12_SUPER2XHEALTH_LF = misc(0x12);
constexpr u16 MISC_STR_13_SUPER2XARMOUR_LF = misc(0x13);
constexpr u16 MISC_STR_14_INVISIBILITYON_LF = misc(0x14);
constexpr u16 MISC_STR_16_INFINITEAMMOON_LF = misc(0x16);
constexpr u16 MISC_STR_17_MOGGMODEON_LF = misc(0x17);
constexpr u16 MISC_STR_18_EXTRAWEAPONS_LF = misc(0x18);
constexpr u16 MISC_STR_19_TINYTOLVON_LF = misc(0x19);
constexpr u16 MISC_STR_1A_PAINTBALMODEON_LF = misc(0x1A);
constexpr u16 MISC_STR_1B_SUPER10XHEALTH_LF = misc(0x1B);
constexpr u16 MISC_STR_1D_FASTMODEON_LF = misc(0x1D);
constexpr u16 MISC_STR_1E_INVINCIBILITYOFF_LF = misc(0x1E);
constexpr u16 MISC_STR_1F_ALLGUNSOFF_LF = misc(0x1F);
constexpr u16 MISC_STR_20_INVISIBILITYOFF_LF = misc(0x20);
constexpr u16 MISC_STR_22_INFINITEAMMOOFF_LF = misc(0x22);
constexpr u16 MISC_STR_23_MOGGMODEOFF_LF = misc(0x23);
constexpr u16 MISC_STR_24_TINYTOLVOFF_LF = misc(0x24);
constexpr u16 MISC_STR_25_PAINTBALLMODEOFF_LF = misc(0x25);
constexpr u16 MISC_STR_27_FASTMODEOFF_LF = misc(0x27);
constexpr u16 MISC_STR_28_NONAME = misc(0x28);
constexpr u16 MISC_STR_32_SLOWMOTION_LF = misc(0x32);
constexpr u16 MISC_STR_34_FASTMOTION_LF = misc(0x34);
constexpr u16 MISC_STR_37_LINEMODE = misc(0x37);
constexpr u16 MISC_STR_38_PAINTBALLMODE = misc(0x38);
constexpr u16 MISC_STR_39_ENEMYROCKETS = misc(0x39);
constexpr u16 MISC_STR_3A_2XROCKETLAUNCHER = misc(0x3A);
constexpr u16 MISC_STR_3B_2XGRENADELAUNCHER = misc(0x3B);
constexpr u16 MISC_STR_3C_2XFNP90 = misc(0x3C);
constexpr u16 MISC_STR_3D_2XTHROWINGKNIFE = misc(0x3D);
constexpr u16 MISC_STR_3E_2XHUNTINGKNIFE = misc(0x3E);
constexpr u16 MISC_STR_3F_2XLASER = misc(0x3F);
constexpr u16 MISC_STR_40_TURBOMODE = misc(0x40);
constexpr u16 MISC_STR_41_FASTANIMATION = misc(0x41);
constexpr u16 MISC_STR_42_SLOWANIMATION = misc(0x42);
constexpr u16 MISC_STR_43_NORADAR = misc(0x43);

constexpr s16 CAMERA_BEEP1_SFX = 159;
// The shoulder buttons act as modifiers: the input code strips them when it counts presses, then
// stores them together with the button they were held with.
constexpr u16 kTriggers = CONT_L | CONT_R;
constexpr s32 kFirstDifficulty = 0;
constexpr s32 kUnlockSeconds = 99999999;

// The id picks the row's sequence from g_CheatButtons, and the row keeps a pointer to it, not a
// copy. The id is narrowed to u8, and a text of 0 makes the menu fall back to the default name.
constexpr CheatInfo row(s32 id, s32 length, s32 mask, u16 text = 0) {
    return {static_cast<u8>(id), static_cast<u8>(length), g_CheatButtons[id], text, 0, mask};
}
// Mask 0x11 is MENUS (1) plus SHOW_TEXT (16): an unlock can be entered on the title stage only and
// never leaves an active mark. Its effect goes to the save folder instead.
constexpr CheatInfo unlockRow(s32 id) {
    return row(id, 10, 0x11);
}

void (*s_observer)(const char*, s32) = nullptr;

// Does nothing until a test has set an observer. The default of -1 marks a call that has no
// argument.
void observe(const char* name, s32 arg = -1) {
    if (s_observer) {
        s_observer(name, arg);
    }
}

// Accepts 1 to 74. The argument is unsigned, so a negative number passed in becomes very large and
// fails the upper bound.
bool valid(u32 cheat) {
    return cheat >= CHEAT_EXTRA_MP_CHARS && cheat < CHEAT_INVALID;
}

// Row n - 1 is cheat n.
const CheatInfo& info(u32 cheat) {
    // The caller must have checked valid() first, because cheat 0 would wrap to a huge index.
    // Cheat 35, for example, reads row 34.
    return g_CheatInfo[cheat - 1];
}

// A null text means nothing is shown; the cheat's effect goes on all the same.
void message(u16 text) {
    if (u8* s = langGet(text)) {
        jp_hudmsgBottomShow(reinterpret_cast<char*>(s));
    }
}

void beep() {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), CAMERA_BEEP1_SFX, nullptr);
}

// Asks for the type's full maximum without looking at what the player already carries.
void fill(s32 kind) {
    give_cur_player_ammo(kind, get_max_ammo_for_type(kind));
}

bool onePlayer() {
    return getPlayerCount() == 1;
}

// The factor is assigned, not multiplied in, and the health bar is refilled to 1. The test skips a
// player who already has a raised value and a full bar: with actual_health 2 and tolvhealth 1, the
// 10x cheat changes nothing, but once tolvhealth has dropped to 0.6 it sets 10 and 1.
void multiplyHealth(f32 factor, u16 text) {
    player* p = g_CurrentPlayer;
    if (p->actual_health == 1.0f || p->tolvhealth < 1.0f) {
        message(text);
        p->actual_health = factor;
        p->tolvhealth = 1.0f;
    }
}

// The change is relative to the present scale, so each shrink needs exactly one matching growth:
// 0.5 and later 2.0 bring the model back to its size. Callers guard against applying the same step
// twice.
void scaleBody(f32 factor) {
    if (Model* m = g_CurrentPlayer->bodyModel) {
        modelSetScale(m, m->scale * factor);
    }
}

// Adds the single weapon first and then the pair. The two hands are passed separately because a
// pair may hold different weapons.
void giveDouble(s32 weapon, s32 right, s32 left) {
    tolvinvAddInvItem(weapon);
    tolvinvAddDoublesInvItem(right, left);
}

// Writes an unlock to the selected save folder; with no folder from 0 to 3 selected it does
// nothing. Cheats 35 to 54 become option numbers 0 to 19, while 55 to 74 become stage numbers 0 to
// 19 and depend on the progress already saved.
void unlock(u32 cheat) {
    const s32 folder = selected_folder_num;
    if (folder < 0 || folder > 3) {
        return;
    }
    if (cheat < CHEAT_UNLOCK_DAM) {
        fileSaveFolderUnlockCheat(folder, static_cast<s32>(cheat - CHEAT_UNLOCK_PAINTBALL));
        beep();
        return;
    }
    // Stages open one at a time: stage k by completing stage k - 1 when every stage before
    // it is complete.
    const s32 k = static_cast<s32>(cheat - CHEAT_UNLOCK_DAM);
    // The first stage has no stage before it to complete, and k - 1 would be -1 below.
    if (k == 0) {
        return;
    }
    // Each comparison adds 1 for a stage whose saved status is 3, so done ends between 0 and k.
    s32 done = 0;
    for (s32 stage = 0; stage < k; stage++) {
        done += fileIsStageUnlockedAtDifficulty(folder, stage, kFirstDifficulty) == 3;
    }
    // Takes k = 3 as an example: with stages 0 and 1 at status 3, done is 2 and stage 2 is written
    // as completed. With all three there already, done is 3, so nothing is written and no beep is
    // heard.
    if (done == k - 1) {
        fileUnlockStageInFolderAtDifficulty(folder, k - 1, kFirstDifficulty, kUnlockSeconds);
        beep();
    }
}

// Runs for the current player after the mark has been set. The first switch applies with any
// number of players, the second to one-player games only. Cheats such as infinite ammo and
// paintball only show a message here, as their state is the mark itself.
void turnOnEffect(u32 cheat) {
    player* p = g_CurrentPlayer;
    switch (cheat) {
    case CHEAT_EXTRA_MP_CHARS:
        unlock_all_mp_chars();
        break;
    case CHEAT_INVINCIBILITY:
        // Testing the flag first keeps the message from showing again when the cheat is already in
        // force. Several cases below follow the same pattern.
        if (!p->cheatTolvInvincible) {
            message(MISC_STR_0F_INVINCIBILITYON_LF);
            set_tolvata_invincible_flag(1);
        }
        break;
    case CHEAT_ALLGUNS:
        if (!tolvinvGetAllGunsFlag()) {
            message(MISC_STR_10_ALLGUNSON_LF);
            tolvinvSetAllGunsFlag(1);
        }
        break;
    case CHEAT_MAXAMMO:
        message(MISC_STR_11_MAXIMUMAMMO_LF);
        set_max_ammo_for_cur_player();
        break;
    case CHEAT_DEACTIVATE_INVINCIBILITY: {
        // The effect is aimed at the other players, so there is nothing to do alone.
        if (onePlayer()) {
            break;
        }
        bool cleared = false;
        for (player* other : g_playerPointers) {
            // Player slots may be null, and the player who entered the cheat keeps their own
            // invincibility. The field is written directly because the setter used above takes no
            // player argument.
            if (other && other != p && other->cheatTolvInvincible) {
                other->cheatTolvInvincible = 0;
                cleared = true;
            }
        }
        if (cleared) {
            beep();
        }
        break;
    }
    case CHEAT_LINEMODE:
        set_debug_VisCVG_flag(1);
        break;
    case CHEAT_2X_HEALTH:
        multiplyHealth(2.0f, MISC_STR_12_SUPER2XHEALTH_LF);
        break;
    case CHEAT_10X_HEALTH:
        multiplyHealth(10.0f, MISC_STR_1B_SUPER10XHEALTH_LF);
        break;
    case CHEAT_2X_ARMOR:
        // Same rule as multiplyHealth: armour is raised and refilled unless it is already raised
        // and full.
        if (p->actual_armor == 1.0f || p->tolvarmour < 1.0f) {
            message(MISC_STR_13_SUPER2XARMOUR_LF);
            p->actual_armor = 2.0f;
            p->tolvarmour = 1.0f;
        }
        break;
    case CHEAT_INVISIBILITY:
        // The flag is the reverse of the cheat: it is 1 while guards can see the player, so
        // switching on clears it.
        if (tolvviewGetVisibleToGuardsFlag()) {
            message(MISC_STR_14_INVISIBILITYON_LF);
            tolvviewSetVisibleToGuardsFlag(0);
        }
        break;
    case CHEAT_INFINITE_AMMO:
        message(MISC_STR_16_INFINITEAMMOON_LF);
        break;
    case CHEAT_MOGG_MODE:
        message(MISC_STR_17_MOGGMODEON_LF);
        cheatButtonSetMoggMode(1);
        break;
    case CHEAT_PAINTBALL:
        message(MISC_STR_1A_PAINTBALMODEON_LF);
        break;
    case CHEAT_TOLVPHASE:
        currentPlayerStartChrFade(300.0f, 0.05f);
        break;
    case CHEAT_TURBO_MODE:
        if (!get_debug_fast_tolv_flag()) {
            message(MISC_STR_1D_FASTMODEON_LF);
            set_debug_fast_tolv_flag(1);
        }
        break;
    case CHEAT_DEBUG_POS:
        set_debug_testingmanpos_flag(1);
        break;
    case CHEAT_FAST_ANIMATION:
        // The two animation cheats set fixed rates and replace each other: from 4.0 the slow cheat
        // goes straight to 0.25, and the other way round. Their mask 0x72 contains SHOW_TEXT, so
        // they leave no mark, and turnOffEffect has no case for them.
        if (getAnimationRate() < 4.0f) {
            message(MISC_STR_34_FASTMOTION_LF);
            setAnimationRate(4.0f);
        }
        break;
    case CHEAT_SLOW_ANIMATION:
        if (getAnimationRate() > 0.25f) {
            message(MISC_STR_32_SLOWMOTION_LF);
            setAnimationRate(0.25f);
        }
        break;
    default:
        break;
    }
    // Every case of the second switch relies on this return to stay out of multiplayer games.
    if (!onePlayer()) {
        return;
    }
    // Weapon gifts and the height change are for one-player play only.
    switch (cheat) {
    case CHEAT_EXTRA_WEAPONS: {
        s32 added = 0;
        for (s32 item : {ITEM_RUGER, ITEM_LASER, ITEM_ZORVICGUN, ITEM_SILVERWPPK, ITEM_GOLDWPPK}) {
            // The results are combined with |= so that each of the five items is tried; a
            // short-circuit test would stop at the first one added. The message needs at least one
            // nonzero result, but the ammunition is filled either way.
            added |= tolvinvAddInvItem(item);
        }
        fill(12);
        fill(13);
        fill(1);
        if (added) {
            message(MISC_STR_18_EXTRAWEAPONS_LF);
        }
        break;
    }
    case CHEAT_TINY_TOLV: {
        f32& height = g_playerPlayerData[get_cur_playernum()].player_perspective_height;
        // Only a player of normal height is shrunk. Without this test a second entry would halve
        // the body model again, as scaleBody works on the current scale.
        if (height == 1.0f) {
            message(MISC_STR_19_TINYTOLVON_LF);
            height = 0.5f;
            scaleBody(0.5f);
        }
        break;
    }
    case CHEAT_MAGNUM:
        tolvinvAddInvItem(ITEM_RUGER);
        fill(12);
        break;
    case CHEAT_LASER:
        tolvinvAddInvItem(ITEM_LASER);
        break;
    case CHEAT_ZORVIC_GUN:
        tolvinvAddInvItem(ITEM_ZORVICGUN);
        fill(13);
        break;
    case CHEAT_SILVER_PP7:
        tolvinvAddInvItem(ITEM_SILVERWPPK);
        fill(1);
        break;
    case CHEAT_GOLD_PP7:
        tolvinvAddInvItem(ITEM_GOLDWPPK);
        fill(1);
        break;
    case CHEAT_2X_ROCKET_LAUNCHER:
        giveDouble(ITEM_ROCKETLAUNCH, ITEM_ROCKETLAUNCH, ITEM_ROCKETLAUNCH);
        fill(6);
        break;
    case CHEAT_2X_GRENADE_LAUNCHER:
        giveDouble(ITEM_GRENADELAUNCH, ITEM_GRENADELAUNCH, ITEM_GRENADELAUNCH);
        fill(11);
        break;
    case CHEAT_2X_RCP90:
        giveDouble(ITEM_FNP90, ITEM_FNP90, ITEM_FNP90);
        fill(1);
        break;
    case CHEAT_2X_THROWING_KNIFE:
        giveDouble(ITEM_THROWKNIFE, ITEM_THROWKNIFE, ITEM_THROWKNIFE);
        fill(10);
        break;
    case CHEAT_2X_HUNTING_KNIFE:
        // The Japanese text build gives a rocket launcher and a sniper rifle pair instead.
        if (j_text_trigger) {
            tolvinvAddInvItem(ITEM_ROCKETLAUNCH);
            tolvinvAddInvItem(ITEM_SNIPERRIFLE);
            // The pair is mixed: sniper rifle in the right hand, rocket launcher in the left. Both
            // weapons are added singly first, and each gets its own ammunition type.
            tolvinvAddDoublesInvItem(ITEM_SNIPERRIFLE, ITEM_ROCKETLAUNCH);
            fill(6);
            fill(3);
        } else {
            giveDouble(ITEM_KNIFE, ITEM_KNIFE, ITEM_KNIFE);
        }
        break;
    case CHEAT_2X_LASER:
        giveDouble(ITEM_LASER, ITEM_LASER, ITEM_LASER);
        break;
    default:
        break;
    }
}

// Undoes the lasting effects for the current player. A cheat without a case here, such as enemy
// rockets, loses only the mark that the caller has already cleared.
void turnOffEffect(u32 cheat) {
    player* p = g_CurrentPlayer;
    switch (cheat) {
    case CHEAT_INVINCIBILITY:
        if (p->cheatTolvInvincible) {
            message(MISC_STR_1E_INVINCIBILITYOFF_LF);
            set_tolvata_invincible_flag(0);
        }
        break;
    case CHEAT_ALLGUNS:
        if (tolvinvGetAllGunsFlag()) {
            message(MISC_STR_1F_ALLGUNSOFF_LF);
            tolvinvSetAllGunsFlag(0);
        }
        break;
    case CHEAT_LINEMODE:
        set_debug_VisCVG_flag(0);
        break;
    case CHEAT_INVISIBILITY:
        message(MISC_STR_20_INVISIBILITYOFF_LF);
        tolvviewSetVisibleToGuardsFlag(1);
        break;
    case CHEAT_INFINITE_AMMO:
        message(MISC_STR_22_INFINITEAMMOOFF_LF);
        break;
    case CHEAT_MOGG_MODE:
        message(MISC_STR_23_MOGGMODEOFF_LF);
        cheatButtonSetMoggMode(0);
        break;
    case CHEAT_TINY_TOLV: {
        if (!onePlayer()) {
            break;
        }
        f32& height = g_playerPlayerData[get_cur_playernum()].player_perspective_height;
        // The counterpart of the shrink: 0.5 times 2.0 gives the model its former scale. The
        // height test makes sure that this growth follows a shrink and happens once.
        if (height != 1.0f) {
            message(MISC_STR_24_TINYTOLVOFF_LF);
            height = 1.0f;
            scaleBody(2.0f);
        }
        break;
    }
    case CHEAT_PAINTBALL:
        message(MISC_STR_25_PAINTBALLMODEOFF_LF);
        break;
    case CHEAT_TOLVPHASE:
        // Same first argument as when switching on; the second goes from 0.05 back to 1.0.
        currentPlayerStartChrFade(300.0f, 1.0f);
        break;
    case CHEAT_TURBO_MODE:
        if (get_debug_fast_tolv_flag()) {
            message(MISC_STR_27_FASTMODEOFF_LF);
            set_debug_fast_tolv_flag(0);
        }
        break;
    case CHEAT_DEBUG_POS:
        set_debug_testingmanpos_flag(0);
        break;
    default:
        break;
    }
}

// One low bit for each player: with 4 players (1 << 4) - 1 is 15, with one player it is 1.
u8 allPlayersMask() {
    return static_cast<u8>((1 << getPlayerCount()) - 1);
}

} // namespace

// Order matters, because info() finds a row by cheat number minus one, and the loops over the
// table stop at the closing row of zeros. A new cheat needs its row at the matching place. Masks
// are sums of CHEAT_MASK bits: 0x66 is 64 + 32 + 4 + 2, a cheat for one-player and multiplayer
// games with a shared mark, cleared at stage end. 0x12 is 16 + 2, a one-time effect in one-player
// play. A length of 0 keeps a row out of button matching.
const CheatInfo g_CheatInfo[CHEAT_INVALID] = {
    row(CHEAT_EXTRA_MP_CHARS, 10, 0x31),
    row(CHEAT_INVINCIBILITY, 10, 0x6, MISC_STR_00_INVINCIBLE),
    row(CHEAT_ALLGUNS, 10, 0x2, MISC_STR_01_ALLGUNS),
    row(CHEAT_MAXAMMO, 10, 0x16),
    row(CHEAT_DEBUG_UNK5, 10, 0x16),
    row(CHEAT_DEACTIVATE_INVINCIBILITY, 10, 0x34),
    row(CHEAT_LINEMODE, 10, 0x66, MISC_STR_37_LINEMODE),
    row(CHEAT_2X_HEALTH, 0, 0x16),
    row(CHEAT_2X_ARMOR, 0, 0x16),
    row(CHEAT_INVISIBILITY, 10, 0x62, MISC_STR_04_TOLVINVISIBLE),
    row(CHEAT_INFINITE_AMMO, 0, 0x66, MISC_STR_06_INFINITAMMO),
    row(CHEAT_MOGG_MODE, 0, 0x26, MISC_STR_07_MOGGMODE),
    row(CHEAT_EXTRA_WEAPONS, 0, 0x12),
    row(CHEAT_TINY_TOLV, 0, 0x2, MISC_STR_08_TINYTOLV),
    row(CHEAT_PAINTBALL, 0, 0x66, MISC_STR_38_PAINTBALLMODE),
    row(CHEAT_10X_HEALTH, 0, 0x16),
    row(CHEAT_MAGNUM, 0, 0x12, MISC_STR_0A_MAGNUM),
    row(CHEAT_LASER, 0, 0x12, MISC_STR_0B_LASER),
    row(CHEAT_ZORVIC_GUN, 0, 0x12, MISC_STR_0C_ZORVICGUN),
    row(CHEAT_SILVER_PP7, 0, 0x12, MISC_STR_0D_SILVERPPK),
    row(CHEAT_GOLD_PP7, 0, 0x12, MISC_STR_0E_GOLDPPK),
    row(CHEAT_TOLVPHASE, 10, 0x4),
    row(CHEAT_NO_RADAR_MP, 0, 0x64, MISC_STR_43_NORADAR),
    row(CHEAT_TURBO_MODE, 0, 0x66, MISC_STR_40_TURBOMODE),
    row(CHEAT_DEBUG_POS, 0, 0x20),
    row(CHEAT_FAST_ANIMATION, 0, 0x72, MISC_STR_41_FASTANIMATION),
    row(CHEAT_SLOW_ANIMATION, 0, 0x72, MISC_STR_42_SLOWANIMATION),
    row(CHEAT_ENEMY_ROCKETS, 0, 0x1, MISC_STR_39_ENEMYROCKETS),
    row(CHEAT_2X_ROCKET_LAUNCHER, 0, 0x12, MISC_STR_3A_2XROCKETLAUNCHER),
    row(CHEAT_2X_GRENADE_LAUNCHER, 0, 0x12, MISC_STR_3B_2XGRENADELAUNCHER),
    row(CHEAT_2X_RCP90, 0, 0x12, MISC_STR_3C_2XFNP90),
    row(CHEAT_2X_THROWING_KNIFE, 0, 0x12, MISC_STR_3D_2XTHROWINGKNIFE),
    row(CHEAT_2X_HUNTING_KNIFE, 0, 0x12, MISC_STR_3E_2XHUNTINGKNIFE),
    row(CHEAT_2X_LASER, 0, 0x12, MISC_STR_3F_2XLASER),
    unlockRow(35),
    unlockRow(36),
    unlockRow(37),
    unlockRow(38),
    unlockRow(39),
    unlockRow(40),
    unlockRow(41),
    unlockRow(42),
    unlockRow(43),
    unlockRow(44),
    unlockRow(45),
    unlockRow(46),
    unlockRow(47),
    unlockRow(48),
    unlockRow(49),
    unlockRow(50),
    unlockRow(51),
    unlockRow(52),
    unlockRow(53),
    unlockRow(54),
    unlockRow(55),
    unlockRow(56),
    unlockRow(57),
    unlockRow(58),
    unlockRow(59),
    unlockRow(60),
    unlockRow(61),
    unlockRow(62),
    unlockRow(63),
    unlockRow(64),
    unlockRow(65),
    unlockRow(66),
    unlockRow(67),
    unlockRow(68),
    unlockRow(69),
    unlockRow(70),
    unlockRow(71),
    unlockRow(72),
    unlockRow(73),
    unlockRow(74),
    {},
};

// Indexed by the cheat number itself, unlike the table, so entry 0 goes unused. One byte gives
// room for eight players.
u8 g_CheatPlayerActive[CHEAT_INVALID + 1] = {};

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x0C becomes 0x08, then
// 0, and the result is 2.
s32 cheatButtonCountBitsSet(u16 bits) {
    s32 n = 0;
    for (; bits; bits &= static_cast<u16>(bits - 1)) {
        n++;
    }
    return n;
}

void cheat_buttons_mp_related(void) {
    observe("cheat_buttons_mp_related");
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    const s8 pad = static_cast<s8>(get_cur_playernum());
    const u16 held = joyGetButtons(pad, 0xFFFF);
    const u16 pressed = joyGetButtonsPressedThisFrame(pad, 0xFFFF);
    // A frame in which only L or R goes down has no fresh button and returns below, leaving the
    // ring and its count untouched. The player can therefore change modifiers in the middle of a
    // sequence.
    const u16 fresh = pressed & static_cast<u16>(~kTriggers);
    if (fresh == 0) {
        return;
    }
    // A press counts only if one button is newly down and no other non-trigger button is still
    // held. Anything else breaks the sequence.
    if (cheatButtonCountBitsSet(fresh) == 1 &&
        cheatButtonCountBitsSet(held & static_cast<u16>(~kTriggers)) == 1) {
        // The stored value joins the button with the triggers held at that moment, so a table
        // entry must contain those trigger bits too. The same button with and without L gives two
        // different entries.
        p->cheatInputBuffer[p->cheatInputBufferIndex] = pressed | (held & kTriggers);
        p->cheatInputBufferIndex = static_cast<u8>((p->cheatInputBufferIndex + 1) % kCheatRingLength);
        // The count says how many recent entries may be matched and stops at 20, while the index
        // keeps wrapping and overwrites the oldest entry.
        if (p->cheatInputCount < kCheatRingLength) {
            p->cheatInputCount++;
        }
    } else {
        // Old entries stay in the ring, but a count of 0 makes them unusable, since each row that
        // can be matched needs at least one press.
        p->cheatInputCount = 0;
    }
    cheatTryActivateFromInputBuffer();
}

void cheatTryActivateFromInputBuffer(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // Exactly one mask bit is chosen for the current situation. The title stage is tested first,
    // so the front end counts as menus whatever the number of players.
    s32 applicable = CHEAT_MASK_MPGAME;
    if (lvlGetCurrentStageToLoad() == LEVELID_TITLE) {
        applicable = CHEAT_MASK_MENUS;
    } else if (onePlayer()) {
        applicable = CHEAT_MASK_SPGAME;
    }
    for (const CheatInfo* r = g_CheatInfo; r->cheat_id != CHEAT_UNUSED; r++) {
        const s32 n = r->requiredInputCount;
        // Rows whose sequence this program does not carry cannot be entered.
        if (n == 0 || !(r->maskfield & applicable) || n > p->cheatInputCount || n > kCheatSequenceLength ||
            !r->cheatbuttons || r->cheatbuttons[0] == 0) {
            continue;
        }
        // The index points at the next free slot, so the last n presses begin n places before it.
        // Adding the ring length keeps the start from going negative: with index 3 and n = 10 it
        // is 13, and the comparison reads slots 13 to 19 and then 0 to 2.
        const s32 start = p->cheatInputBufferIndex - n + kCheatRingLength;
        bool match = true;
        for (s32 i = 0; i < n && match; i++) {
            match = p->cheatInputBuffer[(start + i) % kCheatRingLength] == r->cheatbuttons[i];
        }
        if (!match) {
            continue;
        }
        // Clearing the count uses up the presses, so they cannot trigger again with the next
        // button. It also makes all later rows fail their length test, so one press switches at
        // most one cheat.
        p->cheatInputCount = 0;
        // Entering the sequence of a marked cheat again switches it off. Rows with SHOW_TEXT are
        // always sent to the on path, so a one-time effect such as maximum ammo can be repeated.
        if (cheatIsActive(r->cheat_id) && !(r->maskfield & CHEAT_MASK_SHOW_TEXT)) {
            cheatButtonHandleCheatsTurnedOff(r->cheat_id);
        } else {
            cheatButtonHandleCheatsTurnedOn(r->cheat_id);
        }
    }
}

void cheatButtonHandleCheatsTurnedOn(u32 cheat) {
    // The effects below dereference the current player, so they need one to be set.
    if (!valid(cheat) || !g_CurrentPlayer) {
        return;
    }
    const s32 mask = info(cheat).maskfield;
    // The mark is set before the effect runs. A global cheat sets the bits of all present players
    // at once, any other only the current player's bit: player 2 adds 0x04.
    if (!(mask & CHEAT_MASK_SHOW_TEXT)) {
        if (mask & CHEAT_MASK_GLOBAL) {
            g_CheatPlayerActive[cheat] = allPlayersMask();
        } else {
            g_CheatPlayerActive[cheat] |= static_cast<u8>(1 << get_cur_playernum());
        }
    }
    // Numbers from 35 up change the save folder and have no case in turnOnEffect.
    if (cheat >= CHEAT_UNLOCK_PAINTBALL) {
        unlock(cheat);
    } else {
        turnOnEffect(cheat);
    }
}

void cheatButtonHandleCheatsTurnedOff(u32 cheat) {
    if (!valid(cheat) || !g_CurrentPlayer) {
        return;
    }
    // A global cheat ends for everyone, whoever switches it off. Otherwise only one bit goes: 0x0F
    // cleared by player 1 leaves 0x0D. The effect itself is undone for the current player only.
    if (info(cheat).maskfield & CHEAT_MASK_GLOBAL) {
        g_CheatPlayerActive[cheat] = 0;
    } else {
        g_CheatPlayerActive[cheat] &= static_cast<u8>(~(1 << get_cur_playernum()));
    }
    turnOffEffect(cheat);
}

void cheatButtonTurnOnCheatForPlayers(u32 cheat) {
    observe("cheatButtonTurnOnCheatForPlayers", static_cast<s32>(cheat));
    if (!valid(cheat)) {
        return;
    }
    const s32 count = getPlayerCount();
    // With one player the row's multiplayer bit does not matter, so the cheat is applied directly.
    if (count <= 1) {
        cheatButtonHandleCheatsTurnedOn(cheat);
        return;
    }
    const s32 mask = info(cheat).maskfield;
    if (!(mask & CHEAT_MASK_MPGAME)) {
        return;
    }
    // One call already marks all players; going through the loop would repeat the message and
    // effect for each of them.
    if (mask & CHEAT_MASK_GLOBAL) {
        cheatButtonHandleCheatsTurnedOn(cheat);
        return;
    }
    // The on path works through the current player, so the loop selects each in turn and the
    // earlier selection is restored afterwards.
    const s32 current = get_cur_playernum();
    for (s32 i = 0; i < count; i++) {
        set_cur_player(i);
        cheatButtonHandleCheatsTurnedOn(cheat);
    }
    set_cur_player(current);
}

void cheatDisableAllCheats(void) {
    observe("cheatDisableAllCheats");
    const s32 count = getPlayerCount();
    // Without players there is nothing to switch off, and no player number is read or set.
    if (count == 0) {
        return;
    }
    const s32 current = get_cur_playernum();
    for (s32 i = 0; i < count; i++) {
        set_cur_player(i);
        for (const CheatInfo* r = g_CheatInfo; r->cheat_id != CHEAT_UNUSED; r++) {
            // Only the current player's bit is tested, which is why the outer loop visits
            // everyone. For a global cheat the first marked player clears all bits, so its off
            // effect runs once. Rows without TOGGLE, such as mogg mode with 0x26, are left on.
            if ((r->maskfield & CHEAT_MASK_TOGGLE) && cheatIsActive(r->cheat_id)) {
                cheatButtonHandleCheatsTurnedOff(r->cheat_id);
            }
        }
    }
    set_cur_player(current);
}

s32 cheatIsActive(u32 cheat) {
    if (!valid(cheat)) {
        return 0;
    }
    // Shifts the current player's bit down to bit 0. A mark of 0x05 gives 1 for players 0 and 2
    // and 0 for player 1.
    return g_CheatPlayerActive[cheat] >> get_cur_playernum() & 1;
}

s32 cheatIsEnemyRockets(u32 cheat) {
    return cheat == CHEAT_ENEMY_ROCKETS ? 1 : 0;
}

s32 cheatCheckIfMPCheat(u32 cheat) {
    return valid(cheat) && (info(cheat).maskfield & CHEAT_MASK_MPGAME) ? 1 : 0;
}

u8* cheatGetMenuTextPointer(u32 cheat) {
    // An invalid cheat number and a row without a name both end up as 0 here and so share the
    // default text.
    const u16 text = valid(cheat) ? info(cheat).text_bank_id : 0;
    return langGet(text ? text : MISC_STR_28_NONAME);
}

void cheatButtonSetMoggMode(u32 on) {
    if (!g_ChrSlots) {
        return;
    }
    // The factors are inverses, 0.8 times 1.25 being 1, so on and off must alternate. Two calls in
    // the same direction would scale the models twice.
    const f32 factor = on ? 0.8f : 1.25f;
    for (s32 i = 0; i < g_NumChrSlots; i++) {
        ChrRecord& chr = g_ChrSlots[i];
        // Slots without a model are passed over, and so are body and head combinations that the
        // check rejects. Only characters present at the time of the call are changed.
        if (chr.model && chrCanUseMoggModeScaling(chr.bodynum, chr.headnum)) {
            modelSetScale(chr.model, chr.model->scale * factor);
        }
    }
}

void disableOnscreenCheatText(void) {
    observe("disableOnscreenCheatText");
}

void cheatSetObserverForTest(void (*observer)(const char* name, s32 arg)) {
    // Passing null stops the reports.
    s_observer = observer;
}
