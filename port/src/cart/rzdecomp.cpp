// The game's compressed files: header 0x11 0x72 and a raw deflate stream, inflated with zlib.
#include "cart/rzdecomp.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>

#include "base/system.h"

namespace {

// The last cartridge transfer of this thread. An inflate on one thread must never be bounded
// by a transfer made on another.
struct DmaNote {
    u8* dst = nullptr;
    u32 size = 0;
    bool mod = false;
};
thread_local DmaNote t_note;

std::atomic<u8*> s_wz_nextin{nullptr};

constexpr u32 kUnboundedInput = 0x400000; // input offered when the file's size is not known
constexpr u32 kOutputStep = 0x400000;     // output offered per inflate call
constexpr u32 kCheckScratch = 0x10000;    // the checker's throw-away output window
constexpr u64 kTailMoveGap = 0x10000;     // output this close to unread input: move the input aside

constexpr const char* kNoHeader = "has no WZ header";
constexpr const char* kNoInit = "could not be checked (zlib init)";
constexpr const char* kPastLimit = "inflates past the size limit";
constexpr const char* kCorrupt = "is corrupt";
constexpr const char* kTruncated = "ends early (truncated)";

// zlib refuses a null output pointer even for an empty window.
u8 s_emptyOut;

bool hasHeader(const u8* buf, u32 len) {
    return buf && len >= 3 && buf[0] == WZ_HEADER_0 && buf[1] == WZ_HEADER_1;
}

int fail(u32* outSize, const char** why, const char* reason) {
    if (outSize) {
        *outSize = 0;
    }
    if (why) {
        *why = reason;
    }
    return 0;
}

int succeed(u32* outSize, const char** why, u64 total) {
    if (outSize) {
        *outSize = static_cast<u32>(total);
    }
    if (why) {
        *why = "";
    }
    return 1;
}

bool startRawInflate(z_stream& zs) {
    zs = z_stream{};
    return inflateInit2(&zs, -15) == Z_OK;
}

// Inflates the input zs holds into dst, at most `cap` bytes. The input may lie in the
// output's way (in-place loads): output is offered only up to the next unread input byte,
// and once that gap is small the unread rest of the input moves aside, so no input byte is
// overwritten before zlib has read it. `*stoppedAt` receives the input position reached, in
// the caller's bytes.
u64 inflateBounded(z_stream& zs, u8* dst, u64 cap, const char* who, u8** stoppedAt) {
    std::unique_ptr<u8[]> tail;
    u8* tailOrigin = nullptr; // where the moved bytes were
    u64 produced = 0;
    for (;;) {
        if (produced == cap) {
            sysLogPrintf(LOG_ERROR, "wzdecomp: %s inflates past its 0x%X-byte buffer; output stopped (D1045)",
                         who, static_cast<u32>(cap));
            break;
        }
        u8* out = dst + produced;
        u64 room = cap - produced;
        if (!tail) {
            const auto in = reinterpret_cast<uintptr_t>(zs.next_in);
            const auto at = reinterpret_cast<uintptr_t>(out);
            const u64 gap = in > at ? in - at : 0;
            if (gap < room && gap < kTailMoveGap && zs.avail_in > 0) {
                tail.reset(new (std::nothrow) u8[zs.avail_in]);
                if (tail) {
                    tailOrigin = zs.next_in;
                    memcpy(tail.get(), zs.next_in, zs.avail_in);
                    zs.next_in = tail.get();
                }
            }
            if (!tail && gap < room) {
                room = gap; // no room aside: creep up to the unread input
            }
        }
        if (room == 0) {
            sysLogPrintf(LOG_ERROR,
                         "wzdecomp: %s's output caught up with its unread input at 0x%X bytes (D1045)", who,
                         static_cast<u32>(produced));
            break;
        }
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(room < kOutputStep ? room : kOutputStep);
        const int ret = inflate(&zs, Z_FINISH);
        produced = zs.total_out;
        if (ret == Z_STREAM_END) {
            break;
        }
        if (ret == Z_BUF_ERROR && zs.avail_out == 0) {
            // The window is full: more room follows, or the buffer is full and the next pass
            // reports it.
            continue;
        }
        if (produced < cap) {
            sysLogPrintf(
                LOG_ERROR,
                "wzdecomp: %s's compressed stream is corrupt or truncated (zlib %d after 0x%X bytes; D1045)",
                who, ret, static_cast<u32>(produced));
        }
        break;
    }
    *stoppedAt = tail ? tailOrigin + (zs.next_in - tail.get()) : zs.next_in;
    return produced;
}

} // namespace

