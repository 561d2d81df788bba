// The current player's damage, health display, death, explosions around him and respawn.
#include "game/player/tolvdamage.h"

#include <cmath>
#include <numbers>

#include "base/random.h"
#include "base/system.h"
#include "core/joy.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/frontend_services.h"
#include "game/player/ammo.h"
#include "game/player/combat_stats.h"
#include "game/player/gun_hud.h"
#include "game/player/hud.h"
#include "game/player/items.h"
#include "game/player/mission_timer.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolv.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvtank.h"
#include "game/player/tolvwatch.h"
#include "game/player/weapon_change.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_standins.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "game/stage/lv.h"
#include "game/prop/explosions.h"
#include "region.h"
#include "video/video.h"
#include "weak_refs.h"

// Flash rows from near death (0) to full health (7): shorter, fainter flashes the healthier
// the player is.
const DamageType g_DamageTypes[kDamageRows] = {
    {0, 10, 60, 0.6f, 0, 5, 40, 1.0f, 255, 255, 255},  {0, 10, 60, 0.6f, 0, 5, 40, 1.0f, 255, 255, 255},
    {0, 10, 50, 0.6f, 0, 5, 30, 0.8f, 255, 255, 255},  {0, 10, 40, 0.6f, 0, 5, 25, 0.6f, 255, 255, 255},
    {0, 10, 35, 0.6f, 0, 5, 22, 0.55f, 255, 255, 255}, {0, 10, 30, 0.6f, 0, 5, 19, 0.5f, 255, 255, 255},
    {0, 10, 30, 0.6f, 0, 5, 17, 0.45f, 255, 255, 255}, {0, 10, 30, 0.6f, 0, 5, 15, 0.4f, 255, 255, 255},
};
const HealthDisplayDuration g_HealthDisplayDurations[kDamageRows] = {
    {0, 40, 100}, {0, 30, 80}, {0, 20, 60}, {0, 20, 60}, {0, 20, 60}, {0, 20, 50}, {0, 20, 50}, {0, 20, 50},
};

s32 g_SurroundTolvWithExplosionsTicks = 0;
s32 g_PlayerTickExplodeCreatePosition = 0;

