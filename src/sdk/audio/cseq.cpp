// Compressed and plain MIDI sequence readers.
#include "sdk/audio/cseq.h"

#include <cstring>

namespace {

// Decodes MIDI sequences into ALEvent records, one event per call, in two separate readers. For a
// compressed file, alCSeqNew places a cursor on each track and reads its first delta;
// alCSeqNextEvent then picks the track with the smallest pending delta, decodes one event through
// getTrackByte, which expands back-references, and reads that track's next delta. The time of an
// event is taken off the tracks only at the next call, through lastDeltaTicks and deltaFlag. The
// plain reader walks a single track with one pointer and checks the file when it is set up.
// Markers save a reading position, and the marker builders find one by running a scratch reader
// from the start.
constexpr u8 kMeta = 0xFF;
constexpr u8 kTempo = 0x51;
constexpr u8 kEndOfTrack = 0x2F;
constexpr u8 kLoopStart = 0x2E;
constexpr u8 kLoopEnd = 0x2D;
// Two of these in a row stand for one literal 0xFE; otherwise a two-byte distance and a length
// follow.
constexpr u8 kBackRef = 0xFE;
constexpr u8 kLoopForever = 0xFF;

u8* fileStart(const ALCSeq* seq) {
    return reinterpret_cast<u8*>(seq->base);
}

// One past the last byte. With a null base the length is 0, so start and end coincide and no
// position passes the range checks.
u8* fileEnd(const ALCSeq* seq) {
    return fileStart(seq) + seq->len;
}

// This bit is separate from validTracks: a cut track stays valid until alCSeqNextEvent picks it
// and reports its end.
bool ended(const ALCSeq* seq, s32 track) {
    return (seq->endedTracks & (1u << track)) != 0;
}

// The track's data went wrong: it reads as zeros from here and its next event is its end.
u8 cutTrack(ALCSeq* seq, s32 track) {
    seq->endedTracks |= 1u << track;
    seq->curBULen[track] = 0;
    return 0;
}

// One byte of a track: literal, an escaped 0xFE, or the next byte of a back-reference.
u8 getTrackByte(ALCSeq* seq, s32 track) {
    // Zero has no continuation bit, so a readVarLen in progress stops here too.
    if (ended(seq, track)) {
        return 0;
    }
    // A run in progress goes before curLoc, which already points past the reference. Its bytes are
    // returned raw, so an 0xFE inside the run does not start another reference.
    if (seq->curBULen[track] != 0) {
        // The whole run was checked when the reference was taken.
        seq->curBULen[track]--;
        return *seq->curBUPtr[track]++;
    }
    u8* const start = fileStart(seq);
    u8* const end = fileEnd(seq);
    for (;;) {
        u8* at = seq->curLoc[track];
        // Checked on each pass, because an empty reference can leave the cursor exactly at the end
        // of the file.
        if (at == nullptr || at < start || at >= end) {
            return cutTrack(seq, track);
        }
        if (*at != kBackRef) {
            seq->curLoc[track] = at + 1;
            return *at;
        }
        // The escape needs two bytes and a reference four, so each size is checked before the
        // bytes are looked at.
        if (end - at < 2) {
            return cutTrack(seq, track);
        }
        if (at[1] == kBackRef) {
            seq->curLoc[track] = at + 2;
            return kBackRef;
        }
        if (end - at < 4) {
            return cutTrack(seq, track);
        }
        // The distance is stored high byte first and counts back from the 0xFE itself: bytes 1 and
        // 2 mean 258.
        const ptrdiff_t dist = at[1] * 256 + at[2];
        const u8 len = at[3];
        seq->curLoc[track] = at + 4;
        if (len == 0) {
            continue; // an empty run: the byte after it
        }
        // The run lies wholly before the reference and inside the file; one that reaches the
        // reference's own bytes stands for nothing an encoder could have meant.
        if (dist > at - start || len > dist) {
            return cutTrack(seq, track);
        }
        // The first byte is returned now and the rest is left for later calls: a reference at
        // offset 100 with distance 5 and length 3 returns byte 95 and leaves a run of two starting
        // at 96.
        u8* from = at - dist;
        seq->curBUPtr[track] = from + 1;
        seq->curBULen[track] = static_cast<u8>(len - 1);
        return *from;
    }
}

// Seven bits per byte, highest group first, with the top bit set on every byte but the last: 0x81
// 0x48 is 1 x 128 + 72 = 200. Stopping after five bytes bounds the read on bad data.
u32 readVarLen(ALCSeq* seq, s32 track) {
    u32 v = 0;
    for (int i = 0; i < 5; i++) {
        const u8 b = getTrackByte(seq, track);
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            break;
        }
    }
    return v;
}

