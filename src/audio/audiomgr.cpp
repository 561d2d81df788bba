// The audio manager thread and its sample cache.
#include "audio/audiomgr.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "PR/os_hw.h"
#include "base/system.h"
#include "kernel/determ_ticks.h"
#include "kernel/kernel.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "debug/speedgraph.h"
#include "weak_refs.h"

// Builds audio frames on a dedicated thread and streams the sample data they need through a pool
// of cached blocks. amCreateAudioManager sizes the frames and sets up the synthesizer, queues,
// heap buffers and thread, so it must run before amStartAudioThread. On a retrace message amMain
// has stale blocks released, the previously finished buffer queued for playback and a new command
// list posted to the scheduler, then waits for the reply before building another frame. While a
// list is built, the synthesizer fetches samples through amDmaCallback. g_AudioFrameCount links
// both halves: it picks the output buffer and dates the cached blocks.
AudioManager_s g_AudioManager;
u32 g_FrameSize = 0;
u32 g_MinFrameSize = 0;
u32 g_MaxFrameSize = 0;
OSScClient g_AudioClient;
s32 g_CurrentAcmdList = 0;
s32 g_CommandLength = 0;
u32 g_AudioFrameCount = 0;
// Transfers started since the last amClearDmaBuffers. It picks the message slot for a new transfer
// and tells the next clear how many completions to collect.
s32 g_NextDMa = 0;
OSTime g_StartTime = 0;
OSTime g_EndTime = 0;
OSTime g_DeltaTime = 0;
OSTime g_DeltaTimeSum = 0;
OSTime g_DeltaAverage = 0;
OSTime g_LargestDeltaTime = 0;
DMABuffer g_DmaBuffers[AM_DMA_BUFFER_COUNT];
DMAState g_DmaState;
OSIoMesg g_DmaIOMessageBuffer[AM_DMA_BUFFER_COUNT];
OSMesgQueue g_DmaMessageQueue;

// Two leading values and six rows of eight make the 50 entries; the copy loop in
// amCreateAudioManager relies on the same count.
const s32 CUSTOM_FX_PARAMS_N[50] = {
    6,    6400,                                       //
    0,    160,  9830,  -9830,  0,     0,   0,  0,     //
    160,  320,  9830,  -9830,  11140, 0,   0,  9472,  //
    800,  2560, 16384, -16384, 4587,  0,   0,  12288, //
    3200, 5600, 16384, -16384, 4587,  0,   0,  13568, //
    3360, 4800, 8192,  -8192,  0,     0,   0,  16384, //
    0,    5920, 13000, -13000, 0,     380, 10, 17664,
};

