// One audio frame of 24 looping ADPCM voices at non-unity pitches, with volume ramps and pans,
// through the buses and the save stage: the synthesizer's work per frame without the reverb.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "audiohw/mixer.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"
#include "sdk/audio/bus.h"
#include "sdkwd/audio/synthesizer.h"

// Every allocation is counted, operator new's too (it takes its memory from malloc): a frame
// should make none. The sanitizers bring their own allocator, so their builds count nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
namespace {
// Measures one frame of synthesis in two ways: through a filter chain wired by hand and pulled in
// pieces, and through the whole library with a client and a reverb. Both play the same generated
// samples in console memory, and each has a heap of its own there. The library finds its state
// through the global `alGlobals`, so a benchmark points it at its own synth before running a
// frame. Both synths are built once and keep playing from one run to the next. Sanitizer builds
// leave the allocation count out of the report.
constexpr bool kCountsAllocations = false;
u64 allocations() {
    return 0;
}
} // namespace
#else
namespace {
constexpr bool kCountsAllocations = true;
// Constant initialization matters because malloc can run before dynamic initialization, and a
// later initializer would wipe the count.
constinit std::atomic<u64> g_allocs{0};
u64 allocations() {
    return g_allocs.load(std::memory_order_relaxed);
}
void counted() {
    // Relaxed order is enough, since the tally guards no other data. Nothing here may allocate, or
    // the replaced malloc would call itself without end.
    g_allocs.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
// The replacements forward to glibc's own entry points; calling malloc by its plain name would
// come back to the replacement.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    counted();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    counted();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    counted();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    counted();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        // posix_memalign reports failure by its return value, and `*out` stays untouched.
        return ENOMEM;
    }
    *out = p;
    return 0;
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

namespace {

constexpr int kVoices = 24;
constexpr s32 kFrame = 784; // sample pairs of one frame
constexpr u32 kSampleCart = 0x10400000;
// Lies above both synths' heaps, which end at 0x600000 and 0x900000, so heap blocks cannot
// overwrite the samples.
constexpr u32 kSampleArea = 0xC00000; // console-memory offset of the samples
// An ADPCM frame is 9 bytes, a header and 8 bytes of residuals, and decodes to 16 samples: 200
// frames take 1800 bytes and give 3200 samples.
constexpr int kFrames = 200;          // ADPCM frames per voice's sample

u8* console(u32 offset) {
    return reinterpret_cast<u8*>(static_cast<uintptr_t>(DRAM_V1_BASE) + offset);
}

s32 fetch(s32 addr, s32 /*len*/, void* /*state*/) {
    // Answers a cartridge read without copying, by returning the physical address where the data
    // already lies: 0x10400012 becomes console offset 0xC00012.
    return static_cast<s32>(
        osVirtualToPhysical(console(kSampleArea + (static_cast<u32>(addr) - kSampleCart))));
}

ALDMAproc dmaNew(void** state) {
    *state = nullptr;
    return fetch;
}

void consoleOnce() {
    // Both synth constructors come through here, and the flag keeps the second from reserving the
    // memory again.
    static bool mapped = false;
    if (!mapped) {
        dramReserve();
        mapped = true;
    }
}

// A looping ADPCM sample: mild second-order predictors and pseudo-random residuals at a
// moderate scale.
ALWaveTable* makeWave(ALHeap* heap) {
    // 8 bytes hold the order and the predictor count; 64 hold the 32 coefficients, 2 predictors x
    // order 2 x 8 values of 2 bytes.
    auto* book = static_cast<ALADPCMBook*>(alHeapAlloc(heap, 1, 8 + 64));
    book->order = 2;
    book->npredictors = 2;
    for (int i = 0; i < 32; i++) {
        book->book[i] = static_cast<s16>((i * 977) % 4096 - 2048);
    }
    // The fixed seed gives every run the same data. Synth writes the same bytes to the same place,
    // so building one synth does not change what the other plays.
    u32 seed = 12345;
    u8* samples = console(kSampleArea);
    for (int i = 0; i < kFrames * 9; i++) {
        seed = seed * 1103515245u + 12345u;
        samples[i] = static_cast<u8>(seed >> 16);
        if (i % 9 == 0) {
            // The first byte of each nine is the header: scale 6 in the high nibble, predictor
            // index in the low one. Keeping a single random bit holds the index to 0 or 1, the two
            // predictors the book has.
            samples[i] = static_cast<u8>(0x60 | ((seed >> 20) & 1));
        }
    }
    auto* loop = static_cast<ALADPCMloop*>(alHeapAlloc(heap, 1, sizeof(ALADPCMloop)));
    memset(loop, 0, sizeof *loop);
    loop->start = 20;
    loop->end = 16 * kFrames;
    // Loops without end, so a voice never runs dry however many iterations are timed.
    loop->count = 0xFFFFFFFF;
    ALWaveTable* w = static_cast<ALWaveTable*>(alHeapAlloc(heap, 1, sizeof(ALWaveTable)));
    memset(w, 0, sizeof *w);
    // A cartridge address, not a host pointer: it must pass through `fetch` before anything reads
    // from it.
    w->base = reinterpret_cast<u8*>(uintptr_t{kSampleCart});
    w->len = 9 * kFrames;
    w->type = AL_ADPCM_WAVE;
    w->waveInfo.adpcmWave.book = book;
    w->waveInfo.adpcmWave.loop = loop;
    return w;
}

// The hand-wired chain: each voice's decoder feeds its resampler and envelope mixer, then all
// voices meet in the aux bus, which feeds the main bus and the save stage. The filters point at
// one another inside this object, so it must not be copied or moved.
struct Synth {
    ALGlobals globals{};
    ALHeap heap{};
    ALAuxBus aux{};
    ALMainBus main{};
    ALSave save{};
    ALFilter* auxSources[kVoices];
    ALFilter* mainSources[1];
    PVoice voices[kVoices];
    ALWaveTable* waves[kVoices];
    s16* out = nullptr;
    s32 now = 0;

