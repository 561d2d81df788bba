// The compressed-sequence player in simulated time: hand-built sequences on a one-sound bank,
// frames made with alAudioFrame; notes and their note-offs, stopping with the 50 ms ramp, the
// sustain pedal, pitch bend and tempo changes.
#include "sdkwd/audio/csplayer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "tempdir.h"

namespace {

class CSPlayer : public testing::Test {
  protected:
    tst::AudioTestHeap heap{1 << 21};
    tst::FakeSampleRom rom;
    ALGlobals g{};
    s16* out = nullptr;
    ALBank* bank = nullptr;
    ALCSPlayer player{};
    ALCSeq seq{};
    std::vector<u8> bytes;
    s64 samples = 0;

    void SetUp() override {
        mixerInit();
        ALSynConfig c{};
        c.maxPVoices = 24;
        c.maxUpdates = 256;
        c.dmaproc = tst::FakeSampleRom::dmaNew();
        c.heap = heap.heap();
        c.outputRate = 22050;
        alInit(&g, &c);
        out = static_cast<s16*>(alHeapAlloc(heap.heap(), 1, 4 * 64));
        std::vector<s16> wave(800);
        for (size_t i = 0; i < wave.size(); i++) {
            wave[i] = static_cast<s16>((i % 40) * 500 - 10000);
        }
        const u32 base = rom.placeSamples(wave);
        auto* loop = alloc<ALRawLoop>();
        *loop = ALRawLoop{0, 800, 0xFFFFFFFFu};
        auto* w = alloc<ALWaveTable>();
        std::memset(w, 0, sizeof *w);
        w->base = reinterpret_cast<u8*>(uintptr_t{base});
        w->len = 1600;
        w->type = AL_RAW16_WAVE;
        w->flags = 1;
        w->waveInfo.rawWave.loop = loop;
        auto* env = alloc<ALEnvelope>();
        *env = ALEnvelope{10000, 4000000, 30000, 127, 100};
        auto* km = alloc<ALKeyMap>();
        *km = ALKeyMap{0, 127, 0, 127, 60, 0};
        auto* snd = alloc<ALSound>();
        *snd = ALSound{env, km, w, 64, 127, 0};
        auto* inst = alloc<ALInstrument>();
        std::memset(inst, 0, sizeof *inst);
        inst->volume = 127;
        inst->pan = 64;
        inst->priority = 5;
        inst->bendRange = 200;
        inst->soundCount = 1;
        inst->soundArray[0] = snd;
        bank = alloc<ALBank>();
        std::memset(bank, 0, sizeof *bank);
        bank->instCount = 1;
        bank->instArray[0] = inst;
        ALSeqpConfig pc{16, 64, 16, 0, heap.heap(), nullptr, nullptr, nullptr};
        alCSPNew(&player, &pc);
        alSeqpSetBank(&player, bank);
    }
    void TearDown() override { alClose(&g); }

    template <typename T> T* alloc() { return static_cast<T*>(alHeapAlloc(heap.heap(), 1, sizeof(T))); }