namespace {

OSMesg s_dmaMessageBuf[AM_DMA_BUFFER_COUNT];
u64 s_audioStack[AM_STACK_BYTES / sizeof(u64)];
s32 s_customParams[50];
s32 s_statFrames = 0;
// Set before the thread starts and cleared as its last act, so an acquire load that sees the
// cleared 0 also sees the synthesizer closed.
std::atomic<s32> s_threadRunning{0};
u64 s_outputRate = 22050;
u64 s_determFrames = 0;

// Retraces per audio frame, and the slack above the nominal frame the output can ask for.
constexpr u64 kRetracesPerFrameN = 2;
constexpr f32 kRetracesPerFrame = static_cast<f32>(kRetracesPerFrameN);
constexpr u32 kFrameSlack = 53;
constexpr s32 kStatFrames = 240;
constexpr s16 kQuitMsg = 10;

struct MixerTrace {
    bool checked = false;
    FILE* hit = nullptr;
    FILE* miss = nullptr;
};

// Opens the trace on first use and remembers that it looked, so the environment is read once even
// if opening fails. A null stream means no tracing. Both streams append to one file and are
// unbuffered, which keeps hit and miss lines in call order.
MixerTrace& mixerTrace() {
    static MixerTrace t;
    if (!t.checked) {
        t.checked = true;
        const char* v = getenv("QF_MIXERTRACE");
        if (v != nullptr && v[0] != '\0') {
            t.hit = fopen("mixertrace.log", "ae");
            t.miss = fopen("mixertrace.log", "ae");
            if (t.hit) {
                setvbuf(t.hit, nullptr, _IONBF, 0);
            }
            if (t.miss) {
                setvbuf(t.miss, nullptr, _IONBF, 0);
            }
        }
    }
    return t;
}

// Clears the block's own links too, so a caller that still needs the following block must read it
// first. The list heads in g_DmaState are not touched here; callers move them.
void unlink(DMABuffer* b) {
    ALLink* n = &b->node;
    if (n->next) {
        n->next->prev = n->prev;
    }
    if (n->prev) {
        n->prev->next = n->next;
    }
    n->next = n->prev = nullptr;
}

// Links `b` right after `after`.
void insertAfter(DMABuffer* b, DMABuffer* after) {
    ALLink* n = &b->node;
    ALLink* a = &after->node;
    n->next = a->next;
    n->prev = a;
    if (a->next) {
        a->next->prev = n;
    }
    a->next = n;
}

DMABuffer* next(DMABuffer* b) {
    return reinterpret_cast<DMABuffer*>(b->node.next);
}

} // namespace

s32 amThreadRunning(void) {
    return s_threadRunning.load(std::memory_order_acquire);
}

void amCreateAudioManager(ALSynConfig* alconf) {
    alconf->dmaproc = amDmaNew;
    // The rate actually set can differ from the one requested, so the frame sizes below use the
    // returned value.
    alconf->outputRate = osAiSetFrequency(22050);
    s_outputRate = static_cast<u64>(alconf->outputRate);
    s_determFrames = 0;

    const f32 perSecond = static_cast<f32>(g_region.ticksPerSecond);
    const f32 f = kRetracesPerFrame * static_cast<f32>(alconf->outputRate) / perSecond;
    const u32 n = static_cast<u32>(std::ceil(f));
    // Rounds the frame up to a multiple of 16 samples and puts the minimum one block lower. At
    // 22050 Hz and 60 ticks a second, n is 735, giving a frame of 736, a minimum of 720 and a
    // maximum of 789.
    if (n % 16 != 0) {
        g_FrameSize = (n / 16 + 1) * 16;
        g_MinFrameSize = g_FrameSize - 16;
    } else {
        g_FrameSize = n;
        g_MinFrameSize = n - 16;
    }
    g_MaxFrameSize = g_FrameSize + kFrameSlack;

    if (alconf->fxType == AL_FX_CUSTOM) {
        for (s32 i = 0; i < 50; i++) {
            s_customParams[i] = CUSTOM_FX_PARAMS_N[i];
        }
        // The configuration keeps a pointer, so the copy lives in static storage rather than on
        // this function's stack.
        alconf->params = s_customParams;
    }

    // The voices' loaders call amDmaNew from alInit: the cache starts over before it.
    g_DmaState = {};
    g_NextDMa = 0;
    g_AudioFrameCount = 0;
    g_CurrentAcmdList = 0;
    alInit(&g_AudioManager.g, alconf);

    for (AudioInfo*& info : g_AudioManager.audioInfo) {
        info = static_cast<AudioInfo*>(alHeapAlloc(alconf->heap, 1, sizeof(AudioInfo)));
        if (info != nullptr) {
            // Four bytes per sample: two 16-bit channels. The size is the maximum frame, which
            // amNextFrameSamples cannot exceed even when the output queue is empty.
            info->data =
                static_cast<s16*>(alHeapAlloc(alconf->heap, 1, static_cast<s32>(g_MaxFrameSize * 4)));
        }
    }

    osCreateMesgQueue(&g_AudioManager.replyMessageQueue, g_AudioManager.replyMessageBuf, 8);
    osCreateMesgQueue(&g_AudioManager.frameMessageQueue, g_AudioManager.frameMessageBuf, 8);
    osCreateMesgQueue(&g_DmaMessageQueue, s_dmaMessageBuf, AM_DMA_BUFFER_COUNT);

    // Chains the blocks in index order. amDmaNew has only pointed the free list at block 0 during
    // alInit; the rest of the pool becomes reachable through these links, so they must exist
    // before the first fetch.
    g_DmaBuffers[0].node.next = g_DmaBuffers[0].node.prev = nullptr;
    for (s32 i = 1; i < AM_DMA_BUFFER_COUNT; i++) {
        g_DmaBuffers[i].node.next = nullptr;
        g_DmaBuffers[i].node.prev = nullptr;
        alLink(&g_DmaBuffers[i].node, &g_DmaBuffers[i - 1].node);
    }
    for (DMABuffer& b : g_DmaBuffers) {
        b.startAddr = 0;
        b.lastFrame = 0;
        b.ptr = static_cast<u8*>(alHeapAlloc(alconf->heap, 1, AM_DMA_BUFFER_SIZE));
    }
    for (Acmd*& list : g_AudioManager.cmdList) {
        list = static_cast<Acmd*>(alHeapAlloc(alconf->heap, 1, AM_CMDLIST_BYTES));
    }

    // The stack pointer passed is the end of the array, because the stack grows downwards.
    osCreateThread(&g_AudioManager.audioThread, AM_THREAD_ID, amMain, nullptr,
                   s_audioStack + AM_STACK_BYTES / sizeof(u64), AM_THREAD_PRI);
}

