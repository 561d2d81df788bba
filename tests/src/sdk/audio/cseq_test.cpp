// The compressed-sequence reader on hand-built sequences: tracks in time order (the lower
// track first on ties), running status, note durations, back-references, tempo, loop records
// and the ends of tracks; damaged sequences (cut short, offsets and references outside the
// file, loops that never let time pass) ending their tracks without reading outside the file;
// and the plain reader on a small type-0 file.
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

// Every event up to the sequence's end (or `limit` events), the reader given the first `len`
// bytes (all of them when `len` is -1).
std::vector<Ev> readAll(std::vector<u8>& bytes, int limit = 64, s64 len = -1) {
    ALCSeq seq;
    alCSeqNew(&seq, bytes.data(), static_cast<u32>(len < 0 ? bytes.size() : static_cast<size_t>(len)));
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
    alCSeqNew(&seq, s.data(), static_cast<u32>(s.size()));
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
    alCSeqNew(&seq, s.data(), static_cast<u32>(s.size()));
    // 960 ticks at 500,000 µs a quarter note and 480 ticks a quarter: 1 s.
    EXPECT_FLOAT_EQ(alCSeqTicksToSec(&seq, 960, 500000), 1.0f);
    EXPECT_EQ(alCSeqSecToTicks(&seq, 2.0f, 500000), 1920u);
}

// A sequence with every kind of event, worked by hand: track 0 sets the tempo, starts a loop,
// plays note 60 at 10, replays it at 15 through a back-reference, plays 62 at 20 (running
// status) and jumps back once from its loop end; track 1 changes program at 15 and ends at 143.
std::vector<u8> handBuiltSeq() {
    return makeSeq({{0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20,                 // 0: tempo 500,000
                     0x00, 0xFF, 0x2E, 0x00, 0x00,                       // 6: loop start
                     0x0A, 0x90, 60,   100,  24,                         // 11: +10 note 60
                     0x05, 0xFE, 0x00, 0x05, 0x05,                       // 16: +5, bytes 12-16
                     62,   80,   2,                                      // 21: note 62
                     0x00, 0xFF, 0x2D, 1,    1,    0x00, 0x00, 0x00, 22, // 24: loop end to 11
                     0x03, 0xFF, 0x2F},                                  // 33: +3 end
                    {0x0F, 0xC1, 5, 0x81, 0x00, 0xFF, 0x2F}});           // track 1 at 104
}

const Ev kTempo{AL_TEMPO_EVT, 0, 0x20, 0x07, 0xA1, 0};
const Ev kLoopStart{AL_CSP_LOOPSTART, 0, 0, 0, 0, 0};
const Ev kLoopEnd{AL_CSP_LOOPEND, 0, 0, 0, 0, 0};
const Ev kNote60After10{MIDI, 10, 0x90, 60, 100, 24};
const Ev kNote60After5{MIDI, 5, 0x90, 60, 100, 24};
const Ev kNote62{MIDI, 5, 0x90, 62, 80, 2};
const Ev kProgram{MIDI, 0, 0xC1, 5, 0, 0};

TEST(CSeq, HandBuiltSequenceDecodesEveryEvent) {
    auto s = handBuiltSeq();
    ASSERT_EQ(s.size(), 68u + 36 + 7);
    const std::vector<Ev> want = {
        kTempo,
        kLoopStart,
        kNote60After10,
        kNote60After5,
        kProgram,
        kNote62,
        kLoopEnd,
        kNote60After10,
        kNote60After5,
        kNote62,
        kLoopEnd,
        {AL_TRACK_END, 3, 0, 0, 0, 0},    // track 0 at 43
        {AL_SEQ_END_EVT, 100, 0, 0, 0, 0} // track 1 at 143
    };
    EXPECT_EQ(readAll(s), want);
    EXPECT_EQ(s[68 + 27 + 1], 1); // the loop's count reloaded
}

