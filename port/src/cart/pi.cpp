// The cartridge bus: transfers out of the mapped cartridge window, the boot-argument words,
// and the safeguards that keep a mod's texture reads from loading garbage.
#include "PR/os_pi.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kernel/dram.h"
#include "boot/main.h"
#include "cart/pi.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "cart/romdata.h"
#include "cart/rzdecomp.h"
#include "base/system.h"
#include "mods/rommod.h"

namespace {

constexpr u32 kModOobMinSize = 0x10000; // smaller reads into unmapped memory stay fatal
constexpr int kStackWords = 32;

PiModView modLayerView() {
    PiModView v{};
    v.redirect = rommodRedirectCartAddr;
    v.serves = rommodServesCartAddr;
    v.totalSize = rommodTotalSize;
    v.textureCount = rommodTextureCount;
    return v;
}

std::atomic<const PiModView*> s_testView{nullptr};

// Running numbers of the placeholders handed out, for the log lines.
std::atomic<int> s_badTexnumCount{0};
std::atomic<int> s_oobTexnumCount{0};
std::atomic<int> s_implausibleCount{0};

struct ModState {
    PiModView view;
    bool active;
    bool hasTextures;
};

ModState modState() {
    const PiModView* test = s_testView.load(std::memory_order_acquire);
    ModState m{test ? *test : modLayerView(), false, false};
    m.active = m.view.totalSize && m.view.totalSize() != 0;
    m.hasTextures = m.active && m.view.textureCount && m.view.textureCount() != 0;
    return m;
}

bool inTextureSegment(u32 src) {
    return src >= g_region.imagesSegmentRomStart &&
           src - g_region.imagesSegmentRomStart < PI_TEXTURE_SEGMENT_SPAN;
}

void zeroPlaceholder(u8* dst, u32 bytes) {
    memset(dst, 0, bytes);
    wzNoteDma(dst, 0, 0); // nothing of the cartridge arrived there
}

// The calling thread's stack, for the report on a bad destination.
void threadStack(uintptr_t* lo, uintptr_t* hi) {
    *lo = 0;
    *hi = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return;
    }
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        *lo = reinterpret_cast<uintptr_t>(addr);
        *hi = *lo + size;
    }
    pthread_attr_destroy(&attr);
}

// Formats the words from `fp` up: the frame of the read that failed and its callers' frames,
// as far as the stack goes. They belong to other frames, so the address sanitizer must not
// look at these reads.
__attribute__((no_sanitize_address)) void stackWords(const uintptr_t* fp, char* out, size_t n,
                                                     uintptr_t stackHi) {
    size_t used = 0;
    out[0] = '\0';
    for (int i = 0; i < kStackWords; i++) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(fp + i);
        if (stackHi != 0 && at + sizeof(uintptr_t) > stackHi) {
            break;
        }
        const int w = snprintf(out + used, n - used, " %p", reinterpret_cast<void*>(fp[i]));
        if (w < 0 || static_cast<size_t>(w) >= n - used) {
            break;
        }
        used += static_cast<size_t>(w);
    }
}

[[noreturn]] void badTarget(const uintptr_t* fp, void* dst, u32 src, u32 size) {
    uintptr_t lo = 0;
    uintptr_t hi = 0;
    threadStack(&lo, &hi);
    const auto d = reinterpret_cast<uintptr_t>(dst);
    sysLogPrintf(LOG_ERROR, "D60 thread stack: %p..%p  dst-in-stack=%d", reinterpret_cast<void*>(lo),
                 reinterpret_cast<void*>(hi), d >= lo && d < hi ? 1 : 0);
    char words[kStackWords * 20 + 1];
    stackWords(fp, words, sizeof words, hi);
    sysLogPrintf(LOG_ERROR, "D60 BAD DMA TARGET dst=%p src=0x%08X size=0x%X stack@rbp:%s", dst, src, size,
                 words);
    sysFatalError("D60: ROM-read target %p + 0x%X not host-mapped (src=0x%08X)", dst, size, src);
}

