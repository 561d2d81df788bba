// The sound-effect player.
#include "audio/sfx.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PR/os.h"
#include "audiohw/audio.h"
#include "base/system.h"
#include "kernel/port_addr.h"

// Turns sound-effect requests into timed events and plays them on synthesizer voices. A request
// takes states from a free list, links them into the allocated list and posts play events; the
// synthesizer then calls the voice handler, which takes events off the queue in time order and
// starts, shapes and ends the voices. Game calls mostly post events and leave the voices to the
// handler. After start-up, changes to the two state lists run with interrupts masked.
// sndNewPlayerInit has to come first, because it builds the free list and queues the first
// wake-up.
ALSndPlayer g_sndPlayer;
ALSndPlayer* g_sndPlayerPtr = &g_sndPlayer;
// Sentinel of the allocated states. The newest state's prev points back here while the oldest
// state's next is null, so a forward walk ends at null and a backward walk ends at this address.
ALLink D_800243E4;
// Head of the free states, chained through link.next alone; null when none is left.
ALSoundState* g_sndPlayerSoundStatePtr = nullptr;
// Counts the states that hold a voice, those fading out included. It goes up in play and down in
// sndUnlinkClearSound, both tied to SOUND_FLAG_PLAYING.
s16 g_sndAllocatedVoicesCount = 0;
// Slot volumes as the game asked for them, before scaling. They are kept apart from the scaled
// ones so that a new scale starts from the unscaled value.
u16* g_sndSfxSlotNaturalVolume = nullptr;
// The same volumes times g_sndSfxVolumeScale; voiceVolume reads these.
s16* g_sndSfxSlotVolume = nullptr;
f32 g_sndSfxVolumeScale = 1.0f;

