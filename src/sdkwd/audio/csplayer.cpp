// The compressed-sequence player.
#include "sdkwd/audio/csplayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PR/os.h"
#include "base/system.h"

namespace {

// The fade, in microseconds, for notes still sounding when the player is told to stop. Notes that
// already end within it keep their own release.
constexpr ALMicroTime kStopRampUs = 50000;
// Microseconds per tick while no sequence is set and there is no division to work from.
constexpr s32 kNoSeqUspt = 488;

// The environment is read once, on the first call, so changing the variable later has no effect.
// An empty value counts as off.
bool traceOn() {
    static const bool on = [] {
        const char* v = getenv("QF_AUDIOTRACE");
        return v != nullptr && v[0] != '\0';
    }();
    return on;
}

// The game thread polls `state` while the audio thread changes it.
void setState(ALCSPlayer* p, s32 state) {
    // Relaxed order covers this one value and publishes no other field, so a thread that reads the
    // state can conclude nothing from it about the rest of the player.
    __atomic_store_n(&p->state, state, __ATOMIC_RELAXED);
}

// The longest wait a queued event can have (AL_EVTQ_END itself means "after all the others").
constexpr s64 kLongestWait = AL_EVTQ_END - 1;

// A sequence's ticks (any u32) at the player's tempo, held to the longest wait.
ALMicroTime ticksToUs(u32 ticks, s32 uspt) {
    // Any u32 times an s32 fits in 64 bits; 0xFFFFFFFF ticks at 488 come to about 2.1e12
    // microseconds, which the clamp then cuts down.
    const s64 us = static_cast<s64>(ticks) * uspt;
    return static_cast<ALMicroTime>(us < 0 ? 0 : std::min(us, kLongestWait));
}

// Microseconds per tick for `usPerQuarter` at the sequence's division: at least 1, or a
// sequence whose tempo or division is out of all reason would never let time pass.
s32 usPerTick(f32 usPerQuarter, f32 qnpt) {
    const f32 uspt = usPerQuarter * qnpt;
    // The fraction is dropped: 500000 per quarter at 480 ticks to the quarter is 1041.67, kept as
    // 1041. A NaN fails the comparison and gives 1.
    return uspt >= 1.0f ? static_cast<s32>(uspt) : 1;
}

void post(ALCSPlayer* p, ALEvent* e, ALMicroTime delta) {
    alEvtqPostEvent(&p->evtq, e, delta);
}

// Puts the controllers at their starting values and leaves `instrument` to the caller. Pan 64 is
// the centre, and bendRange is in cents, so 200 is two semitones.
void resetChannel(ALChanState* c) {
    c->pan = 64;
    c->vol = 127;
    c->priority = 5;
    c->fxmix = 0;
    c->fxId = 0;
    c->sustain = 0;
    c->bendRange = 200;
    c->pitchBend = 1.0f;
}

// Starts each channel on the bank's first non-null instrument, and channel 9 on the percussion
// instrument if there is one. It also resets volume, pan and the other controllers, so a new bank
// or a new sequence undoes earlier channel changes.
void setChanFromBank(ALCSPlayer* p) {
    if (p->bank == nullptr) {
        return;
    }
    ALInstrument* first = nullptr;
    for (s32 i = 0; i < p->bank->instCount && first == nullptr; i++) {
        first = p->bank->instArray[i];
    }
    for (s32 c = 0; c < p->maxChannels; c++) {
        resetChannel(&p->chanState[c]);
        p->chanState[c].instrument = first;
    }
    if (p->bank->percussion != nullptr && p->maxChannels > 9) {
        resetChannel(&p->chanState[9]);
        p->chanState[9].instrument = p->bank->percussion;
    }
}

s16 voiceVol(ALCSPlayer* p, const ALVoiceState* vs) {
    // Two partial products keep the arithmetic within 32 bits. With the 7-bit factors at 127 and
    // the player volume at 0x7FFF, t1 is 32005, t2 is 32257 and the result is 31505, just under
    // the s16 limit.
    const u32 t1 = (u32{vs->tremelo} * vs->velocity * vs->envGain) >> 6;
    const u32 t2 = (u32{vs->sound->sampleVolume} * static_cast<u32>(static_cast<u16>(p->vol)) *
                    p->chanState[vs->channel].vol) >>
                   14;
    return static_cast<s16>((t1 * t2) >> 15);
}

// Both pans are centred on 64, so one 64 comes off the sum: 64 and 64 stay at 64, while 100 and
// 100 give 136, held to 127.
u8 voicePan(ALCSPlayer* p, const ALVoiceState* vs) {
    const s32 pan = p->chanState[vs->channel].pan + vs->sound->samplePan - 64;
    return static_cast<u8>(pan < 0 ? 0 : pan > 127 ? 127 : pan);
}

// Lets a volume change finish together with the envelope step in progress. A step that is already
// past gets a short 1000 microsecond ramp instead of a negative one.
ALMicroTime remainingEnv(ALCSPlayer* p, const ALVoiceState* vs) {
    const ALMicroTime t = wrapSub(vs->envEndTime, p->curTime);
    return t < 0 ? 1000 : t;
}

// A binary search with 1-based bounds. It needs soundArray sorted by key range, and by velocity
// range among sounds that share keys; with no match it returns null and noteOn plays nothing.
ALSound* lookupSound(ALInstrument* inst, u8 key, u8 vel) {
    if (inst == nullptr) {
        return nullptr;
    }
    s32 l = 1;
    s32 r = inst->soundCount;
    while (r >= l) {
        const s32 i = (l + r) / 2;
        ALSound* s = inst->soundArray[i - 1];
        const ALKeyMap* km = s->keyMap;
        if (key >= km->keyMin && key <= km->keyMax) {
            if (vel >= km->velocityMin && vel <= km->velocityMax) {
                return s;
            }
            if (vel < km->velocityMin) {
                r = i - 1;
            } else {
                l = i + 1;
            }
        } else if (key < km->keyMin) {
            r = i - 1;
        } else {
            l = i + 1;
        }
    }
    return nullptr;
}

// Takes out every queued event matching `match`, keeping the others' times.
template <typename F> void removeEvents(ALEventQueue* q, F match) {
    // The list is walked and relinked under a single mask, and `match` runs inside it, so it
    // should stay short.
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    ALLink* node = q->allocList.next;
    while (node != nullptr) {
        ALLink* next = node->next;
        auto* item = reinterpret_cast<ALEventListItem*>(node);
        if (match(item->evt)) {
            // Each delta counts from the entry before, so a removed entry's wait goes to its
            // successor: 10, 20, 30 without the middle one becomes 10, 50.
            if (next != nullptr) {
                ALMicroTime& d = reinterpret_cast<ALEventListItem*>(next)->delta;
                d = static_cast<ALMicroTime>(std::min<s64>(s64{d} + item->delta, kLongestWait));
            }
            alUnlink(node);
            alLink(node, &q->freeList);
        }
        node = next;
    }
    osSetIntMask(im);
}

// Fades the voice out over t microseconds and queues the note end that will free it. Until that
// event runs the voice stays on the allocated list, so callers may go on walking the list.
void releaseVoice(ALCSPlayer* p, ALVoiceState* vs, ALMicroTime t) {
    // A voice still in its attack has an envelope event queued. Left there, it could fire after
    // the voice was freed and reused, and push the new note into its decay too early.
    if (vs->envPhase == 0) {
        ALVoice* v = &vs->voice;
        removeEvents(&p->evtq,
                     [v](const ALEvent& e) { return e.type == AL_SEQP_ENV_EVT && e.msg.vol.voice == v; });
    }
    // With velocity and envGain at 0, voiceVol gives 0 for this voice whatever the channel or
    // player volume becomes during the fade.
    vs->velocity = 0;
    vs->envPhase = 3;
    vs->envGain = 0;
    vs->envEndTime = wrapAdd(p->curTime, t);
    alSynSetPriority(p->drvr, &vs->voice, 0);
    alSynSetVol(p->drvr, &vs->voice, 0, t);
    ALEvent e{};
    e.type = AL_NOTE_END_EVT;
    e.msg.note.voice = &vs->voice;
    post(p, &e, t);
}

// Moves a state from the singly linked allocated list to the front of the free list. The walk
// keeps `prev` so that the tail can step back; removing the sole entry leaves head and tail null.
void freeVoiceState(ALCSPlayer* p, ALVoiceState* vs) {
    ALVoiceState* prev = nullptr;
    for (ALVoiceState* c = p->vAllocHead; c != nullptr; prev = c, c = c->next) {
        if (c == vs) {
            if (prev != nullptr) {
                prev->next = c->next;
            } else {
                p->vAllocHead = c->next;
            }
            if (p->vAllocTail == c) {
                p->vAllocTail = prev;
            }
            break;
        }
    }
    vs->next = p->vFreeList;
    p->vFreeList = vs;
}

void endVoice(ALCSPlayer* p, ALVoiceState* vs) {
    // The driver's voice is part of the state, so it is stopped and given back before the state
    // can be handed to another note.
    alSynStopVoice(p->drvr, &vs->voice);
    alSynFreeVoice(p->drvr, &vs->voice);
    if (vs->flags != 0 && p->stopOsc != nullptr) {
        p->stopOsc(nullptr);
    }
    freeVoiceState(p, vs);
}

// Events carry the driver's voice; noteOn stores the way back to the player's own state in
// clientPrivate.
ALVoiceState* stateOf(ALVoice* v) {
    return static_cast<ALVoiceState*>(v->clientPrivate);
}

// `plain` decides which of the two sequence pointers counts. Check this before seqQnpt, which
// dereferences that pointer.
bool hasSeq(const ALCSPlayer* p) {
    return p->plain ? p->plainSeq != nullptr : p->target != nullptr;
}

f32 seqQnpt(const ALCSPlayer* p) {
    return p->plain ? p->plainSeq->qnpt : p->target->qnpt;
}

// Takes microseconds per quarter note. The old microseconds per tick are kept aside, because the
// queued note-offs have to be turned back into ticks before they can be timed anew.
void setTempo(ALCSPlayer* p, u32 tempo) {
    const s32 old = p->uspt;
    p->uspt = hasSeq(p) ? usPerTick(static_cast<f32>(tempo), seqQnpt(p)) : kNoSeqUspt;
    if (old <= 0) {
        return;
    }
    // Pending note-offs keep their place in ticks under the new tempo.
    ALEvent found[64];
    s64 at[64];
    s32 n = 0;
    const OSIntMask im = osSetIntMask(OS_IM_NONE);
    s64 t = 0; // queued times add up past the clock's range

    ALLink* node = p->evtq.allocList.next;
    while (node != nullptr) {
        ALLink* next = node->next;
        auto* item = reinterpret_cast<ALEventListItem*>(node);
        t += item->delta;
        // At most 64 note-offs are moved; further ones stay queued at their old times.
        if (item->evt.type == AL_CSP_NOTEOFF_EVT && n < 64) {
            found[n] = item->evt;
            at[n] = t;
            n++;
            if (next != nullptr) {
                ALMicroTime& d = reinterpret_cast<ALEventListItem*>(next)->delta;
                d = static_cast<ALMicroTime>(std::min<s64>(s64{d} + item->delta, kLongestWait));
            }
            // The successor has just taken over this wait, so it comes off the running time or it
            // would count twice. With waits of 10 and 20, t goes back to 0 and then reaches 30 at
            // the next entry.
            t -= item->delta;
            alUnlink(node);
            alLink(node, &p->evtq.freeList);
        }
        node = next;
    }
    osSetIntMask(im);
    for (s32 i = 0; i < n; i++) {
        const OSIntMask im2 = osSetIntMask(OS_IM_NONE);
        // A note-off 48000 microseconds away at 1000 per tick is 48 ticks; at 500 per tick it goes
        // back in at 24000.
        const s64 ticks = at[i] / old;
        post(p, &found[i], ticksToUs(ticks > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<u32>(ticks), p->uspt));
        osSetIntMask(im2);
    }
}

// Queues a reference to the next sequence event, timed by its delta at the current tempo. Handling
// that reference calls this again, so the sequence moves along as a chain with one link queued at
// a time. Leaving AL_PLAYING breaks the chain.
void postNextRef(ALCSPlayer* p) {
    if (p->state != AL_PLAYING || !hasSeq(p)) {
        return;
    }
    s32 delta = 0;
    if (p->plain ? __alSeqNextDelta(p->plainSeq, &delta) : __alCSeqNextDelta(p->target, &delta)) {
        ALEvent e{};
        e.type = AL_SEQ_REF_EVT;
        post(p, &e, ticksToUs(static_cast<u32>(delta), p->uspt));
    }
}

// Starts a note if the channel's instrument has a sound for the key and velocity and a voice state
// is free. Otherwise the note is dropped without a report.
void noteOn(ALCSPlayer* p, u8 c, u8 k, u8 v, u32 duration) {
    ALChanState* ch = &p->chanState[c];
    ALSound* sound = lookupSound(ch->instrument, k, v);
    if (sound == nullptr) {
        return;
    }
    ALVoiceState* vs = p->vFreeList;
    if (vs == nullptr) {
        return;
    }
    p->vFreeList = vs->next;
    vs->next = nullptr;
    // New voices join at the tail, so the list runs from oldest to newest and noteOff meets the
    // oldest note of a key first.
    if (p->vAllocTail != nullptr) {
        p->vAllocTail->next = vs;
    } else {
        p->vAllocHead = vs;
    }
    p->vAllocTail = vs;
    vs->channel = c;
    vs->key = k;
    vs->velocity = v;
    vs->sound = sound;
    vs->voice.clientPrivate = vs;
    ALVoiceConfig vc{};
    vc.priority = ch->priority;
    vc.fxBus = 0;
    vc.unityPitch = 0;
    alSynAllocVoice(p->drvr, &vs->voice, &vc);
    const ALKeyMap* km = sound->keyMap;
    const ALEnvelope* env = sound->envelope;
    // envPhase is 0 in the attack, 1 from the decay on and 3 in the release.
    vs->envPhase = 0;
    // phase is 0 for a held key, 2 for a held key with the sustain pedal down, 4 for a key let go
    // but kept sounding by the pedal, and 3 once released.
    vs->phase = ch->sustain > 63 ? 2 : 0;
    // In cents, 100 to the semitone: key 62 on a base of 60 with no detune is 200 cents, a ratio
    // of about 1.122. The bend is kept out of it and multiplied in separately.
    vs->pitch = alCents2Ratio(static_cast<s16>((k - km->keyBase) * 100 + km->detune));
    vs->envGain = env->attackVolume;
    vs->envEndTime = wrapAdd(p->curTime, env->attackTime);
    vs->vibrato = 1.0f;
    vs->tremelo = 127;
    vs->flags = 0;
    alSynStartVoiceParams(p->drvr, &vs->voice, sound->wavetable, vs->pitch * ch->pitchBend * vs->vibrato,
                          voiceVol(p, vs), voicePan(p, vs), ch->fxmix, env->attackTime);
    if (traceOn()) {
        qfTracePrintf("audiotrace.log", "[MUSICNOTE] csp=%p key=%d vel=%d\n", static_cast<void*>(p), k, v);
    }
    // Due when the attack ends. Its handler ramps to the decay volume, and no further envelope
    // step is queued, so the note holds that level until it is released.
    ALEvent e{};
    e.type = AL_SEQP_ENV_EVT;
    e.msg.vol.voice = &vs->voice;
    e.msg.vol.vol = env->decayVolume;
    e.msg.vol.delta = env->decayTime;
    post(p, &e, env->attackTime);
    // A compressed sequence gives the length with the note, so its end is queued here. Plain
    // sequences pass 0 and send a note-off of their own.
    if (duration != 0) {
        ALEvent off{};
        off.type = AL_CSP_NOTEOFF_EVT;
        off.msg.midi.status = static_cast<u8>(0x80 | c);
        off.msg.midi.byte1 = k;
        post(p, &off, ticksToUs(duration, p->uspt));
    }
}

// Ends the oldest matching note that is not already let go, so two notes on one key need two
// note-offs. With the pedal down the note is just marked, and controller 64 releases it later.
void noteOff(ALCSPlayer* p, u8 c, u8 k) {
    for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
        if (vs->channel == c && vs->key == k && vs->phase != 3 && vs->phase != 4) {
            if (vs->phase == 2) {
                vs->phase = 4;
            } else {
                vs->phase = 3;
                releaseVoice(p, vs, vs->sound->envelope->releaseTime);
            }
            return;
        }
    }
}

