// The synthesizer driver: construction, clients at their sample times, chunks, voice
// allocation and stealing, delayed release and the frame's output.
#include "sdkwd/audio/synthesizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "kernel/port_addr.h"

namespace {

// A first value of 6 for the sections, a length of 6400, then eight values for each section: 2 + 6
// × 8 = 50 in all. The array is not const because the configuration takes a plain s32 pointer.
s32 kCustom[] = {6,     6400,  0,     160,    9830, -9830, 0,      0,     0,      0,    160,  320,   9830,
                 -9830, 11140, 0,     0,      9472, 800,   2560,   16384, -16384, 4587, 0,    0,     12288,
                 3200,  5600,  16384, -16384, 4587, 0,     0,      13568, 3360,   4800, 8192, -8192, 0,
                 0,     0,     16384, 0,      5920, 13000, -13000, 0,     380,    10,   17664};

// A complete driver on its own heap, one per test. The destructor has to close it, since alInit
// does nothing while another set of globals is installed, and a test that builds several in a loop
// would keep using the first. Its body runs before the heap and ROM members are destroyed, so both
// still exist during alClose.
struct Synth {
    tst::AudioTestHeap heap{1 << 20};
    tst::FakeSampleRom rom;
    ALGlobals g{};
    ALSynth* drvr = &g.drvr;
    s16* out = nullptr;

    // The voices share one pool of `updates` records. Tests pass 2 or 5 to run it dry on purpose.
    explicit Synth(s32 voices = 24, u8 fxType = AL_FX_NONE, s32 updates = 128) {
        mixerInit();
        ALSynConfig c{};
        c.maxPVoices = voices;
        c.maxUpdates = updates;
        c.dmaproc = tst::FakeSampleRom::dmaNew();
        c.heap = heap.heap();
        c.outputRate = 22050;
        c.fxType = fxType;
        c.params = kCustom;
        alInit(&g, &c);
        // Room for 1000 stereo samples of 4 bytes each. The longest frame asked for here is 736
        // samples, 2944 bytes.
        out = static_cast<s16*>(alHeapAlloc(heap.heap(), 1, 4 * 1000));
    }
    ~Synth() { alClose(&g); }

