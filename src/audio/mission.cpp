// Mission music.
#include "audio/mission.h"

#include <cstdlib>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "base/system.h"
#include "game/menu/game_settings.h"
#include "game/stage/lv.h"
#include "region.h"
#include "weak_refs.h"

// Turns the stage's music situation into commands for the three music tracks: track 1 carries the
// main theme, track 2 the action, watch and death themes, and track 3 the background sound.
// set_missionstate looks up the old and the new state in kTransitions, and run carries out the
// action found there. Stage setup, the watch calls and the timed slots request their states
// through it. stageMusicID selects the row of music_setup_entries that the themes come from, so it
// has to be set before a state that starts one.
s32 mission_state = 0;
s32 stageMusicID = 0;
// The one state saved by sub_GAME_7F0C1310 and taken back by sub_GAME_7F0C1340.
s32 dword_CODE_bss_8008C604 = 0;
s32 music_slot_active_0[MUSIC_SLOT_COUNT];
// Counts ticks, not minutes: what is left of the slot's minimum time, during which it goes on
// sounding even after musicStopSlot.
s32 music_slot_minutes_0[MUSIC_SLOT_COUNT];
// Ticks left of the slot's longest time. At zero the slot no longer sounds, even if some of its
// minimum is left.
s32 music_slot_seconds_0[MUSIC_SLOT_COUNT];

// Stage, main theme, background sound and action theme, with -1 for none: stage 43 has themes 28
// and 60 over background 53. The zero row ends the search in entryFor and must stay last.
music_setup music_setup_entries[24] = {
    {9, 15, -1, 41},  {20, 12, -1, 38}, {22, 17, -1, 61}, {23, 8, -1, 18},  {24, 11, -1, 37},
    {25, 3, -1, 29},  {26, 10, -1, 62}, {27, 16, -1, 42}, {28, 25, -1, 46}, {29, 14, -1, 40},
    {30, 4, -1, 32},  {32, 22, -1, 47}, {33, 9, -1, 53},  {34, 7, -1, 31},  {35, 50, -1, 51},
    {36, 57, -1, 53}, {37, 55, -1, 43}, {39, 26, -1, 21}, {40, 6, -1, -1},  {41, 19, -1, 48},
    {42, 28, -1, -1}, {43, 28, 53, 60}, {54, 49, -1, -1}, {0, 0, 0, 0},
};

// The closing 0 is the end mark that the count in getmusictrack_or_randomtrack stops at, so 0
// cannot be a random theme.
s16 random_tracks[44] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                         18, 19, 21, 22, 25, 26, 28, 29, 31, 32, 33, 34, 35, 36, 37,
                         38, 40, 41, 42, 43, 45, 46, 47, 48, 50, 52, 56, 57, 0};