TEST(CSeq, CutShortTheTrackEndsWhereItsDataDoes) {
    struct Case {
        size_t len;
        std::vector<Ev> want;
    };
    const Ev seqEnd{AL_SEQ_END_EVT, 0, 0, 0, 0, 0};
    const Case cases[] = {
        // Not even the header: nothing.
        {0, {seqEnd}},
        {67, {seqEnd}},
        // Track 1 (at 104) is outside; track 0 stops inside note 60 (90 3C, no velocity): the
        // note becomes the end.
        {68 + 14, {kTempo, kLoopStart, {AL_SEQ_END_EVT, 10, 0, 0, 0, 0}}},
        // Track 0 stops inside its tempo's bytes.
        {68 + 4, {seqEnd}},
        // Track 0 stops inside its back-reference (FE 00 05, no length) after the delta of 5.
        {68 + 20, {kTempo, kLoopStart, kNote60After10, {AL_SEQ_END_EVT, 5, 0, 0, 0, 0}}},
        // Track 0 stops inside its loop-end record.
        {68 + 30, {kTempo, kLoopStart, kNote60After10, kNote60After5, kNote62, seqEnd}},
        // Track 0 stops just before its end-of-track: the end comes where the data stops.
        {68 + 34,
         {kTempo,
          kLoopStart,
          kNote60After10,
          kNote60After5,
          kNote62,
          kLoopEnd,
          kNote60After10,
          kNote60After5,
          kNote62,
          kLoopEnd,
          {AL_SEQ_END_EVT, 3, 0, 0, 0, 0}}},
        // Track 1 stops inside the delta after its program change: it ends at once.
        {68 + 36 + 4,
         {kTempo,
          kLoopStart,
          kNote60After10,
          kNote60After5,
          kProgram,
          {AL_TRACK_END, 0, 0, 0, 0, 0},
          kNote62,
          kLoopEnd,
          kNote60After10,
          kNote60After5,
          kNote62,
          kLoopEnd,
          {AL_SEQ_END_EVT, 3, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // The reader gets exactly those bytes: anything read past them is outside the buffer.
        const auto full = handBuiltSeq();
        std::vector<u8> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(c.len));
        EXPECT_EQ(readAll(cut), c.want) << c.len;
        // Bytes past the length given are never read, even when they are there.
        auto whole = handBuiltSeq();
        EXPECT_EQ(readAll(whole, 64, static_cast<s64>(c.len)), c.want) << c.len;
    }
    // Every cut ends the sequence within the events the whole one has.
    const auto full = handBuiltSeq();
    for (size_t len = 0; len <= full.size(); len++) {
        std::vector<u8> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(len));
        const auto got = readAll(cut, 20);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().type, AL_SEQ_END_EVT) << len;
    }
}

TEST(CSeq, TrackOffsetOutsideTheFileMakesAnEmptyTrack) {
    struct Case {
        u32 off;
        u32 valid;
    };
    // Track 0: 00 C0 07 00 FF, the file cut to those 73 bytes; track 5 at `off`.
    const Case cases[] = {
        {68 + 3, 0x21},    // at the delta 00: a track
        {68 + 4, 0x1},     // at 0xFF: its first delta runs off the end
        {68 + 5, 0x1},     // the end itself
        {0x7FFFFFFF, 0x1}, //
        {0xFFFFFFFF, 0x1}, //
    };
    for (const Case& c : cases) {
        auto s = makeSeq({{0x00, 0xC0, 7, 0x00, 0xFF, 0x2F}});
        s.resize(68 + 5);
        ALCMidiHdr hdr;
        std::memcpy(&hdr, s.data(), sizeof hdr);
        hdr.trackOffset[5] = c.off;
        std::memcpy(s.data(), &hdr, sizeof hdr);
        ALCSeq seq;
        alCSeqNew(&seq, s.data(), static_cast<u32>(s.size()));
        EXPECT_EQ(seq.validTracks, c.valid) << c.off;
    }
    // The whole track 0 plays as if track 5 were absent.
    auto s = makeSeq({{0x00, 0xC0, 7, 0x00, 0xFF, 0x2F}});
    ALCMidiHdr hdr;
    std::memcpy(&hdr, s.data(), sizeof hdr);
    hdr.trackOffset[5] = 0x80000000u;
    std::memcpy(s.data(), &hdr, sizeof hdr);
    const std::vector<Ev> want = {{MIDI, 0, 0xC0, 7, 0, 0}, {AL_SEQ_END_EVT, 0, 0, 0, 0, 0}};
    EXPECT_EQ(readAll(s), want);
}

TEST(CSeq, BackReferenceBeforeTheStartEndsTheTrack) {
    // Note 60, delta 2, then at file byte 74 a reference of length 1 `dist` bytes back, then
    // velocity 0x50, duration 0, delta 0, end.
    for (u8 dist : {74, 75, 0xFF}) {
        auto s = makeSeq(
            {{0x00, 0x90, 60, 100, 0x00, 0x02, 0xFE, 0x00, dist, 0x01, 0x50, 0x00, 0x00, 0xFF, 0x2F}});
        ASSERT_EQ(s[68 + 6], 0xFE);
        std::vector<Ev> want = {{MIDI, 0, 0x90, 60, 100, 0}};
        if (dist == 74) {
            // Exactly the file's first byte: a data byte under running status.
            want.push_back({MIDI, 2, 0x90, s[0], 0x50, 0});
            want.push_back({AL_SEQ_END_EVT, 0, 0, 0, 0, 0});
        } else {
            want.push_back({AL_SEQ_END_EVT, 2, 0, 0, 0, 0});
        }
        EXPECT_EQ(readAll(s), want) << int(dist);
    }
}