namespace {

constexpr bool kPal = kRegion.pal;
constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr s32 kHitSound = 68;
constexpr s32 kExplosionType = 18;
// Least wait between two explosions around the player. The tick adds a random 0 to gap - 1, so the
// wait is 15 to 29 ticks, or 12 to 23 with PAL.
constexpr s32 kExplosionGap = kPal ? 12 : 15;
constexpr f32 kFloorScale = kPal ? 0.2004f : 0.17f;
constexpr f32 kViewScale = kPal ? 0.1188f : 0.1f;
// Hide and show reasons of the ammunition counter, sight, messages and countdown clock.
constexpr s32 kAmmoReason = 8, kSightReason = 16, kMessageBit = 4, kTimerReason = 8;

// [0, 1): 24 bits, so that no rounding reaches 1.
f32 randomFloat() {
    return static_cast<f32>(randomGetNext() >> 8) * (1.0f / 16777216.0f);
}

// A multiplier the record never set (0) counts as 1, the normal value, rather than dividing
// by zero.
f32 mult(f32 m) {
    return m > 0 ? m : 1.0f;
}

bool multiplayer() {
    return getPlayerCount() > 1;
}

// Null for -1, the id of damage no player dealt, so callers use it as their test before they index
// per-player data.
player* playerAt(s32 n) {
    return n >= 0 && n < kMaxPlayers ? g_playerPointers[n] : nullptr;
}

// The tint a flash ends on: clear white (clear black without the hit flash).
void clearTint() {
    currentPlayerSetFadeColour(255, 255, 255, 0);
}

void rumble() {
    const s32 n = get_cur_playernum();
    joyRumblePakStart(n, 0.25f);
    // The second pad of a player comes after the first pads of all players: with two players,
    // player 0 has pads 0 and 2, player 1 has pads 1 and 3.
    if (g_CurrentPlayer->controldef > 3 || cur_player_get_control_type() > 3) {
        joyRumblePakStart(n + getPlayerCount(), 0.25f);
    }
}

bool immune(const player* p) {
    if (p->cheatTolvInvincible || p->tolvdead || g_PlayerInvincible) {
        return true;
    }
    // In solo play a flash at time 0 already blocks, so one hit lands per flash. With several
    // players time 0 lets further hits through until the next flash tick moves it on, so shots
    // that land in the same frame can all count.
    if (!multiplayer() ? p->damageshowtime >= 0 : p->damageshowtime > 0) {
        return true;
    }
    return p->watch_animation_state == 5 || p->watch_animation_state == 12;
}

// The kill's score: the victim is current on entry and on return.
void scoreKill(s32 victim, s32 killer) {
    // Read before drop_inventory, so that it tells what the victim carried when he died.
    const bool heldZorvic = tolvinvHasZorvicGun() != 0;
    if (multiplayer()) {
        drop_inventory();
    }
    if (killer == victim) {
        increment_num_suicides_display_MP();
    } else {
        increment_num_deaths();
        if (playerAt(killer)) {
            // The kill counters work on the current player, so the killer is made current for them
            // and the victim is put back. record_damage_kills goes on to kill whoever is current.
            set_cur_player(killer);
            increment_num_kills_display_text_in_MP();
            if (get_scenario() == 3 && heldZorvic) {
                increment_num_times_killed_DranbeC();
            }
            set_cur_player(victim);
        }
    }
    if (playerAt(killer) && victim >= 0 && victim < kMaxPlayers) {
        g_playerPlayerData[killer].kill_counts[victim]++;
    }
}

void applyArmour(player* p, f32& dealt) {
    const f32 held = p->tolvarmour * mult(p->actual_armor);
    if (dealt <= held) {
        p->tolvarmour -= dealt / mult(p->actual_armor);
        dealt = 0;
        return;
    }
    // What the armour absorbed is what it held, in health units: dividing by the multiplier
    // would make a hit just above it cost more than the whole hit once armour counts double.
    dealt -= held;
    p->tolvarmour = 0;
    p->actual_armor = 1;
}

// damageshowtime is the state: below 0 no flash runs, exactly 0 is a hit not yet processed, above
// 0 are the ticks since that hit. A new hit sets it back to 0, which repeats the setup below.
void flashTick(player* p, f32 ticks) {
    if (p->damageshowtime < 0) {
        return;
    }
    const f32 t = p->damageshowtime;
    if (t == 0) {
        gunSetGunAmmoVisible(kAmmoReason, 0);
        gunSetSightVisible(kSightReason, 0);
        p->hudmessoff |= kMessageBit;
        countdownTimerSetVisible(kTimerReason, false);
        p->damagetype = tolvdamageRowForHealth(p->tolvhealth);
    }
    const DamageType& row =
        g_DamageTypes[p->damagetype >= 0 && p->damagetype < kDamageRows ? p->damagetype : 7];
    // Comes after the setup at time 0, so a fatal hit still hides the display items and leaves
    // them hidden through the death; mp_respawn_handler clears hudmessoff for the next life.
    if (p->tolvdead) {
        p->damageshowtime = -1;
        clearTint();
        return;
    }
    // Both limits must have passed. In row 7 the tint ends at 15 but field_0x8 is 30, so the
    // hidden items return, and hits count again, only after tick 30.
    if (t > static_cast<f32>(row.field_0x8) && t > static_cast<f32>(row.flashEndFrame)) {
        p->damageshowtime = -1;
        clearTint();
        gunSetGunAmmoVisible(kAmmoReason, 1);
        gunSetSightVisible(kSightReason, 1);
        p->hudmessoff &= ~kMessageBit;
        countdownTimerSetVisible(kTimerReason, true);
        return;
    }
    const f32 start = static_cast<f32>(row.flashStartFrame);
    const f32 full = static_cast<f32>(row.flashFullFrame);
    const f32 end = static_cast<f32>(row.flashEndFrame);
    // The opacity rises to maxAlpha over flashFullFrame ticks and falls to 0 at flashEndFrame. Row
    // 7 (0, 5, 15, 0.4) gives 0.16 at tick 2 and 0.2 at tick 10. With the flash option off only
    // the tint is left out; the time still runs, and the immunity with it.
    if (t >= start && t <= end && !portNoHitFlash()) {
        const f32 a = t - start < full ? row.maxAlpha * (t - start) / full
                                       : row.maxAlpha * (end - t) / (end - start - full);
        currentPlayerSetFadeColour(row.red, row.green, row.blue, a);
    }
    p->damageshowtime = t + ticks;
}

void healthTick(player* p, f32 ticks) {
    if (p->healthshowtime < 0) {
        return;
    }
    const f32 t = p->healthshowtime;
    if (t == 0) {
        p->healthdamagetype = tolvdamageRowForHealth(p->tolvhealth);
    }
    if (p->tolvdead) {
        p->healthshowtime = -1;
        p->healthshowmode = 0;
        return;
    }
    const s32 r = p->healthdamagetype >= 0 && p->healthdamagetype < kDamageRows ? p->healthdamagetype : 7;
    const HealthDisplayDuration& row = g_HealthDisplayDurations[r];
    if (t < static_cast<f32>(row.validStartFrame)) {
        p->healthshowmode = 0;
    } else if (t <= static_cast<f32>(row.updateToRealHealthFrame)) {
        // record_damage_kills saved the old values just before the hit, so the display first shows
        // what the player had and then drops to what is left.
        p->healthshowmode = 1;
        p->apparenthealth = p->oldhealth;
        p->apparentarmour = p->oldarmour;
    } else if (t <= static_cast<f32>(row.hideHealthFrame)) {
        p->healthshowmode = 1;
        p->apparenthealth = p->tolvhealth;
        p->apparentarmour = p->tolvarmour;
    } else {
        p->healthshowmode = 0;
        p->healthshowtime = -1;
        return;
    }
    p->healthshowtime = t + ticks;
}

// The start weapons and ammunition of the intro section for a new life; the spawn pads,
// cameras and the rest were read at the stage start.
void giveStartItems() {
    s32* section = introSection();
    const s32* end = introSectionEnd();
    const s32 demo = check_ramrom_flags();
    for (s32* rec = introFirstRecord(section, end); rec; rec = introNextRecord(rec, end)) {
        if (rec[0] == INTROTYPE_ITEM) {
            const auto* s = reinterpret_cast<const SetupIntroItem*>(rec);
            // Ids are checked before they reach the inventory. item_left has no lower limit
            // because a negative value means a single item.
            const bool ok =
                s->item_right >= ITEM_UNARMED && s->item_right < ITEM_IDS_MAX && s->item_left < ITEM_IDS_MAX;
            if (s->demo != demo || !ok) {
                continue;
            }
            if (s->item_left < 0) {
                tolvinvAddInvItem(s->item_right);
            } else {
                tolvinvAddDoublesInvItem(s->item_right, s->item_left);
            }
        } else if (rec[0] == INTROTYPE_AMMO) {
            const auto* s = reinterpret_cast<const SetupIntroAmmo*>(rec);
            if (s->demo == demo && s->ammo_type >= 0 && s->ammo_type < kAmmoTypes) {
                give_cur_player_ammo(s->ammo_type, s->ammo_amount);
            }
        }
    }
}

} // namespace