    s32 frame(s32 n) {
        // Starts at -1 so that a returned 0 proves the driver wrote the length. It is 0 because
        // the filters mix as they are called and put no commands in the null list.
        s32 len = -1;
        alAudioFrame(nullptr, &len, out, n);
        return len;
    }
};

// Counts from the link after the head, so an empty list gives 0 and the head itself is not
// counted.
int count(const ALLink& list) {
    int n = 0;
    for (ALLink* l = list.next; l != nullptr; l = l->next) {
        n++;
    }
    return n;
}

TEST(Synth, BuildsVoicesBusesAndUpdateRecords) {
    Synth s(24);
    EXPECT_EQ(count(s.drvr->pFreeList), 24);
    EXPECT_EQ(s.drvr->auxBus->sourceCount, 24);
    ASSERT_EQ(s.drvr->mainBus->sourceCount, 1);
    EXPECT_EQ(s.drvr->mainBus->sources[0], &s.drvr->auxBus->filter); // no effect: the bus itself
    EXPECT_EQ(s.drvr->outputFilter->source, &s.drvr->mainBus->filter);
    EXPECT_EQ(s.drvr->maxOutSamples, 160);
    int params = 0;
    for (ALParam* p = s.drvr->paramList; p != nullptr; p = p->next) {
        params++;
    }
    EXPECT_EQ(params, 128);
    // The cast from link to voice holds only while the node is the first member of PVoice.
    PVoice* pv = reinterpret_cast<PVoice*>(s.drvr->pFreeList.next);
    // The bus pulls the envelope mixer, which pulls the resampler, which pulls the decoder. The
    // knob is the envelope mixer because updates are queued there and passed down the chain at
    // their sample times.
    EXPECT_EQ(pv->channelKnob, &pv->envmixer.filter);
    EXPECT_EQ(pv->envmixer.filter.source, &pv->resampler.filter);
    EXPECT_EQ(pv->resampler.filter.source, &pv->decoder.filter);
    EXPECT_NE(pv->decoder.dma, nullptr); // the constructor was called for it
}

// With an effect, the main bus pulls the effect and the effect pulls the auxiliary bus. Without
// one, the main bus pulls the auxiliary bus directly.
TEST(Synth, CustomEffectSitsBetweenTheBuses) {
    Synth s(4, AL_FX_CUSTOM);
    ASSERT_EQ(s.drvr->mainBus->sourceCount, 1);
    ALFx* fx = s.drvr->auxBus->fx[0];
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(s.drvr->mainBus->sources[0], &fx->filter);
    EXPECT_EQ(fx->filter.source, &s.drvr->auxBus->filter);
    EXPECT_EQ(fx->section_count, 6);
}

TEST(Synth, SecondInitDoesNothing) {
    Synth s(4);
    ALGlobals other{};
    ALSynConfig c{};
    // The zeroed configuration has no heap and no voices; it is harmless only because the call
    // returns before using it.
    alInit(&other, &c);
    EXPECT_EQ(alGlobals, &s.g);
}

// A filter handler is a plain function pointer with no room for captures, so the sizes go to a
// global that each test clears first.
std::vector<s32> g_chunks;
Acmd* recordChunk(void* f, s16* outp, s32 n, s32 t, Acmd* p) {
    g_chunks.push_back(n);
    return alSavePull(f, outp, n, t, p);
}

// A player that logs each call as name@paramSamples/curSamples and asks for the next one `every`
// microseconds later. The handler writes through the static `log`, so a test must point it at a
// live vector before running a frame.
struct Client {
    ALPlayer player{};
    std::string name;
    ALMicroTime every;
    static std::vector<std::string>* log;
    static ALMicroTime handler(void* self) {
        auto* c = static_cast<Client*>(self);
        ALSynth* d = &alGlobals->drvr;
        log->push_back(c->name + "@" + std::to_string(d->paramSamples) + "/" + std::to_string(d->curSamples));
        return c->every;
    }
    Client(const char* n, ALMicroTime e) : name(n), every(e) {
        player.handler = handler;
        player.clientData = this;
    }
};
std::vector<std::string>* Client::log = nullptr;
// A handler is given the player's address (Mover sets no clientData and still finds itself), so
// the cast in the handler is good only with the player at offset 0.
static_assert(offsetof(Client, player) == 0);

TEST(Synth, FrameIsMadeInChunksOf160) {
    Synth s(2);
    // One second is 22050 samples, so this client runs once and then stays out of the way. It is
    // needed because a driver with no clients makes no samples.
    Client idle("i", 1000000);
    std::vector<std::string> log;
    Client::log = &log;
    alSynAddPlayer(s.drvr, &idle.player);
    s.drvr->outputFilter->handler = recordChunk;
    g_chunks.clear();
    EXPECT_EQ(s.frame(736), 0);
    // 736 = 4 × 160 + 96: full chunks first, and the remainder as a short last one.
    EXPECT_EQ(g_chunks, (std::vector<s32>{160, 160, 160, 160, 96}));
    EXPECT_EQ(s.drvr->curSamples, 736);
}

// With an empty client list the frame returns before pulling the output filter, and the sample
// clock stays where it was.
TEST(Synth, NoClientsNoSamples) {
    Synth s(2);
    s.drvr->outputFilter->handler = recordChunk;
    g_chunks.clear();
    EXPECT_EQ(s.frame(736), 0);
    EXPECT_TRUE(g_chunks.empty());
    EXPECT_EQ(s.drvr->curSamples, 0);
}

TEST(Synth, ClientsRunInDueOrderBeforeAnySample) {
    Synth s(2);
    std::vector<std::string> log;
    Client::log = &log;
    Client a("a", 10000), b("b", 20000); // 221 and 441 samples (rounded, not aligned)
    alSynAddPlayer(s.drvr, &a.player);
    alSynAddPlayer(s.drvr, &b.player); // the head: first on ties
    s.frame(736);
    // a at 0, 221, 442, 663; b at 0, 441: each with its time aligned down to 16, and all
    // while the frame's first sample is still to be made.
    EXPECT_EQ(log, (std::vector<std::string>{"b@0/0", "a@0/0", "a@208/0", "b@432/0", "a@432/0", "a@656/0"}));
    // Clients run until the earliest next call lies beyond the frame's 736 samples, so
    // paramSamples ends ahead of curSamples: 882 aligned down to 16 is 880.
    EXPECT_EQ(s.drvr->paramSamples, 880); // b's next call at 882
}

TEST(Synth, ClientThatAsksForNoTimeStillMovesOn) {
    Synth s(2);
    std::vector<std::string> log;
    Client::log = &log;
    // A wait of 0 counts as one sample; otherwise this client would stay due for ever and the
    // frame would not end.
    Client z("z", 0);
    alSynAddPlayer(s.drvr, &z.player);
    s.frame(32);
    EXPECT_EQ(log.size(), 32u); // one call a sample, then the frame goes on
}

TEST(Synth, TimeToSamples) {
    Synth s(1);
    // Rounding comes before alignment: 725 µs is 15.99 samples, rounded to 16 and kept at 16,
    // while 700 µs is 15.4, rounded to 15 and aligned down to 0.
    struct Case {
        s32 micros, aligned, unaligned;
    } cases[] = {{0, 0, 0},      {700, 0, 15},      {725, 16, 16},
                 {1000, 16, 22}, {33333, 720, 735}, {10000, 208, 221}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micros);
        EXPECT_EQ(_timeToSamples(s.drvr, c.micros), c.aligned);
        EXPECT_EQ(_timeToSamplesNoRound(s.drvr, c.micros), c.unaligned);
    }
}