    // One track at division 96 (uspt 5208 at the default tempo), played from now.
    void play(const std::vector<u8>& track, u32 division = 96) {
        bytes.assign(68, 0);
        ALCMidiHdr hdr{};
        hdr.trackOffset[0] = 68;
        hdr.division = division;
        std::memcpy(bytes.data(), &hdr, sizeof hdr);
        bytes.insert(bytes.end(), track.begin(), track.end());
        alCSeqNew(&seq, bytes.data(), static_cast<u32>(bytes.size()));
        alCSPSetSeq(&player, &seq);
        alCSPPlay(&player);
    }
    void runUntil(s64 us) {
        while (samples * 1000000 / 22050 < us) {
            s32 len = 0;
            alAudioFrame(nullptr, &len, out, 16);
            samples += 16;
        }
    }
    s64 nowUs() const { return samples * 1000000 / 22050; }
    int voices() const {
        int n = 0;
        for (ALVoiceState* v = player.vAllocHead; v != nullptr; v = v->next) {
            n++;
        }
        return n;
    }
    template <typename F> s64 runUntilTrue(F done, s64 limitUs) {
        const s64 end = nowUs() + limitUs;
        while (!done() && nowUs() < end) {
            runUntil(nowUs() + 1);
        }
        return nowUs();
    }
};

TEST_F(CSPlayer, NoteSoundsForItsDurationThenReleases) {
    // Note 60 for 96 ticks (one quarter: 96 × 5208 = 499,968 µs), then 200 ticks of nothing.
    play({0x00, 0x90, 60, 100, 0x60, 0x81, 0x48, 0xB0, 7, 127, 0x00, 0xFF, 0x2F});
    runUntil(2000);
    EXPECT_EQ(player.uspt, 5208);
    EXPECT_EQ(alCSPGetState(&player), AL_PLAYING);
    ASSERT_EQ(voices(), 1);
    ALVoiceState* vs = player.vAllocHead;
    EXPECT_EQ(vs->key, 60);
    EXPECT_EQ(vs->velocity, 100);
    EXPECT_NE(vs->voice.pvoice, nullptr);
    // Released at 499,968 µs, over its 30,000 µs release.
    const s64 off = runUntilTrue([&] { return vs->envPhase == 3; }, 600000);
    EXPECT_NEAR(static_cast<double>(off), 499968.0, 1000.0);
    const s64 end = runUntilTrue([&] { return voices() == 0; }, 100000);
    EXPECT_NEAR(static_cast<double>(end - off), 30000.0, 1500.0);
    // The sequence ends at 296 ticks: the player stops.
    runUntilTrue([&] { return alCSPGetState(&player) == AL_STOPPED; }, 1000000);
    EXPECT_EQ(alCSPGetState(&player), AL_STOPPED);
}

TEST_F(CSPlayer, StopRampsSoundingNotesOverFiftyMilliseconds) {
    play({0x00, 0x90, 60, 100, 0x83, 0x00, 0x00, 0x90, 64, 100, 0x83, 0x00, 0x83, 0x60, 0xFF, 0x2F});
    runUntil(20000);
    ASSERT_EQ(voices(), 2);
    alCSPStop(&player);
    const s64 t0 = runUntilTrue([&] { return alCSPGetState(&player) == AL_STOPPING; }, 20000);
    EXPECT_EQ(alCSPGetState(&player), AL_STOPPING);
    EXPECT_EQ(player.vAllocHead->envPhase, 3);
    runUntil(t0 + 45000);
    EXPECT_EQ(voices(), 2);
    EXPECT_EQ(alCSPGetState(&player), AL_STOPPING);
    const s64 t1 = runUntilTrue([&] { return alCSPGetState(&player) == AL_STOPPED; }, 20000);
    EXPECT_EQ(alCSPGetState(&player), AL_STOPPED);
    EXPECT_EQ(voices(), 0);
    EXPECT_NEAR(static_cast<double>(t1 - t0), 50000.0, 1500.0);
}

TEST_F(CSPlayer, SustainPedalHoldsAReleasedNote) {
    // Pedal down, note for 10 ticks, pedal up at tick 100.
    play({0x00, 0xB0, 64, 127, 0x00, 0x90, 60, 100, 10, 100, 0xB0, 64, 0, 0x81, 0x00, 0xFF, 0x2F});
    runUntil(2000);
    ASSERT_EQ(voices(), 1);
    ALVoiceState* vs = player.vAllocHead;
    EXPECT_EQ(vs->phase, 2);
    runUntil(10 * 5208 + 2000);
    EXPECT_EQ(vs->phase, 4); // released while held: still sounding
    EXPECT_NE(vs->envPhase, 3);
    runUntil(100 * 5208 + 2000);
    EXPECT_EQ(vs->phase, 3);
    EXPECT_EQ(vs->envPhase, 3);
}

TEST_F(CSPlayer, PitchBendUsesTheChannelRange) {
    // +8191: 200 × 8191 / 8192 = 199.97 → 199 cents.
    play({0x00, 0xE0, 0x7F, 0x7F, 0x00, 0xFF, 0x2F});
    runUntil(2000);
    EXPECT_FLOAT_EQ(player.chanState[0].pitchBend, alCents2Ratio(199));
    EXPECT_NEAR(player.chanState[0].pitchBend, 1.1218, 0.0001);
}

TEST_F(CSPlayer, TempoChangeRetimesPendingNoteOffs) {
    // Note for 192 ticks; at tick 0 also a tempo of 250,000 µs a quarter (uspt 2604).
    play({0x00, 0x90, 60, 100, 0x81, 0x40, 0x00, 0xFF, 0x51, 0x03, 0xD0, 0x90, 0x83, 0x00, 0xFF, 0x2F});
    runUntil(2000);
    EXPECT_EQ(player.uspt, 2604);
    ASSERT_EQ(voices(), 1);
    ALVoiceState* vs = player.vAllocHead;
    // (192 × 5208 / 5208) × 2604 = 499,968 µs instead of 999,936.
    const s64 off = runUntilTrue([&] { return vs->envPhase == 3; }, 1200000);
    EXPECT_NEAR(static_cast<double>(off), 499968.0, 1000.0);
}

TEST_F(CSPlayer, TempoOrDivisionOutOfReasonStillLetsTimePass) {
    // A note every tick for ever: at a tempo of 0, or a division so large that a tick is far
    // under a microsecond, a tick still takes 1 µs and the player's callback returns.
    struct Case {
        u8 tempo;
        u32 division;
    };
    for (const Case c : {Case{0, 96}, Case{7, 0x7FFFFFFF}}) {
        SCOPED_TRACE(c.division);
        play({0x00, 0xFF, 0x51, 0x00, 0x00, c.tempo,                 // 0: tempo
              0x01, 0x90, 60,   100,  0x01,                          // 6: +1 note
              0x00, 0xFF, 0x2D, 0x01, 0xFF, 0x00,    0x00, 0x00, 14, // 11: for ever to 6
              0x00, 0xFF, 0x2F},
             c.division);
        runUntil(nowUs() + 2000);
        EXPECT_EQ(player.uspt, 1);
        EXPECT_EQ(alCSPGetState(&player), AL_PLAYING);
        alCSPStop(&player);
        runUntilTrue([&] { return alCSPGetState(&player) == AL_STOPPED; }, 200000);
    }
}

TEST_F(CSPlayer, HugeDeltasAndDurationsWaitInsteadOfOverflowing) {
    // 0x0FFFFFFF ticks (about 15 days at 5,208 µs) before a note: nothing sounds yet.
    play({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0x00, 0x00, 0xFF, 0x2F});
    runUntil(100000);
    EXPECT_EQ(voices(), 0);
    EXPECT_EQ(alCSPGetState(&player), AL_PLAYING);
    alCSPStop(&player);
    runUntilTrue([&] { return alCSPGetState(&player) == AL_STOPPED; }, 200000);
    // A note that long keeps sounding, its note-off far away (and the sequence's end further).
    play({0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F});
    runUntil(nowUs() + 1000000);
    ASSERT_EQ(voices(), 1);
    EXPECT_NE(player.vAllocHead->envPhase, 3);
}

TEST_F(CSPlayer, ControllersReachTheVoicesMixer) {
    // A second instrument (volume 80, pan 30) for the program change.
    auto* second = alloc<ALInstrument>();
    *second = *bank->instArray[0];
    second->volume = 80;
    second->pan = 30;
    auto* two = static_cast<ALBank*>(alHeapAlloc(heap.heap(), 1, sizeof(ALBank) + sizeof(ALInstrument*)));
    *two = *bank;
    two->instCount = 2;
    two->instArray[1] = second;
    alSeqpSetBank(&player, two);

    // Note 60 at velocity 100 for 2 s; 4 ticks on (past the 10 ms attack, so the envelope
    // gain is the decay level 100) the message, then note 64 at velocity 100.
    // Voice volume: ((127 × vel × env) >> 6) × ((127 × 0x7FFF × chan) >> 14) >> 15; the mixer
    // keeps its square >> 15. Pan index: chan pan + 64 - 64. Effect k: dry cos(k π/254),
    // wet cos((127 - k) π/254), × 32767 rounded.
    struct Case {
        const char* what;
        std::vector<u8> msg;
        bool second; // the value is read on the note started after the message
        s16 volume, pan, dry, wet;
    };
    const Case cases[] = {
        {"volume 127", {0xB0, 7, 127}, false, 11643, 64, 32767, 0},
        {"volume 64", {0xB0, 7, 64}, false, 2956, 64, 32767, 0},
        {"volume 0", {0xB0, 7, 0}, false, 0, 64, 32767, 0},
        {"pan 20", {0xB0, 10, 20}, false, 11643, 20, 32767, 0},
        {"effect 40, a sounding note", {0xB0, 91, 40}, false, 11643, 64, 28838, 15558},
        // The channel keeps the send for the notes after it: a song that sets its reverb before
        // its notes plays wet. Attack level 127 at instrument volume 127: 24808, squared 18781.
        {"effect 40, a note started after it", {0xB0, 91, 40}, true, 18781, 64, 28838, 15558},
        {"pressure 50", {0xD0, 50}, false, 2910, 64, 32767, 0},
        // Attack level 127 at the start of the new note: ((127 × 100 × 127) >> 6) ×
        // ((127 × 0x7FFF × 80) >> 14) >> 15 = 15626, squared 7451.
        {"program 1", {0xC0, 1}, true, 7451, 30, 32767, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> seq = {0x00, 0x90, 60, 100, 0x8F, 0x00, 0x04};
        seq.insert(seq.end(), c.msg.begin(), c.msg.end());
        seq.insert(seq.end(), {0x00, 0x90, 64, 100, 0x8F, 0x00, 0x83, 0x00, 0xFF, 0x2F});
        play(seq);
        // The second note starts with the message; its updates run within the next chunks.
        runUntilTrue([&] { return voices() == 2; }, 100000);
        runUntil(nowUs() + 3000);
        ASSERT_EQ(voices(), 2);
        ALVoiceState* vs = c.second ? player.vAllocTail : player.vAllocHead;
        ASSERT_EQ(vs->key, c.second ? 64 : 60);
        ASSERT_NE(vs->voice.pvoice, nullptr);
        const ALEnvMixer& e = vs->voice.pvoice->envmixer;
        EXPECT_EQ(e.volume, c.volume);
        EXPECT_EQ(e.pan, c.pan);
        EXPECT_EQ(e.dryamt, c.dry);
        EXPECT_EQ(e.wetamt, c.wet);
        alCSPStop(&player);
        runUntilTrue([&] { return alCSPGetState(&player) == AL_STOPPED; }, 200000);
        ASSERT_EQ(alCSPGetState(&player), AL_STOPPED);
    }
}

TEST_F(CSPlayer, EveryStartedNoteTracesOneLine) {
    tst::TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("QF_AUDIOTRACE", "1", 1);
    // Two notes at once and a third 10 ticks on.
    play({0x00, 0x90, 60, 100, 0x20, 0x00, 0x90, 64, 90, 0x20, 10, 0x90, 67, 80, 0x20, 0x00, 0xFF, 0x2F});
    runUntil(100000);
    const std::string log = tst::readFile(dir.file("audiotrace.log"));
    ASSERT_EQ(chdir(cwd), 0);
    std::vector<std::string> notes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("[MUSICNOTE]") != std::string::npos) {
            EXPECT_EQ(line.rfind("[MUSICNOTE] csp=", 0), 0u) << line; // at the line's start
            notes.push_back(line.substr(line.find(" key=")));
        }
    }
    EXPECT_EQ(notes, (std::vector<std::string>{" key=60 vel=100", " key=64 vel=90", " key=67 vel=80"}))
        << log;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
}