// 0.05 gives row 0, 0.5 gives row 4, and 1.0 gives 8, held at 7. The inverted test sends NaN to
// row 0, and the upper limit is tested before the cast, so a huge value is never converted to s32.
s32 tolvdamageRowForHealth(f32 health) {
    const f32 r = 8.0f * health;
    if (!(r > 0.0f)) {
        return 0;
    }
    return r >= 7.0f ? 7 : static_cast<s32>(r);
}

// The order matters: the amount is scaled first, then immune() ends a blocked hit before health,
// armour, score or timers change. Only after that are the old values saved, armour and health
// reduced, and a death scored and started.
void record_damage_kills(f32 damage_amount, f32 vectorx, f32 vectorz, s32 playerid, s32 affects_armor) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // A NaN that reached the health would make later tests against 0 false, and the player could
    // no longer die from damage.
    if (!std::isfinite(damage_amount)) {
        sysLogPrintf(LOG_WARNING, "damage: player %d: a damage of %f is not a number, ignored",
                     get_cur_playernum(), static_cast<double>(damage_amount));
        return;
    }
    // 1
    if (p->watch_animation_state != 0) {
        hudMakeDamageSegments(p->armor_display_values, 46, 1, p->tolvarmour);
        hudMakeDamageSegments(p->health_display_values, 46, -1, p->tolvhealth);
    }
    // 2: the multiplayer overlay keeps no stopped or finished play yet.
    // 3
    f32 dealt = g_playerPerm->handicap * damage_amount;
    if (isTolvInTank()) {
        dealt *= 0.25f;
    }
    // 4
    if (!p->tolvdead && !p->cheatTolvInvincible) {
        rumble();
    }
    // 5
    const bool oneHit = multiplayer() && get_scenario() == 4;
    // Replaces the scaled damage by all that health and armour can take, so handicap and tank no
    // longer matter. Health 1 and armour 0.5 at multipliers of 1 give 1.5.
    if (oneHit) {
        dealt = p->tolvhealth * mult(p->actual_health) + p->tolvarmour * mult(p->actual_armor);
    }
    // 6
    if (immune(p)) {
        return;
    }
    // Read before the timer is set back to 0 below, because step 11 asks whether a flash ran
    // before this hit.
    const bool flashing = p->damageshowtime >= 0;
    // 7
    p->oldhealth = p->tolvhealth;
    p->oldarmour = p->tolvarmour;
    // 8
    if (multiplayer() && playerAt(playerid)) {
        const f32 from = 360.0f - std::atan2(vectorx, vectorz) * 180.0f / kPi;
        const f32 d = std::fabs(p->vv_theta - from);
        if (d < 90.0f || d > 270.0f) {
            g_playerPlayerData[playerid].damage_to_backside++;
        }
    }
    // 9
    if (affects_armor) {
        applyArmour(p, dealt);
    }
    // 10
    p->tolvhealth -= dealt / mult(p->actual_health);
    if (oneHit && p->tolvhealth > 0) {
        // The sum above can round to a sliver short of the health it stands for.
        p->tolvhealth = 0;
    }
    if (p->tolvhealth <= 0) {
        // Scoring comes first: it looks at and drops the inventory, and the kill then equips both
        // hands with ITEM_UNARMED.
        scoreKill(get_cur_playernum(), playerid);
        tolvviewKillCurrentPlayer();
    }
    // 11
    if (!flashing && !portNoTolvKnockback()) {
        // The push depends on the direction alone, not on the damage, and further hits during the
        // same flash add none.
        p->tolvshotspeed.x += 2.0f * vectorx;
        p->tolvshotspeed.z += 2.0f * vectorz;
    }
    // 12
    p->damageshowtime = 0;
    p->healthshowtime = 0;
    // 13
    if (!portNoDamageSound() && !lvlGetControlsLockedFlag()) {
        sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kHitSound, nullptr);
    }
}