// Moves the pending deltas so that they count from the last event instead of the one before it.
// The flag is left alone here; a caller must clear it or set a new lastDeltaTicks, or the same
// time would be taken off twice.
void subtractLastDelta(ALCSeq* seq) {
    if (seq->deltaFlag) {
        for (s32 i = 0; i < 16; i++) {
            if (seq->validTracks & (1u << i)) {
                seq->evtDeltaTicks[i] -= seq->lastDeltaTicks;
            }
        }
    }
}

// Each byte is widened to u32 first, since shifting a promoted int of 0x80 or more by 24 would
// reach the sign bit.
u32 be32(const u8* p) {
    return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3];
}

// The header as stored at the file's start (host order), or zeros when the file is too short.
ALCMidiHdr header(const ALCSeq* seq) {
    ALCMidiHdr hdr{};
    // Copied rather than read through the pointer, so a short file is never read past its end and
    // the result has division 0, which means no tracks.
    if (seq->base != nullptr && seq->len >= sizeof hdr) {
        std::memcpy(&hdr, seq->base, sizeof hdr);
    }
    return hdr;
}

// Ends the track: the end-of-track event, or the sequence's end when it was the last.
void endTrack(ALCSeq* seq, s32 track, ALEvent* evt) {
    // The bit is cleared before the test, so the last track to finish gives the sequence's end and
    // not a track end.
    seq->validTracks &= ~(1u << track);
    evt->type = seq->validTracks == 0 ? AL_SEQ_END_EVT : AL_TRACK_END;
    evt->msg.end = {};
    evt->msg.end.status = kMeta;
    evt->msg.end.type = kEndOfTrack;
}

// Applies the loop-end record at the track's position (read in place: its counter is written
// back into the sequence). False when the record or its jump leaves the file.
bool loopEnd(ALCSeq* seq, s32 track) {
    // The record is a repeat count, the repeats left, and a four-byte distance back from the
    // record's end. It is taken straight from the file, without back-reference decoding, because
    // the counter has to be changed where it is stored.
    u8* rec = seq->curLoc[track];
    u8* const start = fileStart(seq);
    if (ended(seq, track) || rec == nullptr || rec < start || fileEnd(seq) - rec < 6) {
        return false;
    }
    // No repeats left: the counter is reloaded for the next time the loop is entered, and reading
    // goes on after the record. With 2 in both bytes the jump is taken twice, and the third
    // arrival passes through.
    if (rec[1] == 0) {
        rec[1] = rec[0];
        seq->curLoc[track] = rec + 6;
        return true;
    }
    const u32 back = be32(rec + 2);
    // The distance may reach the first byte of the file but not before it.
    if (back > static_cast<u64>(rec + 6 - start)) {
        return false;
    }
    // An endless loop keeps its counter, so it never gets to the case above.
    if (rec[1] != kLoopForever) {
        rec[1]--;
    }
    seq->curLoc[track] = rec + 6 - back;
    return true;
}

// The product is formed in 64 bits and capped one below the largest u32, so that a 32-bit counter
// can still exceed it. A file of 1000 bytes allows 32000 events in a row without time passing.
u32 stallLimit(const ALCSeq* seq) {
    const u64 limit = kCSeqStallPerByte * static_cast<u64>(seq->len);
    return limit < 0xFFFFFFFFu ? static_cast<u32>(limit) : 0xFFFFFFFEu;
}

} // namespace

