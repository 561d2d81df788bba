// Sample loaders: console ADPCM and raw 16-bit samples, with loops and silence past the end.
#include "sdk/audio/load.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audiohw/mixer.h"
#include "base/system.h"
#include "kernel/port_addr.h"

namespace {

// Feeds a voice with samples by issuing mixer commands. alLoadParam binds a wave table and picks
// the pull that matches its encoding; the pulls fetch through f->dma, place samples in DMEM and
// advance memin, sample and lastsam for the next call. alLoadNew must run first, since it
// allocates both decoder histories and obtains the fetch routine. Each pull has a loop path, taken
// while repeats remain and the request crosses the loop's end, and a plain path that pads with
// silence after the data.
constexpr u32 kLoopForever = 0xFFFFFFFFu;

bool envSet(const char* name) {
    // A variable set to the empty string counts as unset.
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0';
}

bool audioTraceOn() {
    // Read once, on the first call; later changes to the environment go unseen.
    static const bool on = envSet("QF_AUDIOTRACE");
    return on;
}

bool pullTraceOn() {
    static const bool on = envSet("QF_PULLTRACE");
    return on;
}

s32 waveBase(const ALWaveTable* t) {
    return static_cast<s32>(reinterpret_cast<uintptr_t>(t->base));
}

// A loop that does not move forward would never end a pull: it is taken as no loop.
void loadLoop(ALLoadFilter* f, u32 start, u32 end, u32 count) {
    f->loop.start = start;
    f->loop.end = end;
    f->loop.count = end > start ? count : 0;
}

// Restores the repeat count that takeLoop has worn down. A table without a loop needs nothing
// here, as binding already left a count of 0; lstate keeps the copy made at binding.
void reloadLoop(ALLoadFilter* f) {
    ALWaveTable* t = f->table;
    if (t->type == AL_ADPCM_WAVE && t->waveInfo.adpcmWave.loop != nullptr) {
        const ALADPCMloop* l = t->waveInfo.adpcmWave.loop;
        loadLoop(f, l->start, l->end, l->count);
    } else if (t->type == AL_RAW16_WAVE && t->waveInfo.rawWave.loop != nullptr) {
        const ALRawLoop* l = t->waveInfo.rawWave.loop;
        loadLoop(f, l->start, l->end, l->count);
    }
}

// The last repeat brings the count to 0, which the pulls read as no loop; an endless count stays
// put.
void takeLoop(ALLoadFilter* f) {
    if (f->loop.count != 0 && f->loop.count != kLoopForever) {
        f->loop.count--;
    }
}

// Fetches `nbytes` at cartridge address `addr` and loads them at DMEM `pos`, from the 8-byte
// boundary below the data; returns the data's offset within the loaded bytes. A read larger
// than one cache block is split at block multiples of the address, whose pieces keep its
// misalignment and so land end to end.
s32 fetchLoad(ALLoadFilter* f, s32 addr, s32 nbytes, s32 pos) {
    s32 misalign = 0;
    for (s32 done = 0; done < nbytes; done += AL_DMA_MAX_BYTES) {
        s32 part = std::min(nbytes - done, AL_DMA_MAX_BYTES);
        if (mixerTraceOn()) {
            mixerTracePrintf("[DMAREQ] filter=%p memin=0x%08x nbytes=%d\n", static_cast<void*>(f),
                             static_cast<u32>(addr + done), part);
        }
        s32 got = f->dma != nullptr ? f->dma(addr + done, part, f->dmaState) : 0;
        s32 a = got & 7;
        if (done == 0) {
            misalign = a;
        }
        // The length covers the misaligned head and always runs past the data: 9 bytes at
        // misalignment 5 load (14 & ~7) + 8 = 16. Up to 8 bytes of DMEM after the data are
        // overwritten.
        aSetBufferImpl(0, static_cast<u16>(pos + done), 0, static_cast<u16>(((part + a) & ~7) + 8));
        aLoadBufferImpl(static_cast<u32>(got) & ~7u);
    }
    return misalign;
}

// Decodes `tsam` samples from `nbytes` bytes at `memin` into DMEM `outPos` (after the 16
// history samples the decoder writes first).
void decodeChunk(ALLoadFilter* f, s32 tsam, s32 nbytes, s32 outPos, bool loop) {
    s32 a = 0;
    // With no new bytes the decoder still runs, because the history it writes first holds the
    // undelivered samples that a short pull needs.
    if (nbytes > 0) {
        a = fetchLoad(f, f->memin, nbytes, AL_DECODER_IN);
    }
    // The loop history stands in for the running state, so decoding can resume at the loop start
    // without the frames before it.
    if (loop) {
        aSetLoopImpl(osVirtualToPhysical(f->lstate));
    }
    aSetBufferImpl(0, static_cast<u16>(a), static_cast<u16>(outPos), static_cast<u16>(2 * std::max(tsam, 0)));
    aADPCMdecImpl(static_cast<u8>((f->first != 0 ? A_INIT : 0) | (loop ? A_LOOP : 0)),
                  osVirtualToPhysical(f->state));
    f->first = 0;
}

// Reports a sample count more than one frame past the data while memin still shows no overflow,
// that is, the two positions disagreeing. The limit of 40 lines is shared by all filters.
void pastEndTrace(ALLoadFilter* f, s64 overflow, s32 nOver) {
    static int s_count = 0;
    ALWaveTable* t = f->table;
    s32 total = 16 * (t->len / 9);
    if (!pullTraceOn() || overflow != 0 || f->sample <= total + 16 || s_count >= 40) {
        return;
    }
    s_count++;
    qfTracePrintf("audiotrace.log",
                  "[PASTEND] filter=%p sample=%d totalSamples=%d memin=0x%08x base=0x%08x len=%d overFlow=%d "
                  "nOver=%d\n",
                  static_cast<void*>(f), f->sample, total, static_cast<u32>(f->memin),
                  static_cast<u32>(waveBase(t)), t->len, static_cast<s32>(overflow), nOver);
}

} // namespace

