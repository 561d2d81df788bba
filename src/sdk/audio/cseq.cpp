// Compressed and plain MIDI sequence readers.
#include "sdk/audio/cseq.h"

#include <cstring>

namespace {

constexpr u8 kMeta = 0xFF;
constexpr u8 kTempo = 0x51;
constexpr u8 kEndOfTrack = 0x2F;
constexpr u8 kLoopStart = 0x2E;
constexpr u8 kLoopEnd = 0x2D;
constexpr u8 kBackRef = 0xFE;
constexpr u8 kLoopForever = 0xFF;

// One byte of a track: literal, an escaped 0xFE, or the next byte of a back-reference.
u8 getTrackByte(ALCSeq* seq, s32 track) {
    if (seq->curBULen[track] != 0) {
        seq->curBULen[track]--;
        return *seq->curBUPtr[track]++;
    }
    u8* at = seq->curLoc[track];
    u8 b = *seq->curLoc[track]++;
    if (b != kBackRef) {
        return b;
    }
    const u8 hi = *seq->curLoc[track]++;
    if (hi == kBackRef) {
        return kBackRef;
    }
    const u8 lo = *seq->curLoc[track]++;
    const u8 len = *seq->curLoc[track]++;
    u8* from = at - (hi * 256 + lo);
    if (len == 0) {
        return getTrackByte(seq, track);
    }
    seq->curBUPtr[track] = from + 1;
    seq->curBULen[track] = static_cast<u8>(len - 1);
    return *from;
}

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

void subtractLastDelta(ALCSeq* seq) {
    if (seq->deltaFlag) {
        for (s32 i = 0; i < 16; i++) {
            if (seq->validTracks & (1u << i)) {
                seq->evtDeltaTicks[i] -= seq->lastDeltaTicks;
            }
        }
    }
}

u32 be32(const u8* p) {
    return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3];
}

} // namespace

void alCSeqNew(ALCSeq* seq, u8* ptr) {
    seq->base = reinterpret_cast<ALCMidiHdr*>(ptr);
    seq->validTracks = 0;
    seq->lastDeltaTicks = 0;
    seq->lastTicks = 0;
    seq->deltaFlag = 1;
    for (s32 i = 0; i < 16; i++) {
        seq->lastStatus[i] = 0;
        seq->curBUPtr[i] = nullptr;
        seq->curBULen[i] = 0;
        seq->evtDeltaTicks[i] = 0;
        const u32 off = seq->base->trackOffset[i];
        if (off == 0) {
            seq->curLoc[i] = nullptr;
            continue;
        }
        seq->validTracks |= 1u << i;
        seq->curLoc[i] = ptr + off;
        seq->evtDeltaTicks[i] = readVarLen(seq, i);
    }
    seq->qnpt = 1.0f / static_cast<f32>(seq->base->division);
}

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
    u8 b = getTrackByte(seq, track);
    if (b == kMeta) {
        const u8 type = getTrackByte(seq, track);
        evt->msg.tempo = {};
        switch (type) {
        case kTempo:
            evt->type = AL_TEMPO_EVT;
            evt->msg.tempo.status = kMeta;
            evt->msg.tempo.type = kTempo;
            evt->msg.tempo.len = 3;
            evt->msg.tempo.byte1 = getTrackByte(seq, track);
            evt->msg.tempo.byte2 = getTrackByte(seq, track);
            evt->msg.tempo.byte3 = getTrackByte(seq, track);
            seq->lastStatus[track] = 0;
            break;
        case kEndOfTrack:
            seq->validTracks &= ~(1u << track);
            evt->type = seq->validTracks == 0 ? AL_SEQ_END_EVT : AL_TRACK_END;
            evt->msg.end.status = kMeta;
            evt->msg.end.type = kEndOfTrack;
            break;
        case kLoopStart:
            getTrackByte(seq, track);
            getTrackByte(seq, track);
            seq->lastStatus[track] = 0;
            evt->type = AL_CSP_LOOPSTART;
            break;
        case kLoopEnd: {
            // Read in place: its counter is written back into the sequence.
            u8* rec = seq->curLoc[track];
            if (rec[1] != 0) {
                if (rec[1] != kLoopForever) {
                    rec[1]--;
                }
                seq->curLoc[track] = rec + 6 - be32(rec + 2);
            } else {
                rec[1] = rec[0];
                seq->curLoc[track] = rec + 6;
            }
            seq->lastStatus[track] = 0;
            evt->type = AL_CSP_LOOPEND;
            break;
        }
        default:
            // Meta events of other types carry no event of their own.
            evt->type = AL_CSP_LOOPSTART;
            seq->lastStatus[track] = 0;
            break;
        }
    } else {
        evt->type = AL_SEQ_MIDI_EVT;
        evt->msg.midi = {};
        if (b & 0x80) {
            seq->lastStatus[track] = b;
            evt->msg.midi.status = b;
            evt->msg.midi.byte1 = getTrackByte(seq, track);
        } else {
            evt->msg.midi.status = seq->lastStatus[track];
            evt->msg.midi.byte1 = b;
        }
        const u8 kind = evt->msg.midi.status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) {
            evt->msg.midi.byte2 = getTrackByte(seq, track);
            if (kind == 0x90) {
                evt->msg.midi.duration = readVarLen(seq, track);
            }
        }
    }
    evt->msg.midi.ticks = static_cast<s32>(best);
    seq->lastDeltaTicks = best;
    seq->lastTicks += best;
    if (evt->type != AL_TRACK_END && (seq->validTracks & (1u << track))) {
        seq->evtDeltaTicks[track] += readVarLen(seq, track);
    }
    seq->deltaFlag = 1;
}