void tolvviewCallRecordDamageKills(f32 damage_amount, f32 angle, s32 playerid, s32 affects_armor) {
    record_damage_kills(damage_amount, std::sin(angle), std::cos(angle), playerid, affects_armor);
}

// Neither scores nor changes the health value; record_damage_kills does both before it calls this.
// The tolvdead test makes a second call do nothing, so the saved angles stay those of the first.
void tolvviewKillCurrentPlayer(void) {
    player* p = g_CurrentPlayer;
    if (!p || p->cheatTolvInvincible || p->tolvdead) {
        return;
    }
    if (p->watch_animation_state != 0) {
        trigger_solo_watch_menu(1);
    }
    p->previous_collision_info = p->field_488;
    p->tolvdead = 1;
    g_isTolvKIA = 1;
    p->thetadie = p->vv_theta;
    p->vertadie = p->vv_verta;
    if (get_ptr_for_players_tank()) {
        g_ExplodeTankOnDeathFlag = 1;
    }
    currentPlayerEquipWeaponWrapper(0, ITEM_UNARMED);
    currentPlayerEquipWeaponWrapper(1, ITEM_UNARMED);
    const s32 now = getMissiontimer();
    // A life that began at 600 and ends at 1500 lasted 900. The start then moves on to the time of
    // death.
    const s32 life = now - p->lifestarttime60;
    if (life < g_playerPerm->shortest_inning) {
        g_playerPerm->shortest_inning = life;
    }
    p->lifestarttime60 = now;
}

