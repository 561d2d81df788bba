#pragma once
// Readers of MIDI sequences: the compressed form the music is stored in (up to 16 tracks with
// back-references, note durations and loop records) and, in outline, plain type-0 files.
//
// The compressed reader never touches a byte outside the `len` bytes it was given. A track
// whose offset lies outside them is empty; a track whose data runs out, whose back-reference
// or loop jump leaves the file (or a reference that reaches its own bytes), or that reads more
// than kCSeqStallPerByte x len events without its clock moving, ends there: its next event is
// its end of track.
#include "sdk/audio/event.h"
#include "types.h"

// The compressed sequence's header, in host byte order once fixed up; track data follows.
struct ALCMidiHdr {
    u32 trackOffset[16]; // from the file's start; 0: no track
    u32 division;        // ticks per quarter note
};
static_assert(sizeof(ALCMidiHdr) == 68);

struct ALCSeq {
    ALCMidiHdr* base;
    u32 validTracks;
    f32 qnpt; // quarter notes per tick
    u32 lastTicks;
    u32 lastDeltaTicks;
    u32 deltaFlag; // 1 while the last event's delta is still to be taken off the tracks
    u8* curLoc[16];
    u8* curBUPtr[16];
    u8 curBULen[16];
    u8 lastStatus[16];
    u32 evtDeltaTicks[16];
    u32 len;             // bytes of the file from `base`
    u32 endedTracks;     // tracks cut short: their next event is their end
    u32 stallEvents[16]; // events read since the track's clock last moved
};

// A track cannot hold more events at one tick than this many per byte of the file unless it
// loops: an event takes at least two decoded bytes and a stored byte decodes to fewer than 64.
constexpr u32 kCSeqStallPerByte = 32;

struct ALCSeqMarker {
    u32 validTracks;
    u32 lastTicks;
    u32 lastDeltaTicks;
    u8* curLoc[16];
    u8* curBUPtr[16];
    u8 curBULen[16];
    u8 lastStatus[16];
    u32 evtDeltaTicks[16];
    u32 endedTracks;
    u32 stallEvents[16];
};

// `len` bytes at `ptr`: the 68-byte header, then the tracks. Shorter than the header, or a
// division of 0, gives a sequence with no tracks.
void alCSeqNew(ALCSeq* seq, u8* ptr, u32 len);
void alCSeqNextEvent(ALCSeq* seq, ALEvent* evt);
// False when no track is left; else true with the smallest pending delta in `deltaTicks`.
s32 __alCSeqNextDelta(ALCSeq* seq, s32* deltaTicks);
s32 alCSeqGetTicks(ALCSeq* seq);
f32 alCSeqTicksToSec(ALCSeq* seq, s32 ticks, u32 tempo);
u32 alCSeqSecToTicks(ALCSeq* seq, f32 sec, u32 tempo);
void alCSeqNewMarker(ALCSeq* seq, ALCSeqMarker* m, u32 ticks);
void alCSeqSetLoc(ALCSeq* seq, ALCSeqMarker* m);
void alCSeqGetLoc(ALCSeq* seq, ALCSeqMarker* m);

// Plain type-0 MIDI files.
struct ALSeq {
    u8* base;
    u8* trackStart;
    u8* curPtr;
    s32 lastTicks;
    s32 len;
    f32 qnpt;
    s16 division;
    s16 lastStatus;
};

struct ALSeqMarker {
    u8* curPtr;
    s32 lastStatus;
    s32 curTicks;
};

// Accepts "MThd", format 0, one track, a division without the SMPTE bit; otherwise the reader
// is left empty (no events).
void alSeqNew(ALSeq* seq, u8* ptr, s32 len);
void alSeqNextEvent(ALSeq* seq, ALEvent* evt);
s32 __alSeqNextDelta(ALSeq* seq, s32* deltaTicks);
void alSeqNewMarker(ALSeq* seq, ALSeqMarker* m, u32 ticks);
void alSeqSetLoc(ALSeq* seq, ALSeqMarker* m);
void alSeqGetLoc(ALSeq* seq, ALSeqMarker* m);
u32 read32(const u8* p);
