// The audio tests' fixtures: console-memory heaps and samples, the fake fetch, the bank
// builder and the reference models.
#include "audio_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audiomgr.h"
#include "audiohw/mixer.h"
#include "cartridge.h"
#include "core/sched.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"
#include "sdk/audio/bank.h"

namespace tst {

namespace {

// The heap area ends at 0x800000 + 0x400000 = 0xC00000, exactly where the samples begin, so
// enlarging it means moving kSampleArea as well.
constexpr uint32_t kHeapArea = 0x800000; // 4 MiB of heaps
constexpr uint32_t kHeapAreaSize = 0x400000;
constexpr uint32_t kSampleArea = 0xC00000; // FakeSampleRom::kSize bytes of samples

// Offset in the heap area where the next heap starts, shared by every AudioTestHeap of the
// process. Heaps never give their region back; the offset only returns to 0 when the area is full.
uint32_t s_heapNext = 0;

// Logs the request as it came, then turns the cartridge address into a place in the sample area.
// The length is recorded but plays no part in the address returned.
int32_t fakeFetch(int32_t addr, int32_t len, void* /*state*/) {
    FakeSampleRom::requests().push_back({addr, len});
    uint32_t off = static_cast<uint32_t>(addr) - FakeSampleRom::kSampleCartBase;
    // The subtraction is unsigned, so an address below kSampleCartBase wraps to a huge offset and
    // is caught by this one test too.
    if (off >= FakeSampleRom::kSize) {
        off = FakeSampleRom::kSize - 16; // outside the samples: the zeroed tail
    }
    // The caller gets a physical console address, not a host pointer, because audio commands carry
    // 32-bit addresses.
    return static_cast<int32_t>(osVirtualToPhysical(consoleMemory(kSampleArea + off)));
}

// Gives every caller the same routine with a null state; fakeFetch ignores its state and keeps its
// log in a static instead.
ALDMAproc fakeDmaNew(void** state) {
    *state = nullptr;
    return fakeFetch;
}

} // namespace

// Reserves console memory on the first call, then only adds the offset to the base. The offset is
// not checked, so callers keep within the mapped range.
uint8_t* consoleMemory(uint32_t offset) {
    static bool mapped = false;
    if (!mapped) {
        dramReserve();
        mapped = true;
    }
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(DRAM_V1_BASE) + offset);
}

// Carves the next region, rounded up to 16 bytes (a size of 100 takes 112). Four default heaps of
// 1 MiB fill the area and a fifth starts again on top of the first, so an old heap must be out of
// use by then. A size may not exceed kHeapAreaSize, as the wrap does not test again.
AudioTestHeap::AudioTestHeap(int32_t size) {
    uint32_t bytes = (static_cast<uint32_t>(size) + 15) & ~15u;
    if (s_heapNext + bytes > kHeapAreaSize) {
        s_heapNext = 0; // reuse from the start: heaps of one test are few
    }
    uint8_t* base = consoleMemory(kHeapArea + s_heapNext);
    s_heapNext += bytes;
    // After a wrap the region still holds an earlier heap's data, so it is cleared each time.
    memset(base, 0, bytes);
    alHeapInit(&heap_, base, size);
}

// Returns null, with nothing copied, when the heap has no room left.
void* AudioTestHeap::copyIn(const void* bytes, size_t size) {
    void* p = alHeapAlloc(&heap_, 1, static_cast<int32_t>(size));
    if (p != nullptr) {
        memcpy(p, bytes, size);
    }
    return p;
}

// The sample area and the log are shared by all objects, so making a second FakeSampleRom wipes
// the samples of the first; use one at a time.
FakeSampleRom::FakeSampleRom() {
    memset(consoleMemory(kSampleArea), 0, kSize);
    requests().clear();
}

