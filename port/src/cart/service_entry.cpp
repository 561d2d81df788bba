// The console's hardware entry points other than the cartridge bus, with their host meaning:
// controller calls read the input snapshot, save memory goes to its backing, tasks go to the
// renderer or complete at once, and the rest return the console's success value.
#include "cart/service_entry.h"

#include <bit>
#include <cstring>

#include "audiohw/audio.h"
#include "save/eeprom.h"
#include "kernel/kernel.h"
#include "boot/main.h"
#include "input/input.h"
#include "region.h"
#include "video/render_worker.h"
#include "video/video.h"
#include "weak_refs.h"

// Answers the console's hardware calls from host state, so game code written for the console can
// run unchanged. Controller reads and queries refresh a shared snapshot and post a message, and
// the matching get calls copy that snapshot out. Graphics tasks go to the renderer, while audio
// tasks and display buffers do no work here and just post their completion event. A video mode is
// reduced to a width and height for the video layer. Many of the other calls are empty or return a
// fixed value.
u8 g_contConnected = 1;
OSContStatus g_contStatus[MAXCONTROLLERS];
OSContPad g_contPad[MAXCONTROLLERS];

alignas(64) u8 g_dummyFramebuffer[64];

namespace {

constexpr u8 kMotorBank = 255;
constexpr u32 kViCtrlTall = 0x800; // a 272-line mode when the scale says nothing usable
constexpr s32 kViMaxWidth = 640;
constexpr u32 kViScaleOne = 2048; // 1.0 in the 2.10 vertical scale
constexpr s32 kPalLines = 576;
constexpr u32 kPalScaleLines[] = {544, 572};

// The PAL program scales its buffers over 544 lines, and its 330-line front-end buffer over
// 572: a scale that fits neither stands for the usual 272 lines.
s32 palLinesForScale(u32 yScale) {
    // Integer division drops the fraction, so the search repeats the same truncated sum instead of
    // inverting it. 272 lines give 272 * 2048 / 544 = 1024, found in the first pass. 330 lines
    // give 330 * 2048 / 572 = 1181, which no line count reaches over 544, so the second pass finds
    // it. The order of the divisors therefore matters.
    for (const u32 over : kPalScaleLines) {
        for (s32 lines = 1; lines <= kPalLines; lines++) {
            if (static_cast<u32>(lines) * kViScaleOne / over == yScale) {
                return lines;
            }
        }
    }
    return 272;
}

// The range test comes first, so the input layer is not asked about a channel outside 0 to
// MAXCONTROLLERS - 1.
bool canRumble(s32 channel) {
    return channel >= 0 && channel < MAXCONTROLLERS && inputRumbleSupported(channel) != 0;
}

// Drops a bad channel quietly, since the number comes from an OSPfs that the caller owns and may
// not have set up through osMotorInit.
void rumble(s32 channel, f32 strength, f32 seconds) {
    if (channel >= 0 && channel < MAXCONTROLLERS) {
        inputRumble(channel, strength, seconds);
    }
}

s32 startSnapshot(OSMesgQueue* mq) {
    // The snapshot is taken before the message goes out, so a thread woken by it finds the new
    // data.
    contSnapshotFromKeyboard();
    if (mq) {
        // Without blocking, a full queue loses the message instead of stalling the caller; the
        // result is still 0.
        osSendMesg(mq, nullptr, OS_MESG_NOBLOCK);
    }
    return 0;
}

void copyStatus(OSContStatus* status) {
    if (status) {
        // Copies the whole array, so the caller's buffer needs MAXCONTROLLERS entries even if one
        // controller is connected.
        memcpy(status, g_contStatus, sizeof g_contStatus);
    }
}

} // namespace

// ---- controllers -------------------------------------------------------------------------

s32 osContInit(OSMesgQueue* /*mq*/, u8* bitpattern, OSContStatus* status) {
    // Takes no new snapshot: the bit pattern and status are whatever the last read or query left,
    // or the start values.
    if (bitpattern) {
        *bitpattern = g_contConnected;
    }
    copyStatus(status);
    return 0;
}

s32 osContStartReadData(OSMesgQueue* mq) {
    return startSnapshot(mq);
}

s32 osContStartQuery(OSMesgQueue* mq) {
    return startSnapshot(mq);
}

void osContGetReadData(OSContPad* pads) {
    if (pads) {
        // As with the status, the destination must hold MAXCONTROLLERS pads.
        memcpy(pads, g_contPad, sizeof g_contPad);
    }
}

s32 osContGetQuery(OSContStatus* status) {
    copyStatus(status);
    return 0;
}

