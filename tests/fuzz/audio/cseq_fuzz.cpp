// A compressed sequence as the music loader hands it to its player: the inflated bytes (header
// in cartridge byte order) byte-swapped in place, the reader set on them with their length,
// then read event by event as the player does, peeking at the next delta before each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cart/romfixups.h"
#include "sdk/audio/cseq.h"

namespace {

constexpr size_t kMaxBytes = 6344; // the largest music track's buffer
// Looping sequences never end: enough events to go round a small one's loops many times
// and to reach the stall limit of a short one.
constexpr int kMaxEvents = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxBytes) {
        return 0;
    }
    // Exactly the input's bytes (the reader writes loop counters into them).
    std::unique_ptr<u8[]> buf(new u8[size ? size : 1]);
    if (size) {
        memcpy(buf.get(), data, size);
    }
    const u32 len = static_cast<u32>(size);
    if (len >= ROMDATA_CSEQ_HEADER) {
        romdataFixupCseq(buf.get(), len);
    }
    ALCSeq seq;
    alCSeqNew(&seq, size ? buf.get() : nullptr, len);
    u32 ticks = 0;
    for (int i = 0; i < kMaxEvents; i++) {
        s32 delta = 0;
        if (!__alCSeqNextDelta(&seq, &delta)) {
            break;
        }
        ALEvent evt;
        alCSeqNextEvent(&seq, &evt);
        // The peeked delta is the event's; the clock is their sum.
        if (evt.msg.midi.ticks != delta) {
            abort();
        }
        ticks += static_cast<u32>(delta);
        if (static_cast<u32>(alCSeqGetTicks(&seq)) != ticks) {
            abort();
        }
        if (evt.type == AL_SEQ_END_EVT) {
            // The end leaves no track to read.
            if (seq.validTracks != 0 || __alCSeqNextDelta(&seq, &delta)) {
                abort();
            }
            break;
        }
    }
    return 0;
}