TEST(CSeq, BackReferenceReachingItselfEndsTheTrack) {
    struct Case {
        u8 dist, len;
        bool plays;
    };
    // Program change 7 at bytes 1-2, delta 0, then a reference at byte 4, delta 0, end.
    const Case cases[] = {
        {3, 2, true},  // bytes 1-2: the program change again
        {0, 2, false}, // its own first bytes
        {1, 2, false}, // byte 3 and its own 0xFE
        {3, 4, false}, // bytes 1-4: runs into itself
    };
    for (const Case& c : cases) {
        auto s = makeSeq({{0x00, 0xC0, 7, 0x00, 0xFE, 0x00, c.dist, c.len, 0x00, 0xFF, 0x2F}});
        std::vector<Ev> want = {{MIDI, 0, 0xC0, 7, 0, 0}};
        if (c.plays) {
            want.push_back({MIDI, 0, 0xC0, 7, 0, 0});
        }
        want.push_back({AL_SEQ_END_EVT, 0, 0, 0, 0, 0});
        EXPECT_EQ(readAll(s), want) << int(c.dist) << "/" << int(c.len);
    }
}

TEST(CSeq, EmptyReferencesAreSkipped) {
    // Three references of length 0 (their distances point anywhere), then a program change.
    auto s = makeSeq({{0x00, 0xFE, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0xFF, 0x00, 0xFE, 0x00, 0x00, 0x00, 0xC0, 7,
                       0x00, 0xFF, 0x2F}});
    const std::vector<Ev> want = {{MIDI, 0, 0xC0, 7, 0, 0}, {AL_SEQ_END_EVT, 0, 0, 0, 0, 0}};
    EXPECT_EQ(readAll(s), want);
}

TEST(CSeq, EmptySequencesHaveNoTracks) {
    auto header = makeSeq({});
    auto noDivision = makeSeq({{0x00, 0xC0, 7, 0x00, 0xFF, 0x2F}}, 0);
    std::vector<u8> none;
    struct Case {
        u8* ptr;
        u32 len;
    };
    const Case cases[] = {
        {nullptr, 0},        {nullptr, 100},      {header.data(), 0},
        {header.data(), 67}, {header.data(), 68}, {noDivision.data(), static_cast<u32>(noDivision.size())},
    };
    for (const Case& c : cases) {
        ALCSeq seq;
        alCSeqNew(&seq, c.ptr, c.len);
        EXPECT_EQ(seq.validTracks, 0u) << c.len;
        s32 d = -1;
        EXPECT_FALSE(__alCSeqNextDelta(&seq, &d)) << c.len;
        ALEvent e;
        alCSeqNextEvent(&seq, &e);
        EXPECT_EQ(e.type, AL_SEQ_END_EVT) << c.len;
        ALCSeqMarker m;
        alCSeqNewMarker(&seq, &m, 100);
        EXPECT_EQ(m.validTracks, 0u);
    }
    ALCSeq seq;
    alCSeqNew(&seq, noDivision.data(), static_cast<u32>(noDivision.size()));
    EXPECT_EQ(seq.qnpt, 0.0f);
    EXPECT_EQ(alCSeqTicksToSec(&seq, 960, 500000), 0.0f);
    EXPECT_EQ(alCSeqSecToTicks(&seq, 2.0f, 500000), 0u);
}

TEST(CSeq, LoopEndOutsideTheFileEndsTheTrack) {
    // Note 60, delta 0, loop end at 6 whose record (bytes 8-13, file 76-81) jumps `back`.
    for (u8 back : {82, 83, 0xFF}) {
        auto s = makeSeq(
            {{0x00, 0x90, 60, 100, 0x00, 0x00, 0xFF, 0x2D, 1, 1, 0x00, 0x00, 0x00, back, 0x00, 0xFF, 0x2F}});
        ALCSeq seq;
        alCSeqNew(&seq, s.data(), static_cast<u32>(s.size()));
        ALEvent e;
        alCSeqNextEvent(&seq, &e);
        ASSERT_EQ(e.type, AL_SEQ_MIDI_EVT);
        alCSeqNextEvent(&seq, &e);
        if (back == 82) {
            // To the file's first byte: allowed, and the next delta is read from there.
            EXPECT_EQ(e.type, AL_CSP_LOOPEND);
            EXPECT_EQ(seq.curLoc[0], s.data() + 1);
            EXPECT_EQ(seq.evtDeltaTicks[0], s[0]);
            EXPECT_EQ(s[68 + 9], 0);
        } else {
            EXPECT_EQ(e.type, AL_SEQ_END_EVT) << int(back);
            EXPECT_EQ(s[68 + 9], 1) << int(back); // its count untouched
        }
    }
    // A record cut short by the file's end.
    auto s = makeSeq({{0x00, 0x90, 60, 100, 0x00, 0x00, 0xFF, 0x2D, 1, 1, 0x00, 0x00, 0x00}});
    const std::vector<Ev> want = {{MIDI, 0, 0x90, 60, 100, 0}, {AL_SEQ_END_EVT, 0, 0, 0, 0, 0}};
    EXPECT_EQ(readAll(s), want);
}