// Rounds the free offset up to 8, then adds the misalignment modulo 8. After a 100-byte sample at
// 0, next_ is 164; a second sample with misalign 3 goes to 168 + 3 = 171, and the address returned
// is 0x104000AB. Callers keep the total within kSize.
uint32_t FakeSampleRom::place(const std::vector<uint8_t>& bytes, uint32_t misalign) {
    uint32_t at = ((next_ + 7) & ~7u) + (misalign & 7);
    memcpy(consoleMemory(kSampleArea + at), bytes.data(), bytes.size());
    next_ = at + static_cast<uint32_t>(bytes.size()) + 64; // a gap of zeros between samples
    return kSampleCartBase + at;
}

uint32_t FakeSampleRom::placeSamples(const std::vector<int16_t>& samples, uint32_t misalign) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    memcpy(bytes.data(), samples.data(), bytes.size());
    return place(bytes, misalign);
}

ALDMANew FakeSampleRom::dmaNew() {
    return fakeDmaNew;
}

// Static because fakeFetch is a plain function with no object to reach. The reference is to the
// live log, so a test may clear it between steps.
std::vector<FetchRequest>& FakeSampleRom::requests() {
    static std::vector<FetchRequest> r;
    return r;
}

// ---- bank builder --------------------------------------------------------------------

BankBuilder::BankBuilder(int bankCount) {
    // The header is the revision at byte 0, the bank count at 2 and one 8-byte slot per bank from
    // byte 8. Slots stay zero until setBank fills them.
    image_.assign(8 + 8 * static_cast<size_t>(bankCount), 0);
    int16_t rev = AL_BANK_VERSION;
    int16_t count = static_cast<int16_t>(bankCount);
    memcpy(&image_[0], &rev, 2);
    memcpy(&image_[2], &count, 2);
}

// Pads the image to a multiple of 8 and adds the record there: an image of 42 bytes puts it at 48.
// The header comes first, so no record has offset 0, which leaves 0 free to mean "none".
uint32_t BankBuilder::append(const void* record, size_t size) {
    size_t at = (image_.size() + 7) & ~static_cast<size_t>(7);
    image_.resize(at + size, 0);
    memcpy(&image_[at], record, size);
    return static_cast<uint32_t>(at);
}

namespace {
// Stores a file offset in a pointer field. The result is not a host address and must not be
// dereferenced.
template <typename T> T* slot(uint32_t offset) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(offset));
}
} // namespace

// Laid out by hand because the coefficients vary in number: order at byte 0, predictor count at 4,
// coefficients from 8.
uint32_t BankBuilder::book(int32_t order, int32_t npredictors, const std::vector<int16_t>& coefs) {
    std::vector<uint8_t> rec(8 + coefs.size() * 2);
    memcpy(&rec[0], &order, 4);
    memcpy(&rec[4], &npredictors, 4);
    memcpy(&rec[8], coefs.data(), coefs.size() * 2);
    return append(rec.data(), rec.size());
}

uint32_t BankBuilder::adpcmLoop(uint32_t start, uint32_t end, uint32_t count,
                                const std::array<int16_t, 16>& state) {
    ALADPCMloop l{};
    l.start = start;
    l.end = end;
    l.count = count;
    memcpy(l.state, state.data(), sizeof l.state);
    return append(&l, sizeof l);
}

uint32_t BankBuilder::rawLoop(uint32_t start, uint32_t end, uint32_t count) {
    ALRawLoop l{start, end, count};
    return append(&l, sizeof l);
}

uint32_t BankBuilder::waveTable(uint32_t sampleOffset, int32_t len, uint8_t type, uint32_t loop,
                                uint32_t bookOff) {
    ALWaveTable w{};
    w.base = slot<uint8_t>(sampleOffset);
    w.len = len;
    w.type = type;
    // The loop and book fields share a union, so the type decides which are written; for a raw
    // wave bookOff is ignored.
    if (type == AL_ADPCM_WAVE) {
        w.waveInfo.adpcmWave.loop = slot<ALADPCMloop>(loop);
        w.waveInfo.adpcmWave.book = slot<ALADPCMBook>(bookOff);
    } else {
        w.waveInfo.rawWave.loop = slot<ALRawLoop>(loop);
    }
    return append(&w, sizeof w);
}

