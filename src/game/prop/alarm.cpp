// The stage-wide alarm, toxic gas and mission countdown, and the inventory scatter.
#include "game/prop/alarm.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/vi.h"
#include "game/chr/chrrecord.h"
#include "game/menu/text.h"
#include "game/player/gun_hud.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objdestroy.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/stage/fog.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "region.h"

// Runs the stage's alarm, poison gas and mission clock from shared globals, and drops the player's
// belongings. The alarm is on while alarm_timer is above zero and switches itself off at its
// limit. The gas keeps two counters, one for its level, which drives fog, coughing and damage, and
// one for how long the hiss lasts. handle_alarm_gas_timer_calldamage advances everything in a
// fixed order, once per call.
coord3d gasLeakSource = {};
f32 gasTimeToFullOpacity = 0.0f;
u32 gasDoesDamageFlag = 0;
s32 D_80030ADC = 0;
s32 clock_drawn_flag = 1;

namespace {

constexpr s16 ALARM3_SFX = 163;
constexpr s16 COUGH_SFX = 98;
constexpr s16 GAS_HISS_SFX = 102;

// 30 seconds in either region: 1500 ticks at 50 a second, 1800 at 60.
constexpr s32 kAlarmTicks = kRegion.pal ? 1500 : 1800;
constexpr s32 kCoughGap = kRegion.pal ? 187 : 225;
// Gas levels count real ticks of release, so they are the same numbers in both programs.
constexpr f32 kCoughLevel = 600.0f;
// Half of the 3600 ticks a harmful leak takes to reach full strength; coughing starts at a sixth.
constexpr f32 kHurtLevel = 1800.0f;
constexpr f32 kGasHurt = 0.125f;
constexpr s32 kClockFromBottom = kRegion.pal ? 28 : 18;
constexpr s32 kLastItem = 88;
constexpr u32 kDroppedWeaponFlags = 0x20000000; // made concealed: not put in a hand

ALBankAlt_s* bank() {
    return reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
}

bool playing(ALSoundState* s) {
    return s != nullptr && sndGetPlayingState(s) != 0;
}

void alarmStep() {
    if (alarm_timer <= 0) {
        return;
    }
    // The sound waits while controls are locked and starts on a later step if the alarm is still
    // on.
    if (ptr_alarm_sfx == nullptr && !lvlGetControlsLockedFlag()) {
        sndPlaySfx(bank(), ALARM3_SFX, &ptr_alarm_sfx);
    }
    // Tested before adding, so the timer never passes the limit: at 1798 of 1800 a step of 2 is
    // kept, and a step of 3 ends the alarm.
    if (alarm_timer + g_ClockTimer > kAlarmTicks) {
        alarmDeactivate();
    } else {
        alarm_timer += g_ClockTimer;
    }
}

void hissStep() {
    if (gasLeakTimer < gasTimeToFullOpacity) {
        gasLeakTimer += g_GlobalTimerDelta;
        if (ptr_gas_sound == nullptr && !lvlGetControlsLockedFlag()) {
            sndPlaySfx(bank(), GAS_HISS_SFX, &ptr_gas_sound);
        }
        if (ptr_gas_sound != nullptr) {
            // Posted again on each step, with a value worked out afresh from the leak's position.
            sndCreatePostEvent(ptr_gas_sound, 8, sub_GAME_7F053894(&gasLeakSource, 5000.0f, 6000.0f));
        }
    } else if (playing(ptr_gas_sound)) {
        sndDeactivate(ptr_gas_sound);
    }
}

} // namespace

void alarmActivate(void) {
    // A running alarm isn't restarted, so a second call doesn't extend it. The timer starts at 1
    // because 0 means off.
    if (alarm_timer <= 0) {
        alarm_timer = 1;
    }
}

void alarmDeactivate(void) {
    alarm_timer = 0;
    deactivate_alarm_sound_effect();
}

s32 alarmIsActive(void) {
    return alarm_timer > 0 ? 1 : 0;
}

void deactivate_alarm_sound_effect(void) {
    if (playing(ptr_alarm_sfx)) {
        sndDeactivate(ptr_alarm_sfx);
    }
}

void init_trigger_toxic_gas_effect(coord3d* source) {
    activate_gas_sound_timer = 1;
    gasLeakTimer = 0.0f;
    // A null source keeps the position already stored.
    if (source != nullptr) {
        gasLeakSource = *source;
    }
    // On this stage the gas is only for show: it fills in 120 ticks and the damage flag stays off.
    const bool scenery = g_CurrentStageToLoad == LEVELID_EGYPT;
    gasTimeToFullOpacity = scenery ? 120.0f : 3600.0f;
    gasDoesDamageFlag = scenery ? 0 : 1;
}

s32 check_if_toxic_gas_activated(void) {
    return toxic_gas_sound_timer > 0.0f ? 1 : 0;
}

void check_deactivate_gas_sound(void) {
    if (playing(ptr_gas_sound)) {
        sndDeactivate(ptr_gas_sound);
    }
}