// Applies one channel message, with the kind in the status byte's high half and the channel in the
// low half. Channels beyond maxChannels are dropped before chanState is indexed.
void handleMidi(ALCSPlayer* p, const ALMIDIEvent& m) {
    const u8 c = m.status & 0x0F;
    const u8 k = m.byte1;
    const u8 v = m.byte2;
    if (c >= p->maxChannels) {
        return;
    }
    ALChanState* ch = &p->chanState[c];
    switch (m.status & 0xF0) {
    case 0x90:
        // In MIDI a note-on with velocity 0 is a note-off, hence the fall through.
        if (v != 0) {
            // Once a compressed player leaves AL_PLAYING it starts no more notes, though note-offs
            // still get through.
            if (p->state == AL_PLAYING || p->plain) {
                noteOn(p, c, k, v, p->plain ? 0 : m.duration);
            }
            break;
        }
        [[fallthrough]];
    case 0x80:
        noteOff(p, c, k);
        break;
    case 0xA0:
        for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
            if (vs->channel == c && vs->key == k) {
                vs->velocity = v;
                alSynSetVol(p->drvr, &vs->voice, voiceVol(p, vs), remainingEnv(p, vs));
                break;
            }
        }
        break;
    // Channel pressure has its value in the first data byte, so `k` is the new velocity here. It
    // goes to every voice on the channel, where key pressure stops at the first match.
    case 0xD0:
        for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
            if (vs->channel == c) {
                vs->velocity = k;
                alSynSetVol(p->drvr, &vs->voice, voiceVol(p, vs), remainingEnv(p, vs));
            }
        }
        break;
    case 0xB0:
        switch (k) {
        case 7:
            ch->vol = v;
            for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
                // Voices in release are passed over so that their fade runs on undisturbed.
                if (vs->channel == c && vs->envPhase != 3) {
                    alSynSetVol(p->drvr, &vs->voice, voiceVol(p, vs), remainingEnv(p, vs));
                }
            }
            break;
        case 10:
            ch->pan = v;
            for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
                if (vs->channel == c) {
                    alSynSetPan(p->drvr, &vs->voice, voicePan(p, vs));
                }
            }
            break;
        case 16:
            ch->priority = v;
            break;
        case 64:
            ch->sustain = v;
            for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
                if (vs->channel != c || vs->phase == 3) {
                    continue;
                }
                // Pedal up returns held notes to phase 0 and releases those whose key has already
                // come up; pedal down, 64 or more, marks the held ones.
                if (v <= 63) {
                    if (vs->phase == 2) {
                        vs->phase = 0;
                    } else if (vs->phase == 4) {
                        vs->phase = 3;
                        releaseVoice(p, vs, vs->sound->envelope->releaseTime);
                    }
                } else if (vs->phase == 0) {
                    vs->phase = 2;
                }
            }
            break;
        case 91:
            ch->fxmix = v;
            for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
                if (vs->channel == c) {
                    alSynSetFXMix(p->drvr, &vs->voice, v);
                }
            }
            break;
        default:
            break;
        }
        break;
    case 0xC0:
        // A program number past the end of the bank is ignored. An empty slot is stored all the
        // same: the channel's later notes then find no sound, while its volume, pan and priority
        // stay as they were.
        if (p->bank != nullptr && k < p->bank->instCount) {
            ALInstrument* inst = p->bank->instArray[k];
            ch->instrument = inst;
            if (inst != nullptr) {
                ch->pan = inst->pan;
                ch->vol = inst->volume;
                ch->priority = inst->priority;
                ch->bendRange = inst->bendRange;
            }
        }
        break;
    case 0xE0: {
        // The bend is 14 bits with 8192 at rest, `v` holding the high seven. With a range of 200,
        // v = 96 and k = 0 make 12288, 4096 above rest, so 100 cents. Multiplying before dividing
        // keeps the small steps.
        const s32 cents = ch->bendRange * ((v * 128 + k) - 8192) / 8192;
        ch->pitchBend = alCents2Ratio(cents);
        for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
            if (vs->channel == c) {
                // Worked out from the note's own pitch each time, so successive bends replace one
                // another and do not add up.
                alSynSetPitch(p->drvr, &vs->voice, vs->pitch * ch->pitchBend * vs->vibrato);
            }
        }
        break;
    }
    default:
        break;
    }
}