// The bytes are not copied: they must stay in place while the reader or its markers are used, and
// be writable, since loop counters are kept in them.
void alCSeqNew(ALCSeq* seq, u8* ptr, u32 len) {
    seq->base = reinterpret_cast<ALCMidiHdr*>(ptr);
    seq->len = ptr != nullptr ? len : 0;
    seq->validTracks = 0;
    seq->endedTracks = 0;
    seq->lastDeltaTicks = 0;
    seq->lastTicks = 0;
    // Harmless on the first call, as lastDeltaTicks is 0.
    seq->deltaFlag = 1;
    const ALCMidiHdr hdr = header(seq);
    for (s32 i = 0; i < 16; i++) {
        seq->lastStatus[i] = 0;
        seq->curLoc[i] = nullptr;
        seq->curBUPtr[i] = nullptr;
        seq->curBULen[i] = 0;
        seq->evtDeltaTicks[i] = 0;
        seq->stallEvents[i] = 0;
    }
    // Without a division nothing can be timed: no tracks.
    seq->qnpt = hdr.division != 0 ? 1.0f / static_cast<f32>(hdr.division) : 0.0f;
    if (hdr.division == 0) {
        return;
    }
    for (s32 i = 0; i < 16; i++) {
        const u32 off = hdr.trackOffset[i];
        if (off == 0 || off >= seq->len) {
            continue;
        }
        seq->curLoc[i] = ptr + off;
        // Has to come after curLoc is set, and before the track is marked valid, because this read
        // may cut the track.
        seq->evtDeltaTicks[i] = readVarLen(seq, i);
        if (ended(seq, i)) {
            // Not even a first delta: the track is empty.
            seq->endedTracks &= ~(1u << i);
            seq->curLoc[i] = nullptr;
            seq->evtDeltaTicks[i] = 0;
            continue;
        }
        seq->validTracks |= 1u << i;
    }
}

// Looks ahead without consuming an event. Calling it repeatedly gives the same answer, since the
// flag is cleared once the last event's time has been taken off; alCSeqNextEvent then skips that
// step.
s32 __alCSeqNextDelta(ALCSeq* seq, s32* deltaTicks) {
    if (seq->validTracks == 0) {
        return 0;
    }
    subtractLastDelta(seq);
    seq->deltaFlag = 0;
    u32 best = 0xFFFFFFFFu;
    for (s32 i = 0; i < 16; i++) {
        if ((seq->validTracks & (1u << i)) && seq->evtDeltaTicks[i] < best) {
            best = seq->evtDeltaTicks[i];
        }
    }
    *deltaTicks = static_cast<s32>(best);
    return 1;
}