void handle_gas_damage(void) {
    if (activate_gas_sound_timer) {
        toxic_gas_sound_timer += g_GlobalTimerDelta;
        // Held at the maximum and no longer rising, so the fog stays at full strength and its
        // ratio below can't exceed 1.
        if (toxic_gas_sound_timer >= gasTimeToFullOpacity) {
            toxic_gas_sound_timer = gasTimeToFullOpacity;
            activate_gas_sound_timer = 0;
        }
    }
    // An invincible player skips fog, damage and hiss, but the level above has already risen and
    // carries on doing so.
    if (!(toxic_gas_sound_timer > 0.0f) || g_PlayerInvincible) {
        return;
    }
    fogSwitchToSolosky2(toxic_gas_sound_timer / gasTimeToFullOpacity);
    // Gas that is only for show ends here, with fog but no coughing, damage or hiss.
    if (!gasDoesDamageFlag) {
        return;
    }
    // One gap times both effects. From level 600 a cough comes at most once per gap; from 1800
    // each of those also hurts by 0.125.
    if (D_80030ADC < g_GlobalTimer - kCoughGap) {
        D_80030ADC = g_GlobalTimer;
        if (toxic_gas_sound_timer >= kCoughLevel) {
            sndPlaySfx(bank(), COUGH_SFX, nullptr);
        }
        if (toxic_gas_sound_timer >= kHurtLevel) {
            record_damage_kills(kGasHurt, 0.0f, 0.0f, -1, 0);
        }
    }
    hissStep();
}

void countdownTimerSetVisible(s32 bits, bool show) {
    // Each bit is a separate reason to hide the clock, and it is drawn only when none remain. From
    // 1, hiding with 2 gives 3, showing 1 leaves 2 and still no clock, and showing 2 gives 0.
    clock_drawn_flag = show ? clock_drawn_flag & ~bits : clock_drawn_flag | bits;
}

s32 is_clock_drawn_onscreen(void) {
    return clock_drawn_flag == 0 ? 1 : 0;
}

void countdownTimerSetValue(f32 ticks) {
    clock_time = ticks;
}

f32 countdownTimerGetValue(void) {
    return clock_time;
}

void countdownTimerSetRunning(bool running) {
    clock_enable = running ? 1 : 0;
}

bool countdownTimerIsRunning(void) {
    return clock_enable != 0;
}

void if_enabled_reset_clock(void) {
    if (clock_enable) {
        // Nothing stops this at zero. Below it the value turns negative, and since the display
        // uses the absolute value, the digits count up again.
        clock_time -= g_GlobalTimerDelta;
    }
}

Gfx_le* countdownTimerRender(Gfx_le* gdl) {
    if (clock_drawn_flag != 0) {
        return gdl;
    }
    // Wide integers: a mod's clock may hold any value, and the digits are taken mod 100 anyway.
    const f64 t = std::fabs(static_cast<f64>(clock_time));
    // Totals come first, then the larger units are taken out: 5430 ticks is 1 minute, 90 seconds
    // and 9050 hundredths, shown as 01:30:50.
    const s64 minutes = static_cast<s64>(std::floor(t / 3600.0));
    const s64 seconds = static_cast<s64>(std::floor(t / 60.0));
    const s64 hundredths = static_cast<s64>(std::floor(t * 100.0 / 60.0));
    const s64 secs = seconds - minutes * 60;
    const s64 hund = hundredths - seconds * 100;
    const s32 y = viGetViewTop() + viGetViewHeight() - kClockFromBottom;
    // Two digits per field, so 100 minutes shows as 00.
    const s32 digits[6] = {static_cast<s32>(minutes % 100 / 10), static_cast<s32>(minutes % 10),
                           static_cast<s32>(secs % 60 / 10),     static_cast<s32>(secs % 10),
                           static_cast<s32>(hund % 100 / 10),    static_cast<s32>(hund % 10)};
    constexpr s32 kDigitX[6] = {130, 138, 156, 164, 182, 190};
    constexpr s32 kColonX[2] = {147, 173};
    gdl = microcode_constructor(gdl);
    for (s32 i = 0; i < 6; i++) {
        gdl = gunDrawHudInteger(gdl, digits[i], kDigitX[i], 2, y, 2, 1);
        // A colon follows the second and fourth digits; i / 2 turns 1 and 3 into positions 0 and
        // 1.
        if (i == 1 || i == 3) {
            gdl = gunDrawHudString(gdl, ":\n", kColonX[i / 2], 2, y, 2, 1);
        }
    }
    return combiner_bayer_lod_perspective(gdl);
}

void handle_alarm_gas_timer_calldamage(void) {
    alarmStep();
    handle_gas_damage();
    if_enabled_reset_clock();
    check_guard_detonate_proxmine();
    // Cleared only after the mine check above has run.
    g_RemoteMineOwnerTriggerFlag = 0; // the remote trigger lasts one frame
}

void drop_inventory(void) {
    player* p = g_CurrentPlayer;
    ChrRecord* chr = p != nullptr && p->prop != nullptr ? p->prop->chr : nullptr;
    if (chr == nullptr) {
        return;
    }
    for (PropRecord* held : chr->weapons_held) {
        if (held != nullptr && held->obj != nullptr) {
            // Weapons in hand are marked for removal first, because the loop below makes new
            // objects from the inventory and they would otherwise appear twice.
            held->obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
        }
    }
    for (s32 item = 1; item <= kLastItem; item++) {
        if (!tolvinvHasInvItem(item)) {
            continue;
        }
        const s32 model = getPropForHeldItem(item);
        // A negative model means the item has no object to drop.
        if (model < 0) {
            continue;
        }
        PropRecord* prop =
            something_with_generating_object(chr, model, item, kDroppedWeaponFlags, nullptr, nullptr);
        if (prop == nullptr) {
            continue;
        }
        // An object made attached to its holder has to be detached and marked as dropped before
        // objDrop lets it fall.
        if (prop->parent != nullptr) {
            sub_GAME_7F03FDA8(prop);
            propobjSetDropped(prop, DROPTYPE_DEFAULT);
        }
        objDrop(prop);
    }
}
