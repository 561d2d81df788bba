// Door sounds: the sets' one-shots and loops, the two slots, the volume refresh and the trace.
#include "game/prop/door_sound.h"

#include <cstdio>
#include <cstdlib>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/projectile.h"
#include "game/stage/lv.h"
#include "region.h"

// Plays the sounds of door transitions and the whoosh of a thrown knife. The four door entry
// points funnel into start() or end(), which first ask the door's slot sounds to stop, then look
// up the door's sound set and play its one-shots; start() may also put a loop in a free slot. Both
// finish by refreshing the volume of whatever still plays in the slots. The slots live in the door
// record, so a loop begun by one transition can be stopped by the next. The knife has its own pair
// in its projectile.
void (*g_DoorSoundObserver)(s32 sound, bool tracked) = nullptr;

namespace {

// A start: an optional first one-shot, the one-shot, and the loop for the free slot.
struct Start {
    s16 first, shot, loop;
};
struct StartRow {
    Start open, close;
};
constexpr Start kQuiet{0, 0, 0};
// Indexed by doorOpenSound; a zero entry is skipped. Set 17 opens with one-shots 7 and 202 and
// loop 204, then ends on 203 from kEnds. Set 5 opens with 188, starts closing in silence and ends
// closing with 187.
constexpr StartRow kStarts[kDoorSoundSets] = {
    {kQuiet, kQuiet},
    {{0, 210, 211}, {0, 210, 211}},
    {{0, 210, 7}, {0, 210, 7}},
    {{0, 202, 204}, {0, 202, 204}},
    {{0, 214, 216}, {0, 214, 216}},
    {{0, 188, 0}, kQuiet},
    {{0, 7, 0}, kQuiet},
    {{0, 192, 191}, {0, 192, 191}},
    {{0, 188, 7}, {0, 188, 7}},
    {{0, 0, 194}, {0, 0, 194}},
    {{0, 196, 0}, kQuiet},
    {{0, 7, 0}, kQuiet},
    {{0, 200, 0}, kQuiet},
    {{0, 7, 7}, {0, 7, 7}},
    {{0, 0, 218}, {0, 0, 218}},
    {{0, 0, 225}, {0, 0, 225}},
    {{0, 214, 0}, {0, 214, 0}},
    {{7, 202, 204}, {7, 202, 204}},
};
// The one-shot at the end of opening and at the end of closing.
struct EndRow {
    s16 opened, closed;
};
constexpr EndRow kEnds[kDoorSoundSets] = {
    {0, 0},   {210, 210}, {210, 210}, {203, 203}, {215, 215}, {0, 187},
    {0, 7},   {210, 210}, {187, 187}, {195, 195}, {0, 197},   {0, 199},
    {0, 201}, {7, 7},     {219, 219}, {226, 226}, {215, 215}, {203, 203},
};

ALBankAlt_s* bank() {
    return reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
}

coord3d* where(DoorRecord* door) {
    return door->base.prop ? &door->base.prop->pos : &door->base.runtime_pos;
}

// Both tests are needed: a slot can still hold a handle whose sound is no longer playing.
bool playing(ALSoundState* s) {
    return s != nullptr && sndGetPlayingState(s) != 0;
}

// The handle goes into no slot, so the volume is set once, from the door's distance at the start,
// and later refreshes or stops do not reach this sound.
void oneShot(DoorRecord* door, s16 sound) {
    if (sound == 0) {
        return;
    }
    if (g_DoorSoundObserver) {
        g_DoorSoundObserver(sound, false);
    }
    ALSoundState* h = sndPlaySfx(bank(), sound, nullptr);
    sndCreatePostEvent(h, 8, sub_GAME_7F053894(where(door), 5000.0f, 6000.0f));
}

void start(DoorRecord* door, bool closing) {
    door7F053B10(door);
    // The first empty slot wins. If both are still occupied after the stop request, the one-shots
    // play but the loop is dropped, since without a slot nothing could stop it later.
    ALSoundState** slot = door->openSoundState == nullptr    ? &door->openSoundState
                          : door->closeSoundState == nullptr ? &door->closeSoundState
                                                             : nullptr;
    doorSndProbe(closing ? "open1" : "open0", door, slot);
    if (door->doorOpenSound < kDoorSoundSets) {
        const Start& s = closing ? kStarts[door->doorOpenSound].close : kStarts[door->doorOpenSound].open;
        oneShot(door, s.first);
        oneShot(door, s.shot);
        if (s.loop != 0 && slot != nullptr) {
            if (g_DoorSoundObserver) {
                g_DoorSoundObserver(s.loop, true);
            }
            sndPlaySfx(bank(), s.loop, slot);
        }
    }
    // The loop was started without a volume of its own; this refresh supplies it.
    sub_GAME_7F053A3C(door);
}

void end(DoorRecord* door, bool closed) {
    door7F053B10(door);
    if (door->doorOpenSound < kDoorSoundSets) {
        const EndRow& e = kEnds[door->doorOpenSound];
        oneShot(door, closed ? e.closed : e.opened);
    }
    sub_GAME_7F053A3C(door);
}

// The door trace's own handle, opened at the first line that finds the file writable.
FILE* s_trace = nullptr;

bool traceWanted() {
    // The environment is read once, at the first probe; later changes to it have no effect.
    static const bool on = std::getenv("QF_AUDIOTRACE") != nullptr;
    return on;
}

// -1 marks an empty slot, keeping it apart from state 0, a held handle that is not playing.
s32 stateOf(ALSoundState* s) {
    return s != nullptr ? sndGetPlayingState(s) : -1;
}

} // namespace