uint32_t BankBuilder::envelope(int32_t attack, int32_t decay, int32_t release, uint8_t attackVolume,
                               uint8_t decayVolume) {
    ALEnvelope e{attack, decay, release, attackVolume, decayVolume};
    return append(&e, sizeof e);
}

uint32_t BankBuilder::keyMap(uint8_t velMin, uint8_t velMax, uint8_t keyMin, uint8_t keyMax, uint8_t keyBase,
                             int8_t detune) {
    // The second, zeroed element is there so that copying 8 bytes from a 6-byte record stays
    // inside the array and pads with zeros.
    ALKeyMap k[2] = {{velMin, velMax, keyMin, keyMax, keyBase, detune}, {}};
    return append(k, 8); // 6 bytes padded to 8
}

uint32_t BankBuilder::sound(uint32_t env, uint32_t km, uint32_t wave, uint8_t pan, uint8_t volume) {
    ALSound s{};
    s.envelope = slot<ALEnvelope>(env);
    s.keyMap = slot<ALKeyMap>(km);
    s.wavetable = slot<ALWaveTable>(wave);
    s.samplePan = pan;
    s.sampleVolume = volume;
    return append(&s, sizeof s);
}

uint32_t BankBuilder::instrument(uint8_t volume, uint8_t pan, uint8_t priority,
                                 const std::vector<uint32_t>& sounds) {
    // Bytes 3 to 11 stay zero; the bend range is at 12, the sound count at 14 and 8-byte sound
    // slots from 16, so two sounds make 32 bytes.
    std::vector<uint8_t> rec(16 + 8 * sounds.size(), 0);
    rec[0] = volume;
    rec[1] = pan;
    rec[2] = priority;
    int16_t bend = 200;
    int16_t count = static_cast<int16_t>(sounds.size());
    memcpy(&rec[12], &bend, 2);
    memcpy(&rec[14], &count, 2);
    for (size_t i = 0; i < sounds.size(); i++) {
        uint64_t v = sounds[i];
        memcpy(&rec[16 + 8 * i], &v, 8);
    }
    return append(rec.data(), rec.size());
}

uint32_t BankBuilder::bank(const std::vector<uint32_t>& instruments, uint32_t percussion,
                           int32_t sampleRate) {
    // Instrument count at byte 0, sample rate at 4, percussion slot at 8 (0 for none), instrument
    // slots from 16. Offsets are widened to 64 bits so that the upper half of each slot is zero.
    std::vector<uint8_t> rec(16 + 8 * instruments.size(), 0);
    int16_t count = static_cast<int16_t>(instruments.size());
    uint64_t perc = percussion;
    memcpy(&rec[0], &count, 2);
    memcpy(&rec[4], &sampleRate, 4);
    memcpy(&rec[8], &perc, 8);
    for (size_t i = 0; i < instruments.size(); i++) {
        uint64_t v = instruments[i];
        memcpy(&rec[16 + 8 * i], &v, 8);
    }
    return append(rec.data(), rec.size());
}

// Comes after bank(), whose offset it stores. `i` must be below the constructor's bankCount, or
// the write lands in the records behind the header.
void BankBuilder::setBank(int i, uint32_t bankOff) {
    uint64_t v = bankOff;
    memcpy(&image_[8 + 8 * static_cast<size_t>(i)], &v, 8);
}

std::vector<uint8_t> BankBuilder::bytes() const {
    // Pads a copy, so the builder can go on adding records afterwards.
    std::vector<uint8_t> out = image_;
    out.resize((out.size() + 15) & ~static_cast<size_t>(15), 0);
    return out;
}

// ---- reference models ----------------------------------------------------------------

