/*
 * Starts, follows and stops sounds on a fixed set of channels. A start resets a free channel's
 * record; a per-frame step works out the wanted volume and posts an event only when it differs
 * from the one last sent; a stop deactivates the sound but leaves its record for the next start to
 * reset. The step belongs once in each frame, because it spends g_ClockTimer ticks of a fade.
 */
#include "game/chr/aisound.h"

#include "audio/music.h"
#include "audio/sfx.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/stage/lv.h"

sfxRecord sfx_related[kObjectSoundSlots] = {};

namespace {

constexpr s16 kVolumeEvent = AL_SNDP_VOL_EVT;

bool playing(const sfxRecord& ch) {
    return ch.state != nullptr && sndGetPlayingState(ch.state) != 0;
}

} // namespace

ALSoundState* audioPlayFromProp(s32 slot, s32 sound) {
    auto* bank = reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
    if (slot >= 0 && slot < kObjectSoundSlots && !playing(sfx_related[slot])) {
        sfxRecord& ch = sfx_related[slot];
        ch.Volume = ch.Volume2 = 0x7FFF;
        ch.sfxID = -1;
        ch.pos = nullptr;
        ch.Obj = nullptr;
        return sndPlaySfx(bank, static_cast<s16>(sound), &ch.state);
    }
    return sndPlaySfx(bank, static_cast<s16>(sound), nullptr);
}

void audioPlayFromProp2(s32 slot) {
    sfxRecord& ch = sfx_related[slot];
    if (!playing(ch)) {
        ch.Volume2 = 0;
        return;
    }
    if (ch.pos != nullptr) {
        ch.Volume = sub_GAME_7F0539E4(ch.pos);
    } else if (ch.Obj != nullptr && ch.Obj->prop != nullptr) {
        ch.Volume = sub_GAME_7F0539E4(&ch.Obj->prop->pos);
    }
    s32 volume = ch.Volume;
    if (ch.sfxID >= 0) {
        if (ch.sfxID > g_ClockTimer) {
            // The rest of the way is shared over the ticks left: from 0 toward 1000 with 10 left
            // and 2 elapsed, 200 is sent.
            volume = ch.Volume2 + (ch.Volume - ch.Volume2) * g_ClockTimer / ch.sfxID;
        }
        ch.sfxID -= g_ClockTimer;
    }
    if (lvlGetControlsLockedFlag()) {
        volume = 0;
    }
    if (volume != ch.Volume2) {
        sndCreatePostEvent(ch.state, kVolumeEvent, volume);
        ch.Volume2 = volume;
    }
}

void loop_set_sound_effect_all_slots(void) {
    for (s32 slot = 0; slot < kObjectSoundSlots; slot++) {
        audioPlayFromProp2(slot);
    }
}

void audioStopFromProp(s32 slot) {
    if (slot >= 0 && slot < kObjectSoundSlots && playing(sfx_related[slot])) {
        sndDeactivate(sfx_related[slot].state);
    }
}