s32 alCSeqGetTicks(ALCSeq* seq) {
    return static_cast<s32>(seq->lastTicks);
}

f32 alCSeqTicksToSec(ALCSeq* seq, s32 ticks, u32 tempo) {
    return static_cast<f32>(static_cast<f64>(ticks) * tempo /
                            (static_cast<f64>(seq->base->division) * 1000000.0));
}

u32 alCSeqSecToTicks(ALCSeq* seq, f32 sec, u32 tempo) {
    return static_cast<u32>(static_cast<f64>(seq->base->division) * sec * 1000000.0 / tempo);
}

void alCSeqGetLoc(ALCSeq* seq, ALCSeqMarker* m) {
    m->validTracks = seq->validTracks;
    m->lastTicks = seq->lastTicks;
    m->lastDeltaTicks = seq->lastDeltaTicks;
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
    std::memcpy(seq->curLoc, m->curLoc, sizeof m->curLoc);
    std::memcpy(seq->curBUPtr, m->curBUPtr, sizeof m->curBUPtr);
    std::memcpy(seq->curBULen, m->curBULen, sizeof m->curBULen);
    std::memcpy(seq->lastStatus, m->lastStatus, sizeof m->lastStatus);
    std::memcpy(seq->evtDeltaTicks, m->evtDeltaTicks, sizeof m->evtDeltaTicks);
}

void alCSeqNewMarker(ALCSeq* seq, ALCSeqMarker* m, u32 ticks) {
    ALCSeq scratch;
    alCSeqNew(&scratch, reinterpret_cast<u8*>(seq->base));
    ALEvent evt;
    for (;;) {
        alCSeqGetLoc(&scratch, m);
        if (scratch.validTracks == 0) {
            break;
        }
        alCSeqNextEvent(&scratch, &evt);
        if (scratch.lastTicks >= ticks || evt.type == AL_SEQ_END_EVT) {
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

u32 readSeqVarLen(u8** p) {
    u32 v = 0;
    for (int i = 0; i < 5; i++) {
        const u8 b = *(*p)++;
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
    seq->len = 0;
    seq->trackStart = seq->curPtr = ptr;
    seq->lastTicks = 0;
    seq->lastStatus = 0;
    seq->division = 0;
    seq->qnpt = 0.0f;
    if (ptr == nullptr || len < 22 || std::memcmp(ptr, "MThd", 4) != 0) {
        return;
    }
    const u32 hdrLen = read32(ptr + 4);
    const u16 format = read16(ptr + 8);
    const u16 tracks = read16(ptr + 10);
    const u16 division = read16(ptr + 12);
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
    u8* p = seq->curPtr;
    *deltaTicks = static_cast<s32>(readSeqVarLen(&p));
    return 1;
}

void alSeqNextEvent(ALSeq* seq, ALEvent* evt) {
    if (seq->curPtr >= seq->base + seq->len) {
        evt->type = AL_SEQ_END_EVT;
        evt->msg.end = {};
        return;
    }
    const u32 delta = readSeqVarLen(&seq->curPtr);
    seq->lastTicks += static_cast<s32>(delta);
    u8 b = *seq->curPtr++;
    if (b == kMeta) {
        const u8 type = *seq->curPtr++;
        const u8 len = *seq->curPtr++;
        evt->msg.tempo = {};
        evt->msg.tempo.ticks = static_cast<s32>(delta);
        evt->msg.tempo.status = kMeta;
        evt->msg.tempo.type = type;
        evt->msg.tempo.len = len;
        if (type == kTempo) {
            evt->type = AL_TEMPO_EVT;
            evt->msg.tempo.byte1 = seq->curPtr[0];
            evt->msg.tempo.byte2 = seq->curPtr[1];
            evt->msg.tempo.byte3 = seq->curPtr[2];
        } else if (type == kEndOfTrack) {
            evt->type = AL_SEQ_END_EVT;
        } else {
            evt->type = AL_SEQP_META_EVT;
        }
        seq->curPtr += len;
        seq->lastStatus = 0;
        return;
    }
    evt->type = AL_SEQ_MIDI_EVT;
    evt->msg.midi = {};
    evt->msg.midi.ticks = static_cast<s32>(delta);
    if (b & 0x80) {
        seq->lastStatus = b;
        evt->msg.midi.status = b;
        evt->msg.midi.byte1 = *seq->curPtr++;
    } else {
        evt->msg.midi.status = static_cast<u8>(seq->lastStatus);
        evt->msg.midi.byte1 = b;
    }
    const u8 kind = evt->msg.midi.status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) {
        evt->msg.midi.byte2 = *seq->curPtr++;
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

void alSeqNewMarker(ALSeq* seq, ALSeqMarker* m, u32 ticks) {
    ALSeq scratch = *seq;
    scratch.curPtr = scratch.trackStart;
    scratch.lastTicks = 0;
    scratch.lastStatus = 0;
    ALEvent evt;
    for (;;) {
        alSeqGetLoc(&scratch, m);
        s32 d = 0;
        if (!__alSeqNextDelta(&scratch, &d) || static_cast<u32>(scratch.lastTicks + d) >= ticks) {
            break;
        }
        alSeqNextEvent(&scratch, &evt);
        if (evt.type == AL_SEQ_END_EVT) {
            break;
        }
    }
}