namespace {

enum Action {
    Off,
    Main,
    MainBg,
    ActIn,
    Act,
    ActBg,
    Watch1,
    Watch2,
    Watch3,
    Watch4,
    Back05,
    Back1,
    BackBg1,
    Back2,
    DeathIn,
    Death,
    Same,
    None,
};

// [old][new]
constexpr Action kTransitions[7][7] = {
    {Off, Main, ActIn, Watch1, MainBg, ActBg, DeathIn}, {Off, Back05, ActIn, Watch1, BackBg1, ActBg, DeathIn},
    {Off, Back05, Same, Watch2, BackBg1, ActBg, Death}, {Off, Back1, Act, Watch3, BackBg1, ActBg, Death},
    {Off, Back2, None, Watch3, Back05, ActIn, Death},   {Off, Back2, None, Watch4, Back05, None, Death},
    {Off, Back2, None, None, None, None, Death},
};

// The end row is tested before the match, so stage 0 gives nullptr rather than the zero row.
const music_setup* entryFor(s32 stage) {
    for (const music_setup& e : music_setup_entries) {
        if (e.stage_id == 0) {
            break;
        }
        if (e.stage_id == stage) {
            return &e;
        }
    }
    return nullptr;
}

// The volume is set first because the play call applies the track's stored volume to the new
// sequence. Clearing the fade keeps an earlier fade from pulling that volume away; trackPlay
// clears it only when the track already has a number.
void startTrack(int track, s32 num, u16 volume) {
    switch (track) {
    case 1:
        musicTrack1ApplySeqpVol(volume);
        g_musicXTrack1Fade.store(0, std::memory_order_relaxed);
        musicTrack1Play(num);
        break;
    case 2:
        musicTrack2ApplySeqpVol(volume);
        g_musicXTrack2Fade.store(0, std::memory_order_relaxed);
        musicTrack2Play(num);
        break;
    default:
        musicTrack3ApplySeqpVol(volume);
        g_musicXTrack3Fade.store(0, std::memory_order_relaxed);
        musicTrack3Play(num);
        break;
    }
}

void mainTheme() {
    startTrack(1, getmusictrack_or_randomtrack(stageMusicID), sub_GAME_7F0C0BF0());
}
void actionTheme() {
    // For a stage without an action theme this passes -1, which trackPlay replaces with sequence
    // 1.
    startTrack(2, musicGetXTrackForStage(stageMusicID), sub_GAME_7F0C0BF0());
}
void watchTheme() {
    startTrack(2, M_WATCH, sub_GAME_7F0C0BF0());
}
// Leaves track 2's volume as it is. After a return to the main theme that volume may have been
// faded to 0, which is why DeathIn sets it before calling this.
void deathTheme() {
    g_musicXTrack2Fade.store(0, std::memory_order_relaxed);
    musicTrack2Play(M_MPDEATH);
}

void run(Action a) {
    const u16 mv = sub_GAME_7F0C0BF0();
    const u16 sv = sub_GAME_7F0C0C10();
    switch (a) {
    case Off:
        musicTrack1Stop();
        musicTrack2Stop();
        musicTrack3Stop();
        break;
    case Main:
        mainTheme();
        break;
    case MainBg:
        mainTheme();
        startTrack(3, musicGetBgTrackForStage(stageMusicID), sv);
        break;
    // Track 3 is not touched, so going from state 4 to 5 keeps the background sound running;
    // Back05 does the same on the way back.
    case ActIn:
        actionTheme();
        musicTrack1FadeOut(0.5f);
        break;
    case Act:
        actionTheme();
        break;
    case ActBg:
        musicTrack3FadeIn(1.0f, sv);
        actionTheme();
        break;
    case Watch1:
        watchTheme();
        musicTrack1FadeOut(0.5f);
        break;
    case Watch2:
        watchTheme();
        break;
    case Watch3:
        watchTheme();
        musicTrack1FadeOut(0.5f);
        musicTrack3FadeOut(0.5f);
        break;
    case Watch4:
        watchTheme();
        musicTrack3FadeOut(0.5f);
        break;
    case Back05:
        musicTrack1FadeIn(0.5f, mv);
        musicTrack2FadeOut(0.5f);
        break;
    case Back1:
        musicTrack1FadeIn(1.0f, mv);
        musicTrack2FadeOut(1.0f);
        break;
    case BackBg1:
        musicTrack1FadeIn(1.0f, mv);
        musicTrack3FadeIn(1.0f, sv);
        musicTrack2FadeOut(1.0f);
        break;
    case Back2:
        musicTrack1FadeIn(2.0f, mv);
        musicTrack2FadeOut(2.0f);
        break;
    case DeathIn:
        // Close to a cut: at 60 ticks a second, 0.02 s is 1.2, truncated to a single fade step.
        musicTrack1FadeOut(0.02f);
        musicTrack2ApplySeqpVol(mv);
        deathTheme();
        break;
    case Death:
        deathTheme();
        break;
    case Same:
    case None:
        break;
    }
}

bool traceOn() {
    // The environment is read once, at the first call; later changes to the variable have no
    // effect.
    static const bool on = [] {
        const char* v = getenv("QF_AUDIOTRACE");
        return v != nullptr && v[0] != '\0';
    }();
    return on;
}

bool hasBg() {
    return musicGetBgTrackForStage(stageMusicID) != -1;
}

} // namespace

// The new state is recorded even when no action follows. If either state lies outside 0 to 6 the
// tracks are left alone, as the table has no cell for it.
void set_missionstate(MISSION_STATE_ID state) {
    const s32 old = mission_state;
    mission_state = state;
    if (traceOn() && old != state) {
        qfTracePrintf("audiotrace.log", "[MISSIONSTATE] %d -> %d\n", old, static_cast<s32>(state));
    }
    if (old < 0 || old > 6 || state < 0 || state > 6) {
        return;
    }
    // From 1 to 2 this finds ActIn: the action theme starts and track 1 fades out. Asking for the
    // current state again is not always idle, since [1][1] is Back05 while [2][2] does nothing.
    run(kTransitions[old][state]);
}

MISSION_STATE_ID get_mission_state(void) {
    return static_cast<MISSION_STATE_ID>(mission_state);
}

void sub_GAME_7F0C11FC(s32 stagenum) {
    musicTrack1Stop();
    musicTrack2Stop();
    musicTrack3Stop();
    // Written directly so that the call below starts from row 0, whose Main and MainBg start track
    // 1 afresh instead of fading an old theme back in. stageMusicID must be set before hasBg reads
    // it.
    mission_state = MISSION_STATE_0;
    stageMusicID = stagenum;
    set_missionstate(hasBg() ? MISSION_STATE_4 : MISSION_STATE_1);
}

void set_missionstate_zero(void) {
    set_missionstate(MISSION_STATE_0);
}