// The absolute time of the voice's queued note end, or -1.
ALMicroTime noteEndTime(ALCSPlayer* p, ALVoice* v) {
    s64 t = 0;
    for (ALLink* l = p->evtq.allocList.next; l != nullptr; l = l->next) {
        auto* item = reinterpret_cast<ALEventListItem*>(l);
        // The sum of the deltas is the wait from the front of the queue, which the stop handling
        // compares directly with the ramp length.
        t += item->delta;
        if (item->evt.type == AL_NOTE_END_EVT && item->evt.msg.note.voice == v) {
            return static_cast<ALMicroTime>(std::min<s64>(t, kLongestWait));
        }
    }
    return -1;
}

// Carries out one event and posts whatever must follow it. Sequence steps, envelope steps, note
// ends and the requests from the public functions all come through this one queue, so the voice
// lists and channel state change here, one event at a time.
void handleEvent(ALCSPlayer* p, ALEvent* e) {
    switch (e->type) {
    case AL_SEQ_REF_EVT: {
        if (!hasSeq(p)) {
            break;
        }
        ALEvent se;
        if (p->plain) {
            // Checked before the next event is read: at or past the loop's end, reading goes back
            // to its start. A count of 2 allows two jumps, a negative count is not used up and
            // loops on, and 0 turns looping off.
            if (p->loopEnd != nullptr && p->plainSeq->curPtr >= p->loopEnd && p->loopCount != 0) {
                p->plainSeq->curPtr = p->loopStart;
                if (p->loopCount > 0) {
                    p->loopCount--;
                }
            }
            alSeqNextEvent(p->plainSeq, &se);
        } else {
            alCSeqNextEvent(p->target, &se);
        }
        switch (se.type) {
        case AL_SEQ_MIDI_EVT:
            handleMidi(p, se.msg.midi);
            postNextRef(p);
            break;
        case AL_TEMPO_EVT:
            // The tempo has to change before postNextRef, which times the next event with p->uspt.
            setTempo(p,
                     (u32{se.msg.tempo.byte1} << 16) | (u32{se.msg.tempo.byte2} << 8) | se.msg.tempo.byte3);
            postNextRef(p);
            break;
        // No new reference is posted, so reading ends here. The stop event waits behind the
        // note-offs and note ends already queued, which lets the last notes finish.
        case AL_SEQ_END_EVT: {
            setState(p, AL_STOPPING);
            ALEvent stop{};
            stop.type = AL_SEQP_STOP_EVT;
            post(p, &stop, AL_EVTQ_END);
            break;
        }
        // Events that need no action must still queue the next reference, or the sequence would
        // stall.
        default:
            postNextRef(p);
            break;
        }
        break;
    }
    case AL_SEQP_MIDI_EVT:
    case AL_CSP_NOTEOFF_EVT:
        handleMidi(p, e->msg.midi);
        // A note-off queued by noteOn is no step of the sequence; a reference posted after it
        // would start a second chain beside the first.
        if (e->type == AL_SEQP_MIDI_EVT) {
            postNextRef(p);
        }
        break;
    // The release fade is over, so the voice can be given back.
    case AL_NOTE_END_EVT: {
        ALVoiceState* vs = stateOf(e->msg.note.voice);
        if (vs != nullptr) {
            endVoice(p, vs);
        }
        break;
    }
    case AL_SEQP_ENV_EVT: {
        ALVoiceState* vs = stateOf(e->msg.vol.voice);
        // A voice that has left its attack, above all one being released, must not be lifted to
        // the decay volume.
        if (vs != nullptr && vs->envPhase == 0) {
            vs->envPhase = 1;
            vs->envEndTime = wrapAdd(p->curTime, e->msg.vol.delta);
            vs->envGain = e->msg.vol.vol;
            alSynSetVol(p->drvr, &vs->voice, voiceVol(p, vs), e->msg.vol.delta);
        }
        break;
    }
    case AL_SEQP_META_EVT:
        // 0x51 is MIDI's set-tempo type. The three bytes come high first: 07 A1 20 is 500000
        // microseconds per quarter.
        if (e->msg.tempo.type == 0x51) {
            setTempo(p,
                     (u32{e->msg.tempo.byte1} << 16) | (u32{e->msg.tempo.byte2} << 8) | e->msg.tempo.byte3);
        }
        break;
    // Posts itself again a frame ahead, so an idle player still wakes regularly and finds new
    // requests.
    case AL_SEQP_API_EVT: {
        ALEvent api{};
        api.type = AL_SEQP_API_EVT;
        post(p, &api, p->frameTime);
        break;
    }
    case AL_SEQP_VOL_EVT:
        p->vol = e->msg.spvol.vol;
        for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
            alSynSetVol(p->drvr, &vs->voice, voiceVol(p, vs), remainingEnv(p, vs));
        }
        break;
    case AL_SEQP_LOOP_EVT:
        p->loopStart = static_cast<u8*>(e->msg.loop.start);
        p->loopEnd = static_cast<u8*>(e->msg.loop.end);
        p->loopCount = e->msg.loop.count;
        break;
    case AL_SEQP_PRIORITY_EVT:
        if (e->msg.sppriority.chan < p->maxChannels) {
            // Used by notes started from now on; sounding voices keep the priority they have.
            p->chanState[e->msg.sppriority.chan].priority = e->msg.sppriority.priority;
        }
        break;
    case AL_SEQP_SEQ_EVT:
        if (p->plain) {
            p->plainSeq = static_cast<ALSeq*>(e->msg.spseq.seq);
        } else {
            p->target = static_cast<ALCSeq*>(e->msg.spseq.seq);
        }
        // Until a tempo event arrives, time runs at 500000 microseconds per quarter, MIDI's
        // default of 120 beats a minute.
        p->uspt = hasSeq(p) ? usPerTick(500000.0f, seqQnpt(p)) : kNoSeqUspt;
        setChanFromBank(p);
        break;
    case AL_SEQP_BANK_EVT:
        p->bank = e->msg.spbank.bank;
        setChanFromBank(p);
        break;
    case AL_SEQP_PLAY_EVT:
        // A play request while already playing is ignored, since a second reference would run the
        // sequence at double pace.
        if (p->state != AL_PLAYING) {
            setState(p, AL_PLAYING);
            postNextRef(p);
        }
        break;
    case AL_SEQP_STOPPING_EVT: {
        if (p->state != AL_PLAYING) {
            break;
        }
        // Nothing more may be read or started. With the note-offs gone too, held notes have no end
        // queued, so the loop below gives them one.
        alEvtqFlushType(&p->evtq, AL_SEQ_REF_EVT);
        alEvtqFlushType(&p->evtq, AL_CSP_NOTEOFF_EVT);
        alEvtqFlushType(&p->evtq, AL_SEQP_MIDI_EVT);
        for (ALVoiceState* vs = p->vAllocHead; vs != nullptr; vs = vs->next) {
            const ALMicroTime end = noteEndTime(p, &vs->voice);
            // Notes with no end queued, or one later than the 50000 microsecond ramp, are released
            // afresh; the others finish as they are.
            if (end < 0 || end > kStopRampUs) {
                if (end >= 0) {
                    ALVoice* v = &vs->voice;
                    // The old note end must go before a new one is posted, or it would fire after
                    // the voice had been freed and perhaps taken by another note.
                    removeEvents(&p->evtq, [v](const ALEvent& x) {
                        return x.type == AL_NOTE_END_EVT && x.msg.note.voice == v;
                    });
                }
                releaseVoice(p, vs, kStopRampUs);
            }
        }
        setState(p, AL_STOPPING);
        ALEvent stop{};
        stop.type = AL_SEQP_STOP_EVT;
        post(p, &stop, AL_EVTQ_END);
        break;
    }
    case AL_SEQP_STOP_EVT:
        // A play request handled in the meantime sets AL_PLAYING again, and this stop then does
        // nothing.
        if (p->state == AL_STOPPING) {
            while (p->vAllocHead != nullptr) {
                ALVoiceState* vs = p->vAllocHead;
                ALVoice* v = &vs->voice;
                // Events that point at the voice go before its state is freed, so that none can
                // act on a later note. endVoice takes the voice off the list, which moves the head
                // on and ends the loop.
                removeEvents(&p->evtq, [v](const ALEvent& x) {
                    return (x.type == AL_NOTE_END_EVT && x.msg.note.voice == v) ||
                           (x.type == AL_SEQP_ENV_EVT && x.msg.vol.voice == v);
                });
                endVoice(p, vs);
            }
            setState(p, AL_STOPPED);
        }
        break;
    default:
        break;
    }
}