void doorPlayOpenSound0(DoorRecord* door) {
    start(door, false);
}
void doorPlayOpenSound1(DoorRecord* door) {
    start(door, true);
}
void doorPlayCloseSound0(DoorRecord* door) {
    end(door, false);
}
void doorPlayCloseSound1(DoorRecord* door) {
    end(door, true);
}

void door7F053B10(DoorRecord* door) {
    doorSndProbe("stop-sounds", door, &door->openSoundState);
    // The list copies both handles before the first stop, so a slot emptied meanwhile does not
    // alter the walk.
    for (ALSoundState* s : {door->openSoundState, door->closeSoundState}) {
        if (playing(s)) {
            sndDeactivate(s);
        }
    }
}

void sub_GAME_7F053A3C(DoorRecord* door) {
    const bool first = playing(door->openSoundState), second = playing(door->closeSoundState);
    if (!first && !second) {
        return;
    }
    const s32 v = lvlGetControlsLockedFlag() ? 0 : sub_GAME_7F053894(where(door), 5000.0f, 6000.0f);
    if (first) {
        sndCreatePostEvent(door->openSoundState, 8, v);
    }
    if (second) {
        sndCreatePostEvent(door->closeSoundState, 8, v);
    }
}

void doorSndProbe(const char* where, DoorRecord* door, ALSoundState** slot) {
    if (!traceWanted()) {
        return;
    }
    // A failed open is retried at the next probe; the heading line is written only on success,
    // hence once.
    if (s_trace == nullptr) {
        s_trace = std::fopen("audiotrace.log", "a");
        if (s_trace == nullptr) {
            return;
        }
        std::setvbuf(s_trace, nullptr, _IONBF, 0);
        std::fprintf(s_trace, "[DOORSND] sizeof(DoorRecord)=0x%X openSoundState@0x%X closeSoundState@0x%X\n",
                     0x128u, 0x110u, 0x118u);
    }
    std::fprintf(s_trace, "[DOORSND] %-14s door=%p openSlot=%p(play=%d) closeSlot=%p(play=%d) sound=%d %s\n",
                 where, static_cast<void*>(door), static_cast<void*>(door->openSoundState),
                 stateOf(door->openSoundState), static_cast<void*>(door->closeSoundState),
                 stateOf(door->closeSoundState), static_cast<s32>(door->doorOpenSound),
                 slot != nullptr ? "owned" : "ORPHAN-both-slots-busy");
}

void objUpdateThrowKnifeSound(ObjectRecord* obj) {
    if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) || obj->projectile == nullptr) {
        return;
    }
    auto* proj = static_cast<Projectile*>(obj->projectile);
    // Clearing the flag keeps the whoosh off until it is set again, even if the other conditions
    // hold.
    if (!(proj->flags & PROJECTILEFLAG_AIRBORNE) || proj->unk90 > 0 ||
        !(obj->runtime_bitflags & RUNTIMEBITFLAG_THROWING_KNIFE_RELATED)) {
        obj->runtime_bitflags &= ~RUNTIMEBITFLAG_THROWING_KNIFE_RELATED;
        for (ALSoundState* s : proj->sounds) {
            if (playing(s)) {
                sndDeactivate(s);
            }
        }
        return;
    }
    const u32 slot = proj->soundSlot & 1;
    const s64 gap = kRegion.pal ? 5 : 6;
    // soundSlot names the slot due next, so this cuts the older sound, not the latest. With a gap
    // of 6 and a last start at 100, it is cut from tick 107. Signed 64-bit arithmetic keeps the
    // limit from wrapping when the timer is below the gap.
    if (static_cast<s64>(proj->lastSfxTimer) < static_cast<s64>(g_GlobalTimer) - gap &&
        playing(proj->sounds[slot])) {
        sndDeactivate(proj->sounds[slot]);
    }
    // An empty slot is filled without waiting for the gap; an occupied one waits until it is
    // emptied.
    if (proj->sounds[slot] != nullptr || lvlGetControlsLockedFlag()) {
        return;
    }
    // Picks 95, 96 or 97: a random 7 leaves remainder 1 and gives 96.
    const s16 sound = static_cast<s16>(95 + randomGetNext() % 3u);
    if (g_DoorSoundObserver) {
        g_DoorSoundObserver(sound, true);
    }
    ALSoundState* h = sndPlaySfx(bank(), sound, &proj->sounds[slot]);
    sndCreatePostEvent(h, 8,
                       sub_GAME_7F053894(obj->prop ? &obj->prop->pos : &obj->runtime_pos, 5000.0f, 6000.0f));
    proj->lastSfxTimer = static_cast<u32>(g_GlobalTimer);
    proj->soundSlot = 1 - slot;
}
