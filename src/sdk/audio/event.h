#pragma once
// Audio events and the time-ordered event queues through which the game thread talks to the
// players and the players schedule themselves. A queue is a delta list: an item's time is the
// sum of the deltas up to and including it, in microseconds from now.
#include "sdk/audio/link.h"
#include "types.h"

typedef s32 ALMicroTime;

// The end value: an event posted with it runs right after the last one queued.
constexpr ALMicroTime AL_EVTQ_END = 0x7FFFFFFF;

// Player clocks (microseconds) and synthesizer clocks (samples) wrap round as the console's
// do, without overflow; differences of two times stay right across the wrap.
inline s32 wrapAdd(s32 a, s32 b) {
    return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b));
}
inline s32 wrapSub(s32 a, s32 b) {
    return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b));
}

enum ALMsg : s16 {
    AL_SEQ_REF_EVT = 0,
    AL_SEQ_MIDI_EVT = 1,
    AL_SEQP_MIDI_EVT = 2,
    AL_TEMPO_EVT = 3,
    AL_SEQ_END_EVT = 4,
    AL_NOTE_END_EVT = 5,
    AL_SEQP_ENV_EVT = 6,
    AL_SEQP_META_EVT = 7,
    AL_SEQP_PROG_EVT = 8,
    AL_SEQP_API_EVT = 9,
    AL_SEQP_VOL_EVT = 10,
    AL_SEQP_LOOP_EVT = 11,
    AL_SEQP_PRIORITY_EVT = 12,
    AL_SEQP_SEQ_EVT = 13,
    AL_SEQP_BANK_EVT = 14,
    AL_SEQP_PLAY_EVT = 15,
    AL_SEQP_STOP_EVT = 16,
    AL_SEQP_STOPPING_EVT = 17,
    AL_TRACK_END = 18,
    AL_CSP_LOOPSTART = 19,
    AL_CSP_LOOPEND = 20,
    AL_CSP_NOTEOFF_EVT = 21,
    AL_TREM_OSC_EVT = 22,
    AL_VIB_OSC_EVT = 23,
};

struct ALVoice;
struct ALVoiceState;
struct ALBank;

struct ALMIDIEvent {
    s32 ticks;
    u8 status;
    u8 byte1;
    u8 byte2;
    u32 duration;
};

struct ALTempoEvent {
    s32 ticks;
    u8 status;
    u8 type;
    u8 len;
    u8 byte1;
    u8 byte2;
    u8 byte3;
};

// A meta event that ends a sequence: the same header as a tempo event.
struct ALEndEvent {
    s32 ticks;
    u8 status;
    u8 type;
    u8 len;
};

struct ALNoteEvent {
    ALVoice* voice;
};

struct ALVolumeEvent {
    ALVoice* voice;
    ALMicroTime delta;
    u8 vol;
};

struct ALSeqpVolEvent {
    s16 vol;
};

struct ALSeqpLoopEvent {
    void* start; // reading positions in the sequence
    void* end;
    s32 count;
};

struct ALSeqpPriorityEvent {
    u8 chan;
    u8 priority;
};

struct ALSeqpSeqEvent {
    void* seq;
};

struct ALSeqpBankEvent {
    ALBank* bank;
};

struct ALOscEvent {
    ALVoiceState* vs;
    void* oscState;
    u8 chan;
};

struct ALEvent {
    s16 type; // an ALMsg value, or a message kind of the sound-effect player
    union {
        ALMIDIEvent midi;
        ALTempoEvent tempo;
        ALEndEvent end;
        ALNoteEvent note;
        ALVolumeEvent vol;
        ALSeqpVolEvent spvol;
        ALSeqpLoopEvent loop;
        ALSeqpPriorityEvent sppriority;
        ALSeqpSeqEvent spseq;
        ALSeqpBankEvent spbank;
        ALOscEvent osc;
        void* words[3]; // the message's first word: the state a player's event is about
    } msg;
};

struct ALEventListItem {
    ALLink node;
    ALMicroTime delta; // after the item before it; the first item's counts from now
    ALEvent evt;
};

struct ALEventQueue {
    ALLink freeList;
    ALLink allocList;
    s32 eventCount;
};

// Empties both lists and links all `itemCount` items into the free list.
void alEvtqNew(ALEventQueue* evtq, ALEventListItem* items, s32 itemCount);
// Queues a copy of `evt` `delta` µs from now (AL_EVTQ_END: right after the last one); equal
// times run in the order posted. With no free item the post is dropped.
void alEvtqPostEvent(ALEventQueue* evtq, ALEvent* evt, ALMicroTime delta);
// Takes the head event out and returns its delta; on an empty queue sets `evt->type` to -1
// and returns 0.
ALMicroTime alEvtqNextEvent(ALEventQueue* evtq, ALEvent* evt);
// Drops every queued event.
void alEvtqFlush(ALEventQueue* evtq);
// Drops every queued event of `type`; the events after it keep their times.
void alEvtqFlushType(ALEventQueue* evtq, s16 type);