void alCSeqNextEvent(ALCSeq* seq, ALEvent* evt) {
    subtractLastDelta(seq);
    s32 track = -1;
    u32 best = 0xFFFFFFFFu;
    for (s32 i = 0; i < 16; i++) {
        // The strict comparison gives equal times to the lowest track number. The test for no
        // track yet lets a delta of 0xFFFFFFFF be picked as well.
        if ((seq->validTracks & (1u << i)) && (track < 0 || seq->evtDeltaTicks[i] < best)) {
            best = seq->evtDeltaTicks[i];
            track = i;
        }
    }
    if (track < 0) {
        // Nothing left: the end, without reading.
        evt->type = AL_SEQ_END_EVT;
        evt->msg.end = {};
        seq->lastDeltaTicks = 0;
        seq->deltaFlag = 0;
        return;
    }
    if (ended(seq, track)) {
        // Cut short earlier: its end, without reading.
        endTrack(seq, track, evt);
    } else {
        u8 b = getTrackByte(seq, track);
        if (b == kMeta) {
            const u8 type = getTrackByte(seq, track);
            // Clears the message for all meta types, so the loop events leave no old data behind.
            evt->msg.tempo = {};
            switch (type) {
            case kTempo:
                evt->type = AL_TEMPO_EVT;
                evt->msg.tempo.status = kMeta;
                evt->msg.tempo.type = kTempo;
                // The compressed form stores no length byte, so the length is filled in here.
                evt->msg.tempo.len = 3;
                evt->msg.tempo.byte1 = getTrackByte(seq, track);
                evt->msg.tempo.byte2 = getTrackByte(seq, track);
                evt->msg.tempo.byte3 = getTrackByte(seq, track);
                // A meta event cancels running status: the next channel event on this track has to
                // bring its own status byte.
                seq->lastStatus[track] = 0;
                break;
            case kEndOfTrack:
                if (!ended(seq, track)) {
                    endTrack(seq, track, evt);
                }
                break;
            case kLoopStart:
                // The two bytes after a loop start are consumed only to reach the next delta.
                getTrackByte(seq, track);
                getTrackByte(seq, track);
                seq->lastStatus[track] = 0;
                evt->type = AL_CSP_LOOPSTART;
                break;
            case kLoopEnd:
                // Cutting the track makes the check after the switch replace this event with the
                // track's end.
                if (!loopEnd(seq, track)) {
                    cutTrack(seq, track);
                }
                seq->lastStatus[track] = 0;
                evt->type = AL_CSP_LOOPEND;
                break;
            default:
                // Meta events of other types carry no event of their own.
                evt->type = AL_CSP_LOOPSTART;
                seq->lastStatus[track] = 0;
                break;
            }
        } else {
            evt->type = AL_SEQ_MIDI_EVT;
            evt->msg.midi = {};
            // The top bit marks a status byte. Without it the byte is already the first data byte
            // and the track's last status applies: after 0x90 60 100, the bytes 62 100 are another
            // 0x90 event.
            if (b & 0x80) {
                seq->lastStatus[track] = b;
                evt->msg.midi.status = b;
                evt->msg.midi.byte1 = getTrackByte(seq, track);
            } else {
                evt->msg.midi.status = seq->lastStatus[track];
                evt->msg.midi.byte1 = b;
            }
            const u8 kind = evt->msg.midi.status & 0xF0;
            // Program change and channel pressure have a single data byte; reading a second would
            // swallow the start of the delta.
            if (kind != 0xC0 && kind != 0xD0) {
                evt->msg.midi.byte2 = getTrackByte(seq, track);
                // A note-on is followed by its length in ticks, as a variable-length number.
                if (kind == 0x90) {
                    evt->msg.midi.duration = readVarLen(seq, track);
                }
            }
        }
        if (ended(seq, track)) {
            // The event ran off its track's data: the track ends here instead.
            endTrack(seq, track, evt);
        }
    }
    // Written through the MIDI member for all event kinds, as the MIDI, tempo and end messages all
    // begin with ticks. The value is the time since the previous event, not a position.
    evt->msg.midi.ticks = static_cast<s32>(best);
    seq->lastDeltaTicks = best;
    seq->lastTicks += best;
    // A track that has just ended has no further delta to read.
    if (seq->validTracks & (1u << track)) {
        const u32 delta = readVarLen(seq, track);
        if (ended(seq, track)) {
            // No delta after the event: the end follows at once.
        } else if (delta != 0) {
            // Added, not assigned, because the time of this event is still in the sum and comes
            // off at the next call. With tracks at 10 and 25, an event at 10 followed by delta 20
            // gives 30 and 25, then 20 and 15.
            seq->evtDeltaTicks[track] += delta;
            seq->stallEvents[track] = 0;
        } else if (++seq->stallEvents[track] > stallLimit(seq)) {
            // Looping without its clock ever moving: it would never let time pass.
            cutTrack(seq, track);
        }
    }
    seq->deltaFlag = 1;
}

// The time of the last event read; time passed since then is not included.
s32 alCSeqGetTicks(ALCSeq* seq) {
    return static_cast<s32>(seq->lastTicks);
}

f32 alCSeqTicksToSec(ALCSeq* seq, s32 ticks, u32 tempo) {
    const u32 division = header(seq).division;
    if (division == 0) {
        return 0.0f;
    }
    // Tempo is in microseconds per quarter note: 96 ticks at division 48 and tempo 500000 are 1
    // second. The product is formed in double precision and narrowed only at the end.
    return static_cast<f32>(static_cast<f64>(ticks) * tempo / (static_cast<f64>(division) * 1000000.0));
}

// The inverse of alCSeqTicksToSec, with fractions of a tick dropped: 1 second at division 48 and
// tempo 500000 is 96 ticks. A tempo of 0 gives 0.
u32 alCSeqSecToTicks(ALCSeq* seq, f32 sec, u32 tempo) {
    const f64 ticks = tempo != 0 ? static_cast<f64>(header(seq).division) * sec * 1000000.0 / tempo : 0.0;
    // Out of range (or not a number): the nearest end.
    if (!(ticks > 0.0)) {
        return 0;
    }
    // Converting a value beyond the range of u32 is undefined, so it is clamped first.
    return ticks >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(ticks);
}