// Updates queued on a physical voice: (type, delta).
std::vector<std::pair<int, int>> updates(PVoice* pv) {
    // Follows the envelope mixer's queue from its head, so the pairs come out in the order in
    // which the updates will run.
    std::vector<std::pair<int, int>> v;
    for (ALParam* p = pv->envmixer.ctrlList; p != nullptr; p = p->next) {
        v.push_back({p->type, p->delta});
    }
    return v;
}

ALVoiceConfig cfg(s16 prio) {
    ALVoiceConfig c{};
    c.priority = prio;
    return c;
}

TEST(Synth, StealsTheLowestPriorityNearestTheTail) {
    Synth s(3);
    ALVoice v0{}, v1{}, v2{}, x{}, y{}, z{};
    ALVoiceConfig c5 = cfg(5), c3 = cfg(3), c4 = cfg(4), c2 = cfg(2), c10 = cfg(10);
    ASSERT_EQ(alSynAllocVoice(s.drvr, &v0, &c5), 1);
    ASSERT_EQ(alSynAllocVoice(s.drvr, &v1, &c3), 1);
    ASSERT_EQ(alSynAllocVoice(s.drvr, &v2, &c3), 1);
    PVoice* p1 = v1.pvoice;
    PVoice* p2 = v2.pvoice;
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p1->offset, 0);
    // A time other than 0, to show that the steal's records count from paramSamples: the ramp at
    // 96, the stop at 96 + 512 = 608.
    s.drvr->paramSamples = 96;
    // Priorities 3 (v2, newest), 3 (v1), 5 (v0): the older of the two 3s goes.
    ASSERT_EQ(alSynAllocVoice(s.drvr, &x, &c4), 1);
    ASSERT_EQ(x.pvoice, p1);
    EXPECT_EQ(v1.pvoice, nullptr);
    EXPECT_EQ(p1->vvoice, &x);
    // The new owner's updates are posted this many samples late, so that they fall after the old
    // sound has ended.
    EXPECT_EQ(p1->offset, 512);
    ASSERT_EQ(updates(p1),
              (std::vector<std::pair<int, int>>{{AL_FILTER_SET_VOLUME, 96}, {AL_FILTER_STOP_VOICE, 608}}));
    // The ramp length. 448 is less than 512, so the old sound is at zero 64 samples before the
    // stop.
    EXPECT_EQ(p1->envmixer.ctrlList->u.data[1].i, 448);
    // Nothing at or below priority 2.
    EXPECT_EQ(alSynAllocVoice(s.drvr, &y, &c2), 0);
    EXPECT_EQ(y.pvoice, nullptr);
    // The voice still ramping down is never taken, even as the lowest priority: v2 goes.
    alSynSetPriority(s.drvr, &x, 0);
    // x is lowest at 0 but its physical voice still has an offset of 512, which rules it out. Of
    // the others, 3 (v2) is below 5 (v0).
    ASSERT_EQ(alSynAllocVoice(s.drvr, &z, &c10), 1);
    EXPECT_EQ(z.pvoice, p2);
}