void alLoadNew(ALLoadFilter* f, ALDMANew dmaNew, ALHeap* hp) {
    alFilterNew(&f->filter, alAdpcmPull, alLoadParam, AL_ADPCM);
    f->state = static_cast<s16*>(alHeapAlloc(hp, 1, 32));
    f->lstate = static_cast<s16*>(alHeapAlloc(hp, 1, 32));
    f->dmaState = nullptr;
    f->dma = dmaNew != nullptr ? dmaNew(&f->dmaState) : nullptr;
    f->table = nullptr;
    f->bookSize = 0;
    f->loop = ALRawLoop{};
    f->sample = 0;
    f->memin = 0;
    f->lastsam = 0;
    f->first = 1;
}

// Binding leaves lastsam and first alone; AL_FILTER_RESET is what clears them, and it also rewinds
// the bound table. Unknown ids are ignored.
s32 alLoadParam(void* filter, s32 paramID, void* param) {
    ALLoadFilter* f = static_cast<ALLoadFilter*>(filter);
    switch (paramID) {
    case AL_FILTER_SET_WAVETABLE: {
        ALWaveTable* t = static_cast<ALWaveTable*>(param);
        f->table = t;
        // The old position and loop may stay: both pulls give silence before reading them while
        // the table is null.
        if (t == nullptr) {
            break;
        }
        f->memin = waveBase(t);
        f->sample = 0;
        ALADPCMBook* book = nullptr;
        if (t->type == AL_ADPCM_WAVE) {
            f->filter.handler = alAdpcmPull;
            // The cut is written back to the caller's table: 100 bytes become 99, or 11 frames. It
            // keeps any overflow past the end a multiple of 9.
            t->len = std::max(t->len, 0) / 9 * 9; // whole frames only
            book = t->waveInfo.adpcmWave.book;
            // In bytes: each predictor has `order` rows of eight 16-bit values, so order 2 with 4
            // predictors gives 128.
            f->bookSize = book != nullptr ? 16 * book->order * book->npredictors : 0;
            const ALADPCMloop* l = t->waveInfo.adpcmWave.loop;
            if (l != nullptr) {
                loadLoop(f, l->start, l->end, l->count);
                if (f->lstate != nullptr) {
                    memcpy(f->lstate, l->state, sizeof l->state);
                }
            } else {
                loadLoop(f, 0, 0, 0);
            }
        } else if (t->type == AL_RAW16_WAVE) {
            f->filter.handler = alRaw16Pull;
            const ALRawLoop* l = t->waveInfo.rawWave.loop;
            if (l != nullptr) {
                loadLoop(f, l->start, l->end, l->count);
            } else {
                loadLoop(f, 0, 0, 0);
            }
        }
        mixerTracePrintf("[BINDTABLE] filter=%p <- table=%p base=%p len=%d book=%p\n", static_cast<void*>(f),
                         static_cast<void*>(t), static_cast<void*>(t->base), t->len,
                         static_cast<void*>(book));
        if (audioTraceOn()) {
            qfTracePrintf(
                "audiotrace_wire.log", "[WIRE] t=%llu filter=%p <- table=%p base=%p len=%d book=%p\n",
                static_cast<unsigned long long>(sysGetMicroseconds()), static_cast<void*>(f),
                static_cast<void*>(t), static_cast<void*>(t->base), t->len, static_cast<void*>(book));
        }
        break;
    }
    case AL_FILTER_RESET:
        f->lastsam = 0;
        f->first = 1;
        f->sample = 0;
        if (f->table != nullptr) {
            f->memin = waveBase(f->table);
            reloadLoop(f);
        }
        break;
    default:
        break;
    }
    return 0;
}