// Saves the position of each track, including a half-read back-reference. The saved pointers lead
// into this sequence's bytes, so the marker fits only a reader of the same bytes.
void alCSeqGetLoc(ALCSeq* seq, ALCSeqMarker* m) {
    m->validTracks = seq->validTracks;
    m->lastTicks = seq->lastTicks;
    m->lastDeltaTicks = seq->lastDeltaTicks;
    m->endedTracks = seq->endedTracks;
    std::memcpy(m->stallEvents, seq->stallEvents, sizeof m->stallEvents);
    std::memcpy(m->curLoc, seq->curLoc, sizeof m->curLoc);
    std::memcpy(m->curBUPtr, seq->curBUPtr, sizeof m->curBUPtr);
    std::memcpy(m->curBULen, seq->curBULen, sizeof m->curBULen);
    std::memcpy(m->lastStatus, seq->lastStatus, sizeof m->lastStatus);
    std::memcpy(m->evtDeltaTicks, seq->evtDeltaTicks, sizeof m->evtDeltaTicks);
}

void alCSeqSetLoc(ALCSeq* seq, ALCSeqMarker* m) {
    seq->validTracks = m->validTracks;
    seq->lastTicks = m->lastTicks;
    seq->lastDeltaTicks = m->lastDeltaTicks;
    seq->endedTracks = m->endedTracks;
    std::memcpy(seq->stallEvents, m->stallEvents, sizeof seq->stallEvents);
    std::memcpy(seq->curLoc, m->curLoc, sizeof m->curLoc);
    std::memcpy(seq->curBUPtr, m->curBUPtr, sizeof m->curBUPtr);
    std::memcpy(seq->curBULen, m->curBULen, sizeof m->curBULen);
    std::memcpy(seq->lastStatus, m->lastStatus, sizeof m->lastStatus);
    std::memcpy(seq->evtDeltaTicks, m->evtDeltaTicks, sizeof m->evtDeltaTicks);
}

// Leaves the marker just before the first event at or after `ticks`, or before the event that ends
// the sequence. The reader passed in keeps its position, as a scratch reader does the walk.
void alCSeqNewMarker(ALCSeq* seq, ALCSeqMarker* m, u32 ticks) {
    ALCSeq scratch;
    alCSeqNew(&scratch, reinterpret_cast<u8*>(seq->base), seq->len);
    ALEvent evt;
    for (;;) {
        // Saved before each event, so the last save precedes the event that stops the loop. With
        // events at 0, 48 and 96 and `ticks` 50, the marker stands before the one at 96.
        alCSeqGetLoc(&scratch, m);
        if (scratch.validTracks == 0) {
            break;
        }
        const u32 before = scratch.lastTicks;
        alCSeqNextEvent(&scratch, &evt);
        // A clock that wrapped round never reaches `ticks`.
        if (scratch.lastTicks >= ticks || scratch.lastTicks < before || evt.type == AL_SEQ_END_EVT) {
            break;
        }
    }
}

// ---- plain MIDI ------------------------------------------------------------------------

u32 read32(const u8* p) {
    return be32(p);
}

namespace {

u16 read16(const u8* p) {
    return static_cast<u16>((p[0] << 8) | p[1]);
}

// The next byte of a plain file, or 0 at its end (where the position stays).
u8 seqByte(ALSeq* seq) {
    if (seq->curPtr >= seq->base + seq->len) {
        return 0;
    }
    return *seq->curPtr++;
}

// Same coding as readVarLen; the 0 that seqByte gives at the end of the file finishes the number.
u32 readSeqVarLen(ALSeq* seq) {
    u32 v = 0;
    for (int i = 0; i < 5; i++) {
        const u8 b = seqByte(seq);
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            break;
        }
    }
    return v;
}

} // namespace

void alSeqNew(ALSeq* seq, u8* ptr, s32 len) {
    seq->base = ptr;
    // Stays 0 until all checks have passed, so a refused file looks like one already read to its
    // end.
    seq->len = 0;
    seq->trackStart = seq->curPtr = ptr;
    seq->lastTicks = 0;
    seq->lastStatus = 0;
    seq->division = 0;
    seq->qnpt = 0.0f;
    // 22 bytes are the 14-byte file header and the 8-byte track header, the least the checks below
    // read.
    if (ptr == nullptr || len < 22 || std::memcmp(ptr, "MThd", 4) != 0) {
        return;
    }
    const u32 hdrLen = read32(ptr + 4);
    const u16 format = read16(ptr + 8);
    const u16 tracks = read16(ptr + 10);
    const u16 division = read16(ptr + 12);
    // Kept in 64 bits, as a huge header length would wrap in 32 and pass the range check. The
    // usual length of 6 puts the track header at 14 and the first delta at 22.
    const u64 trk = 8ull + hdrLen;
    if (format != 0 || tracks != 1 || (division & 0x8000) || trk + 8 > static_cast<u64>(len) ||
        std::memcmp(ptr + trk, "MTrk", 4) != 0) {
        return;
    }
    seq->len = len;
    seq->division = static_cast<s16>(division);
    seq->qnpt = 1.0f / static_cast<f32>(division);
    seq->trackStart = seq->curPtr = ptr + trk + 8;
}

