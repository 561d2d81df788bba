#pragma once
// Fixtures of the audio tests: console memory for audio heaps and synthetic samples, a fake
// fetch routine over those samples, a builder of sound banks in host layout, and reference
// models of the ADPCM decoder and the resampler written from the formats themselves, with a
// small ADPCM encoder that searches each frame.
//
// Everything the audio commands see as a 32-bit console address must lie in console memory
// (a pointer above 4 GiB would be truncated), so heaps and samples live there; the first use
// maps console memory for the process.
#include <array>
#include <cstdint>
#include <vector>

#include "sdk/audio/heap.h"
#include "sdk/audio/load.h"
#include "sdkwd/audio/synthesizer.h"

namespace tst {

// ---- console memory ------------------------------------------------------------------

// Host pointer of console-memory byte `offset` (mapped on first use; 16 MiB).
uint8_t* consoleMemory(uint32_t offset);

// A heap of `size` bytes in console memory, zeroed; each one gets a fresh region.
class AudioTestHeap {
  public:
    explicit AudioTestHeap(int32_t size = 1 << 20);
    ALHeap* heap() { return &heap_; }
    // `bytes` copied into a fresh 16-byte aligned block of the heap.
    void* copyIn(const void* bytes, size_t size);

  private:
    ALHeap heap_;
};

// ---- samples behind a fake fetch -----------------------------------------------------

// Synthetic sample bytes at cartridge addresses from kSampleCartBase, kept in console memory.
// The fetch routine returns the console address of the bytes (keeping the address's low
// bits) and records every request.
struct FetchRequest {
    int32_t addr;
    int32_t len;
};

class FakeSampleRom {
  public:
    static constexpr uint32_t kSampleCartBase = 0x10400000;
    static constexpr uint32_t kSize = 1 << 20;

    // Clears the area and the request log.
    FakeSampleRom();
    // Places `bytes` at the next free cartridge address with the given misalignment to 8
    // bytes; returns that cartridge address.
    uint32_t place(const std::vector<uint8_t>& bytes, uint32_t misalign = 0);
    // Raw samples as the loader reads them: host order.
    uint32_t placeSamples(const std::vector<int16_t>& samples, uint32_t misalign = 0);

    static ALDMANew dmaNew();
    static std::vector<FetchRequest>& requests();

  private:
    uint32_t next_ = 0;
};

// ---- sound banks in host layout ------------------------------------------------------

// Builds a bank file as the cartridge conversion writes it: native byte order, records on
// 8-byte boundaries, pointer slots holding offsets from the file's start (a wave table's base
// an offset into its sample file). Each record call returns the record's offset.
class BankBuilder {
  public:
    explicit BankBuilder(int bankCount);
    uint32_t book(int32_t order, int32_t npredictors, const std::vector<int16_t>& coefs);
    uint32_t adpcmLoop(uint32_t start, uint32_t end, uint32_t count, const std::array<int16_t, 16>& state);
    uint32_t rawLoop(uint32_t start, uint32_t end, uint32_t count);
    uint32_t waveTable(uint32_t sampleOffset, int32_t len, uint8_t type, uint32_t loop, uint32_t book);
    uint32_t envelope(int32_t attack, int32_t decay, int32_t release, uint8_t attackVolume,
                      uint8_t decayVolume);
    uint32_t keyMap(uint8_t velMin, uint8_t velMax, uint8_t keyMin, uint8_t keyMax, uint8_t keyBase,
                    int8_t detune);
    uint32_t sound(uint32_t envelope, uint32_t keyMap, uint32_t wave, uint8_t pan, uint8_t volume);
    uint32_t instrument(uint8_t volume, uint8_t pan, uint8_t priority, const std::vector<uint32_t>& sounds);
    uint32_t bank(const std::vector<uint32_t>& instruments, uint32_t percussion = 0,
                  int32_t sampleRate = 22050);
    // Sets bank slot `i` of the header.
    void setBank(int i, uint32_t bank);
    // The image, its size rounded up to 16.
    std::vector<uint8_t> bytes() const;

  private:
    uint32_t append(const void* record, size_t size);
    std::vector<uint8_t> image_;
};

// ---- reference models ----------------------------------------------------------------

using AdpcmBook = std::array<std::array<std::array<int16_t, 8>, 2>, 8>; // [predictor][row][i]

// Decodes one 9-byte frame after the history `hist` (its last two samples predict).
std::array<int16_t, 16> refAdpcmFrame(const uint8_t frame[9], const AdpcmBook& book,
                                      const std::array<int16_t, 16>& hist);
// The codebook of second-order predictors x[n] = c1 x[n-1] + c2 x[n-2] (one pair per predictor).
AdpcmBook makeAdpcmBook(const std::vector<std::pair<double, double>>& predictors);
// Encodes `pcm` (padded to whole frames) by searching predictor and scale per frame and each
// residual in turn against the reference decoder; `hist` starts at zero.
std::vector<uint8_t> adpcmEncode(const std::vector<int16_t>& pcm, const AdpcmBook& book, int npredictors);

// The resampling filter's 64 rows, as published for the console.
const std::array<std::array<int16_t, 4>, 64>& refResampleTable();
// Resamples: `in` holds the four history samples then the input; returns `outCount` samples,
// the final fraction and the four samples at the final position.
struct RefResampleResult {
    std::vector<int16_t> out;
    uint32_t frac;
    std::array<int16_t, 4> hist;
};
RefResampleResult refResample(const std::vector<int16_t>& in, uint32_t pitch, uint32_t frac, int outCount);

// ---- a synthesizer client -------------------------------------------------------------

// A player that starts one voice on `wave` (priority 5, full volume, centre pan) at its first
// call and then only waits; add `player` with `handler` set to StartOneVoice::handler.
struct StartOneVoice {
    ALPlayer player{};
    ALVoice voice{};
    ALWaveTable* wave = nullptr;
    float pitch = 1.0f;
    uint8_t fxmix = 0;
    bool started = false;
    static ALMicroTime handler(void* self) {
        auto* c = static_cast<StartOneVoice*>(self);
        ALSynth* d = &alGlobals->drvr;
        if (!c->started) {
            ALVoiceConfig vc{};
            vc.priority = 5;
            alSynAllocVoice(d, &c->voice, &vc);
            alSynStartVoiceParams(d, &c->voice, c->wave, c->pitch, 0x7FFF, 64, c->fxmix, 0);
            c->started = true;
        }
        return 1000000;
    }
};

// The game's audio manager made over `heap` (the mixer started, the scheduler's record fresh),
// with `client` added as its one player, looping `samples` 16-bit samples that lie at
// cartridge offset `waveAt`.
void makeAudioManagerWithOneLoop(AudioTestHeap& heap, StartOneVoice& client, uint32_t waveAt,
                                 uint32_t samples);

} // namespace tst