// Requests may end inside a 9-byte, 16-sample frame. The rest of that frame is served by the next
// pull from the history samples the decoder writes first. Between pulls a lastsam of 0 means that
// the history is used up, so the output then begins 32 bytes in.
Acmd* alAdpcmPull(void* filter, s16* outp, s32 outCount, s32 /*sampleOffset*/, Acmd* p) {
    ALLoadFilter* f = static_cast<ALLoadFilter*>(filter);
    s32 n = outCount;
    if (n <= 0) {
        return p;
    }
    ALWaveTable* t = f->table;
    // No table, or one of another encoding bound to this pull: silence.
    if (t == nullptr || t->type != AL_ADPCM_WAVE) {
        aClearBufferImpl(static_cast<u16>(*outp), 2 * n);
        return p;
    }
    ALADPCMBook* book = t->waveInfo.adpcmWave.book;
    if (book != nullptr) {
        aLoadADPCMImpl(f->bookSize, osVirtualToPhysical(book->book));
    }

    // A pull that stops exactly on the loop's end takes the plain path; the next one finds nSam 0
    // and wraps at once.
    if (static_cast<s64>(f->sample) + n > f->loop.end && f->loop.count != 0) {
        s32 nSam = std::max(static_cast<s32>(static_cast<s64>(f->loop.end) - f->sample), 0);
        s32 nLeft = f->lastsam != 0 ? 16 - f->lastsam : 0;
        s32 tsam = std::max(nSam - nLeft, 0);
        s32 frames = (tsam + 15) >> 4;
        s32 outPos = *outp;
        decodeChunk(f, tsam, 9 * frames, outPos, false);
        *outp = static_cast<s16>(outPos + (f->lastsam != 0 ? 2 * f->lastsam : 32));

        s32 loopLen = static_cast<s32>(f->loop.end - f->loop.start);
        f->lastsam = static_cast<s32>(f->loop.start & 15);
        // The frame holding the loop start comes from lstate, so reading resumes one frame later:
        // start 37 gives lastsam 5 and memin at base + 27. From here a lastsam of 0 means the
        // whole history frame is still to be delivered.
        f->memin = waveBase(t) + 9 * static_cast<s32>(f->loop.start / 16 + 1);
        f->sample = static_cast<s32>(f->loop.start);
        s32 bEnd = *outp;
        bool pastEnd = false;
        // Each turn appends one piece after the last. loadLoop allows a count only when end >
        // start, so loopLen is at least 1 and n keeps shrinking.
        while (n > nSam) {
            n -= nSam;
            takeLoop(f);
            s32 prevSam = nSam;
            s32 prevFrames = frames;
            // Once the last repeat is taken the rest of the pull runs on past the loop's end,
            // instead of wrapping again within this pull, and stops at the end of the data.
            bool runOn = f->loop.count == 0;
            // With 170 samples left, a 50-sample loop and a count still at 1, this piece is 50;
            // the next turn takes the last repeat and delivers the other 120.
            nSam = runOn ? n : std::min(n, loopLen);
            tsam = std::max(nSam + f->lastsam - 16, 0);
            frames = (tsam + 15) >> 4;
            s32 keep = frames;
            if (runOn) {
                s64 avail = static_cast<s64>(waveBase(t)) + t->len - f->memin;
                keep = static_cast<s32>(std::clamp<s64>(avail / 9, 0, frames));
            }
            // Decodes beyond the previous piece, allowing for its frames and one history frame,
            // then moves the samples down so that they join it without a gap.
            s32 op = (bEnd + 32 * (prevFrames + 1)) & ~31;
            decodeChunk(f, std::min(tsam, 16 * keep), 9 * keep, op, true);
            bEnd += 2 * prevSam;
            aDMEMMoveImpl(static_cast<u16>(op + 2 * f->lastsam), static_cast<u16>(bEnd), 2 * nSam);
            s32 valid = 16 - f->lastsam + 16 * keep;
            // Must follow the move, which also copies whatever lies beyond the decoded samples.
            // With lastsam 5, nSam 100 and 3 frames kept, 11 + 48 = 59 samples are valid and 41
            // are cleared.
            if (keep < frames && valid < nSam) {
                aClearBufferImpl(static_cast<u16>(bEnd + 2 * valid), 2 * (nSam - valid));
                pastEnd = true;
            }
        }
        f->lastsam = pastEnd ? 0 : (n + f->lastsam) & 15;
        f->sample += n;
        // Counts the frames missing from the data too, so the next pull sees that it starts past
        // the end.
        f->memin += 9 * frames;
        return p;
    }

    // With lastsam 4 and n 100, 12 samples come from history and 88 need decoding: 6 frames, 54
    // bytes, leaving lastsam at 8.
    s32 nLeft = f->lastsam != 0 ? 16 - f->lastsam : 0;
    s32 tsam = std::max(n - nLeft, 0);
    s32 frames = (tsam + 15) >> 4;
    s32 nbytes = 9 * frames;
    s64 end = static_cast<s64>(waveBase(t)) + t->len;
    s64 overflow = std::max<s64>(static_cast<s64>(f->memin) + nbytes - end, 0);
    // Frames past the end, in samples, capped at what this pull can produce. For 12 frames with 18
    // bytes left, overflow is 90 and nOver 160, so 32 samples are decoded and 160 cleared.
    s32 nOver = static_cast<s32>(std::min<s64>(16 * (overflow / 9), nLeft + 16 * frames));
    pastEndTrace(f, overflow, nOver);
    bool decoded = false;
    // Skips the decoder when the silence covers the whole request. Leftover history keeps the test
    // true, so a partly delivered last frame is still finished.
    if ((nOver & ~15) < n) {
        s32 outPos = *outp;
        decodeChunk(f, std::max(16 * frames - nOver, 0),
                    static_cast<s32>(std::max<s64>(nbytes - overflow, 0)), outPos, false);
        *outp = static_cast<s16>(outPos + (f->lastsam != 0 ? 2 * f->lastsam : 32));
        f->lastsam = (n + f->lastsam) & 15;
        f->sample += n;
        decoded = true;
    } else {
        f->lastsam = 0;
    }
    f->memin += nbytes;
    if (nOver > 0) {
        // No partial frame carries over once silence begins; otherwise the next pull would deliver
        // old history.
        f->lastsam = 0;
        s32 at = decoded ? *outp + 2 * (nLeft + 16 * frames - nOver) : *outp;
        aClearBufferImpl(static_cast<u16>(at), 2 * nOver);
    }
    return p;
}