void wzNoteDma(void* dst, u32 size, int isModFile) {
    if (!dst) {
        t_note = DmaNote{};
        return;
    }
    t_note = DmaNote{static_cast<u8*>(dst), size, isModFile != 0};
}

u32 decompressdata(u8* src, u8* dst, struct huft* /*huffman_table*/) {
    const DmaNote note = t_note;
    t_note = DmaNote{};

    // A file just copied to `src` is bounded by its buffer: the loader places the compressed
    // bytes so that they end (rounded up to 8) where the buffer ends.
    const bool noted = note.dst != nullptr && src == note.dst &&
                       reinterpret_cast<uintptr_t>(src) >= reinterpret_cast<uintptr_t>(dst);
    u64 cap = 0;
    if (noted) {
        if (note.size < 2) {
            // Nothing was copied beyond at most one byte: there is no stream to read, and
            // the bytes past it belong to someone else.
            s_wz_nextin.store(src + note.size, std::memory_order_relaxed);
            return 0;
        }
        const u64 rounded = (static_cast<u64>(note.size) + 7) & ~static_cast<u64>(7);
        cap = reinterpret_cast<uintptr_t>(src) + rounded - reinterpret_cast<uintptr_t>(dst);
    }

    z_stream zs;
    if (!startRawInflate(zs)) {
        return 0;
    }
    zs.next_in = src + 2;
    u8* stoppedAt = nullptr;
    u64 produced = 0;
    if (noted && cap != 0) {
        zs.avail_in = note.size - 2;
        produced = inflateBounded(zs, dst, cap, note.mod ? "a mod file" : "a cartridge file", &stoppedAt);
    } else {
        zs.avail_in = kUnboundedInput;
        for (;;) {
            zs.next_out = dst + produced;
            zs.avail_out = kOutputStep;
            const int ret = inflate(&zs, Z_FINISH);
            produced = zs.total_out;
            if (ret == Z_BUF_ERROR && zs.avail_out == 0) {
                continue;
            }
            break;
        }
        stoppedAt = zs.next_in;
    }

    s_wz_nextin.store(stoppedAt, std::memory_order_relaxed);
    inflateEnd(&zs);
    return static_cast<u32>(produced);
}

u8* wzipGetSomething(void) {
    return s_wz_nextin.load(std::memory_order_relaxed);
}

int wzCheckStream(const u8* buf, u32 len, u32 maxOut, u32* outSize, const char** why) {
    if (!hasHeader(buf, len)) {
        return fail(outSize, why, kNoHeader);
    }
    std::unique_ptr<u8[]> scratch(new (std::nothrow) u8[kCheckScratch]);
    z_stream zs;
    if (!scratch || !startRawInflate(zs)) {
        return fail(outSize, why, kNoInit);
    }
    zs.next_in = const_cast<u8*>(buf + 2);
    zs.avail_in = len - 2;

    u64 total = 0;
    const char* reason = nullptr;
    for (;;) {
        zs.next_out = scratch.get();
        zs.avail_out = kCheckScratch;
        const int ret = inflate(&zs, Z_NO_FLUSH);
        total += kCheckScratch - zs.avail_out;
        if (total > maxOut) {
            reason = kPastLimit;
            break;
        }
        if (ret == Z_STREAM_END) {
            break;
        }
        if (ret == Z_DATA_ERROR) {
            reason = kCorrupt;
            break;
        }
        if (ret == Z_OK && zs.avail_out == 0) {
            continue;
        }
        reason = kTruncated; // input used up with room left, or any other stop
        break;
    }
    inflateEnd(&zs);
    return reason ? fail(outSize, why, reason) : succeed(outSize, why, total);
}

int wzInflateToBuffer(const u8* buf, u32 len, u8* out, u32 outCap, u32* outSize, const char** why) {
    if (!hasHeader(buf, len)) {
        return fail(outSize, why, kNoHeader);
    }
    z_stream zs;
    if (!startRawInflate(zs)) {
        return fail(outSize, why, kNoInit);
    }
    zs.next_in = const_cast<u8*>(buf + 2);
    zs.avail_in = len - 2;
    zs.next_out = out ? out : &s_emptyOut;
    zs.avail_out = out ? outCap : 0;
    const int ret = inflate(&zs, Z_FINISH);
    const u64 total = zs.total_out;
    inflateEnd(&zs);

    if (ret == Z_STREAM_END) {
        return succeed(outSize, why, total);
    }
    if (ret == Z_DATA_ERROR) {
        return fail(outSize, why, kCorrupt);
    }
    if (ret == Z_BUF_ERROR && zs.avail_out == 0) {
        return fail(outSize, why, kPastLimit);
    }
    return fail(outSize, why, kTruncated);
}