// A read of `size` > 0 bytes from cartridge address `src` into `dst`. Kept a frame of its
// own: a bad destination reports the stack from here.
__attribute__((noinline)) void cartRead(u32 src, u8* dst, u32 size) {
    const ModState mod = modState();
    if (mod.active && mod.view.redirect) {
        const u32 moved = mod.view.redirect(src, size);
        if (moved != 0) {
            src = moved;
        }
    }
    if (!romdataCartAddrValid(src, size)) {
        sysLogPrintf(LOG_WARNING, "osPiStartDma: ROM read out of range (src=0x%08X size=0x%X); skipped", src,
                     size);
        return;
    }
    const bool texture = inTextureSegment(src);
    if (mod.active && texture && size > PI_TEXTURE_READ_MAX &&
        dramHostAddrValid(dst, PI_TEXTURE_PLACEHOLDER)) {
        // A texture number past the game's table reads whatever follows; a blank texture
        // is drawn instead.
        zeroPlaceholder(dst, PI_TEXTURE_PLACEHOLDER);
        sysLogPrintf(LOG_WARNING,
                     "D412 mod bad-texnum DMA (size=0x%X src=0x%08X): zero-filled 0xF00 placeholder #%d",
                     size, src, ++s_badTexnumCount);
        return;
    }
    if (!dramHostAddrValid(dst, size)) {
        if (mod.active && size > kModOobMinSize && dramHostAddrValid(dst, PI_TEXTURE_PLACEHOLDER)) {
            zeroPlaceholder(dst, PI_TEXTURE_PLACEHOLDER);
            sysLogPrintf(LOG_WARNING,
                         "D411 mod OOB texnum DMA (size=0x%X src=0x%08X): zero-filled 0xF00 placeholder #%d",
                         size, src, ++s_oobTexnumCount);
            return;
        }
        badTarget(static_cast<const uintptr_t*>(__builtin_frame_address(0)), dst, src, size);
    }

    memcpy(dst, osPhysicalToVirtual(src), size);
    wzNoteDma(dst, size, mod.active && mod.view.serves ? mod.view.serves(src) : 0);

    if (mod.hasTextures && texture && size <= PI_TEXTURE_READ_MAX && !piLooksLikeTexture(dst, size)) {
        zeroPlaceholder(dst, size);
        sysLogPrintf(
            LOG_WARNING,
            "D412b mod implausible texture bitstream (size=0x%X src=0x%08X): zero-filled placeholder #%d",
            size, src, ++s_implausibleCount);
    }
}

void transfer(s32 direction, u32 devAddr, void* dramAddr, u32 size) {
    auto* dst = static_cast<u8*>(dramAddr);
    if (direction != OS_READ) {
        wzNoteDma(nullptr, 0, 0);
        sysLogPrintf(LOG_WARNING, "osPiStartDma: cart write dropped (src=0x%08X size=0x%X)", devAddr, size);
        return;
    }
    // Whatever stops the read, an inflate started at the destination must find nothing
    // there rather than the bytes it held before.
    wzNoteDma(dst, 0, 0);
    if (size != 0) {
        cartRead(devAddr, dst, size);
    }
}

} // namespace

int piLooksLikeTexture(const u8* p, u32 size) {
    if (!p) {
        return 0;
    }
    const u32 scan = size < 8 ? size : 8;
    for (u32 k = 0; k < scan; k++) {
        const u8 b = p[k];
        if ((b & 0x38) != 0) {
            continue;
        }
        const u32 left = size - k;
        if ((b & 0x40) != 0) {
            if (left >= 3 && p[k + 1] == 0x78) {
                return 1;
            }
            continue;
        }
        if (left < 5) {
            continue;
        }
        const u8 b1 = p[k + 1];
        const u8 b2 = p[k + 2];
        const u8 b3 = p[k + 3];
        const bool width = (b1 & 0x0F) != 0 || (b2 >> 4) != 0;
        const bool height = (b2 & 0x0F) != 0 || (b3 >> 4) != 0;
        if (b1 <= 0xCF && width && height && (b3 & 0x0F) <= 9) {
            return 1;
        }
    }
    return 0;
}

void piSetModViewForTest(const PiModView* view) {
    s_testView.store(view, std::memory_order_release);
}

s32 osPiStartDma(OSIoMesg* mb, s32 priority, s32 direction, u32 devAddr, void* dramAddr, u32 size,
                 OSMesgQueue* mq) {
    if (mb) {
        mb->hdr.pri = static_cast<u8>(priority);
        mb->hdr.retQueue = mq;
        mb->dramAddr = dramAddr;
        mb->devAddr = devAddr;
        mb->size = size;
    }
    transfer(direction, devAddr, dramAddr, size);
    if (mq) {
        osSendMesg(mq, mb ? static_cast<OSMesg>(mb) : reinterpret_cast<OSMesg>(uintptr_t{1}), OS_MESG_BLOCK);
    }
    return 1;
}

s32 osPiRawStartDma(s32 direction, u32 devAddr, void* dramAddr, u32 size) {
    transfer(direction, devAddr, dramAddr, size);
    return 1;
}

s32 osPiReadIo(u32 devAddr, u32* data) {
    if (!data) {
        return 0;
    }
    u32 word = 0;
    if (devAddr >= PI_ARGS_IO_BASE && devAddr < PI_ARGS_IO_END) {
        const char* args = sysGetTokenString();
        const size_t len = args ? strlen(args) : 0;
        const size_t at = devAddr - PI_ARGS_IO_BASE;
        for (u32 i = 0; i < 4; i++) {
            if (at + i < len) {
                word |= static_cast<u32>(static_cast<u8>(args[at + i])) << (8 * i);
            }
        }
    }
    *data = word;
    return 0;
}

u32 osPiGetStatus(void) {
    return 0;
}

void osPiCreateManager(void) {}

void piCreateManager(void) {}