std::array<int16_t, 16> refAdpcmFrame(const uint8_t frame[9], const AdpcmBook& book,
                                      const std::array<int16_t, 16>& hist) {
    // The header byte holds the scale in its high half and the predictor in its low half: 0x23
    // means scale 2, predictor 3.
    int scale = frame[0] >> 4;
    const auto& b = book[(frame[0] & 15) % 8];
    std::array<int16_t, 16> out{};
    int64_t p2 = hist[14], p1 = hist[15];
    // A frame is two groups of eight samples, four bytes each. The second group predicts from the
    // last two samples decoded in the first, so the order matters.
    for (int g = 0; g < 2; g++) {
        int64_t r[8];
        for (int i = 0; i < 8; i++) {
            int byte = frame[1 + 4 * g + i / 2];
            // The high half of a byte comes first, as a signed 4-bit value: 0xF3 gives -1, then 3.
            int nib = (i % 2 == 0) ? (byte >> 4) : (byte & 15);
            if (nib >= 8) {
                nib -= 16;
            }
            // Keeps the low 16 bits, which only matters above scale 12: at scale 13, a residual of
            // 4 becomes 32768 and wraps to -32768.
            r[i] = static_cast<int16_t>(
                static_cast<uint16_t>(static_cast<uint32_t>(nib * (1 << scale)) & 0xFFFF));
        }
        for (int i = 0; i < 8; i++) {
            // Fixed point with 2048 as 1.0. Earlier residuals of the group act through row 1,
            // delayed by their distance: sample 2 adds r[0] * b[1][1] and r[1] * b[1][0].
            int64_t acc = b[0][i] * p2 + b[1][i] * p1 + r[i] * 2048;
            for (int k = 0; k < i; k++) {
                acc += r[k] * b[1][i - 1 - k];
            }
            // The console's registers are 32 bits wide.
            int32_t a = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(acc)));
            // Rounds towards minus infinity, so an accumulator of -1 gives -1, not 0. The lower
            // limit is -(1 << 26) because 32768 * 2048 = 2^26.
            int v = a < -(1 << 26) ? -32768 : std::min(static_cast<int>(std::floor(a / 2048.0)), 32767);
            out[8 * g + i] = static_cast<int16_t>(v);
        }
        p2 = out[8 * g + 6];
        p1 = out[8 * g + 7];
    }
    return out;
}

// Runs each recursion for eight steps from a unit history and stores the results times 2048. The
// pair (2, -1) gives row 1 as 4096, 6144, 8192 and so on, and row 0 as -2048, -4096 and so on.
// Pairs after the eighth are ignored.
AdpcmBook makeAdpcmBook(const std::vector<std::pair<double, double>>& predictors) {
    AdpcmBook book{};
    for (size_t p = 0; p < predictors.size() && p < 8; p++) {
        double c1 = predictors[p].first, c2 = predictors[p].second;
        // Row 0: the response to x[-2] = 1; row 1: to x[-1] = 1.
        for (int row = 0; row < 2; row++) {
            double xm2 = row == 0 ? 1.0 : 0.0, xm1 = row == 0 ? 0.0 : 1.0;
            for (int i = 0; i < 8; i++) {
                double x = c1 * xm1 + c2 * xm2;
                book[p][row][i] =
                    static_cast<int16_t>(std::lround(std::clamp(x * 2048.0, -32768.0, 32767.0)));
                // The recursion goes on from the unrounded value, so rounding errors do not build
                // up along the row.
                xm2 = xm1;
                xm1 = x;
            }
        }
    }
    return book;
}