    Synth() {
        consoleOnce();
        alHeapInit(&heap, console(0x800000), 0x100000);
        alGlobals = &globals;
        ALParam* params = static_cast<ALParam*>(alHeapAlloc(&heap, 128, sizeof(ALParam)));
        for (int i = 0; i < 128; i++) {
            // Fills the free list that __allocParam draws from. The list belongs to the globals,
            // so `alGlobals` has to be set before this loop.
            __freeParam(&params[i]);
        }
        // Mild second-order predictors and pseudo-random residuals at a moderate scale.
        auto* book = static_cast<ALADPCMBook*>(alHeapAlloc(&heap, 1, 8 + 64));
        book->order = 2;
        book->npredictors = 2;
        for (int i = 0; i < 32; i++) {
            book->book[i] = static_cast<s16>((i * 977) % 4096 - 2048);
        }
        u32 seed = 12345;
        u8* samples = console(kSampleArea);
        for (int i = 0; i < kFrames * 9; i++) {
            seed = seed * 1103515245u + 12345u;
            samples[i] = static_cast<u8>(seed >> 16);
            if (i % 9 == 0) {
                samples[i] = static_cast<u8>(0x60 | ((seed >> 20) & 1));
            }
        }
        auto* loop = static_cast<ALADPCMloop*>(alHeapAlloc(&heap, 1, sizeof(ALADPCMloop)));
        memset(loop, 0, sizeof *loop);
        loop->start = 20;
        loop->end = 16 * kFrames;
        loop->count = 0xFFFFFFFF;

        alAuxBusNew(&aux, auxSources, kVoices);
        alMainBusNew(&main, mainSources, 1);
        alSaveNew(&save);
        main.filter.setParam(&main, AL_FILTER_ADD_SOURCE, &aux);
        save.filter.setParam(&save, AL_FILTER_SET_SOURCE, &main);
        // Four bytes a pair, left and right of 16 bits each: 3136 bytes.
        out = static_cast<s16*>(alHeapAlloc(&heap, 1, 4 * kFrame));
        mixerInit();

        for (int v = 0; v < kVoices; v++) {
            PVoice& pv = voices[v];
            alLoadNew(&pv.decoder, dmaNew, &heap);
            alResampleNew(&pv.resampler, &heap);
            alEnvmixerNew(&pv.envmixer, &heap);
            pv.resampler.filter.setParam(&pv.resampler, AL_FILTER_SET_SOURCE, &pv.decoder);
            pv.envmixer.filter.setParam(&pv.envmixer, AL_FILTER_SET_SOURCE, &pv.resampler);
            aux.filter.setParam(&aux, AL_FILTER_ADD_SOURCE, &pv.envmixer);
            ALWaveTable* w = static_cast<ALWaveTable*>(alHeapAlloc(&heap, 1, sizeof(ALWaveTable)));
            memset(w, 0, sizeof *w);
            w->base = reinterpret_cast<u8*>(uintptr_t{kSampleCart});
            w->len = 9 * kFrames;
            w->type = AL_ADPCM_WAVE;
            w->waveInfo.adpcmWave.book = book;
            w->waveInfo.adpcmWave.loop = loop;
            waves[v] = w;
            ALParam* p = __allocParam();
            p->type = AL_FILTER_START_VOICE_ALT;
            p->delta = 0;
            // Not unity, so the resampler has real work at each voice's pitch.
            p->u.startAlt.unity = 0;
            p->u.startAlt.pitch = 0.55f + 0.06f * static_cast<f32>(v); // 0.55 to 1.93
            p->u.startAlt.volume = 0x6000;
            p->u.startAlt.pan = static_cast<u8>(v * 5);
            p->u.startAlt.fxMix = static_cast<u8>(v * 3);
            p->u.startAlt.samples = 1024;
            p->u.startAlt.wave = w;
            pv.envmixer.filter.setParam(&pv.envmixer, AL_FILTER_ADD_UPDATE, p);
        }
    }