s32 __alSeqNextDelta(ALSeq* seq, s32* deltaTicks) {
    if (seq->curPtr >= seq->base + seq->len) {
        return 0;
    }
    u8* const at = seq->curPtr;
    *deltaTicks = static_cast<s32>(readSeqVarLen(seq));
    // The delta is put back, because alSeqNextEvent reads it again together with its event.
    seq->curPtr = at;
    return 1;
}

void alSeqNextEvent(ALSeq* seq, ALEvent* evt) {
    if (seq->curPtr >= seq->base + seq->len) {
        evt->type = AL_SEQ_END_EVT;
        evt->msg.end = {};
        return;
    }
    const u32 delta = readSeqVarLen(seq);
    seq->lastTicks += static_cast<s32>(delta);
    u8 b = seqByte(seq);
    if (b == kMeta) {
        const u8 type = seqByte(seq);
        const u8 len = seqByte(seq);
        u8* const data = seq->curPtr;
        const s32 left = static_cast<s32>(seq->base + seq->len - data);
        evt->msg.tempo = {};
        evt->msg.tempo.ticks = static_cast<s32>(delta);
        evt->msg.tempo.status = kMeta;
        evt->msg.tempo.type = type;
        evt->msg.tempo.len = len;
        if (type == kTempo) {
            evt->type = AL_TEMPO_EVT;
            // Bytes beyond the end of the file count as 0.
            evt->msg.tempo.byte1 = left > 0 ? data[0] : 0;
            evt->msg.tempo.byte2 = left > 1 ? data[1] : 0;
            evt->msg.tempo.byte3 = left > 2 ? data[2] : 0;
        } else if (type == kEndOfTrack) {
            evt->type = AL_SEQ_END_EVT;
        } else {
            evt->type = AL_SEQP_META_EVT;
        }
        // A length past the end stops at the end.
        seq->curPtr = data + (len < left ? len : left);
        seq->lastStatus = 0;
        return;
    }
    evt->type = AL_SEQ_MIDI_EVT;
    evt->msg.midi = {};
    evt->msg.midi.ticks = static_cast<s32>(delta);
    if (b & 0x80) {
        seq->lastStatus = b;
        evt->msg.midi.status = b;
        evt->msg.midi.byte1 = seqByte(seq);
    } else {
        evt->msg.midi.status = static_cast<u8>(seq->lastStatus);
        evt->msg.midi.byte1 = b;
    }
    const u8 kind = evt->msg.midi.status & 0xF0;
    // Unlike the compressed form, no duration follows a note-on here.
    if (kind != 0xC0 && kind != 0xD0) {
        evt->msg.midi.byte2 = seqByte(seq);
    }
}

void alSeqGetLoc(ALSeq* seq, ALSeqMarker* m) {
    m->curPtr = seq->curPtr;
    m->lastStatus = seq->lastStatus;
    m->curTicks = seq->lastTicks;
}

void alSeqSetLoc(ALSeq* seq, ALSeqMarker* m) {
    seq->curPtr = m->curPtr;
    seq->lastStatus = static_cast<s16>(m->lastStatus);
    seq->lastTicks = m->curTicks;
}

// The copy supplies the file and its limits; only its reading position is rewound, and `seq`
// itself does not move.
void alSeqNewMarker(ALSeq* seq, ALSeqMarker* m, u32 ticks) {
    ALSeq scratch = *seq;
    scratch.curPtr = scratch.trackStart;
    scratch.lastTicks = 0;
    scratch.lastStatus = 0;
    ALEvent evt;
    for (;;) {
        alSeqGetLoc(&scratch, m);
        s32 d = 0;
        // Looks at the time of the next event before reading it, so the marker just saved stands
        // in front of the first event at or after `ticks`.
        if (!__alSeqNextDelta(&scratch, &d) || static_cast<u32>(scratch.lastTicks + d) >= ticks) {
            break;
        }
        alSeqNextEvent(&scratch, &evt);
        if (evt.type == AL_SEQ_END_EVT) {
            break;
        }
    }
}