void amStartAudioThread(void) {
    // Raised before the thread starts, so amThreadRunning already reports 1 when this function
    // returns, unless the thread has ended by then.
    s_threadRunning.store(1, std::memory_order_release);
    if (portDetermEnabled()) {
        // The fixed-tick mode counts audio frames from the ticks on: the client joins before
        // any tick it could miss, here rather than whenever the thread gets going.
        osScAddClient(&os_scheduler, &g_AudioClient, &g_AudioManager.frameMessageQueue, 1);
        portDetermAudioJoined();
    }
    osStartThread(&g_AudioManager.audioThread);
}

namespace {

void frameTiming() {
    g_EndTime = osGetTime();
    g_DeltaTime = g_EndTime - g_StartTime;
    s_statFrames++;
    if (s_statFrames % kStatFrames == 0) {
        g_DeltaAverage = g_DeltaTimeSum / kStatFrames;
        g_DeltaTimeSum = 0;
        // Each 240-frame window restarts the maximum from the current frame instead of zero. The
        // time measured covers building the frame, not waiting for its task.
        g_LargestDeltaTime = g_DeltaTime;
    } else {
        g_DeltaTimeSum += g_DeltaTime;
        if (g_DeltaTime > g_LargestDeltaTime) {
            g_LargestDeltaTime = g_DeltaTime;
        }
    }
}

void speedMark(u32 marker) {
    speedgraphMarkerHandler(marker);
}

s16 messageType(OSMesg m) {
    // A null message reads as type 0 instead of being dereferenced.
    return m != nullptr ? static_cast<OSScMsg*>(m)->type : 0;
}

bool isEndMessage(s16 type) {
    return type == OS_SC_PRE_NMI_MSG || type == kQuitMsg;
}

// Waits for the finished task's AudioInfo. After a pre-reset the scheduler completes no more
// tasks, so the frame queue is watched meanwhile: an end message ends the wait (false), a
// retrace is counted in `pendingRetraces` and handled after it, as it would have been.
bool awaitTaskReply(AudioInfo** lastInfo, s32* pendingRetraces) {
    for (;;) {
        OSMesg m = nullptr;
        // Replies are looked at before frame messages, so a task that has already finished is
        // collected even if an end message is waiting too.
        if (osRecvMesg(&g_AudioManager.replyMessageQueue, &m, OS_MESG_NOBLOCK) == 0) {
            *lastInfo = static_cast<AudioInfo*>(m);
            return true;
        }
        if (osRecvMesg(&g_AudioManager.frameMessageQueue, &m, OS_MESG_NOBLOCK) == 0) {
            const s16 type = messageType(m);
            if (isEndMessage(type)) {
                return false;
            }
            if (type == OS_SC_RETRACE_MSG) {
                (*pendingRetraces)++;
            }
            continue;
        }
        // Neither queue had anything. The short sleep keeps this two-queue poll from spinning,
        // since a blocking receive could watch just one of them.
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}

// Shared by both exits of amMain, which returns straight after it. The client is removed first so
// that no further messages are posted, and the running flag drops last, once the synthesizer is
// closed.
void endThread() {
    // The client leaves the scheduler's list too: nothing is left to read its queue.
    osScRemoveClient(&os_scheduler, &g_AudioClient);
    portDetermAudioGone();
    alClose(&g_AudioManager.g);
    s_threadRunning.store(0, std::memory_order_release);
}

} // namespace

void amMain(void* /*arg*/) {
    if (!portDetermEnabled()) {
        osScAddClient(&os_scheduler, &g_AudioClient, &g_AudioManager.frameMessageQueue, 1);
    }
    // Stays null until the first reply arrives, so the first frame queues nothing for playback.
    AudioInfo* lastInfo = nullptr;
    s32 pendingRetraces = 0;
    for (;;) {
        s16 type = OS_SC_RETRACE_MSG;
        // Retraces counted while waiting for a reply are worked off before the thread blocks
        // again; otherwise those frames would be lost.
        if (pendingRetraces > 0) {
            pendingRetraces--;
        } else {
            OSMesg m = nullptr;
            osRecvMesg(&g_AudioManager.frameMessageQueue, &m, OS_MESG_BLOCK);
            type = messageType(m);
        }
        if (type == OS_SC_RETRACE_MSG) {
            g_StartTime = osGetTime();
            speedMark(0x30000);
            // The index is taken before the call advances g_AudioFrameCount, so successive frames
            // rotate through three buffers. The one being filled therefore differs from the one
            // just finished, which this call queues for playback.
            amHandleFrameMessage(g_AudioManager.audioInfo[g_AudioFrameCount % 3], lastInfo);
            speedMark(0x60000);
            frameTiming();
            if (!awaitTaskReply(&lastInfo, &pendingRetraces)) {
                endThread();
                return;
            }
            (void)osAiGetLength();
            portDetermAudioDone();
        } else if (isEndMessage(type)) {
            endThread();
            return;
        }
    }
}

namespace {

// The fixed-tick mode's frame lengths: what the output would have played since the last frame,
// from the rate alone (the host queue drains by the wall clock), in blocks of 16 samples whose
// sum keeps to the rate: 720 and 736 in turn at 60 frames a second.
s32 determFrameSamples() {
    const u64 k = s_determFrames++;
    const u64 perSecond = g_region.ticksPerSecond;
    // Rounding the running total, not each frame, keeps the error from building up. At 22050 Hz
    // and 60 ticks the ideal is 735: the totals 735 and 1470 round down to 720 and 1456, so the
    // first two frames are 720 and 736 samples.
    const auto upTo = [&](u64 n) { return (n * kRetracesPerFrameN * s_outputRate / perSecond) & ~u64{0xF}; };
    return static_cast<s32>(upTo(k + 1) - upTo(k));
}

} // namespace

// The fuller the output queue, the shorter the next frame. With a frame size of 736 and a minimum
// of 720, an empty queue gives 789 rounded down to 784, 120 queued bytes (30 samples) give 752,
// and 800 bytes would give 576, raised to 720.
s32 amNextFrameSamples(u32 aiLengthBytes) {
    // Kept in 32 bits: a length beyond any real queue must not wrap into a long frame.
    const s64 want = static_cast<s64>(g_FrameSize + kFrameSlack) - static_cast<s64>(aiLengthBytes / 4);
    s64 samples = want & ~s64{0xF};
    if (samples < static_cast<s64>(g_MinFrameSize)) {
        samples = g_MinFrameSize;
    }
    return static_cast<s32>(samples);
}

void amHandleFrameMessage(AudioInfo* info, AudioInfo* lastInfo) {
    // Must come before alAudioFrame: it frees blocks for this frame's fetches and advances the
    // frame number they are stamped with.
    amClearDmaBuffers();
    if (info == nullptr || info->data == nullptr) {
        // Start-up ran out of heap: there is nothing to fill; the scheduler still replies.
        osSendMesg(&g_AudioManager.replyMessageQueue, info, OS_MESG_NOBLOCK);
        return;
    }
    if (lastInfo != nullptr) {
        osAiSetNextBuffer(lastInfo->data, static_cast<u32>(lastInfo->frameSamples) * 4);
    }
    const s32 samples = portDetermEnabled() ? determFrameSamples() : amNextFrameSamples(osAiGetLength());
    info->frameSamples = static_cast<s16>(samples);
    Acmd* list = g_AudioManager.cmdList[g_CurrentAcmdList];
    Acmd* end = alAudioFrame(list, &g_CommandLength, info->data, samples);

    // The task lives inside info, not on this stack, so it stays valid after the return while the
    // scheduler works on it. Its msg field brings the same info back to awaitTaskReply as the next
    // lastInfo.
    OSScTask& t = info->task;
    t.next = nullptr;
    t.msgQ = &g_AudioManager.replyMessageQueue;
    t.msg = info;
    t.flags = OS_SC_NEEDS_RSP;
    t.framebuffer = nullptr;
    t.list = {};
    t.list.t.type = M_AUDTASK;
    t.list.t.data_ptr = reinterpret_cast<u64*>(list);
    t.list.t.data_size = static_cast<u32>(
        (reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(list)) & ~uintptr_t{7});
    osSendMesg(osScGetCmdQ(&os_scheduler), &t, OS_MESG_NOBLOCK);
    // The fixed-tick mode's scheduler waits for a retrace to take the task; the reply is polled.
    portDetermRetraceRequest();
    // Switches between command lists 0 and 1, so the next frame does not overwrite the one just
    // posted.
    g_CurrentAcmdList ^= 1;
}

void amClearDmaBuffers(void) {
    for (s32 i = 0; i < g_NextDMa; i++) {
        osRecvMesg(&g_DmaMessageQueue, nullptr, OS_MESG_NOBLOCK);
    }
    DMABuffer* b = g_DmaState.firstUsed;
    while (b != nullptr) {
        // Read before the block moves, because relinking it overwrites its next pointer.
        DMABuffer* following = next(b);
        // A block survives two clears after the frame that last used it. Stamped 10, it stays when
        // the count is 10 or 11 and is released at 12, since 11 < 12.
        if (b->lastFrame + 1 < g_AudioFrameCount) {
            if (g_DmaState.firstUsed == b) {
                g_DmaState.firstUsed = following;
            }
            unlink(b);
            if (g_DmaState.firstFree != nullptr) {
                // Goes in behind the head, so firstFree itself need not change.
                insertAfter(b, g_DmaState.firstFree);
            } else {
                g_DmaState.firstFree = b;
                b->node.next = b->node.prev = nullptr;
            }
        }
        b = following;
    }
    g_NextDMa = 0;
    g_AudioFrameCount++;
}

// Voices share one cache: every call hands out the same state, and only the first after a reset
// sets up the lists, so later calls cannot drop blocks already in use.
ALDMAproc amDmaNew(void** state) {
    if (!g_DmaState.initialized) {
        g_DmaState.initialized = 1;
        g_DmaState.firstFree = &g_DmaBuffers[0];
        g_DmaState.firstUsed = nullptr;
    }
    *state = &g_DmaState;
    return amDmaCallback;
}

// Returns the physical address of the sample bytes, from a cached block if one holds the whole
// range, otherwise from a block whose transfer has just been started. The used list is kept sorted
// by startAddr, which lets the search stop early and leaves last as the insertion point.
s32 amDmaCallback(s32 addr, s32 len, void* /*state*/) {
    DMABuffer* last = nullptr;
    DMABuffer* stop = nullptr;
    for (DMABuffer* b = g_DmaState.firstUsed; b != nullptr; b = next(b)) {
        if (static_cast<u32>(addr) >= static_cast<u32>(b->startAddr) &&
            addr + len <= b->startAddr + AM_DMA_BUFFER_SIZE) {
            b->lastFrame = g_AudioFrameCount;
            u8* at = b->ptr + (addr - b->startAddr);
            MixerTrace& tr = mixerTrace();
            if (tr.hit != nullptr) {
                fprintf(tr.hit, "[DMAHIT] addr=0x%08x len=%d bufStart=0x%08x bufPtr=%p ret=%p\n",
                        static_cast<u32>(addr), len, static_cast<u32>(b->startAddr),
                        static_cast<void*>(b->ptr), static_cast<void*>(at));
            }
            return static_cast<s32>(osVirtualToPhysical(at));
        }
        // Later blocks start higher still, so none of them can hold addr.
        if (static_cast<u32>(addr) < static_cast<u32>(b->startAddr)) {
            stop = b;
            break;
        }
        last = b;
    }

    DMABuffer* b = g_DmaState.firstFree;
    if (b == nullptr) {
        // Every block is in use this frame: the fetch gets some block's bytes.
        DMABuffer* any = last != nullptr ? last : g_DmaState.firstUsed;
        if (any == nullptr) {
            return 0;
        }
        return static_cast<s32>(osVirtualToPhysical(any->ptr) + (addr & 1));
    }
    // The head must advance before unlink clears the block's next pointer.
    g_DmaState.firstFree = next(b);
    unlink(b);
    (void)stop;
    if (last != nullptr) {
        insertAfter(b, last);
    } else {
        // Before the first used block (or into an empty list).
        DMABuffer* head = g_DmaState.firstUsed;
        b->node.next = head != nullptr ? &head->node : nullptr;
        b->node.prev = nullptr;
        if (head != nullptr) {
            head->node.prev = &b->node;
        }
        g_DmaState.firstUsed = b;
    }
    // Transfers start on an even address, and the odd byte is added back to the result: for addr
    // 0x1001 the block starts at 0x1000 and the caller gets ptr + 1.
    b->startAddr = addr & ~1;
    b->lastFrame = g_AudioFrameCount;
    OSIoMesg* io = &g_DmaIOMessageBuffer[g_NextDMa % AM_DMA_BUFFER_COUNT];
    g_NextDMa++;
    osPiStartDma(io, OS_MESG_PRI_HIGH, OS_READ, static_cast<u32>(b->startAddr), b->ptr, AM_DMA_BUFFER_SIZE,
                 &g_DmaMessageQueue);
    const u32 ret = osVirtualToPhysical(b->ptr) + static_cast<u32>(addr & 1);
    MixerTrace& tr = mixerTrace();
    if (tr.miss != nullptr) {
        fprintf(tr.miss, "[DMAMISS] addr=0x%08x len=%d bufPtr=%p ret=0x%08x\n", static_cast<u32>(addr), len,
                static_cast<void*>(b->ptr), ret);
    }
    return static_cast<s32>(ret);
}

// Reports the output's remaining length in bytes, the unit amNextFrameSamples expects; the
// finished frame plays no part in the result.
u32 amHandleDoneMessage(AudioInfo* /*info*/) {
    return osAiGetLength();
}