// With no wait the request is due at once, but it is still handled after the event already held in
// nextEvent.
void postRequest(ALCSPlayer* p, ALEvent* e) {
    alEvtqPostEvent(&p->evtq, e, 0);
}

} // namespace

// The driver calls this when the wait returned last time is over. It runs the event held in
// nextEvent, then fetches and runs others as long as they are due at once. The first one with a
// wait stays in nextEvent for the next call, and its wait is returned.
ALMicroTime __CSPVoiceHandler(void* node) {
    auto* p = static_cast<ALCSPlayer*>(static_cast<ALPlayer*>(node)->clientData);
    ALMicroTime delta = 0;
    do {
        handleEvent(p, &p->nextEvent);
        delta = alEvtqNextEvent(&p->evtq, &p->nextEvent);
        if (p->nextEvent.type == -1) {
            // Only a dropped post empties the queue: wake up again after a frame.
            p->nextEvent.type = AL_SEQP_API_EVT;
            delta = p->frameTime;
        }
    } while (delta == 0);
    // Moved on to the moment the held event falls due, so that during handleEvent curTime is the
    // time of the event being handled.
    p->curTime = wrapAdd(p->curTime, delta);
    p->nextDelta = delta;
    return delta;
}

// Takes the channels, voices and event entries from the caller's audio heap and registers the
// player with the driver. If the heap runs out it logs an error and returns before registering, so
// the driver does not call this player's handler.
void alCSPNew(ALCSPlayer* p, ALSeqpConfig* c) {
    p->bank = nullptr;
    p->target = nullptr;
    p->plain = 0;
    p->plainSeq = nullptr;
    p->loopStart = p->loopEnd = nullptr;
    p->loopCount = 0;
    p->drvr = &alGlobals->drvr;
    p->chanMask = 0xFF;
    p->uspt = kNoSeqUspt;
    p->nextDelta = 0;
    setState(p, AL_STOPPED);
    p->vol = 0x7FFF;
    p->debugFlags = c->debugFlags;
    p->frameTime = 16000;
    p->curTime = 0;
    p->initOsc = c->initOsc;
    p->updateOsc = c->updateOsc;
    p->stopOsc = c->stopOsc;
    p->nextEvent = {};
    // The first handler call runs this event, which starts the reposting once a frame.
    p->nextEvent.type = AL_SEQP_API_EVT;
    p->maxChannels = c->maxChannels;
    p->chanState = static_cast<ALChanState*>(alHeapAlloc(c->heap, c->maxChannels, sizeof(ALChanState)));
    auto* voices = static_cast<ALVoiceState*>(alHeapAlloc(c->heap, c->maxVoices, sizeof(ALVoiceState)));
    auto* items = static_cast<ALEventListItem*>(alHeapAlloc(c->heap, c->maxEvents, sizeof(ALEventListItem)));
    p->vAllocHead = p->vAllocTail = p->vFreeList = nullptr;
    if (p->chanState == nullptr || voices == nullptr || items == nullptr) {
        sysLogPrintf(LOG_ERROR, "csplayer: audio heap exhausted, player not started");
        p->maxChannels = 0;
        p->chanState = nullptr;
        return;
    }
    for (s32 i = 0; i < c->maxChannels; i++) {
        resetChannel(&p->chanState[i]);
        p->chanState[i].instrument = nullptr;
    }
    std::memset(voices, 0, sizeof(ALVoiceState) * static_cast<size_t>(c->maxVoices));
    for (s32 i = 0; i < c->maxVoices; i++) {
        voices[i].next = p->vFreeList;
        p->vFreeList = &voices[i];
    }
    alEvtqNew(&p->evtq, items, c->maxEvents);
    p->node = {};
    p->node.clientData = p;
    p->node.handler = __CSPVoiceHandler;
    // Registered last, because the handler needs the event queue, the voice lists and nextEvent in
    // place.
    alSynAddPlayer(p->drvr, &p->node);
}