// Raw samples need no history, so memin alone says where to read. Only the first fetch moves
// *outp; later pieces are shifted to follow it directly.
Acmd* alRaw16Pull(void* filter, s16* outp, s32 outCount, s32 /*sampleOffset*/, Acmd* p) {
    ALLoadFilter* f = static_cast<ALLoadFilter*>(filter);
    s32 n = outCount;
    if (n <= 0) {
        return p;
    }
    ALWaveTable* t = f->table;
    if (t == nullptr || t->type != AL_RAW16_WAVE) {
        aClearBufferImpl(static_cast<u16>(*outp), 2 * n);
        return p;
    }

    if (static_cast<s64>(f->sample) + n > f->loop.end && f->loop.count != 0) {
        s32 nSam = std::max(static_cast<s32>(static_cast<s64>(f->loop.end) - f->sample), 0);
        if (nSam > 0) {
            *outp = static_cast<s16>(*outp + fetchLoad(f, f->memin, 2 * nSam, *outp));
        }
        s32 loopLen = static_cast<s32>(f->loop.end - f->loop.start);
        f->memin = waveBase(t) + 2 * static_cast<s32>(f->loop.start);
        f->sample = static_cast<s32>(f->loop.start);
        s32 op = *outp;
        while (n > nSam) {
            op += 2 * nSam;
            n -= nSam;
            takeLoop(f);
            // As for ADPCM: after the last repeat the pull runs on to the end of the data.
            bool runOn = f->loop.count == 0;
            nSam = runOn ? n : std::min(n, loopLen);
            s32 nbytes = 2 * nSam;
            s32 valid = nbytes;
            if (runOn) {
                s64 avail = static_cast<s64>(waveBase(t)) + t->len - f->memin;
                valid = static_cast<s32>(std::clamp<s64>(avail, 0, nbytes));
            }
            // Pieces are loaded at multiples of 8 in DMEM and then moved down. With op 1006 and
            // misalignment 2, the data lands at 1010 and moves to 1006.
            if (valid > 0 && (op & 7) == 0) {
                s32 a = fetchLoad(f, f->memin, valid, op);
                if (a != 0) {
                    aDMEMMoveImpl(static_cast<u16>(op + a), static_cast<u16>(op), valid);
                }
            } else if (valid > 0) {
                s32 dpos = (op + 7) & ~7;
                s32 a = fetchLoad(f, f->memin, valid, dpos);
                aDMEMMoveImpl(static_cast<u16>(dpos + a), static_cast<u16>(op), valid);
            }
            if (valid < nbytes) {
                aClearBufferImpl(static_cast<u16>(op + valid), nbytes - valid);
            }
        }
        f->sample += n;
        f->memin += 2 * n;
        return p;
    }

    s32 nbytes = 2 * n;
    s64 end = static_cast<s64>(waveBase(t)) + t->len;
    // In bytes here. With 368 wanted and 100 left, 100 are fetched and 268 cleared; at 368 nothing
    // is fetched and *outp stays put.
    s32 overflow = static_cast<s32>(std::clamp<s64>(static_cast<s64>(f->memin) + nbytes - end, 0, nbytes));
    if (overflow < nbytes) {
        *outp = static_cast<s16>(*outp + fetchLoad(f, f->memin, nbytes - overflow, *outp));
        f->sample += n;
    }
    f->memin += nbytes;
    if (overflow > 0) {
        aClearBufferImpl(static_cast<u16>(*outp + nbytes - overflow), overflow);
    }
    return p;
}