TEST(Synth, FreeListsComeBeforeStealing) {
    Synth s(2);
    ALVoice a{}, b{};
    ALVoiceConfig c = cfg(1);
    ASSERT_EQ(alSynAllocVoice(s.drvr, &a, &c), 1);
    PVoice* pa = a.pvoice;
    alSynFreeVoice(s.drvr, &a); // offset 0: to the lame list at once
    EXPECT_EQ(s.drvr->pLameList.next, &pa->node);
    EXPECT_EQ(a.pvoice, nullptr);
    // The second physical voice is still unused on the free list, so this also shows the order of
    // the two lists.
    ASSERT_EQ(alSynAllocVoice(s.drvr, &b, &c), 1);
    EXPECT_EQ(b.pvoice, pa); // the lame voice first
    EXPECT_EQ(pa->offset, 0);
}

TEST(Synth, VoiceFreedWhileRampingDownIsReleased512SamplesLater) {
    Synth s(1);
    Client idle("i", 1000000);
    std::vector<std::string> log;
    Client::log = &log;
    alSynAddPlayer(s.drvr, &idle.player);
    s.frame(16); // the client has run: paramSamples is its next call, far ahead
    // Put back to 0 so that the steal and the release get small times, inside the two frames
    // below.
    s.drvr->paramSamples = 0;
    ALVoice a{}, b{};
    ALVoiceConfig c = cfg(1);
    ASSERT_EQ(alSynAllocVoice(s.drvr, &a, &c), 1);
    // Equal priority is enough for a steal.
    ASSERT_EQ(alSynAllocVoice(s.drvr, &b, &c), 1); // steals it: offset 512
    PVoice* pv = b.pvoice;
    alSynFreeVoice(s.drvr, &b);
    EXPECT_EQ(updates(pv).back(), (std::pair<int, int>{AL_FILTER_FREE_VOICE, 512}));
    // b has let go of the voice, but it stays allocated until the release record runs, so the ramp
    // can finish.
    EXPECT_EQ(count(s.drvr->pAllocList), 1);
    s.frame(480); // samples 16 to 495
    EXPECT_EQ(count(s.drvr->pAllocList), 1);
    EXPECT_EQ(pv->offset, 512);
    s.frame(160); // 496 to 655: the release at 512 runs, and the frame's end frees it
    EXPECT_EQ(count(s.drvr->pAllocList), 0);
    // The release record only moves the voice to the lame list; the end of the frame takes it on
    // to the free list.
    EXPECT_EQ(count(s.drvr->pFreeList), 1);
    EXPECT_EQ(pv->offset, 0);
}

TEST(Synth, StolenVoiceFreedWithNoRecordLeftIsReleasedAtOnce) {
    // Two records: the steal's ramp and stop take both, so the delayed release finds none.
    Synth s(1, AL_FX_NONE, 2);
    Client idle("i", 1000000);
    std::vector<std::string> log;
    Client::log = &log;
    alSynAddPlayer(s.drvr, &idle.player);
    ALVoice a{}, b{}, c{};
    ALVoiceConfig prio = cfg(1);
    ASSERT_EQ(alSynAllocVoice(s.drvr, &a, &prio), 1);
    ASSERT_EQ(alSynAllocVoice(s.drvr, &b, &prio), 1);
    PVoice* pv = b.pvoice;
    ASSERT_NE(pv, nullptr);
    ASSERT_EQ(pv->offset, 512);
    // Makes sure the pool really is empty; with a record left, the free below would take the
    // delayed path instead.
    ASSERT_EQ(s.drvr->paramList, nullptr);
    alSynFreeVoice(s.drvr, &b);
    EXPECT_EQ(b.pvoice, nullptr);
    // Cleared along with the release: a leftover offset would delay the next owner's updates and
    // keep the voice from being stolen.
    EXPECT_EQ(pv->offset, 0);
    EXPECT_EQ(count(s.drvr->pAllocList), 0);
    s.frame(736);
    EXPECT_EQ(count(s.drvr->pFreeList), 1);
    // The voice is not lost: the next request gets it without a steal.
    ASSERT_EQ(alSynAllocVoice(s.drvr, &c, &prio), 1);
    EXPECT_EQ(c.pvoice, pv);
    EXPECT_EQ(pv->offset, 0);
}