namespace {

// Longest sleep of the player. Requests from the game are posted without waking the handler, so
// this period bounds how long they wait.
constexpr ALMicroTime kApiPeriod = 33000;
constexpr ALMicroTime kStepUs = 33333; // one start-delay unit, one retry, one slide step
// A looped sound without an owner plays for 2 s and then fades for 0.5 s, so it gives its voice
// back after about 2.5 s.
constexpr ALMicroTime kExpiryUs = 2000000;
constexpr ALMicroTime kExpiryFadeUs = 500000;
constexpr ALMicroTime kPreemptUs = 1000;
// Event types are tested as bits. Those in this mask go on from a state to the other parts of the
// same sound; the rest act on one state only.
constexpr s16 kChainedTypes = AL_SNDP_STOP_EVT | AL_SNDP_PAN_EVT | AL_SNDP_VOL_EVT | AL_SNDP_FX_EVT |
                              AL_SNDP_DEACTIVATE_EVT | AL_SNDP_RELEASE_EVT | AL_SNDP_UNKNOWN_12_EVT;
constexpr s32 kAllTypes = 0xFFFF;

const char* const kTraceFile = "audiotrace.log";

// The flag byte is changed by the game thread (deactivation, starts) and the audio thread.
u8 fl(const ALSoundState* s) {
    return __atomic_load_n(&s->unk3e, __ATOMIC_RELAXED);
}
void flSet(ALSoundState* s, u8 v) {
    __atomic_store_n(&s->unk3e, v, __ATOMIC_RELAXED);
}
// One atomic read-modify-write, so that the audio thread setting a flag and the game thread
// clearing another at the same moment cannot undo each other. The relaxed order says nothing about
// other fields of the state.
void flOr(ALSoundState* s, u8 v) {
    __atomic_fetch_or(&s->unk3e, v, __ATOMIC_RELAXED);
}
void flAnd(ALSoundState* s, u8 v) {
    __atomic_fetch_and(&s->unk3e, v, __ATOMIC_RELAXED);
}

// So is the playing state, which the game polls.
u8 ps(const ALSoundState* s) {
    return __atomic_load_n(&s->playingState, __ATOMIC_RELAXED);
}
void psSet(ALSoundState* s, u8 v) {
    __atomic_store_n(&s->playingState, v, __ATOMIC_RELAXED);
}

// The environment is read once, at the first call; changing the variable later has no effect.
bool traceOn() {
    static const bool on = [] {
        const char* v = getenv("QF_AUDIOTRACE");
        return v != nullptr && v[0] != '\0';
    }();
    return on;
}

// An event's words: the state, the argument, the bank of a play-sfx event.
ALEvent makeEvent(s16 type, ALSoundState* state, s32 arg, ALBankAlt_s* bank = nullptr) {
    ALEvent e{};
    e.type = type;
    e.msg.words[0] = state;
    // Goes through u32 so that a negative argument is not sign-extended into a wide pointer: -1 is
    // stored as 0xFFFFFFFF, and evArg turns it back into -1.
    e.msg.words[1] = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(arg)));
    e.msg.words[2] = bank;
    return e;
}
ALSoundState* evState(const ALEvent* e) {
    return static_cast<ALSoundState*>(e->msg.words[0]);
}
s32 evArg(const ALEvent* e) {
    return static_cast<s32>(static_cast<u32>(reinterpret_cast<uintptr_t>(e->msg.words[1])));
}
// Reads the argument's bits as a float, the reverse of fArg. Pitch events carry their ratio this
// way: 1.0 travels as 0x3F800000, not as the integer 1.
f32 evArgF(const ALEvent* e) {
    const u32 bits = static_cast<u32>(evArg(e));
    f32 f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
s32 fArg(f32 f) {
    u32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    return static_cast<s32>(bits);
}

s32 queuedEvents() {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    s32 n = 0;
    for (ALLink* l = g_sndPlayer.evtq.allocList.next; l != nullptr; l = l->next) {
        n++;
    }
    osSetIntMask(im);
    return n;
}

// Set when a state keeps a request; the wake-up then looks for it.
bool s_keptAny = false;

// Gives the index of the request's bit in keptKinds and of its due time in keptDue, or -1 for a
// type that may be dropped when the queue is full.
int keptKind(s16 type) {
    switch (type) {
    case AL_SNDP_END_EVT:
        return SND_KEPT_END;
    case AL_SNDP_DEACTIVATE_EVT:
        return SND_KEPT_DEACTIVATE;
    case AL_SNDP_STOP_EVT:
        return SND_KEPT_STOP;
    default:
        return -1;
    }
}
// Indexed by the SND_KEPT_ numbers, so its order has to match them; takeDueKept uses it to turn a
// kind back into its event type.
constexpr s16 kKeptTypes[3] = {AL_SNDP_END_EVT, AL_SNDP_DEACTIVATE_EVT, AL_SNDP_STOP_EVT};

// Every event but the player's wake-up leaves one queue item free, so that the wake-up is
// never dropped: a lost wake-up would leave game requests waiting for the next sound event.
// True when the event was queued.
bool postKeepingRoom(ALEvent* e, ALMicroTime delta) {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    const ALLink* free = g_sndPlayer.evtq.freeList.next;
    // Two free items are needed: one for this event and one left over for the wake-up. With a
    // single free item the event is refused.
    const bool room = free != nullptr && free->next != nullptr;
    if (room) {
        alEvtqPostEvent(&g_sndPlayer.evtq, e, delta);
    }
    osSetIntMask(im);
    return room;
}

// A full queue drops ordinary requests, but a lost stop, deactivate or end leaves a sound
// holding its state and voice for ever (waiting sounds each keep a retry queued, so many live
// loops fill the queue), so those are kept on the state instead. Only the audio thread posts
// them with a delay, so reading its clock for the due time is safe.
void post(ALSoundState* s, s16 type, s32 arg, ALMicroTime delta, ALBankAlt_s* bank = nullptr) {
    ALEvent e = makeEvent(type, s, arg, bank);
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    const int kind = keptKind(type);
    // A state without a sound is not in use. A request kept there would later hit an unrelated
    // sound, so it is let go.
    if (!postKeepingRoom(&e, delta) && kind >= 0 && s != nullptr && s->sound != nullptr) {
        const u8 bit = static_cast<u8>(1u << kind);
        // A request without delay overrides a timed one. With a stop kept for time 5000, one due
        // at 3000 moves it to 3000, one due at 8000 changes nothing, and one with delta 0 makes it
        // due at once; after that, timed ones are ignored.
        if (delta > 0) {
            const ALMicroTime due = wrapAdd(g_sndPlayer.curTime, delta);
            // Of two kept requests of one kind the earlier counts.
            if (!(s->keptKinds & bit) || ((s->keptTimed & bit) && wrapSub(due, s->keptDue[kind]) < 0)) {
                s->keptTimed |= bit;
                s->keptDue[kind] = due;
            }
        } else {
            s->keptTimed &= static_cast<u8>(~bit);
        }
        s->keptKinds |= bit;
        // Set inside the masked section, after the state is filled in, so that the scan in
        // takeDueKept cannot clear the flag between the two steps.
        __atomic_store_n(&s_keptAny, true, __ATOMIC_RELAXED);
    }
    osSetIntMask(im);
}

// The first kept request due now, taken off its state; false when none is.
bool takeDueKept(ALSoundState** state, s16* type) {
    // Hands out one request per call and starts from the list's head each time, because handling a
    // request may dispose of its state and relink the list. The caller repeats until the result is
    // false.
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    bool any = false;
    for (ALLink* l = D_800243E4.next; l != nullptr; l = l->next) {
        auto* s = reinterpret_cast<ALSoundState*>(l);
        for (int kind = 0; kind < 3 && s->keptKinds != 0; kind++) {
            const u8 bit = static_cast<u8>(1u << kind);
            if (!(s->keptKinds & bit)) {
                continue;
            }
            // The sign of the wrapped difference tells whether the due time is still ahead, which
            // also works across a wrap of the clock.
            if ((s->keptTimed & bit) && wrapSub(g_sndPlayer.curTime, s->keptDue[kind]) < 0) {
                any = true;
                continue;
            }
            s->keptKinds &= static_cast<u8>(~bit);
            s->keptTimed &= static_cast<u8>(~bit);
            *state = s;
            *type = kKeptTypes[kind];
            osSetIntMask(im);
            return true;
        }
    }
    // Reached only after a walk over the whole list, so the flag stays set exactly when some timed
    // request is still waiting.
    __atomic_store_n(&s_keptAny, any, __ATOMIC_RELAXED);
    osSetIntMask(im);
    return false;
}

ALKeyMap* keyMap(const ALSoundState* s) {
    return s->sound->keyMap;
}
ALEnvelope* env(const ALSoundState* s) {
    return s->sound->envelope;
}
// The low six bits of keyMin are the volume slot, 0 to 63. The top two bits belong to the number
// of the next sound in the chain, see sndPlaySfx.
s32 slotOf(const ALSoundState* s) {
    return keyMap(s)->keyMin & 0x3F;
}

// Multiplies the slot, sound, sample and envelope volumes. 16129 is 127 × 127, which takes the two
// 7-bit factors out again. With everything at its maximum: 32767 × 127 × 127 / 16129 = 32767,
// times slot 32767 / 32767, minus 1, gives 32766. A zero factor gives -1, which is raised to 0.
s16 voiceVolume(const ALSoundState* s, u8 level) {
    const s32 slot = slotOf(s);
    // Six bits can name a slot past the end of the table; such a sound is silent.
    const s32 slotVol = slot < SND_SLOT_COUNT ? g_sndSfxSlotVolume[slot] : 0;
    const s32 v = slotVol * (s->vol * s->sound->sampleVolume * level / 16129) / 32767 - 1;
    return static_cast<s16>(v < 0 ? 0 : v);
}
// Both pans are centred on 64, so one 64 is taken off: 64 and 64 give 64, while 100 and 100 give
// 136, held at 127.
u8 voicePan(const ALSoundState* s) {
    s32 p = s->pan + s->sound->samplePan - 64;
    return static_cast<u8>(p < 0 ? 0 : p > 127 ? 127 : p);
}
// The low four bits of keyMax are the sound's own effect amount; its upper four are start flags.
// Amounts 3 and 2 give 40, and 15 and 1 give 128, held at 127.
u8 voiceFx(const ALSoundState* s) {
    const s32 f = ((keyMap(s)->keyMax & 15) + s->fxMix) * 8;
    return static_cast<u8>(f > 127 ? 127 : f);
}
// Envelope times shrink as the pitch rises, in step with the faster sample: 1000 us at a combined
// pitch of 2 becomes 500 us.
ALMicroTime scaledTime(ALMicroTime t, const ALSoundState* s) {
    return static_cast<ALMicroTime>(static_cast<f32>(t) / s->pitch_28 / s->pitch_2c);
}
ALMicroTime attackTime(const ALSoundState* s) {
    return static_cast<ALMicroTime>(static_cast<f32>(env(s)->attackTime) / s->pitch_2c / s->pitch_28);
}
ALMicroTime decayTime(const ALSoundState* s) {
    return scaledTime(env(s)->decayTime, s);
}
ALMicroTime releaseTime(const ALSoundState* s) {
    return scaledTime(env(s)->releaseTime, s);
}

// A loop count with all bits set repeats without end, so such a wave does not run out by itself.
bool endlessAdpcm(const ALSoundState* s) {
    const ALWaveTable* w = s->sound->wavetable;
    return w != nullptr && w->type == AL_ADPCM_WAVE && w->waveInfo.adpcmWave.loop != nullptr &&
           w->waveInfo.adpcmWave.loop->count == 0xFFFFFFFFu;
}
// True for the last part of a sound that loops without end, does not retrigger and has no caller's
// slot attached. It is asked when the voice starts and again when the expiry falls due, because
// flags can change in between.
bool expiryCandidate(const ALSoundState* s) {
    const u8 f = fl(s) & (SOUND_FLAG_FINAL_IN_SEQUENCE | SOUND_FLAG_LOOPED | SOUND_FLAG_RETRIGGER);
    return f == (SOUND_FLAG_FINAL_IN_SEQUENCE | SOUND_FLAG_LOOPED) && s->state == nullptr && endlessAdpcm(s);
}

// Takes every queued event of `state` whose type is in `mask` out of the queue; the events
// behind keep their times.
void sndRemoveEvents(ALEventQueue* evtq, ALSoundState* state, s32 mask) {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    ALLink* node = evtq->allocList.next;
    while (node != nullptr) {
        // Read before the unlink, since alLink reuses the node's links for the free list.
        ALLink* next = node->next;
        auto* item = reinterpret_cast<ALEventListItem*>(node);
        if (evState(&item->evt) == state && (item->evt.type & mask) != 0) {
            if (next != nullptr) {
                // Each delta counts from the event before it. With A at +10 and B at +5, B is due
                // at 15; taking A out makes B +15.
                reinterpret_cast<ALEventListItem*>(next)->delta += item->delta;
            }
            alUnlink(node);
            alLink(node, &evtq->freeList);
        }
        node = next;
    }
    osSetIntMask(im);
}

// Moves a state from the allocated list to the free list and cuts its tie to the caller. It does
// not stop the voice or take out queued events; sndDisposeSound does both around it.
void sndUnlinkClearSound(ALSoundState* s) {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    ALLink* n = &s->link;
    // The sentinel's next is the newest state and its prev the oldest.
    if (D_800243E4.next == n) {
        D_800243E4.next = n->next;
    }
    if (D_800243E4.prev == n) {
        // When the only state goes, its prev is the sentinel itself, and the oldest entry becomes
        // null to mark the list as empty.
        D_800243E4.prev = n->prev != &D_800243E4 ? n->prev : nullptr;
    }
    if (n->next != nullptr) {
        n->next->prev = n->prev;
    }
    if (n->prev != nullptr && n->prev != &D_800243E4) {
        n->prev->next = n->next;
    }
    if (D_800243E4.next != nullptr) {
        D_800243E4.next->prev = &D_800243E4;
    }
    n->prev = nullptr;
    n->next = reinterpret_cast<ALLink*>(g_sndPlayerSoundStatePtr);
    g_sndPlayerSoundStatePtr = s;
    // The flag shows that play counted a voice for this state, so the count goes down only for
    // states that raised it.
    if (fl(s) & SOUND_FLAG_PLAYING) {
        g_sndAllocatedVoicesCount--;
    }
    psSet(s, SOUND_STATE_NONE);
    s->keptKinds = 0;
    s->keptTimed = 0;
    // The slot is cleared only if it still names this state. A retrigger or another request may
    // have put a newer sound there, and its handle has to survive.
    if (s->state != nullptr && *s->state == s) {
        *s->state = nullptr;
    }
    s->state = nullptr;
    osSetIntMask(im);
}

// Ends a sound at once, whatever its playing state. The voice goes by the flag, because a stopping
// or preempted state still holds one. The state's queued events go too, since a leftover would act
// on the next sound that gets the state.
void sndDisposeSound(ALSoundState* s) {
    if (fl(s) & SOUND_FLAG_PLAYING) {
        alSynStopVoice(g_sndPlayer.drvr, &s->voice);
        alSynFreeVoice(g_sndPlayer.drvr, &s->voice);
        if (traceOn()) {
            qfTracePrintf(kTraceFile, "[VOICE-] sound=%p state=%p flags=%d count=%d\n",
                          static_cast<void*>(s->sound), static_cast<void*>(s), fl(s),
                          g_sndAllocatedVoicesCount - 1);
        }
    }
    sndUnlinkClearSound(s);
    s->sound = nullptr;
    sndRemoveEvents(&g_sndPlayer.evtq, s, kAllTypes);
}

// Takes the first free state, puts it at the head of the allocated list and fills it in from the
// sound's key map and envelope. Returns null when no state is free. No voice is taken here; that
// waits for the play event.
ALSoundState* sndSetupSound(ALSound* sound) {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    ALSoundState* s = g_sndPlayerSoundStatePtr;
    if (s == nullptr) {
        osSetIntMask(im);
        return nullptr;
    }
    g_sndPlayerSoundStatePtr = reinterpret_cast<ALSoundState*>(s->link.next);
    // At the head of the allocated list: newest first along next.
    ALLink* newest = D_800243E4.next;
    s->link.next = newest;
    s->link.prev = &D_800243E4;
    if (newest != nullptr) {
        newest->prev = &s->link;
    } else {
        D_800243E4.prev = &s->link;
    }
    D_800243E4.next = &s->link;

    const ALKeyMap* km = sound->keyMap;
    // A decay time of -1 marks a sound that holds its level until it is told to stop.
    const bool looped = sound->envelope->decayTime == -1;
    psSet(s, SOUND_STATE_INIT);
    // Tries left for getting a voice; noVoice counts it down.
    s->unk38 = 2;
    s->sound = sound;
    s->pitch_2c = 1.0f;
    s->priority = static_cast<u8>(0x40 + (looped ? 1 : 0));
    s->state = nullptr;
    // Overwrites the whole byte, so no flag of the state's previous sound remains. The lower half
    // of keyMax is left out because it is the effect amount.
    flSet(s, km->keyMax & 0xF0);
    // With a pitch slide, detune is the size of each slide step, so it stays out of the start
    // pitch. Key 60 gives ratio 1 and key 72 gives 1200 cents, ratio 2. Without a slide, key 60
    // and detune 25 give 25 cents.
    if (fl(s) & SOUND_FLAG_PITCH_SLIDE) {
        s->pitch_28 = alCents2Ratio((km->keyBase - 60) * 100);
    } else {
        s->pitch_28 = alCents2Ratio(km->keyBase * 100 + km->detune - 6000);
    }
    if (looped) {
        flOr(s, SOUND_FLAG_LOOPED);
    }
    s->pan = 64;
    s->fxMix = 0;
    s->vol = 0x7FFF;
    s->keptKinds = 0;
    s->keptTimed = 0;
    osSetIntMask(im);
    return s;
}

// Fades the voice to zero over the release time and lets an end event dispose of the state
// afterwards. Used only for a state that is playing.
void release(ALSoundState* s) {
    // A decay event still waiting would set the volume to the decay level again in the middle of
    // the fade.
    sndRemoveEvents(&g_sndPlayer.evtq, s, AL_SNDP_DECAY_EVT);
    const ALMicroTime t = releaseTime(s);
    alSynSetVol(g_sndPlayer.drvr, &s->voice, 0, t);
    // With nothing to fade, the state goes at once; it must not be touched after that, hence the
    // return.
    if (t == 0) {
        sndDisposeSound(s);
        return;
    }
    post(s, AL_SNDP_END_EVT, 0, t);
    // From here on stopOrDispose leaves the state alone, so a second stop does not restart the
    // fade or queue another end.
    psSet(s, SOUND_STATE_STOPPING);
    if (traceOn()) {
        qfTracePrintf(kTraceFile, "[STOP-EVT] type=%d state=%p playingState=%d deltaUs=%d\n", AL_SNDP_END_EVT,
                      static_cast<void*>(s), ps(s), t);
    }
}

// A state still waiting for a voice has nothing to fade and is disposed of directly. Stopping and
// preempted states are skipped, because their end is already on its way.
void stopOrDispose(ALSoundState* s) {
    if (ps(s) == SOUND_STATE_PLAYING) {
        release(s);
    } else if (ps(s) == SOUND_STATE_INIT || ps(s) == SOUND_STATE_WAIT_VOICE) {
        sndDisposeSound(s);
    }
}

void dropSound(ALSoundState* s, const char* site) {
    if (traceOn()) {
        qfTracePrintf(kTraceFile, "[D207-DROP] site=%s state=%p prio=%d flags=%d count=%d/%d\n", site,
                      static_cast<void*>(s), s->priority, fl(s), g_sndAllocatedVoicesCount,
                      g_sndPlayer.maxSounds);
    }
    sndDisposeSound(s);
}

// Decides what happens to a sound that got no voice: try again later, give up, or end an older
// sound and take its place.
void noVoice(ALSoundState* s, const ALEvent* e, bool belowLimit) {
    // Looped and retriggering sounds keep waiting whatever the count. Others start at 2, wait at 2
    // and at 1, and reach the code below at the third failure, about 67 ms after the first.
    if ((fl(s) & (SOUND_FLAG_LOOPED | SOUND_FLAG_RETRIGGER)) || s->unk38 > 0) {
        s->unk38--;
        psSet(s, SOUND_STATE_WAIT_VOICE);
        ALEvent again = *e;
        postKeepingRoom(&again, kStepUs);
        return;
    }
    // Below the player's own limit it was the synthesizer that had no voice to give, so the sound
    // is dropped without ending another effect.
    if (belowLimit) {
        dropSound(s, "no-limit");
        return;
    }
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    if (D_800243E4.prev == nullptr) {
        osSetIntMask(im);
        const char* v = getenv("QF_D305");
        if (v != nullptr && v[0] != '\0') {
            fprintf(stderr,
                    "D305: sndHandleEvent preempt-scan found D_800243E4 empty while limitReached was set -- "
                    "pool/list desync, scan skipped\n");
        }
        dropSound(s, "preempt-scan");
        return;
    }
    ALSoundState* victim = nullptr;
    // Goes from the oldest state towards the newest and takes the first that qualifies.
    for (ALLink* l = D_800243E4.prev; l != nullptr && l != &D_800243E4; l = l->prev) {
        auto* c = reinterpret_cast<ALSoundState*>(l);
        // A preempted state is already making room for another sound. One that is merely fading
        // may still be chosen; its earlier end event then disposes of it and removes the later
        // one.
        if (!(fl(c) & SOUND_FLAG_PLAYING) || ps(c) == SOUND_STATE_PREEMPT) {
            continue;
        }
        const u8 lr = fl(c) & (SOUND_FLAG_LOOPED | SOUND_FLAG_RETRIGGER);
        // One-shot sounds may be cut off, and so may loops without an owner's slot. Retriggering
        // sounds and loops that a caller can still control are passed over.
        if (lr == 0 || (lr == SOUND_FLAG_LOOPED && c->state == nullptr)) {
            victim = c;
            break;
        }
    }
    osSetIntMask(im);
    if (victim == nullptr) {
        dropSound(s, "preempt-scan");
        return;
    }
    // The order of the two times matters: the victim's end comes after 1000 us and frees its voice
    // and its place in the count, and the new sound tries again at 1001 us.
    post(victim, AL_SNDP_END_EVT, 0, kPreemptUs);
    psSet(victim, SOUND_STATE_PREEMPT);
    alSynSetVol(g_sndPlayer.drvr, &victim->voice, 0, kPreemptUs);
    // The waiting sound gets its two tries back, in case another sound takes the freed voice
    // first.
    s->unk38 = 2;
    ALEvent again = *e;
    postKeepingRoom(&again, kPreemptUs + 1);
}

void play(ALSoundState* s, const ALEvent* e) {
    // Play events are repeated while a sound waits for a voice, so one that arrives when the sound
    // already plays or is ending must not take a second voice.
    if (ps(s) != SOUND_STATE_INIT && ps(s) != SOUND_STATE_WAIT_VOICE) {
        return;
    }
    const bool belowLimit = g_sndAllocatedVoicesCount < g_sndPlayer.maxSounds;
    bool got = false;
    // A retriggering sound may ask for a voice beyond maxSounds; the others stop at the limit.
    if (belowLimit || (fl(s) & SOUND_FLAG_RETRIGGER)) {
        ALVoiceConfig vc{};
        vc.priority = s->priority;
        vc.fxBus = 0;
        vc.unityPitch = 0;
        got = alSynAllocVoice(g_sndPlayer.drvr, &s->voice, &vc) != 0;
    }
    if (!got) {
        noVoice(s, e, belowLimit);
        return;
    }
    // Flag and count go up together once the voice is held; disposal relies on the flag to free
    // the voice and lower the count.
    flOr(s, SOUND_FLAG_PLAYING);
    alSynStartVoice(g_sndPlayer.drvr, &s->voice, s->sound->wavetable);
    psSet(s, SOUND_STATE_PLAYING);
    g_sndAllocatedVoicesCount++;
    if (traceOn()) {
        qfTracePrintf(kTraceFile, "[VOICE+] sound=%p state=%p flags=%d count=%d\n",
                      static_cast<void*>(s->sound), static_cast<void*>(s), fl(s), g_sndAllocatedVoicesCount);
    }
    if (expiryCandidate(s)) {
        post(s, AL_SNDP_UNUSED_13_EVT, 0, kExpiryUs);
        if (traceOn()) {
            qfTracePrintf(
                kTraceFile,
                "[EXPIRE] sound=%p state=%p delay=%dus fade=%dus (ownerless infinite loop; D202/M-66)\n",
                static_cast<void*>(s->sound), static_cast<void*>(s), kExpiryUs, kExpiryFadeUs);
        }
    }
    const ALMicroTime attack = attackTime(s);
    // Silence first, so that the ramp to the attack level starts from zero and not from a volume
    // left on the voice.
    alSynSetVol(g_sndPlayer.drvr, &s->voice, 0, 0);
    alSynSetVol(g_sndPlayer.drvr, &s->voice, voiceVolume(s, env(s)->attackVolume), attack);
    alSynSetPan(g_sndPlayer.drvr, &s->voice, voicePan(s));
    alSynSetPitch(g_sndPlayer.drvr, &s->voice, s->pitch_2c * s->pitch_28);
    alSynSetFXMix(g_sndPlayer.drvr, &s->voice, voiceFx(s));
    // Due when the attack ramp ends; it carries the envelope on to its next stage.
    post(s, AL_SNDP_DECAY_EVT, 0, attack);
}

// One event for one state; true when it continues down the chain.
void handleOne(ALSoundState* s, ALEvent* e) {
    switch (e->type) {
    case AL_SNDP_PLAY_EVT:
        play(s, e);
        break;
    case AL_SNDP_DECAY_EVT:
        // A looped sound stays at its attack level: it gets no decay and no timed stop, and plays
        // on until some other event ends it.
        if (!(fl(s) & SOUND_FLAG_LOOPED)) {
            const ALMicroTime t = decayTime(s);
            alSynSetVol(g_sndPlayer.drvr, &s->voice, voiceVolume(s, env(s)->decayVolume), t);
            // Stops the sound when the decay ramp is over. The release fade comes after that.
            post(s, AL_SNDP_STOP_EVT, 0, t);
            if (fl(s) & SOUND_FLAG_PITCH_SLIDE) {
                // First step of the slide; the pitch event below then posts itself again every
                // 33333 us while the sound plays. A detune of 100 cents multiplies the pitch by
                // about 1.059 each time: 1, 1.059, 1.122.
                post(s, AL_SNDP_PITCH_EVT, fArg(alCents2Ratio(keyMap(s)->detune) * s->pitch_2c), kStepUs);
            }
        }
        break;
    case AL_SNDP_STOP_EVT:
        stopOrDispose(s);
        break;
    case AL_SNDP_UNKNOWN_12_EVT:
        // Arrives from a stop that was passed down the chain. One-shot parts are left to finish by
        // their own envelope; only looped parts, which would not end alone, are stopped.
        if (fl(s) & SOUND_FLAG_LOOPED) {
            stopOrDispose(s);
        }
        break;
    case AL_SNDP_DEACTIVATE_EVT:
        stopOrDispose(s);
        break;
    case AL_SNDP_END_EVT:
        sndDisposeSound(s);
        break;
    case AL_SNDP_VOL_EVT:
        // Kept even when the sound is not playing yet, so that play starts with the volume last
        // asked for; pan, effect amount and pitch work the same way.
        s->vol = static_cast<s16>(evArg(e));
        if (traceOn()) {
            qfTracePrintf(kTraceFile, "[VOL] t=%llu state=%p rawVol=%d playing=%d\n",
                          static_cast<unsigned long long>(g_sndPlayer.curTime), static_cast<void*>(s), s->vol,
                          ps(s) == SOUND_STATE_PLAYING);
        }
        if (ps(s) == SOUND_STATE_PLAYING) {
            alSynSetVol(g_sndPlayer.drvr, &s->voice, voiceVolume(s, env(s)->decayVolume), 1000);
        }
        break;
    case AL_SNDP_PAN_EVT:
        s->pan = static_cast<u8>(evArg(e));
        if (ps(s) == SOUND_STATE_PLAYING) {
            alSynSetPan(g_sndPlayer.drvr, &s->voice, voicePan(s));
        }
        break;
    case AL_SNDP_FX_EVT:
        s->fxMix = static_cast<u8>(evArg(e));
        if (ps(s) == SOUND_STATE_PLAYING) {
            alSynSetFXMix(g_sndPlayer.drvr, &s->voice, voiceFx(s));
        }
        break;
    case AL_SNDP_PITCH_EVT:
        s->pitch_2c = evArgF(e);
        if (ps(s) == SOUND_STATE_PLAYING) {
            alSynSetPitch(g_sndPlayer.drvr, &s->voice, s->pitch_2c * s->pitch_28);
            if (fl(s) & SOUND_FLAG_PITCH_SLIDE) {
                post(s, AL_SNDP_PITCH_EVT, fArg(alCents2Ratio(keyMap(s)->detune) * s->pitch_2c), kStepUs);
            }
        }
        break;
    case AL_SNDP_RELEASE_EVT:
        if (ps(s) == SOUND_STATE_PLAYING) {
            // Does not end the sound. It works out the volume again and glides to it over the
            // release time, which is how a change of slot volume reaches a playing voice.
            alSynSetVol(g_sndPlayer.drvr, &s->voice, voiceVolume(s, env(s)->decayVolume), releaseTime(s));
        }
        break;
    case AL_SNDP_PLAY_SFX_EVT:
        // Starts the repeating part and what follows it as a new sound with the same slot.
        // Clearing the flag on this state beforehand is what breaks the repeat.
        if (fl(s) & SOUND_FLAG_RETRIGGER) {
            sndPlaySfx(static_cast<ALBankAlt_s*>(e->msg.words[2]), static_cast<s16>(evArg(e)), s->state);
        }
        break;
    case AL_SNDP_UNUSED_13_EVT:
        // By now the sound may have stopped or changed its flags, so both conditions are checked
        // again before it is faded out.
        if (ps(s) == SOUND_STATE_PLAYING && expiryCandidate(s)) {
            alSynSetVol(g_sndPlayer.drvr, &s->voice, 0, kExpiryFadeUs);
            post(s, AL_SNDP_END_EVT, 0, kExpiryFadeUs);
            psSet(s, SOUND_STATE_STOPPING);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Applies an event to its state and, for the chained types, to the other parts of the same sound.
// Parts A, B and C are set up in that order, so the list runs C, B, A and then older sounds, and
// the caller's handle is C, the one marked as final.
void sndHandleEvent(ALSndPlayer* /*sndp*/, ALEvent* event) {
    ALSoundState* s = evState(event);
    // The state was disposed of after the event had been taken off the queue; nothing is left to
    // act on.
    if (s == nullptr || s->sound == nullptr) {
        return;
    }
    // A copy, because the loop below rewrites the type and the state, and the caller's event is
    // the player's own nextEvent.
    ALEvent e = *event;
    for (;;) {
        // Read before the event is handled: disposing of the state turns its next into a free-list
        // link.
        ALSoundState* n = reinterpret_cast<ALSoundState*>(s->link.next);
        if (traceOn()) {
            qfTracePrintf(kTraceFile, "[EVT] t=%llu type=%d state=%p\n",
                          static_cast<unsigned long long>(g_sndPlayer.curTime), e.type,
                          static_cast<void*>(s));
        }
        handleOne(s, &e);
        // A neighbour with the final flag is the last part of an older sound, so the walk ends
        // before it.
        if ((e.type & kChainedTypes) == 0 || n == nullptr || (fl(n) & SOUND_FLAG_FINAL_IN_SEQUENCE) ||
            n->sound == nullptr) {
            return;
        }
        // Only the state that was addressed gets the full stop; the parts after it get the form
        // that acts on looped sounds alone.
        if (e.type == AL_SNDP_STOP_EVT) {
            e.type = AL_SNDP_UNKNOWN_12_EVT;
        }
        e.msg.words[0] = n;
        s = n;
    }
}

// Called by the synthesizer when the previously fetched event is due. It handles that event and
// those due at the same moment, and returns the microseconds until it wants to be called again.
ALMicroTime sndPlayerVoiceHandler(void* node) {
    auto* sndp = static_cast<ALSndPlayer*>(static_cast<ALPlayer*>(node)->clientData);
    if (__atomic_load_n(&s_keptAny, __ATOMIC_RELAXED)) {
        ALSoundState* s = nullptr;
        s16 type = 0;
        while (takeDueKept(&s, &type)) {
            ALEvent e = makeEvent(type, s, 0);
            sndHandleEvent(sndp, &e);
        }
    }
    ALMicroTime delta = 0;
    do {
        // The wake-up has no work of its own; it only queues itself for the next period, so that
        // the handler keeps running and notices new requests.
        if (sndp->nextEvent.type == AL_SNDP_API_EVT) {
            ALEvent api = makeEvent(AL_SNDP_API_EVT, nullptr, 0);
            alEvtqPostEvent(&sndp->evtq, &api, sndp->frameTime);
        } else {
            sndHandleEvent(sndp, &sndp->nextEvent);
        }
        delta = alEvtqNextEvent(&sndp->evtq, &sndp->nextEvent);
        if (sndp->nextEvent.type == -1) {
            // Only a dropped post can empty the queue: wake up again after a frame.
            ALEvent api = makeEvent(AL_SNDP_API_EVT, nullptr, 0);
            alEvtqPostEvent(&sndp->evtq, &api, sndp->frameTime);
            delta = alEvtqNextEvent(&sndp->evtq, &sndp->nextEvent);
            // Even the wake-up could not be queued, so one is made up in place and the player
            // still returns after a normal period.
            if (sndp->nextEvent.type == -1) {
                sndp->nextEvent.type = AL_SNDP_API_EVT;
                delta = sndp->frameTime;
            }
        }
    } while (delta == 0);
    sndp->nextDelta = delta;
    // The clock wraps after about 36 minutes of play.
    sndp->curTime = wrapAdd(sndp->curTime, delta);
    return delta;
}

// Builds the player from the audio heap and registers it with the synthesizer, which has to exist
// already because its driver is taken from alGlobals.
void sndNewPlayerInit(ALSeqpSfxConfig* c) {
    ALSndPlayer* p = &g_sndPlayer;
    g_sndPlayerPtr = p;
    p->target = 0;
    p->frameTime = kApiPeriod;
    p->maxSounds = c->maxSounds;
    p->curTime = 0;
    p->sndState = static_cast<ALSoundState*>(alHeapAlloc(c->heap, c->maxStates, sizeof(ALSoundState)));
    auto* items = static_cast<ALEventListItem*>(alHeapAlloc(c->heap, c->maxEvents, sizeof(ALEventListItem)));
    g_sndSfxSlotNaturalVolume = static_cast<u16*>(alHeapAlloc(c->heap, SND_SLOT_COUNT, sizeof(u16)));
    g_sndSfxSlotVolume = static_cast<s16*>(alHeapAlloc(c->heap, SND_SLOT_COUNT, sizeof(s16)));
    if (p->sndState == nullptr || items == nullptr || g_sndSfxSlotNaturalVolume == nullptr ||
        g_sndSfxSlotVolume == nullptr) {
        sysLogPrintf(LOG_ERROR, "snd: audio heap exhausted, sound effects off");
        // A null sndState is the mark for "no sound effects"; sndPlaySfx tests it before doing
        // anything else.
        p->sndState = nullptr;
        g_sndPlayerSoundStatePtr = nullptr;
        return;
    }
    alEvtqNew(&p->evtq, items, c->maxEvents);
    std::memset(p->sndState, 0, sizeof(ALSoundState) * static_cast<size_t>(c->maxStates));
    for (s32 i = 0; i < c->maxStates; i++) {
        // Chains the states in array order; the last one ends the free list.
        p->sndState[i].link.next = i + 1 < c->maxStates ? &p->sndState[i + 1].link : nullptr;
    }
    g_sndPlayerSoundStatePtr = &p->sndState[0];
    __atomic_store_n(&s_keptAny, false, __ATOMIC_RELAXED);
    D_800243E4.next = D_800243E4.prev = nullptr;
    g_sndAllocatedVoicesCount = 0;
    g_sndSfxVolumeScale = 1.0f;
    for (s32 i = 0; i < SND_SLOT_COUNT; i++) {
        g_sndSfxSlotNaturalVolume[i] = 0x7FFF;
        g_sndSfxSlotVolume[i] = 0x7FFF;
    }
    p->node = {};
    p->node.clientData = p;
    p->node.handler = sndPlayerVoiceHandler;
    p->drvr = &alGlobals->drvr;
    alSynAddPlayer(p->drvr, &p->node);
    ALEvent api = makeEvent(AL_SNDP_API_EVT, nullptr, 0);
    alEvtqPostEvent(&p->evtq, &api, p->frameTime);
    // The handler begins with nextEvent, so the first wake-up is fetched here before the
    // synthesizer makes its first call.
    p->nextDelta = alEvtqNextEvent(&p->evtq, &p->nextEvent);
}

// Sets up every part of a sound effect and queues their starts; no voice is taken yet. Sound
// numbers count from 1, and 0 means no sound. A given slot must stay valid while the sound lives,
// because disposal may write null through it.
ALSoundState* sndPlaySfx(ALBankAlt_s* bank, s16 soundIndex, ALSoundState** slot) {
    if (g_sndBootswitchSound || soundIndex == 0 || g_sndPlayer.sndState == nullptr) {
        return nullptr;
    }
    if (bank == nullptr || bank->instCount < 1 || bank->instArray[0] == nullptr) {
        return nullptr;
    }
    const auto* inst = reinterpret_cast<const ALInstrument*>(bank->instArray[0]);
    ALMicroTime delay = 0;
    ALMicroTime retrigDelay = 0;
    s32 retrigIndex = 0;
    ALSoundState* last = nullptr;
    s32 index = soundIndex;
    for (;;) {
        if (index < 1 || index > inst->soundCount) {
            return nullptr;
        }
        ALSound* sound = bank->instArray[0]->soundArray[index - 1];
        if (sound == nullptr || sound->keyMap == nullptr || sound->envelope == nullptr) {
            return nullptr;
        }
        const ALKeyMap* km = sound->keyMap;
        if (traceOn()) {
            const ALWaveTable* w = sound->wavetable;
            qfTracePrintf(kTraceFile,
                          "[AUDIOTRACE] dumppos=%llu sndPlaySfx: bank=%p soundIndex=%d -> sound=%p keyMap=%p "
                          "wavetable=%p base=%p len=%d type=%d flags=%d book=%p\n",
                          static_cast<unsigned long long>(audioDumpBytePos()), static_cast<void*>(bank),
                          index, static_cast<void*>(sound), static_cast<const void*>(km),
                          static_cast<const void*>(w), w ? static_cast<void*>(w->base) : nullptr,
                          w ? w->len : 0, w ? w->type : 0, w ? w->flags : 0,
                          w ? static_cast<void*>(w->waveInfo.adpcmWave.book) : nullptr);
        }
        if (traceOn()) {
            const ALWaveTable* w = sound->wavetable;
            const ALEnvelope* e = sound->envelope;
            if (w != nullptr) {
                const bool adpcm = w->type == AL_ADPCM_WAVE;
                const void* loop = adpcm ? static_cast<const void*>(w->waveInfo.adpcmWave.loop)
                                         : static_cast<const void*>(w->waveInfo.rawWave.loop);
                const u32* l = static_cast<const u32*>(loop); // start, end, count lead both loop kinds
                qfTracePrintf(
                    kTraceFile, "[WAVELOOP] soundIndex=%d wave=%p len=%d loop=%p start=%d end=%d count=%d\n",
                    index, static_cast<const void*>(w), w->len, loop, l ? static_cast<s32>(l[0]) : 0,
                    l ? static_cast<s32>(l[1]) : 0, l ? static_cast<s32>(l[2]) : 0);
            }
            qfTracePrintf(kTraceFile,
                          "[ENVELOPE] soundIndex=%d env=%p attack=%d decay=%d release=%d aVol=%u dVol=%u\n",
                          index, static_cast<const void*>(e), e->attackTime, e->decayTime, e->releaseTime,
                          e->attackVolume, e->decayVolume);
        }
        ALSoundState* s = sndSetupSound(sound);
        // Without a free state the chain ends here, and the parts set up so far still play.
        if (s == nullptr) {
            break;
        }
        // velocityMax is a delay in steps of 33333 us: 3 gives 99999 us.
        const ALMicroTime p = km->velocityMax * kStepUs;
        // Here velocityMax is the repeat period, not a start delay, so the part starts after the
        // summed delays of the earlier parts. The flag moves from this state to the last one,
        // where the repeat event is posted and where the caller's handle points.
        if (fl(s) & SOUND_FLAG_RETRIGGER) {
            flAnd(s, static_cast<u8>(~SOUND_FLAG_RETRIGGER));
            post(s, AL_SNDP_PLAY_EVT, 0, delay + 1);
            retrigDelay = p + 1;
            retrigIndex = index;
        } else {
            post(s, AL_SNDP_PLAY_EVT, 0, p + 1);
        }
        if (traceOn()) {
            qfTracePrintf(
                kTraceFile,
                "[AUDIOTRACE] sndPlaySfx: t=%llu soundIndex=%d -> newState=%p wavetable=%p flags=%d "
                "keyMap=%p velMin(next)=%d velMax(period)=%d keyMin=0x%02x keyMax=0x%02x keyBase=%d "
                "detune=%d retrig=%d deltaLoopUs=%d\n",
                static_cast<unsigned long long>(g_sndPlayer.curTime), index, static_cast<void*>(s),
                static_cast<void*>(sound->wavetable), fl(s), static_cast<const void*>(km), km->velocityMin,
                km->velocityMax, km->keyMin, km->keyMax, km->keyBase, km->detune, retrigIndex, retrigDelay);
        }
        last = s;
        delay += p;
        // Number of the next part, with the top two bits of keyMin as its bits 8 and 9.
        // velocityMin 5 and keyMin 0x42 give 5 + 0x40 × 4 = 261, and the remaining bits of keyMin
        // give slot 2. Zero ends the chain.
        const s32 next = km->velocityMin + (km->keyMin & 0xC0) * 4;
        if (next == 0) {
            break;
        }
        index = next;
    }
    if (last == nullptr) {
        if (slot != nullptr) {
            *slot = nullptr;
        }
        return nullptr;
    }
    last->state = slot;
    flOr(last, SOUND_FLAG_FINAL_IN_SEQUENCE);
    if (retrigIndex != 0) {
        flOr(last, SOUND_FLAG_FINAL_IN_SEQUENCE | SOUND_FLAG_RETRIGGER);
        // Asks for the chain to be started again from the repeating part; the bank goes along
        // because the handler has no other record of it.
        post(last, AL_SNDP_PLAY_SFX_EVT, retrigIndex, retrigDelay, bank);
        if (traceOn()) {
            qfTracePrintf(kTraceFile,
                          "[AUDIOTRACE] RETRIGGER-POST: state=%p soundIndex=%d delayUs=%d (%.1f ms)\n",
                          static_cast<void*>(last), retrigIndex, retrigDelay, retrigDelay / 1000.0);
        }
    }
    if (traceOn()) {
        qfTracePrintf(kTraceFile, "[VOICES] allocated=%d / max=%d evtq=%d/64\n", g_sndAllocatedVoicesCount,
                      g_sndPlayer.maxSounds, queuedEvents());
    }
    if (slot != nullptr) {
        if (traceOn()) {
            // By its console address: a slot in the program's image moves with where it is loaded.
            qfTracePrintf(kTraceFile, "[SLOTWRITE] slot=0x%08x <- state=%p (was %p)\n", ConPTR(slot),
                          static_cast<void*>(last), static_cast<void*>(*slot));
        }
        *slot = last;
    }
    return last;
}

void sndDeactivate(ALSoundState* handle) {
    if (traceOn()) {
        qfTracePrintf(kTraceFile, "[AUDIOTRACE] sndDeactivate: state=%p (%s)\n", static_cast<void*>(handle),
                      handle != nullptr ? "non-null" : "NULL-noop");
    }
    if (handle == nullptr) {
        return;
    }
    // Cleared at once, not by the event, so a repeat that is already queued finds the flag gone
    // and starts nothing.
    flAnd(handle, static_cast<u8>(~SOUND_FLAG_RETRIGGER));
    post(handle, AL_SNDP_DEACTIVATE_EVT, 0, 0);
}

void sndDeactivateAllSfxByFlag(u8 flags) {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    for (ALLink* l = D_800243E4.next; l != nullptr; l = l->next) {
        auto* s = reinterpret_cast<ALSoundState*>(l);
        // A state has to carry all the given bits, not just one of them.
        if ((fl(s) & flags) == flags) {
            flAnd(s, static_cast<u8>(~SOUND_FLAG_RETRIGGER));
            post(s, AL_SNDP_DEACTIVATE_EVT, 0, 0);
        }
    }
    osSetIntMask(im);
}
void sndDeactivateAllSfxByFlag_1(void) {
    sndDeactivateAllSfxByFlag(1);
}
void sndDeactivateAllSfxByFlag_11(void) {
    // 17 is 0x11, the number in the function's name.
    sndDeactivateAllSfxByFlag(17);
}
void sndDeactivateAllSfxByFlag_3(void) {
    sndDeactivateAllSfxByFlag(3);
}

// Posts any event type without delay. For a pitch event the argument is the bit pattern of a
// float, not a number to be converted.
void sndCreatePostEvent(ALSoundState* handle, s16 type, s32 argument) {
    if (handle != nullptr) {
        post(handle, type, argument, 0);
    }
}

// Null gives 0, so a slot that disposal has cleared can be passed in as it is.
u8 sndGetPlayingState(ALSoundState* handle) {
    return handle != nullptr ? ps(handle) : 0;
}

void sndSetSfxSlotVolume(u8 slot, u16 volume) {
    if (slot >= SND_SLOT_COUNT || g_sndSfxSlotVolume == nullptr) {
        return;
    }
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    g_sndSfxSlotNaturalVolume[slot] = volume;
    // The scaled volume has to fit a signed 16-bit value. A volume of 16384 at scale 0.5 is stored
    // as 8192, while the natural volume stays 16384.
    g_sndSfxSlotVolume[slot] = static_cast<s16>(static_cast<s32>(volume * g_sndSfxVolumeScale));
    for (ALLink* l = D_800243E4.next; l != nullptr; l = l->next) {
        auto* s = reinterpret_cast<ALSoundState*>(l);
        if (s->sound != nullptr && slotOf(s) == slot) {
            // Tells sounds already playing in the slot to glide to the new volume; later ones read
            // the table when they start.
            post(s, AL_SNDP_RELEASE_EVT, 0, 0);
        }
    }
    osSetIntMask(im);
}

void sndApplyVolumeAllSfxSlot(u16 volume) {
    for (u8 i = 0; i < SND_SLOT_COUNT; i++) {
        sndSetSfxSlotVolume(i, volume);
    }
}

// Gives all slots the natural volume of slot 0 at the new scale, so volumes set for single slots
// are replaced. Before start-up only the scale is stored, and sndNewPlayerInit sets it back to 1.
void sndSetScalerApplyVolumeAllSfxSlot(f32 scale) {
    g_sndSfxVolumeScale = scale;
    if (g_sndSfxSlotNaturalVolume != nullptr) {
        sndApplyVolumeAllSfxSlot(g_sndSfxSlotNaturalVolume[0]);
    }
}

u16 sndGetSfxSlotNaturalVolume(u8 slot) {
    return g_sndSfxSlotNaturalVolume != nullptr && slot < SND_SLOT_COUNT ? g_sndSfxSlotNaturalVolume[slot]
                                                                         : 0;
}

u16 sndGetSfxSlotFirstNaturalVolume(void) {
    return sndGetSfxSlotNaturalVolume(0);
}

// Takes all the counts under one mask so that they belong to the same moment. The three voice
// counts are -1 while the player has no driver.
void sndD322PoolSummary(s32* sfxCount, s32* sfxMax, s32* evtqUsed, s32* pvFree, s32* pvLame, s32* pvAlloc) {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    *sfxCount = g_sndAllocatedVoicesCount;
    *sfxMax = g_sndPlayer.maxSounds;
    *evtqUsed = queuedEvents();
    auto count = [](const ALLink& head) {
        s32 c = 0;
        for (ALLink* l = head.next; l != nullptr; l = l->next) {
            c++;
        }
        return c;
    };
    if (g_sndPlayer.drvr != nullptr) {
        *pvFree = count(g_sndPlayer.drvr->pFreeList);
        *pvLame = count(g_sndPlayer.drvr->pLameList);
        *pvAlloc = count(g_sndPlayer.drvr->pAllocList);
    } else {
        *pvFree = *pvLame = *pvAlloc = -1;
    }
    osSetIntMask(im);
}

// The priority is read when play asks for a voice, so a change after that does not reach the voice
// already held.
void sndSetPriority(ALSoundState* handle, u8 priority) {
    if (handle != nullptr) {
        handle->priority = priority;
    }
}

// Queues one slide step for the sound. If the sound has the slide flag, the pitch event then
// repeats by itself, which is also how a looped sound, which skips the decay step, can begin to
// slide.
void sndCreatePitchEvent(ALSoundState* handle) {
    if (handle != nullptr && handle->sound != nullptr) {
        post(handle, AL_SNDP_PITCH_EVT, fArg(alCents2Ratio(keyMap(handle)->detune) * handle->pitch_2c),
             kStepUs);
    }
}

// Walks both lists under one mask, so no state is counted twice or missed while moving between
// them.
void sndCountAllocList(s16* allocated, s16* free) {
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    s16 a = 0;
    s16 f = 0;
    for (ALLink* l = D_800243E4.next; l != nullptr; l = l->next) {
        a++;
    }
    for (ALSoundState* s = g_sndPlayerSoundStatePtr; s != nullptr;
         s = reinterpret_cast<ALSoundState*>(s->link.next)) {
        f++;
    }
    *allocated = a;
    *free = f;
    osSetIntMask(im);
}