// A plain type-0 file on the plain player: note-offs come from the file, and a loop replays.
TEST_F(CSPlayer, PlainPlayerTakesNoteOffsFromTheFileAndLoops) {
    ALSeqPlayer plain{};
    ALSeqpConfig pc{16, 64, 16, 0, heap.heap(), nullptr, nullptr, nullptr};
    alSeqpNew(&plain, &pc);
    alSeqpSetBank(&plain, bank);
    // Note on 60 at 0, its note-off (velocity 0) 96 ticks later, end of track.
    static u8 file[] = {'M', 'T', 'h',  'd', 0,   0,    0,    6,    0,    0,   0,    1,
                        0,   96,  'M',  'T', 'r', 'k',  0,    0,    0,    12,  0x00, 0x90,
                        60,  100, 0x60, 60,  0,   0x00, 0xFF, 0x2F, 0x00, 0x00};
    ALSeq seqPlain;
    alSeqNew(&seqPlain, file, sizeof file);
    ALSeqMarker start{seqPlain.trackStart, 0, 0};
    ALSeqMarker end{seqPlain.trackStart + 7, 0, 0}; // the end-of-track event's delta
    alSeqpSetSeq(&plain, &seqPlain);
    alSeqpLoop(&plain, &start, &end, 1);
    alSeqpPlay(&plain);
    auto sounding = [&] {
        int n = 0;
        for (ALVoiceState* v = plain.vAllocHead; v != nullptr; v = v->next) {
            n += v->envPhase != 3 ? 1 : 0;
        }
        return n;
    };
    runUntil(2000);
    EXPECT_EQ(plain.uspt, 5208);
    EXPECT_EQ(sounding(), 1);
    // Released at 96 ticks; the loop brings the note back at once, once.
    const s64 off =
        runUntilTrue([&] { return plain.vAllocHead != nullptr && plain.vAllocHead->envPhase == 3; }, 600000);
    EXPECT_NEAR(static_cast<double>(off), 499968.0, 1000.0);
    runUntil(off + 5000);
    EXPECT_EQ(sounding(), 1);
    runUntil(2 * 499968 + 60000);
    EXPECT_EQ(sounding(), 0);
    runUntilTrue([&] { return alSeqpGetState(&plain) == AL_STOPPED; }, 500000);
    EXPECT_EQ(alSeqpGetState(&plain), AL_STOPPED);
}

} // namespace