TEST(CSeq, LoopThatNeverLetsTimePassEndsAfterTheStallLimit) {
    // Delta 0, note 50, delta 0, loop end forever back to byte 0: every delta is 0. 85 bytes:
    // 32 × 85 = 2,720 events may follow a zero delta; the 2,721st is the last.
    auto s = makeSeq(
        {{0x00, 0x90, 50, 60, 0x00, 0x00, 0xFF, 0x2D, 1, 0xFF, 0x00, 0x00, 0x00, 14, 0x00, 0xFF, 0x2F}});
    ASSERT_EQ(s.size(), 85u);
    const auto got = readAll(s, 5000);
    ASSERT_EQ(got.size(), 2722u);
    EXPECT_EQ(got[2719], (Ev{AL_CSP_LOOPEND, 0, 0, 0, 0, 0}));
    EXPECT_EQ(got[2720], (Ev{MIDI, 0, 0x90, 50, 60, 0}));
    EXPECT_EQ(got[2721], (Ev{AL_SEQ_END_EVT, 0, 0, 0, 0, 0}));
    // With one tick a pass (the delta before the loop end) it goes on past that many events.
    s[68 + 5] = 0x01;
    const auto timed = readAll(s, 6000);
    ASSERT_EQ(timed.size(), 6000u);
    EXPECT_NE(timed.back().type, AL_SEQ_END_EVT);
}

TEST(CSeq, MarkerSearchStopsWhereTheClockStops) {
    // The same loop that never lets time pass: a marker at tick 10 is never reached.
    auto s = makeSeq(
        {{0x00, 0x90, 50, 60, 0x00, 0x00, 0xFF, 0x2D, 1, 0xFF, 0x00, 0x00, 0x00, 14, 0x00, 0xFF, 0x2F}});
    ALCSeq seq;
    alCSeqNew(&seq, s.data(), static_cast<u32>(s.size()));
    ALCSeqMarker m;
    alCSeqNewMarker(&seq, &m, 10);
    EXPECT_EQ(m.lastTicks, 0u);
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

TEST(Seq, PlainFileCutShortStopsAtItsEnd) {
    // The file's track: note on 60, delta 16, a meta event claiming 200 bytes of which 3 are
    // there.
    std::vector<u8> f = {'M',  'T',  'h', 'd', 0,    0,    0,    6,   0,   0,   0,
                         1,    0,    96,  'M', 'T',  'r',  'k',  0,   0,   0,   10,
                         0x00, 0x90, 60,  100, 0x10, 0xFF, 0x01, 200, 'a', 'b', 'c'};
    ALSeq seq;
    alSeqNew(&seq, f.data(), static_cast<s32>(f.size()));
    ALEvent e;
    alSeqNextEvent(&seq, &e);
    EXPECT_EQ(e.type, AL_SEQ_MIDI_EVT);
    alSeqNextEvent(&seq, &e);
    EXPECT_EQ(e.type, AL_SEQP_META_EVT);
    EXPECT_EQ(e.msg.tempo.len, 200);
    EXPECT_EQ(seq.curPtr, f.data() + f.size());
    s32 d = -1;
    EXPECT_FALSE(__alSeqNextDelta(&seq, &d));
    alSeqNextEvent(&seq, &e);
    EXPECT_EQ(e.type, AL_SEQ_END_EVT);
    // Every shorter cut reads only its own bytes and ends.
    for (size_t len = 22; len < f.size(); len++) {
        std::vector<u8> cut(f.begin(), f.begin() + static_cast<ptrdiff_t>(len));
        alSeqNew(&seq, cut.data(), static_cast<s32>(cut.size()));
        int n = 0;
        while (__alSeqNextDelta(&seq, &d) && n < 10) {
            alSeqNextEvent(&seq, &e);
            n++;
        }
        EXPECT_LT(n, 10) << len;
        EXPECT_LE(seq.curPtr, cut.data() + cut.size()) << len;
    }
}

} // namespace