    // New ramps and pans every frame, at times spread over the frame, so the mixers split
    // their chunks and recompute ramps as a game's sounds make them do.
    void postUpdates() {
        for (int v = 0; v < kVoices; v++) {
            ALParam* p = __allocParam();
            if (p == nullptr) {
                // With no free record left, the rest of this frame's updates are dropped and those
                // voices carry on as they were.
                return;
            }
            p->type = (v % 3 == 0) ? AL_FILTER_SET_PAN : AL_FILTER_SET_VOLUME;
            // Times are absolute, on the same sample clock that `frame` passes to the handler. The
            // last voice's update comes 16 x 23 = 368 samples into the frame, so it falls in the
            // third piece.
            p->delta = now + 16 * v;
            // `now` grows by 784 a frame, so now / 784 is the frame number and a voice's target
            // volume alternates between 0x3000 and 0x6000 from frame to frame.
            p->u.data[0].i = (v % 3 == 0) ? (now / 16 + v) % 128 : 0x3000 + ((now / 784 + v) % 2) * 0x3000;
            p->u.data[1].i = 640;
            voices[v].envmixer.filter.setParam(&voices[v].envmixer, AL_FILTER_ADD_UPDATE, p);
        }
    }

    void frame() {
        postUpdates();
        s32 done = 0;
        while (done < kFrame) {
            // 784 pairs make four pieces of 160 and a last one of 144.
            s32 n = kFrame - done < 160 ? kFrame - done : 160;
            aSegmentImpl(0, 0);
            // The output address must be set before each pull, or every piece would land on the
            // first. `out` counts single samples, hence 2 * done.
            save.filter.setParam(&save, AL_FILTER_SET_DRAM,
                                 alParamInt(static_cast<s32>(osVirtualToPhysical(out + 2 * done))));
            s16 outp = 0;
            save.filter.handler(&save, &outp, n, now, nullptr);
            now += n;
            done += n;
        }
    }
};

// ---- the whole frame with the synthesizer and the custom reverb ------------------------

// 1% of the 33.3 ms frame.
constexpr double kBudgetUs = 333.0;

// Runs `body` for the benchmark's iterations and reports, beside the time, the budget and
// the share of it one iteration takes.
template <typename F> void timedAgainstBudget(benchmark::State& state, F body) {
    // The clock spans the whole loop, so the loop's own small overhead is in the figure. Ten
    // iterations in 1665 us give 166.5 us each, a share of 0.5.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    state.counters["budget_us"] = kBudgetUs;
    if (state.iterations() > 0) {
        state.counters["of_budget"] = us / static_cast<double>(state.iterations()) / kBudgetUs;
    }
}

// The library's custom effect layout: a section count and a delay length, then eight values a
// section, 2 + 6 x 8 = 50 in all. A change of the count needs whole groups of eight added or
// removed.
s32 kCustomFx[] = {6,     6400,  0,     160,    9830, -9830, 0,      0,     0,      0,    160,  320,   9830,
                   -9830, 11140, 0,     0,      9472, 800,   2560,   16384, -16384, 4587, 0,    0,     12288,
                   3200,  5600,  16384, -16384, 4587, 0,     0,      13568, 3360,   4800, 8192, -8192, 0,
                   0,     0,     16384, 0,      5920, 13000, -13000, 0,     380,    10,   17664};

// A client that starts 24 voices on its first call and then moves their volumes and pans.
struct Starter {
    ALPlayer player{};
    ALVoice voices[kVoices];
    ALWaveTable* wave = nullptr;
    bool started = false;
    s32 calls = 0;