s32 osContReset(OSMesgQueue* /*mq*/, OSContStatus* status) {
    copyStatus(status);
    return 0;
}

// ---- save memory -------------------------------------------------------------------------

s32 osEepromProbe(OSMesgQueue* /*mq*/) {
    // A 16 Kbit EEPROM has 256 blocks of 8 bytes, so the u8 block number of the calls below spans
    // it exactly.
    return EEPROM_TYPE_16K;
}

s32 osEepromRead(OSMesgQueue* /*mq*/, u8 block, u8* buf) {
    // The last argument gives the direction: 0 in the two read calls, 1 in the two write calls.
    return qfEepromRW(block, buf, EEPROM_BLOCK_SIZE, 0);
}

s32 osEepromWrite(OSMesgQueue* /*mq*/, u8 block, u8* buf) {
    return qfEepromRW(block, buf, EEPROM_BLOCK_SIZE, 1);
}

s32 osEepromLongRead(OSMesgQueue* /*mq*/, u8 block, u8* buf, s32 nbytes) {
    return qfEepromRW(block, buf, nbytes, 0);
}

s32 osEepromLongWrite(OSMesgQueue* /*mq*/, u8 block, u8* buf, s32 nbytes) {
    return qfEepromRW(block, buf, nbytes, 1);
}

// ---- rumble ------------------------------------------------------------------------------

s32 osPfsIsPlug(OSMesgQueue* /*mq*/, u8* pattern) {
    if (pattern) {
        u8 bits = 0;
        // Builds one bit per controller that can rumble: controllers 0 and 2 give 0x05.
        for (s32 i = 0; i < MAXCONTROLLERS; i++) {
            bits |= canRumble(i) ? static_cast<u8>(1u << i) : 0;
        }
        *pattern = bits;
    }
    return 0;
}

s32 osPfsInit(OSMesgQueue* /*mq*/, OSPfs* /*pfs*/, s32 channel) {
    // Never reports a memory pak. A controller that can rumble gets the "other device" error,
    // which console code takes as the cue to try osMotorInit.
    return canRumble(channel) ? PFS_ERR_DEVICE : PFS_ERR_NOPACK;
}

s32 osMotorInit(OSMesgQueue* mq, OSPfs* pfs, s32 channel) {
    // A failure leaves the caller's OSPfs untouched.
    if (!pfs || !canRumble(channel)) {
        return 1;
    }
    pfs->queue = mq;
    // osMotorStart and osMotorStop get only the OSPfs, so this stored channel is how they know
    // which controller to drive.
    pfs->channel = channel;
    pfs->activebank = kMotorBank;
    return 0;
}

s32 osMotorStart(OSPfs* pfs) {
    if (!pfs) {
        return 1;
    }
    // Requests full strength for 5 seconds; osMotorStop sends zero strength and zero time instead.
    rumble(pfs->channel, 1.0f, 5.0f);
    return 0;
}

s32 osMotorStop(OSPfs* pfs) {
    if (!pfs) {
        return 1;
    }
    rumble(pfs->channel, 0.0f, 0.0f);
    return 0;
}

// ---- signal and display processors -------------------------------------------------------

void osSpTaskStartGo(OSTask* task) {
    if (!task) {
        return;
    }
    const u32 type = task->t.type;
    // An audio task is not run here; its completion event is posted at once so that code waiting
    // for the signal processor goes on. Other task types go to the renderer.
    if (type == M_AUDTASK) {
        portPostEventForce(OS_EVENT_SP);
        return;
    }
    portRenderSubmitTask(task);
}

void osSpTaskLoad(OSTask* /*task*/) {}
void osSpTaskYield(void) {
    portRenderYield();
}

s32 osSpTaskYielded(void) {
    return portRenderYielded();
}

s32 osSpTaskDone(void) {
    return 1;
}

void osSpFlush(void) {}
void osSpSetFifo(void) {}

u32 osSpGetFifo(void) {
    return 0;
}

s32 osDpSetNextBuffer(void* /*buf*/, u64 /*size*/) {
    // The buffer is not read; the event stands for the display processor having finished it.
    portPostEventForce(OS_EVENT_DP);
    return 1;
}

void osDpSetStatus(u32 /*status*/) {}

u32 osDpGetStatus(void) {
    return 0;
}

void osDpGetCounters(u32* counters) {
    if (counters) {
        // The caller's array must have room for four words.
        memset(counters, 0, 4 * sizeof(u32));
    }
}

// ---- video -------------------------------------------------------------------------------