// Emits 9 bytes per 16 samples, the last frame filled with zeros: 17 samples give 18 bytes. Each
// predictor costs 13 scales * 16 residuals * 16 values = 3328 trial decodes per frame, so keep
// inputs short. npredictors may not exceed 8, the size of the book.
std::vector<uint8_t> adpcmEncode(const std::vector<int16_t>& pcm, const AdpcmBook& book, int npredictors) {
    size_t frames = (pcm.size() + 15) / 16;
    std::vector<uint8_t> out;
    std::array<int16_t, 16> hist{};
    for (size_t f = 0; f < frames; f++) {
        int16_t target[16] = {};
        for (int i = 0; i < 16; i++) {
            size_t at = f * 16 + static_cast<size_t>(i);
            target[i] = at < pcm.size() ? pcm[at] : 0;
        }
        uint8_t best[9] = {};
        int64_t bestErr = INT64_MAX;
        std::array<int16_t, 16> bestOut{};
        for (int pred = 0; pred < npredictors; pred++) {
            for (int scale = 0; scale <= 12; scale++) {
                uint8_t frame[9] = {static_cast<uint8_t>(scale << 4 | pred)};
                // Choose each residual in turn: a residual changes only its own and later
                // samples, so each one is picked with the earlier ones fixed.
                for (int i = 0; i < 16; i++) {
                    int bestNib = 0;
                    int64_t bestE = INT64_MAX;
                    for (int nib = -8; nib <= 7; nib++) {
                        uint8_t& byte = frame[1 + i / 2];
                        uint8_t v = static_cast<uint8_t>(nib & 15);
                        byte = (i % 2 == 0) ? static_cast<uint8_t>((byte & 0x0F) | v << 4)
                                            : static_cast<uint8_t>((byte & 0xF0) | v);
                        auto dec = refAdpcmFrame(frame, book, hist);
                        int64_t e = std::llabs(static_cast<int64_t>(dec[i]) - target[i]);
                        if (e < bestE) {
                            bestE = e;
                            bestNib = nib;
                        }
                    }
                    // The trial loop leaves its last value, 7, in the frame, so the best one must
                    // be put back before the next residual is tried.
                    uint8_t& byte = frame[1 + i / 2];
                    uint8_t v = static_cast<uint8_t>(bestNib & 15);
                    byte = (i % 2 == 0) ? static_cast<uint8_t>((byte & 0x0F) | v << 4)
                                        : static_cast<uint8_t>((byte & 0xF0) | v);
                }
                auto dec = refAdpcmFrame(frame, book, hist);
                int64_t err = 0;
                for (int i = 0; i < 16; i++) {
                    int64_t d = static_cast<int64_t>(dec[i]) - target[i];
                    err += d * d;
                }
                // A tie keeps the earlier candidate, so silence after a zero history encodes as
                // nine zero bytes: predictor 0, scale 0.
                if (err < bestErr) {
                    bestErr = err;
                    memcpy(best, frame, 9);
                    bestOut = dec;
                }
            }
        }
        out.insert(out.end(), best, best + 9);
        // The next frame predicts from what the decoder will have produced, not from the input, so
        // coding errors are corrected instead of piling up.
        hist = bestOut;
    }
    return out;
}

