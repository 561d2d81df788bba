// A compressed sequence played by the compressed-sequence player, as a music track plays it:
// the bytes byte-swapped and read with their length, the player given the sequence and told
// to play, the synthesizer run for a quarter of a second of output, then stopped. One
// instrument bank with one looping sound; a fresh synthesizer for each input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "cart/romfixups.h"
#include "sdk/audio/cseq.h"
#include "sdkwd/audio/csplayer.h"

namespace {

// Keeps one World for all inputs, so the samples are placed once, while the heap it owns is
// cleared and set up again for each run. The synthesizer, output buffer, player and bank then take
// their memory from that heap, and the sequence is attached last. Calls of alAudioFrame drive both
// the playing and the stopping. No result is checked: a run only has to finish without crashing.
constexpr size_t kMaxBytes = 6344; // the largest music track's buffer
constexpr s32 kRate = 22050;
constexpr s32 kFrame = 184;
// Integer division: 22050 / 184 gives 119, and 119 / 4 gives 29 frames, or 5336 samples.
constexpr int kPlayFrames = kRate / kFrame / 4; // about a quarter of a second
constexpr int kStopFrames = 40;

struct World {
    tst::AudioTestHeap heap{1 << 21};
    tst::FakeSampleRom rom;
    u8* heapBase = nullptr;
    s32 heapLen = 0;
    u32 wave = 0;
    World() {
        mixerInit();
        // Saved once, because each input passes this same base and length to alHeapInit again.
        heapBase = heap.heap()->base;
        heapLen = heap.heap()->len;
        std::vector<s16> samples(800);
        for (size_t i = 0; i < samples.size(); i++) {
            // A sawtooth from -10000 to 9500 with a period of 40, so the 800 samples hold 20 whole
            // periods and the loop joins evenly.
            samples[i] = static_cast<s16>((i % 40) * 500 - 10000);
        }
        wave = rom.placeSamples(samples);
    }
    template <typename T> T* alloc() {
        auto* p = static_cast<T*>(alHeapAlloc(heap.heap(), 1, sizeof(T)));
        std::memset(p, 0, sizeof(T));
        return p;
    }
    ALBank* bank() {
        auto* loop = alloc<ALRawLoop>();
        *loop = ALRawLoop{0, 800, 0xFFFFFFFFu};
        auto* w = alloc<ALWaveTable>();
        w->base = reinterpret_cast<u8*>(uintptr_t{wave});
        w->len = 1600;
        w->type = AL_RAW16_WAVE;
        w->flags = 1;
        w->waveInfo.rawWave.loop = loop;
        auto* env = alloc<ALEnvelope>();
        *env = ALEnvelope{10000, 400000, 30000, 127, 100};
        // Both ranges span 0 to 127, so any note at any velocity finds the one sound.
        auto* km = alloc<ALKeyMap>();
        *km = ALKeyMap{0, 127, 0, 127, 60, 0};
        auto* snd = alloc<ALSound>();
        *snd = ALSound{env, km, w, 64, 127, 0};
        auto* inst = alloc<ALInstrument>();
        inst->volume = 127;
        inst->pan = 64;
        inst->priority = 5;
        inst->bendRange = 200;
        inst->soundCount = 1;
        inst->soundArray[0] = snd;
        auto* b = alloc<ALBank>();
        b->instCount = 1;
        b->instArray[0] = inst;
        b->percussion = inst;
        return b;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxBytes) {
        return 0;
    }
    static World world;
    // Drops what the previous input allocated, which is why the bank is built anew below; only the
    // wave address carries over.
    std::memset(world.heapBase, 0, static_cast<size_t>(world.heapLen));
    alHeapInit(world.heap.heap(), world.heapBase, world.heapLen);

    ALGlobals g{};
    ALSynConfig c{};
    c.maxPVoices = 24;
    c.maxUpdates = 256;
    c.dmaproc = tst::FakeSampleRom::dmaNew();
    c.heap = world.heap.heap();
    c.outputRate = kRate;
    alInit(&g, &c);
    auto* out = static_cast<s16*>(alHeapAlloc(world.heap.heap(), 1, 4 * kFrame));
    ALCSPlayer player{};
    ALSeqpConfig pc{16, 64, 16, 0, world.heap.heap(), nullptr, nullptr, nullptr};
    alCSPNew(&player, &pc);
    alSeqpSetBank(&player, world.bank());

    std::unique_ptr<u8[]> buf(new u8[size ? size : 1]);
    if (size) {
        std::memcpy(buf.get(), data, size);
    }
    const u32 len = static_cast<u32>(size);
    // Input shorter than the header stays unswapped but still reaches the reader with its true
    // length.
    if (len >= ROMDATA_CSEQ_HEADER) {
        romdataFixupCseq(buf.get(), len);
    }
    ALCSeq seq;
    alCSeqNew(&seq, size ? buf.get() : nullptr, len);
    alCSPSetSeq(&player, &seq);
    alCSPPlay(&player);
    s32 cmdLen = 0;
    for (int i = 0; i < kPlayFrames; i++) {
        alAudioFrame(nullptr, &cmdLen, out, kFrame);
    }
    alCSPStop(&player);
    // The stop takes effect as frames run; the cap ends the loop even if AL_STOPPED is never
    // reached.
    for (int i = 0; i < kStopFrames && alCSPGetState(&player) != AL_STOPPED; i++) {
        alAudioFrame(nullptr, &cmdLen, out, kFrame);
    }
    alClose(&g);
    return 0;
}