    static ALMicroTime handler(void* self) {
        auto* c = static_cast<Starter*>(self);
        ALSynth* d = &alGlobals->drvr;
        if (!c->started) {
            for (int v = 0; v < kVoices; v++) {
                ALVoiceConfig vc{};
                vc.priority = 5;
                alSynAllocVoice(d, &c->voices[v], &vc);
                alSynStartVoiceParams(d, &c->voices[v], c->wave, 0.55f + 0.06f * static_cast<f32>(v), 0x6000,
                                      static_cast<u8>(v * 5), static_cast<u8>(v * 3), 40000);
            }
            c->started = true;
        } else {
            // Each call moves every third voice, so three calls reach all 24. Three is odd, so a
            // voice's successive updates fall on odd and even calls in turn and its target volume
            // keeps changing.
            for (int v = c->calls % 3; v < kVoices; v += 3) {
                alSynSetVol(d, &c->voices[v], static_cast<s16>(0x3000 + (c->calls % 2) * 0x3000), 20000);
                alSynSetPan(d, &c->voices[v], static_cast<u8>((c->calls * 7 + v) % 128));
            }
        }
        c->calls++;
        return 11000; // about three calls a frame
    }
};

struct FullSynth {
    ALGlobals globals{};
    ALHeap heap{};
    Starter client;
    s16* out = nullptr;

    FullSynth() {
        consoleOnce();
        alHeapInit(&heap, console(0x400000), 0x200000);
        mixerInit();
        ALSynConfig c{};
        c.maxPVoices = kVoices;
        c.maxUpdates = 128;
        c.dmaproc = dmaNew;
        c.heap = &heap;
        c.outputRate = 22050;
        // Type 6 is the custom effect, which takes its description from `params`.
        c.fxType = 6;
        c.params = kCustomFx;
        // alInit sets up the synthesizer only while `alGlobals` is null, and the other benchmark
        // may have left it pointing at its own.
        alGlobals = nullptr;
        alInit(&globals, &c);
        // Must be set before the first audio frame, because the handler starts the voices with it.
        client.wave = makeWave(&heap);
        client.player.handler = Starter::handler;
        alSynAddPlayer(&globals.drvr, &client.player);
        out = static_cast<s16*>(alHeapAlloc(&heap, 1, 4 * kFrame));
    }
};

void BM_AudioFrame24Reverb(benchmark::State& state) {
    static FullSynth* synth = new FullSynth();
    alGlobals = &synth->globals;
    s32 len = 0;
    // Run untimed, so that allocating and starting the voices stays out of the measurement.
    alAudioFrame(nullptr, &len, synth->out, kFrame); // the voices start
    // Counted around the frame alone: the benchmark's own loop may allocate.
    u64 frameAllocs = 0;
    timedAgainstBudget(state, [&] {
        const u64 before = allocations();
        alAudioFrame(nullptr, &len, synth->out, kFrame);
        frameAllocs += allocations() - before;
        benchmark::DoNotOptimize(synth->out[0]);
    });
    // Without counting, the figure would be a misleading 0, so it is left out.
    if (kCountsAllocations) {
        state.counters["allocs"] =
            benchmark::Counter(static_cast<double>(frameAllocs), benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(BM_AudioFrame24Reverb)->Unit(benchmark::kMicrosecond);

void BM_VoiceChain24(benchmark::State& state) {
    static Synth* synth = new Synth();
    alGlobals = &synth->globals;
    timedAgainstBudget(state, [&] {
        synth->frame();
        benchmark::DoNotOptimize(synth->out[0]);
    });
}
BENCHMARK(BM_VoiceChain24)->Unit(benchmark::kMicrosecond);

} // namespace