// Only 32 rows are written out; the filter is symmetric, so row 63 - i is row i reversed. Row 32
// is therefore row 31 backwards: -337, 16480, 16970, -330.
const std::array<std::array<int16_t, 4>, 64>& refResampleTable() {
    static const std::array<std::array<int16_t, 4>, 64> table = [] {
        const int16_t half[32][4] = {
            {3129, 26285, 3398, -33},   {2873, 26262, 3679, -40},   {2628, 26217, 3971, -48},
            {2394, 26150, 4276, -56},   {2173, 26061, 4592, -65},   {1963, 25950, 4920, -74},
            {1764, 25817, 5260, -84},   {1576, 25663, 5611, -95},   {1399, 25487, 5974, -106},
            {1233, 25291, 6347, -118},  {1077, 25075, 6732, -130},  {932, 24838, 7127, -143},
            {796, 24583, 7532, -156},   {671, 24309, 7947, -170},   {554, 24016, 8371, -184},
            {446, 23706, 8804, -198},   {347, 23379, 9246, -212},   {257, 23036, 9696, -226},
            {174, 22678, 10153, -240},  {99, 22304, 10618, -254},   {31, 21917, 11088, -268},
            {-30, 21517, 11564, -280},  {-84, 21104, 12045, -293},  {-132, 20679, 12531, -304},
            {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330},
            {-267, 18882, 14501, -336}, {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341},
            {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
        };
        std::array<std::array<int16_t, 4>, 64> t{};
        for (int i = 0; i < 32; i++) {
            for (int k = 0; k < 4; k++) {
                t[i][k] = half[i][k];
                t[63 - i][k] = half[i][3 - k];
            }
        }
        return t;
    }();
    return table;
}

// `pos` is the whole sample and `frac` the part in 1/65536. Each output moves on by 2 * pitch, so
// pitch 0x8000 steps exactly one sample and 0x4000 half of one. The starting `frac` must be below
// 65536, since frac / 1024 picks one of 64 rows: 0x8000 picks row 32.
RefResampleResult refResample(const std::vector<int16_t>& in, uint32_t pitch, uint32_t frac, int outCount) {
    const auto& t = refResampleTable();
    RefResampleResult r;
    size_t pos = 0;
    // Positions past the end of the input read as silence.
    auto at = [&](size_t i) -> int32_t { return i < in.size() ? in[i] : 0; };
    for (int i = 0; i < outCount; i++) {
        const auto& row = t[frac / 1024];
        int32_t sum = 0;
        for (int k = 0; k < 4; k++) {
            // Each product is rounded on its own before the sum; rounding the total once could
            // differ in the last bit.
            sum += static_cast<int32_t>(std::floor((at(pos + k) * row[k] + 16384) / 32768.0));
        }
        r.out.push_back(static_cast<int16_t>(std::clamp(sum, -32768, 32767)));
        frac += 2 * pitch;
        pos += frac / 65536;
        frac %= 65536;
    }
    r.frac = frac;
    // Placing these four samples before the next input block, and passing `frac` on, continues the
    // sound without a break.
    for (int k = 0; k < 4; k++) {
        r.hist[k] = static_cast<int16_t>(at(pos + k));
    }
    return r;
}

// The manager must exist before the player is added to its synthesizer. The player is added by
// address and the wave and loop lie in the heap, so `client` and `heap` must outlive the manager's
// use.
void makeAudioManagerWithOneLoop(AudioTestHeap& heap, StartOneVoice& client, uint32_t waveAt,
                                 uint32_t samples) {
    mixerInit();
    scInitRecord(&os_scheduler);
    ALSynConfig conf{};
    conf.maxVVoices = 4;
    conf.maxPVoices = 4;
    conf.maxUpdates = 64;
    conf.heap = heap.heap();
    conf.fxType = AL_FX_CUSTOM;
    amCreateAudioManager(&conf);

    auto* loop = static_cast<ALRawLoop*>(alHeapAlloc(heap.heap(), 1, sizeof(ALRawLoop)));
    *loop = ALRawLoop{0, samples, 0xFFFFFFFF};
    client.wave = static_cast<ALWaveTable*>(alHeapAlloc(heap.heap(), 1, sizeof(ALWaveTable)));
    std::memset(client.wave, 0, sizeof(ALWaveTable));
    // This is a cartridge address in a pointer field, to be fetched through the audio DMA and
    // never read directly. The length below is in bytes, so 800 samples give 1600.
    client.wave->base = reinterpret_cast<u8*>(uintptr_t{kCartBase + waveAt});
    client.wave->len = 2 * static_cast<s32>(samples);
    client.wave->type = AL_RAW16_WAVE;
    client.wave->waveInfo.rawWave.loop = loop;
    client.player.handler = StartOneVoice::handler;
    alSynAddPlayer(&g_AudioManager.g.drvr, &client.player);
}

} // namespace tst