// Just queues the request, so alCSPGetState may report the old state for a while. Set the sequence
// first: playing without one posts no reference, and setting one afterwards does not start it.
void alCSPPlay(ALCSPlayer* p) {
    ALEvent e{};
    e.type = AL_SEQP_PLAY_EVT;
    postRequest(p, &e);
}

// Works only on a player that is playing. The state passes through AL_STOPPING while notes fade
// and reaches AL_STOPPED once the voices are freed; until then voices still use the bank's sounds.
void alCSPStop(ALCSPlayer* p) {
    ALEvent e{};
    e.type = AL_SEQP_STOPPING_EVT;
    postRequest(p, &e);
}

void alCSPSetVol(ALCSPlayer* p, s16 vol) {
    ALEvent e{};
    e.type = AL_SEQP_VOL_EVT;
    e.msg.spvol.vol = vol;
    postRequest(p, &e);
}

// For players made with alCSPNew: the event carries an untyped pointer, and `plain` decides what
// it is cast back to. The player keeps the pointer, so the sequence must outlive its use.
void alCSPSetSeq(ALCSPlayer* p, ALCSeq* seq) {
    ALEvent e{};
    e.type = AL_SEQP_SEQ_EVT;
    e.msg.spseq.seq = seq;
    postRequest(p, &e);
}