void tolvviewPlayerTickDamageAndHealth(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // The watch stops the stage clock while it is up; the flash runs on by the frame's own length.
    const f32 ticks = p->watch_animation_state != 0 ? jpD_800484D0 : g_GlobalTimerDelta;
    flashTick(p, ticks);
    healthTick(p, ticks);
}

// With g_GlobalTimer at 1000 and a delay of 60 nothing explodes before 1060. The tick sets the
// next time itself and leaves the flag set, so one call here starts a whole series.
void SurroundWithExplosions(s32 delay) {
    g_PlayerTickExplodeCreatePosition = 0;
    g_SurroundTolvWithExplosionsFlag = 1;
    g_SurroundTolvWithExplosionsTicks = g_GlobalTimer + delay;
}

void tolvviewPlayerTickExplode(void) {
    // Counts the calls that create nothing too, so the side of the next explosion depends on the
    // frames gone by, not on a fixed round.
    const s32 n = g_PlayerTickExplodeCreatePosition++;
    player* p = g_CurrentPlayer;
    if (!g_SurroundTolvWithExplosionsFlag || g_PlayerInvincible || !p || !p->prop ||
        g_GlobalTimer < g_SurroundTolvWithExplosionsTicks) {
        return;
    }
    PropRecord* prop = p->prop;
    coord3d pos = prop->pos;
    // The explosion lies 250 to 400 units away along one axis and up to 100 above or below the
    // player.
    const f32 away = 250.0f + randomFloat() * 150.0f;
    switch (n % 4) {
    case 0:
        pos.x += away;
        break;
    case 1:
        pos.x -= away;
        break;
    case 2:
        pos.z += away;
        break;
    default:
        pos.z -= away;
        break;
    }
    pos.y += randomFloat() * 200.0f - 100.0f;
    explosionCreate(nullptr, &pos, prop->stan, kExplosionType, 0, 0, prop->rooms, 0);
    g_SurroundTolvWithExplosionsTicks =
        g_GlobalTimer + kExplosionGap + static_cast<s32>(randomGetNext() % static_cast<u32>(kExplosionGap));
}