// Every 5 ms a new volume ramp and pan on the voice another client started.
struct Mover {
    ALPlayer player{};
    ALVoice* voice = nullptr;
    int step = 0;
    static ALMicroTime handler(void* self) {
        auto* m = static_cast<Mover*>(self);
        // The voice has no physical one until the other client's handler has allocated it.
        if (m->voice->pvoice != nullptr) {
            m->step++;
            // The level runs from 0x2000 to 0x2000 + 4 × 0x1400 = 0x7000, inside s16. The 3000 µs
            // ramp ends before the next call at 5000 µs.
            alSynSetVol(&alGlobals->drvr, m->voice, static_cast<s16>(0x2000 + (m->step % 5) * 0x1400), 3000);
            alSynSetPan(&alGlobals->drvr, m->voice, static_cast<u8>((m->step * 37) % 128));
        }
        return 5000;
    }
};

TEST(Synth, OutputDoesNotDependOnWhereTheSampleClockStands) {
    // The clock wraps after about 27 hours; a run across the wrap makes the same samples as
    // one from 0.
    std::vector<s16> reference;
    // The second origin is 4096 samples short of the wrap, which the sixth frame crosses (5 × 736
    // = 3680, 6 × 736 = 4416); the third stays negative throughout. All are multiples of 16, so
    // aligning client times down to 16 shifts nothing between runs.
    for (s32 origin : {0, 0x7FFFFFFF - 0xFFF, -0x8000}) {
        SCOPED_TRACE(origin);
        Synth s(24, AL_FX_CUSTOM);
        s.drvr->curSamples = origin;
        std::vector<s16> samples(400);
        for (size_t i = 0; i < samples.size(); i++) {
            // A sawtooth of period 50 from -10000 to 9600. 400 samples hold eight whole periods,
            // so the loop joins without a jump.
            samples[i] = static_cast<s16>((i % 50) * 400 - 10000);
        }
        auto* loop = static_cast<ALRawLoop*>(alHeapAlloc(s.heap.heap(), 1, sizeof(ALRawLoop)));
        *loop = ALRawLoop{0, 400, 0xFFFFFFFF};
        tst::StartOneVoice client;
        client.fxmix = 40;
        client.wave = static_cast<ALWaveTable*>(alHeapAlloc(s.heap.heap(), 1, sizeof(ALWaveTable)));
        memset(client.wave, 0, sizeof(ALWaveTable));
        client.wave->base = reinterpret_cast<u8*>(uintptr_t{s.rom.placeSamples(samples)});
        client.wave->len = 800;
        client.wave->type = AL_RAW16_WAVE;
        client.wave->waveInfo.rawWave.loop = loop;
        client.player.handler = tst::StartOneVoice::handler;
        Mover mover;
        mover.voice = &client.voice;
        mover.player.handler = Mover::handler;
        alSynAddPlayer(s.drvr, &mover.player);
        // Added last, so it heads the list and runs first at the shared start time; the voice is
        // then there for the mover's first call.
        alSynAddPlayer(s.drvr, &client.player);
        std::vector<s16> made;
        for (int f = 0; f < 12; f++) {
            s.frame(736);
            made.insert(made.end(), s.out, s.out + 2 * 736);
        }
        // The sum is done unsigned because the second origin passes the largest s32, and signed
        // overflow is undefined.
        EXPECT_EQ(s.drvr->curSamples, static_cast<s32>(static_cast<u32>(origin) + 12u * 736u));
        if (reference.empty()) {
            reference = made;
            // Runs that were all silent would also compare equal, so the reference must carry a
            // real signal.
            s64 energy = 0;
            for (s16 v : made) {
                energy += std::abs(v);
            }
            EXPECT_GT(energy, 1000000);
        } else {
            EXPECT_EQ(made, reference);
        }
    }
}

