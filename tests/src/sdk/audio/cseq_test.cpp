// The compressed-sequence reader on hand-built sequences: tracks in time order (the lower
// track first on ties), running status, note durations, back-references, tempo, loop records
// and the ends of tracks; and the plain reader on a small type-0 file.
#include "sdk/audio/cseq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A sequence: the header (host order) then each track's bytes.
std::vector<u8> makeSeq(const std::vector<std::vector<u8>>& tracks, u32 division = 96) {
    std::vector<u8> out(68, 0);
    ALCMidiHdr hdr{};
    hdr.division = division;
    for (size_t i = 0; i < tracks.size(); i++) {
        if (tracks[i].empty()) {
            continue;
        }
        hdr.trackOffset[i] = static_cast<u32>(out.size());
        out.insert(out.end(), tracks[i].begin(), tracks[i].end());
    }
    std::memcpy(out.data(), &hdr, sizeof hdr);
    return out;
}

struct Ev {
    s16 type;
    s32 ticks; // delta from the event before
    u8 status, b1, b2;
    u32 duration;
    bool operator==(const Ev&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{" << e.type << " +" << e.ticks << " " << int(e.status) << " " << int(e.b1) << " "
              << int(e.b2) << " d" << e.duration << "}";
}

std::vector<Ev> readAll(std::vector<u8>& bytes, int limit = 64) {
    ALCSeq seq;
    alCSeqNew(&seq, bytes.data());
    std::vector<Ev> out;
    for (int i = 0; i < limit; i++) {
        ALEvent e;
        alCSeqNextEvent(&seq, &e);
        Ev v{e.type, e.msg.midi.ticks, 0, 0, 0, 0};
        if (e.type == AL_SEQ_MIDI_EVT) {
            v.status = e.msg.midi.status;
            v.b1 = e.msg.midi.byte1;
            v.b2 = e.msg.midi.byte2;
            v.duration = e.msg.midi.duration;
        } else if (e.type == AL_TEMPO_EVT) {
            v.b1 = e.msg.tempo.byte1;
            v.b2 = e.msg.tempo.byte2;
            v.status = e.msg.tempo.byte3;
        }
        out.push_back(v);
        if (e.type == AL_SEQ_END_EVT) {
            break;
        }
    }
    return out;
}

constexpr s16 MIDI = AL_SEQ_MIDI_EVT;

TEST(CSeq, RunningStatusDurationsAndTheEnd) {
    // delta 0: note on 60 vel 100 for 0x81 0x00 = 128 ticks; delta 10: running status note
    // 62 vel 90, duration 5; delta 0x81 0x00 = 128: program change 7; delta 0: end.
    auto s =
        makeSeq({{0x00, 0x90, 60, 100, 0x81, 0x00, 10, 62, 90, 5, 0x81, 0x00, 0xC0, 7, 0x00, 0xFF, 0x2F}});
    const std::vector<Ev> want = {
        {MIDI, 0, 0x90, 60, 100, 128},
        {MIDI, 10, 0x90, 62, 90, 5},
        {MIDI, 128, 0xC0, 7, 0, 0},
        {AL_SEQ_END_EVT, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(readAll(s), want);
}

TEST(CSeq, LowerTrackFirstOnTiesAndTrackEndsBeforeTheLast) {
    // Track 0: at 5 a note, then its end at 5. Track 3: at 5 a control change, end at 20.
    auto s = makeSeq({{5, 0x90, 40, 1, 0, 0, 0xFF, 0x2F}, {}, {}, {5, 0xB3, 7, 100, 15, 0xFF, 0x2F}});
    ALCSeq seq;
    alCSeqNew(&seq, s.data());
    EXPECT_EQ(seq.validTracks, 0x9u);
    EXPECT_FLOAT_EQ(seq.qnpt, 1.0f / 96);
    s32 d = -1;
    ASSERT_TRUE(__alCSeqNextDelta(&seq, &d));
    EXPECT_EQ(d, 5);
    // At tick 5 both tracks have an event; track 0's end is at tick 5 too and still wins.
    const std::vector<Ev> want = {
        {MIDI, 5, 0x90, 40, 1, 0},
        {AL_TRACK_END, 0, 0, 0, 0, 0},
        {MIDI, 0, 0xB3, 7, 100, 0},
        {AL_SEQ_END_EVT, 15, 0, 0, 0, 0},
    };
    EXPECT_EQ(readAll(s), want);
    // After the end no track is left.
    for (int i = 0; i < 4; i++) {
        ALEvent e;
        alCSeqNextEvent(&seq, &e);
    }
    EXPECT_EQ(alCSeqGetTicks(&seq), 20);
    EXPECT_FALSE(__alCSeqNextDelta(&seq, &d));
}

TEST(CSeq, BackReferenceReplaysTheExactBytesAndEscapedFe) {
    // Bytes 0-5: delta 0, note on 60/100, duration 3, delta 2. Byte 6: a reference to the 5
    // bytes from 5 back (90 3C 64 03 02): the note again and the delta after it. Then a
    // running-status note, and a tempo whose first byte is the escaped 0xFE.
    auto s = makeSeq({{0x00, 0x90, 60,   100,  3,    2,    0xFE, 0x00, 0x05, 0x05, 0x7F, 0x40,
                       0x02, 0x00, 0xFF, 0x51, 0xFE, 0xFE, 0x01, 0x02, 0x00, 0xFF, 0x2F}});
    const std::vector<Ev> want = {
        {MIDI, 0, 0x90, 60, 100, 3},
        {MIDI, 2, 0x90, 60, 100, 3},
        {MIDI, 2, 0x90, 0x7F, 0x40, 2},         // running status after the reference
        {AL_TEMPO_EVT, 0, 0x02, 0xFE, 0x01, 0}, // bytes FE 01 02 (third shown as status)
        {AL_SEQ_END_EVT, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(readAll(s), want);
}

TEST(CSeq, LoopEndJumpsBackCountTimesThenReloads) {
    std::vector<u8> t = {0x00, 0xFF, 0x2E, 0x00, 0x00,              // loop start
                         0x01, 0x90, 50,   60,   0,                 // 5: delta 1, note 50
                         0x00, 0xFF, 0x2D, 2,    2,    0, 0, 0, 14, // 13: record (2, 2, back 14)
                         0x07, 0xFF, 0x2F};                         // delta 7: end
    // The record at 13 continues at 13 + 6 - 14 = 5: the note's delta.
    auto s = makeSeq({t});
    const Ev note{MIDI, 1, 0x90, 50, 60, 0};
    const Ev loopEnd{AL_CSP_LOOPEND, 0, 0, 0, 0, 0};
    const std::vector<Ev> want = {
        {AL_CSP_LOOPSTART, 0, 0, 0, 0, 0}, note, loopEnd, note, loopEnd, note, loopEnd,
        {AL_SEQ_END_EVT, 7, 0, 0, 0, 0}};
    EXPECT_EQ(readAll(s), want);
    EXPECT_EQ(s[68 + 14], 2); // reloaded after the third pass
}

TEST(CSeq, ForeverLoopIsNotCounted) {
    std::vector<u8> t = {0x01, 0x90, 50,   60,   0,  0x00, 0xFF, 0x2D, 1,
                         0xFF, 0x00, 0x00, 0x00, 14, 0x00, 0xFF, 0x2F};
    auto s = makeSeq({t});
    const std::vector<Ev> got = readAll(s, 40);
    ASSERT_EQ(got.size(), 40u); // never ends
    for (size_t i = 0; i < got.size(); i += 2) {
        EXPECT_EQ(got[i], (Ev{MIDI, 1, 0x90, 50, 60, 0})) << i;
    }
    EXPECT_EQ(s[68 + 9], 0xFF);
}

TEST(CSeq, TickConversions) {
    auto s = makeSeq({{0x00, 0xFF, 0x2F}}, 480);
    ALCSeq seq;
    alCSeqNew(&seq, s.data());
    // 960 ticks at 500,000 µs a quarter note and 480 ticks a quarter: 1 s.
    EXPECT_FLOAT_EQ(alCSeqTicksToSec(&seq, 960, 500000), 1.0f);
    EXPECT_EQ(alCSeqSecToTicks(&seq, 2.0f, 500000), 1920u);
}

TEST(Seq, PlainTypeZeroFile) {
    std::vector<u8> f = {'M', 'T',  'h',  'd',  0, 0,    0,    6,    0,    0,    0,    1,   0,    96,
                         'M', 'T',  'r',  'k',  0, 0,    0,    16,   0x00, 0x90, 60,   100, 0x10, 60,
                         0,   0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    ALSeq seq;
    alSeqNew(&seq, f.data(), static_cast<s32>(f.size()));
    EXPECT_FLOAT_EQ(seq.qnpt, 1.0f / 96);
    s32 d = -1;
    ASSERT_TRUE(__alSeqNextDelta(&seq, &d));
    EXPECT_EQ(d, 0);
    ALEvent e;
    alSeqNextEvent(&seq, &e);
    EXPECT_EQ(e.type, AL_SEQ_MIDI_EVT);
    EXPECT_EQ(e.msg.midi.byte1, 60);
    alSeqNextEvent(&seq, &e); // running status: note 60 velocity 0
    EXPECT_EQ(e.msg.midi.status, 0x90);
    EXPECT_EQ(e.msg.midi.byte2, 0);
    EXPECT_EQ(e.msg.midi.ticks, 16);
    alSeqNextEvent(&seq, &e);
    ASSERT_EQ(e.type, AL_TEMPO_EVT);
    EXPECT_EQ(e.msg.tempo.len, 3);
    EXPECT_EQ((e.msg.tempo.byte1 << 16) | (e.msg.tempo.byte2 << 8) | e.msg.tempo.byte3, 500000);
    alSeqNextEvent(&seq, &e);
    EXPECT_EQ(e.type, AL_SEQ_END_EVT);

    // Refusals: format 1, SMPTE division, no header.
    for (int i : {9, 12, 0}) {
        std::vector<u8> bad = f;
        bad[static_cast<size_t>(i)] = i == 12 ? 0x80 : 1;
        alSeqNew(&seq, bad.data(), static_cast<s32>(bad.size()));
        EXPECT_FALSE(__alSeqNextDelta(&seq, &d)) << i;
    }
}

} // namespace