// Only one state is kept, so each call needs its sub_GAME_7F0C1340 before the next; a second call
// in a row would save state 3 itself.
void sub_GAME_7F0C1310(void) {
    dword_CODE_bss_8008C604 = mission_state;
    set_missionstate(MISSION_STATE_3);
}

void sub_GAME_7F0C1340(void) {
    set_missionstate(static_cast<MISSION_STATE_ID>(dword_CODE_bss_8008C604));
}

void sub_GAME_7F0C1288(void) {
    set_missionstate(hasBg() ? MISSION_STATE_5 : MISSION_STATE_2);
}

void sub_GAME_7F0C12CC(void) {
    set_missionstate(hasBg() ? MISSION_STATE_4 : MISSION_STATE_1);
}

// Drops the minimum times too. The state is not changed here: the next musicSlotsTick with time
// passed finds nothing sounding and leaves the action theme.
void sub_GAME_7F0C1364(void) {
    for (s32 i = 0; i < MUSIC_SLOT_COUNT; i++) {
        music_slot_active_0[i] = 0;
        music_slot_minutes_0[i] = 0;
        music_slot_seconds_0[i] = 0;
    }
}

// Ages the slots, then switches between main and action theme by whether one still sounds. With
// counts of 600 and 1800 and an immediate musicStopSlot, one-tick calls keep the slot sounding for
// 599 ticks; the 600th empties the minimum and the main theme returns.
void musicSlotsTick(s32 t) {
    bool sounding = false;
    for (s32 i = 0; i < MUSIC_SLOT_COUNT; i++) {
        if (!music_slot_active_0[i] && music_slot_minutes_0[i] <= 0) {
            continue;
        }
        music_slot_minutes_0[i] = t > music_slot_minutes_0[i] ? 0 : music_slot_minutes_0[i] - t;
        if (music_slot_seconds_0[i] == 0) {
            continue;
        }
        if (t > music_slot_seconds_0[i]) {
            music_slot_seconds_0[i] = 0;
            music_slot_active_0[i] = 0;
            continue;
        }
        music_slot_seconds_0[i] -= t;
        if (music_slot_seconds_0[i] == 0) {
            music_slot_active_0[i] = 0;
        } else if (music_slot_active_0[i] || music_slot_minutes_0[i] > 0) {
            sounding = true;
        }
    }
    // With no time passed the state stays as it is, even if a slot was armed meanwhile.
    if (t == 0) {
        return;
    }
    if (mission_state == MISSION_STATE_2 || mission_state == MISSION_STATE_5) {
        if (!sounding) {
            set_missionstate(hasBg() ? MISSION_STATE_4 : MISSION_STATE_1);
        }
    } else if (sounding) {
        set_missionstate(hasBg() ? MISSION_STATE_5 : MISSION_STATE_2);
    }
}

void reset_all_music_slots(void) {
    musicSlotsTick(g_ClockTimer);
}

// A slot that is still active ignores the request, so its times are not extended. One that was
// stopped but is serving out its minimum can be armed again, with both counts replaced.
void musicPlaySlot(s32 slot, s32 min, s32 sec) {
    if (slot < 0 || slot >= MUSIC_SLOT_COUNT || music_slot_active_0[slot]) {
        return;
    }
    const s32 perSecond = static_cast<s32>(g_region.ticksPerSecond);
    music_slot_active_0[slot] = 1;
    music_slot_minutes_0[slot] = min * perSecond;
    music_slot_seconds_0[slot] = sec * perSecond;
}

// A negative slot ends all four at once, minimums included. A single slot only loses its active
// mark and plays out its minimum time.
void musicStopSlot(s32 slot) {
    if (slot < 0) {
        sub_GAME_7F0C1364();
    } else if (slot < MUSIC_SLOT_COUNT) {
        music_slot_active_0[slot] = 0;
    }
}

s32 getmusictrack_or_randomtrack(s32 stage) {
    const music_setup* e = entryFor(stage);
    if (e != nullptr && e->main_music != -1) {
        return e->main_music;
    }
    // Reached for stages without a row or with -1 as main theme. With the table as it stands count
    // is 43; it is a divisor, so at least one track must precede the end mark.
    u32 count = 0;
    while (random_tracks[count] != 0) {
        count++;
    }
    return random_tracks[randomGetNext() % count];
}

s32 musicGetBgTrackForStage(s32 stageID) {
    const music_setup* e = entryFor(stageID);
    return e != nullptr ? e->bg_sound : -1;
}

s32 musicGetXTrackForStage(s32 stageID) {
    const music_setup* e = entryFor(stageID);
    return e != nullptr ? e->xtrack : -1;
}

u16 sub_GAME_7F0C0BF0(void) {
    return get_mTrack2Vol();
}

u16 sub_GAME_7F0C0C10(void) {
    return sndGetSfxSlotFirstNaturalVolume();
}