void mp_respawn_handler(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // These two come first, so that the fields written below keep the values given here.
    init_player_TOLVdata();
    tolvviewPlayerBeginLife();
    p->tolvdead = 0;
    p->deathanimfinished = 0;
    p->redbloodfinished = 0;
    p->startnewtolvdie = 1;
    p->damagetype = p->healthdamagetype = 7;
    p->gunammooff = 0;
    p->gunsightmode = 2;
    p->hudmessoff = 0;
    // The spawn pad.
    coord3d pos = default_start_position;
    StandTile* tile = nullptr;
    if (startpadcount > 0) {
        const s32 i = multiplayer() ? tolvviewGetRandomSpawnPadIndex() : 0;
        const PadRecord* pad = g_Startpad[i >= 0 && i < startpadcount ? i : 0];
        pos = pad->pos;
        tile = pad->stan;
    } else {
        // A stage without spawn pads: the floor under the default start, as the stage start
        // finds it; with no tile the view would show no room at all.
        f32 x = pos.x, y = pos.y, z = pos.z;
        tile = sub_GAME_7F0AFB78(&x, &y, &z, 30.0f);
    }
    // A pad with no floor tile keeps its own height.
    const f32 floor = tile ? tolvviewYPositionRelated(tile, pos.x, pos.z) : pos.y;
    p->stanHeight = floor;
    p->field_70 = floor;
    // The same height in another scale: field_6C times kFloorScale gives field_70, so both are set
    // together.
    p->field_6C = floor / kFloorScale;
    pos.y = floor + p->eyeheight;
    collision434& col = p->field_488;
    change_player_pos_to_target(&col, &pos, tile);
    col.collision_radius = 30.0f;
    col.current_tile_ptr = tile;
    col.current_tile_ptr_for_portals = tile;
    p->vv_theta = randomFloat() * 360.0f;
    const f32 a = p->vv_theta * 2.0f * kPi / 360.0f;
    // The heading as a horizontal unit vector: 0 degrees gives (0, 0, 1), 90 gives (-1, 0, 0).
    col.theta_transform = {{-std::sin(a), 0, std::cos(a)}};
    col.pos = pos;
    col.pos3 = pos;
    // Previous and present position are made equal, so the jump from the place of death doesn't
    // count as movement.
    p->tolvprevpos = pos;
    if (p->prop) {
        p->prop->pos = pos;
        p->prop->stan = tile;
    }
    col.applied_view = {{1, 0, 0}};
    col.applied_view2 = {{0, 1, 0}};
    p->field_3B8 = {{pos.x / kViewScale, pos.y / kViewScale, pos.z / kViewScale}};
    // The start equipment again.
    tolvinvReinitInv();
    // giveStartItems adds to what is there, so without this step the ammunition of the last life
    // would carry over.
    for (s32& n : p->ammoheldarr) {
        n = 0;
    }
    giveStartItems();
    p->field_7C = -0.0001f;
    currentPlayerStartChrFade(120, 1);
}

f32 currentPlayerGetHealth(void) {
    return g_CurrentPlayer->tolvhealth;
}
f32 currentPlayerGetArmor(void) {
    return g_CurrentPlayer->tolvarmour;
}
f32 tolvviewUnitAmount(f32 value) {
    // NaN fails both comparisons and becomes 0 with the values below the range.
    return value >= 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
}
// Sets the armour rather than adding to it: 0.5 on top of 0.3 gives 0.5, not 0.8. The pickup
// statistic does add up.
void tolvviewAddCurrentPlayerArmor(f32 amount) {
    // A vest's amount comes from the setup file as it stands: armour is 0..1.
    const f32 armour = tolvviewUnitAmount(amount);
    g_CurrentPlayer->tolvarmour = armour;
    g_playerPerm->body_armor_pickups += armour;
}
s32 tolvviewGetIfCurrentPlayerDamageShowTime(void) {
    return g_CurrentPlayer->damageshowtime >= 0 ? 1 : 0;
}
// Unlike the flash test above this leaves out 0, so it turns true only after healthTick has moved
// the timer on once.
s32 tolvviewGetIfCurrentPlayerHealthShowTime(void) {
    return g_CurrentPlayer->healthshowtime > 0 ? 1 : 0;
}
f32 tolvviewGetTolvBreathing(void) {
    return g_CurrentPlayer->tolvbreathing;
}
f32 tolvviewGetPlayerYawRadians(void) {
    const player* p = g_CurrentPlayer;
    return p ? (360.0f - p->vv_theta) * (2.0f * kPi) / 360.0f : 0.0f;
}
f32 tolvviewGetPlayerPitchRadians(void) {
    const player* p = g_CurrentPlayer;
    return p ? p->vv_verta * (2.0f * kPi) / 360.0f : 0.0f;
}
void set_tolvata_invincible_flag(u8 flag) {
    g_CurrentPlayer->cheatTolvInvincible = flag;
}
s32 get_tolvata_invincible_flag(void) {
    return g_CurrentPlayer->cheatTolvInvincible;
}