TEST(Synth, SettersPostAtParamSamplesPlusTheOffset) {
    // Five records, exactly what the start and the four setters below use, so the stop finds the
    // pool empty.
    Synth s(1, AL_FX_NONE, 5);
    ALVoice a{}, none{};
    ALVoiceConfig c = cfg(1);
    c.unityPitch = 1;
    ASSERT_EQ(alSynAllocVoice(s.drvr, &a, &c), 1);
    s.drvr->paramSamples = 48;
    // The null wave table does no harm here, as no frame is run and the record is only inspected.
    alSynStartVoiceParams(s.drvr, &a, nullptr, 1.5f, 0x7FFF, 10, 20, 10000);
    alSynSetPan(s.drvr, &a, 64);
    alSynSetPitch(s.drvr, &a, 0.5f);
    alSynSetFXMix(s.drvr, &a, 3);
    alSynSetVol(s.drvr, &a, 100, 1000);
    alSynStopVoice(s.drvr, &a);    // no record left: dropped
    alSynSetPan(s.drvr, &none, 1); // no physical voice: nothing
    PVoice* pv = a.pvoice;
    EXPECT_EQ(updates(pv), (std::vector<std::pair<int, int>>{{AL_FILTER_START_VOICE_ALT, 48},
                                                             {AL_FILTER_SET_PAN, 48},
                                                             {AL_FILTER_SET_PITCH, 48},
                                                             {AL_FILTER_SET_FXAMT, 48},
                                                             {AL_FILTER_SET_VOLUME, 48}}));
    const ALParam* start = pv->envmixer.ctrlList;
    // Comes from the configuration given at allocation, not from an argument of the start call.
    EXPECT_EQ(start->u.startAlt.unity, 1);
    // The 10000 µs ramp is 221 samples, aligned down to 208.
    EXPECT_EQ(start->u.startAlt.samples, 208);
    EXPECT_EQ(start->u.startAlt.pitch, 1.5f);
    alSynSetPriority(s.drvr, &a, 9);
    EXPECT_EQ(a.priority, 9);
}

TEST(Synth, AFrameCarriesAStartedVoiceToTheOutput) {
    // Both routes to the main bus are covered: straight from the auxiliary bus and through the
    // custom effect.
    for (u8 fx : {static_cast<u8>(AL_FX_NONE), static_cast<u8>(AL_FX_CUSTOM)}) {
        SCOPED_TRACE(fx);
        Synth s(24, fx);
        std::vector<s16> samples(400);
        for (size_t i = 0; i < samples.size(); i++) {
            samples[i] = static_cast<s16>((i % 50) * 400 - 10000);
        }
        auto* loop = static_cast<ALRawLoop*>(alHeapAlloc(s.heap.heap(), 1, sizeof(ALRawLoop)));
        *loop = ALRawLoop{0, 400, 0xFFFFFFFF};
        tst::StartOneVoice client;
        client.pitch = 1.25f;
        client.fxmix = 30;
        client.wave = static_cast<ALWaveTable*>(alHeapAlloc(s.heap.heap(), 1, sizeof(ALWaveTable)));
        memset(client.wave, 0, sizeof(ALWaveTable));
        client.wave->base = reinterpret_cast<u8*>(uintptr_t{s.rom.placeSamples(samples)});
        client.wave->len = 800;
        client.wave->type = AL_RAW16_WAVE;
        client.wave->waveInfo.rawWave.loop = loop;
        client.player.handler = tst::StartOneVoice::handler;
        alSynAddPlayer(s.drvr, &client.player);
        s64 energy[2] = {};
        for (int f = 0; f < 3; f++) {
            memset(s.out, 0x55, 4 * 736);
            s.frame(736);
            for (int i = 0; i < 736; i++) {
                // The output is interleaved, left at even indexes and right at odd ones, and each
                // side is summed alone so that one silent channel cannot hide behind the other.
                energy[0] += std::abs(s.out[2 * i]);
                energy[1] += std::abs(s.out[2 * i + 1]);
            }
        }
        EXPECT_GT(energy[0], 1000000);
        EXPECT_GT(energy[1], 1000000);
        // The sample loops for ever and nothing frees the voice, so it is still allocated after
        // three frames.
        EXPECT_EQ(count(s.drvr->pAllocList), 1);
    }
}

} // namespace