int portViModeNativeSize(const OSViMode* mode, s32* width, s32* height) {
    if (!mode) {
        return 0;
    }
    const u32 w = mode->comRegs.width;
    // The scale is in the low 12 bits; the register's upper half holds an offset that must not
    // enter the sum.
    const u32 yScale = mode->fldRegs[0].yScale & 0xFFF;
    s32 h = 0;
    if (g_region.pal) {
        h = palLinesForScale(yScale);
    } else {
        // A scale of 1024 gives 1024 * 480 / 2048 = 240 lines. Scales below 5 truncate to 0 and
        // scales well above 2048 pass 480, and both fall back to the mode's control bit.
        h = static_cast<s32>(yScale * 480 / kViScaleOne);
        if (h == 0 || h > 480) {
            h = (mode->comRegs.ctrl & kViCtrlTall) != 0 ? 272 : 240;
        }
    }
    // Compared while unsigned, so a huge register value is clamped rather than turned negative by
    // the cast.
    if (width) {
        *width = w > static_cast<u32>(kViMaxWidth) ? kViMaxWidth : static_cast<s32>(w);
    }
    if (height) {
        *height = h;
    }
    return 1;
}

void osViSetMode(OSViMode* mode) {
    s32 w = 0;
    s32 h = 0;
    // A null mode leaves the current resolution alone.
    if (portViModeNativeSize(mode, &w, &h)) {
        videoUpdateNativeResolution(w, h);
    }
}

void* osViGetCurrentFramebuffer(void) {
    return g_dummyFramebuffer;
}

void* osViGetNextFramebuffer(void) {
    return g_dummyFramebuffer;
}

void osViSetSpecialFeatures(u32 /*func*/) {}
void osViVSyncCallback(void) {}
void osViWaitVSync(void) {}
void osViSetSync(void) {}
void osViBlack(u8 /*active*/) {}
void osViSetXScale(f32 /*value*/) {}
void osViSetYScale(f32 /*value*/) {}
void osViSwapBuffer(void* /*frameBuffer*/) {}
void osViRepeatLine(u8 /*active*/) {}
void osCreateViManager(OSPri /*pri*/) {}
void viDebugRemoved(void) {}
void viInit(void) {}

// ---- audio output ------------------------------------------------------------------------

s32 osAiSetFrequency(u32 hz) {
    // Reports the requested rate as the rate obtained, so the caller computes with exactly what it
    // asked for.
    return static_cast<s32>(hz);
}

s32 osAiSetNextBuffer(void* buf, u32 size) {
    audioSetNextBuffer(static_cast<const s16*>(buf), size);
    return 1;
}

u32 osAiGetLength(void) {
    return audioGetAiLengthBytes();
}

void osAiSetConvert(void) {}

// ---- processor and system ----------------------------------------------------------------

void osWritebackDCache(void* /*vaddr*/, s32 /*nbytes*/) {}
void osWritebackDCacheAll(void) {}
void osInvalICache(void* /*vaddr*/, s32 /*nbytes*/) {}
void osInvalDCache(void* /*vaddr*/, s32 /*nbytes*/) {}
void osInitialize(void) {}

u32 osGetFpcCsr(void) {
    return 0;
}

u32 __osGetFpcCsr(void) {
    return 0;
}

u32 osSetFpcCsr(u32 /*value*/) {
    return 0;
}

u32 __osSetFpcCsr(u32 /*value*/) {
    return 0;
}

void osExit(void) {
    sysExit(0);
}

f32 __libm_qnan_f(void) {
    // These bits are a quiet NaN: exponent all ones and the top mantissa bit set. The bit cast
    // builds it without any arithmetic.
    return std::bit_cast<f32>(0x7FC00000u);
}

void sdk::bcopy(const void* src, void* dst, s32 len) {
    if (src && dst && len > 0) {
        // The source comes first here, unlike memcpy, and memmove keeps overlapping ranges
        // correct. The length test matters because a negative length cast to size_t would become
        // enormous.
        memmove(dst, src, static_cast<size_t>(len));
    }
}

void sdk::bzero(void* dst, s32 len) {
    if (dst && len > 0) {
        memset(dst, 0, static_cast<size_t>(len));
    }
}

// ---- development monitor and host link -----------------------------------------------------

void rmonMain(void* /*arg*/) {}

s32 rmonGetToken(void) {
    return 0;
}

s32 rmonStatus(void) {
    return 0;
}

void osReadHost(void* /*dramAddr*/, u32 /*nbytes*/) {}
void osWriteHost(void* /*dramAddr*/, u32 /*nbytes*/) {}
void crashRenderFrame(void) {}