// Serves both kinds of player and may come before or after the sequence, as either request sets
// the channels up from the bank.
void alSeqpSetBank(ALCSPlayer* p, ALBank* bank) {
    ALEvent e{};
    e.type = AL_SEQP_BANK_EVT;
    e.msg.spbank.bank = bank;
    postRequest(p, &e);
}

s32 alCSPGetState(ALCSPlayer* p) {
    return __atomic_load_n(&p->state, __ATOMIC_RELAXED);
}

void alSeqpNew(ALSeqPlayer* p, ALSeqpConfig* config) {
    alCSPNew(p, config);
    // alCSPNew clears `plain`, so it can only be set after that call.
    p->plain = 1;
}

// The counterpart of alCSPSetSeq for players made with alSeqpNew.
void alSeqpSetSeq(ALSeqPlayer* p, ALSeq* seq) {
    ALEvent e{};
    e.type = AL_SEQP_SEQ_EVT;
    e.msg.spseq.seq = seq;
    postRequest(p, &e);
}

void alSeqpPlay(ALSeqPlayer* p) {
    alCSPPlay(p);
}

void alSeqpStop(ALSeqPlayer* p) {
    alCSPStop(p);
}

void alSeqpSetVol(ALSeqPlayer* p, s16 vol) {
    alCSPSetVol(p, vol);
}

// Takes just the read positions from the markers, so these may go away after the call, while the
// sequence data must stay. A null end turns looping off, and a negative count repeats until
// another loop request.
void alSeqpLoop(ALSeqPlayer* p, ALSeqMarker* start, ALSeqMarker* end, s32 count) {
    ALEvent e{};
    e.type = AL_SEQP_LOOP_EVT;
    e.msg.loop.start = start != nullptr ? start->curPtr : nullptr;
    e.msg.loop.end = end != nullptr ? end->curPtr : nullptr;
    e.msg.loop.count = count;
    postRequest(p, &e);
}

s32 alSeqpGetState(ALSeqPlayer* p) {
    return alCSPGetState(p);
}
