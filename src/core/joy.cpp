// The controller layer and its sample ring.
#include "core/joy.h"

#include <algorithm>
#include <mutex>

#include "input/inputscript.h"
#include "kernel/kernel.h"

contdata g_ContData[2];
contdata* g_ContDataPtr = &g_ContData[0];
OSContStatus g_ContStatus[MAXCONTROLLERS];
u8 g_ConnectedControllers = 0;
u8 g_ControllerStates = 0;
s32 g_ContRumblePakInitState[MAXCONTROLLERS];
s32 g_ContRumblePakCurrentState[MAXCONTROLLERS];
std::atomic<s32> g_ContRumblePakTargetState[MAXCONTROLLERS];
std::atomic<s32> g_ContRumblePakTimer60[MAXCONTROLLERS];
OSPfs g_ContPfs[MAXCONTROLLERS];
u32 g_ContBadReadsStickX[MAXCONTROLLERS];
u32 g_ContBadReadsStickY[MAXCONTROLLERS];
u32 g_ContBadReadsButtons[MAXCONTROLLERS];
u32 g_ContBadReadsButtonsPressed[MAXCONTROLLERS];
s32 g_ContPollDisableCount = 0;
s32 g_ContInitDone = 0;
std::atomic<s32> g_ContQueuesCreated{0};

namespace {

// The game thread counts bad reads; the scheduler's poll clears the counts every so often.
void countBadRead(u32& counter) {
    std::atomic_ref<u32>(counter).fetch_add(1, std::memory_order_relaxed);
}

} // namespace

namespace {

OSMesgQueue g_ContInputMessageQueue;
OSMesg s_inputBuf[10];
OSMesgQueue g_ContDisablePollSendMessageQueue;
OSMesgQueue g_ContDisablePollReceiveMessageQueue;
OSMesgQueue g_ContEnablePollSendMessageQueue;
OSMesgQueue g_ContEnablePollReceiveMessageQueue;
OSMesg s_disableSendBuf[1];
OSMesg s_disableRecvBuf[1];
OSMesg s_enableSendBuf[1];
OSMesg s_enableRecvBuf[1];

// Held by the game thread while it reads samples and by the poller while it rewrites the
// newest published sample (the only slot both may touch: the ring ran into the frame's start).
std::mutex s_ringLock;
// The sample each set's last frame saw, by value. When the ring is full the poller writes the
// newest slot again, and that slot can be the one the frame saw: the next frame's edges must
// start from what was seen, or a press that arrived in the overwrite is never an edge.
contsample s_seen[2];

// Fixed-tick mode: the live controllers an input script drives take the script's pad for the
// frame itself. The poll runs on the scheduler's thread, which a loaded machine can keep from
// polling for frames on end, so a scripted press would reach the game late; the frame's own
// read asks the script instead. The pads are kept by value (the poller may still rewrite the
// newest slot), the frame's and the previous frame's, with the controllers they hold.
struct FramePads {
    OSContPad cur[MAXCONTROLLERS];
    OSContPad prev[MAXCONTROLLERS];
    u32 mask;
    u32 prevMask;
};
FramePads s_framePads;

s32 g_ContNeedsInit = 1;
s32 g_ContBusy = 0;
u32 g_ContCheckStatusTimer60 = 0;
u32 s_badReadPolls = 0;
contplaybackfunc g_ContPlaybackFunc = nullptr;
contrecordfunc g_ContRecordFunc = nullptr;

constexpr s32 kStickRange = 60;
constexpr u32 kStatusCheckPolls = 120;
constexpr u32 kBadReadResetPolls = 60;

s32 wrap(s32 i) {
    return ((i % CONT_SAMPLE_COUNT) + CONT_SAMPLE_COUNT) % CONT_SAMPLE_COUNT;
}

// The status check on the scheduler thread rewrites the set the game thread reads.
u8 connectedControllers() {
    return __atomic_load_n(&g_ConnectedControllers, __ATOMIC_RELAXED);
}

bool validPad(s8 n) {
    return n >= 0 && n < MAXCONTROLLERS;
}

// A controller that answers, or any controller while a playback set is selected.
bool readable(s8 n) {
    if (!validPad(n)) {
        return false;
    }
    if (g_ContDataPtr->playbackcontcount >= 0) {
        return true;
    }
    return (connectedControllers() >> n) & 1;
}

bool scriptedFrame(u32 mask, s8 n) {
    return g_ContDataPtr == &g_ContData[0] && ((mask >> n) & 1);
}

// The pad of the frame's newest sample.
OSContPad curPad(s8 n) {
    std::lock_guard<std::mutex> lock(s_ringLock);
    if (scriptedFrame(s_framePads.mask, n)) {
        return s_framePads.cur[n];
    }
    return g_ContDataPtr->samples[g_ContDataPtr->curlast].pads[n];
}

// The pad of the previous frame's newest sample.
OSContPad startPad(s8 n) {
    std::lock_guard<std::mutex> lock(s_ringLock);
    if (scriptedFrame(s_framePads.prevMask, n)) {
        return s_framePads.prev[n];
    }
    return g_ContDataPtr->samples[g_ContDataPtr->curstart.load(std::memory_order_relaxed)].pads[n];
}

s32 inRange(s32 v, s32 rangemin, s32 rangemax) {
    v = std::clamp(v, -kStickRange, kStickRange) + kStickRange;
    return rangemin + (rangemax - rangemin) * v / (2 * kStickRange);
}

f32 inRangef(s32 v, f32 rangemin, f32 rangemax) {
    v = std::clamp(v, -kStickRange, kStickRange) + kStickRange;
    return static_cast<f32>(v) / (2 * kStickRange) * (rangemax - rangemin) + rangemin;
}

void rumblePakInit(s32 n) {
    if (g_ContRumblePakInitState[n] == -1 || !(g_ContStatus[n].type & 0x4) ||
        !(g_ContStatus[n].status & 0x1)) {
        return;
    }
    const s32 rc = osPfsInit(&g_ContInputMessageQueue, &g_ContPfs[n], n);
    if (rc == 10 || rc == PFS_ERR_DEVICE) {
        g_ContRumblePakInitState[n] = osMotorInit(&g_ContInputMessageQueue, &g_ContPfs[n], n) == 0 ? 1 : -1;
    }
}

void rumblePakTick() {
    for (s32 n = 0; n < MAXCONTROLLERS; n++) {
        const s32 target = g_ContRumblePakTargetState[n].load(std::memory_order_relaxed);
        if (target != g_ContRumblePakCurrentState[n]) {
            if (target == 1) {
                if (osMotorStart(&g_ContPfs[n]) == 0) {
                    g_ContRumblePakCurrentState[n] = 1;
                } else {
                    g_ContRumblePakInitState[n] = 0;
                }
            } else if (target == 2) {
                if (osMotorInit(&g_ContInputMessageQueue, &g_ContPfs[n], n) != 0) {
                    g_ContRumblePakInitState[n] = 0;
                }
                osMotorStop(&g_ContPfs[n]);
                g_ContRumblePakCurrentState[n] = 0;
                g_ContRumblePakTargetState[n].store(0, std::memory_order_relaxed);
            } else {
                if (osMotorStop(&g_ContPfs[n]) == 0) {
                    g_ContRumblePakCurrentState[n] = 0;
                } else {
                    g_ContRumblePakInitState[n] = 0;
                }
            }
        }
        const s32 timer = g_ContRumblePakTimer60[n].load(std::memory_order_relaxed);
        if (timer > 0) {
            g_ContRumblePakTimer60[n].store(timer - 1, std::memory_order_relaxed);
            if (timer == 1) {
                g_ContRumblePakTargetState[n].store(0, std::memory_order_relaxed);
            }
        } else {
            g_ContRumblePakTimer60[n].store(0, std::memory_order_relaxed);
        }
    }
}

void startRead() {
    osContStartReadData(&g_ContInputMessageQueue);
    g_ContBusy = 1;
}

void pollRead() {
    contdata& d = g_ContData[0];
    g_ContBusy = 0;
    const s32 last = d.nextlast.load(std::memory_order_relaxed);
    s32 slot = wrap(last + 1);
    {
        // The game thread moves curstart and reads the samples under the same lock: checking
        // and writing outside it could fill a sample it is reading.
        std::lock_guard<std::mutex> lock(s_ringLock);
        if (slot == d.curstart.load(std::memory_order_relaxed)) {
            // The game thread still reads from there: overwrite the newest sample instead.
            slot = last;
        }
        osContGetReadData(d.samples[slot].pads);
    }
    d.nextsecondlast = wrap(slot - 1);
    d.nextlast.store(slot, std::memory_order_release);

    g_ContCheckStatusTimer60++;
    if (g_ContCheckStatusTimer60 % kStatusCheckPolls == 0) {
        joyCheckStatus();
    }
    const contsample& newest = d.samples[slot];
    const contsample& second = d.samples[d.nextsecondlast];
    for (s32 n = 0; n < MAXCONTROLLERS; n++) {
        if ((newest.pads[n].errnum == 0) != (second.pads[n].errnum == 0)) {
            joyCheckStatus();
            break;
        }
    }
    rumblePakTick();
    startRead();
    if (++s_badReadPolls >= kBadReadResetPolls) {
        s_badReadPolls = 0;
        for (s32 n = 0; n < MAXCONTROLLERS; n++) {
            std::atomic_ref<u32>(g_ContBadReadsStickX[n]).store(0, std::memory_order_relaxed);
            std::atomic_ref<u32>(g_ContBadReadsStickY[n]).store(0, std::memory_order_relaxed);
            std::atomic_ref<u32>(g_ContBadReadsButtons[n]).store(0, std::memory_order_relaxed);
            std::atomic_ref<u32>(g_ContBadReadsButtonsPressed[n]).store(0, std::memory_order_relaxed);
        }
    }
}

// Takes the samples polled since the previous frame. The controllers in `mask` take
// `scripted` instead: their edges run from what the previous frame saw to it, and the new
// samples carry it too (a demo recorder reads the ring).
void consume(contdata* data, const OSContPad* scripted, u32 mask) {
    std::lock_guard<std::mutex> lock(s_ringLock);
    contsample& seen = s_seen[data == &g_ContData[1] ? 1 : 0];
    const s32 next = data->nextlast.load(std::memory_order_acquire);
    const s32 oldlast = data->curlast;
    data->curstart.store(oldlast, std::memory_order_relaxed);
    data->curlast = next;
    for (s32 n = 0; n < MAXCONTROLLERS; n++) {
        u16 pressed = 0;
        u16 prev = seen.pads[n].button;
        if ((mask >> n) & 1) {
            pressed = scripted[n].button & ~prev;
        } else {
            // From the slot the previous frame saw (rewritten or not) to the newest.
            for (s32 i = oldlast;; i = wrap(i + 1)) {
                const u16 b = data->samples[i].pads[n].button;
                pressed |= b & ~prev;
                prev = b;
                if (i == next) {
                    break;
                }
            }
        }
        data->buttonspressed[n] = pressed;
    }
    // Buttons and stick only: the poller reads its newest samples' error bytes unlocked.
    for (s32 i = oldlast; i != next && mask;) {
        i = wrap(i + 1);
        for (s32 n = 0; n < MAXCONTROLLERS; n++) {
            if ((mask >> n) & 1) {
                OSContPad& pad = data->samples[i].pads[n];
                pad.button = scripted[n].button;
                pad.stick_x = scripted[n].stick_x;
                pad.stick_y = scripted[n].stick_y;
            }
        }
    }
    seen = data->samples[next];
    for (s32 n = 0; n < MAXCONTROLLERS; n++) {
        if ((mask >> n) & 1) {
            seen.pads[n] = scripted[n];
        }
    }
    if (data == &g_ContData[0]) {
        std::copy(std::begin(s_framePads.cur), std::end(s_framePads.cur), std::begin(s_framePads.prev));
        s_framePads.prevMask = s_framePads.mask;
        for (s32 n = 0; n < MAXCONTROLLERS; n++) {
            if ((mask >> n) & 1) {
                s_framePads.cur[n] = scripted[n];
            }
        }
        s_framePads.mask = mask;
    }
}

void resetSet(contdata& d) {
    s_seen[&d == &g_ContData[1] ? 1 : 0] = {};
    d.curlast = 0;
    d.curstart.store(0, std::memory_order_relaxed);
    d.nextlast.store(0, std::memory_order_relaxed);
    d.nextsecondlast = 0;
    d.playbackcontcount = -1;
    d.samples[0] = {};
    std::fill(std::begin(d.buttonspressed), std::end(d.buttonspressed), 0);
}

} // namespace

void joyInit(void) {
    osCreateMesgQueue(&g_ContInputMessageQueue, s_inputBuf, 10);
    osSetEventMesg(OS_EVENT_SI, &g_ContInputMessageQueue, nullptr);
    osCreateMesgQueue(&g_ContDisablePollSendMessageQueue, s_disableSendBuf, 1);
    osCreateMesgQueue(&g_ContDisablePollReceiveMessageQueue, s_disableRecvBuf, 1);
    osCreateMesgQueue(&g_ContEnablePollSendMessageQueue, s_enableSendBuf, 1);
    osCreateMesgQueue(&g_ContEnablePollReceiveMessageQueue, s_enableRecvBuf, 1);
    // Fresh queues hold no read's answer: a read counted as started would block the next hold
    // of the poll for ever.
    g_ContBusy = 0;
    g_ContPollDisableCount = 0;
    resetSet(g_ContData[0]);
    resetSet(g_ContData[1]);
    s_framePads = {};
    g_ContDataPtr = &g_ContData[0];
    g_ContPlaybackFunc = nullptr;
    g_ContRecordFunc = nullptr;
    g_ContQueuesCreated.store(1, std::memory_order_release);
}

void joyPoll(void) {
    if (!g_ContQueuesCreated.load(std::memory_order_acquire)) {
        return;
    }
    OSMesg m = nullptr;
    if (osRecvMesg(&g_ContDisablePollSendMessageQueue, &m, OS_MESG_NOBLOCK) == 0) {
        if (g_ContBusy) {
            osRecvMesg(&g_ContInputMessageQueue, &m, OS_MESG_BLOCK);
            g_ContBusy = 0;
        }
        osSendMesg(&g_ContDisablePollReceiveMessageQueue, nullptr, OS_MESG_NOBLOCK);
        g_ContPollDisableCount++;
    } else if (osRecvMesg(&g_ContEnablePollSendMessageQueue, &m, OS_MESG_NOBLOCK) == 0) {
        startRead();
        osSendMesg(&g_ContEnablePollReceiveMessageQueue, nullptr, OS_MESG_NOBLOCK);
        g_ContPollDisableCount--;
    } else if (g_ContPollDisableCount == 0 && g_ContInitDone &&
               osRecvMesg(&g_ContInputMessageQueue, &m, OS_MESG_NOBLOCK) == 0) {
        pollRead();
    }
}

void joyConsumeSamples(contdata* data) {
    consume(data, nullptr, 0);
}

void joyConsumeSamplesWrapper(void) {
    if (g_ContPlaybackFunc) {
        contdata& p = g_ContData[1];
        p.nextlast.store(wrap(g_ContPlaybackFunc(p.samples, p.curlast)), std::memory_order_relaxed);
        joyConsumeSamples(&p);
    }
    contdata& live = g_ContData[0];
    OSContPad scripted[MAXCONTROLLERS] = {};
    u32 mask = 0;
    if (portDetermEnabled()) {
        {
            std::lock_guard<std::mutex> lock(s_ringLock);
            const contsample& newest = live.samples[live.nextlast.load(std::memory_order_acquire)];
            std::copy(std::begin(newest.pads), std::end(newest.pads), std::begin(scripted));
        }
        mask = inputScriptFramePads(scripted);
    }
    consume(&live, scripted, mask);
    if (g_ContRecordFunc) {
        g_ContRecordFunc(live.samples, live.curstart.load(std::memory_order_relaxed), live.curlast);
    }
}

u16 joyGetButtons(s8 n, u16 mask) {
    if (!readable(n)) {
        if (validPad(n)) {
            countBadRead(g_ContBadReadsButtons[n]);
        }
        return 0;
    }
    return curPad(n).button & mask;
}

u16 joyGetButtonsPressedThisFrame(s8 n, u16 mask) {
    if (!readable(n)) {
        if (validPad(n)) {
            countBadRead(g_ContBadReadsButtonsPressed[n]);
        }
        return 0;
    }
    return g_ContDataPtr->buttonspressed[n] & mask;
}

s8 joyGetStickX(s8 n) {
    if (!readable(n)) {
        if (validPad(n)) {
            countBadRead(g_ContBadReadsStickX[n]);
        }
        return 0;
    }
    return curPad(n).stick_x;
}

s8 joyGetStickY(s8 n) {
    if (!readable(n)) {
        if (validPad(n)) {
            countBadRead(g_ContBadReadsStickY[n]);
        }
        return 0;
    }
    return curPad(n).stick_y;
}

s8 joy7000C174(s8 n) {
    if (!readable(n)) {
        if (validPad(n)) {
            countBadRead(g_ContBadReadsStickX[n]);
        }
        return 0;
    }
    return startPad(n).stick_x;
}

s8 joy7000C284(s8 n) {
    if (!readable(n)) {
        if (validPad(n)) {
            countBadRead(g_ContBadReadsStickY[n]);
        }
        return 0;
    }
    return startPad(n).stick_y;
}

s32 joyGetStickXInRange(s8 n, s32 rangemin, s32 rangemax) {
    return inRange(joyGetStickX(n), rangemin, rangemax);
}

s32 joyGetStickYInRange(s8 n, s32 rangemin, s32 rangemax) {
    return inRange(joyGetStickY(n), rangemin, rangemax);
}

f32 joyGetStickXInRangef(s8 n, f32 rangemin, f32 rangemax) {
    return inRangef(joyGetStickX(n), rangemin, rangemax);
}

f32 joyGetStickYInRangef(s8 n, f32 rangemin, f32 rangemax) {
    return inRangef(joyGetStickY(n), rangemin, rangemax);
}

s32 joyGetControllerCount(void) {
    if (g_ContDataPtr->playbackcontcount >= 0) {
        return g_ContDataPtr->playbackcontcount;
    }
    s32 count = 0;
    while (count < MAXCONTROLLERS && ((connectedControllers() >> count) & 1)) {
        count++;
    }
    return count;
}

u8 joyGetConnectedControllers(void) {
    return connectedControllers();
}

s32 joy7000C470(void) {
    return joyGetControllerCount();
}

void joySetContDataIndex(s32 index) {
    g_ContDataPtr = &g_ContData[index == 1 ? 1 : 0];
}

s32 joyGetContDataIndex(void) {
    return g_ContDataPtr == &g_ContData[1] ? 1 : 0;
}

void joySetPlaybackFunc(contplaybackfunc func, s32 controllercount) {
    g_ContPlaybackFunc = func;
    g_ContData[1].playbackcontcount = controllercount;
}

void joySetRecordFunc(contrecordfunc func) {
    g_ContRecordFunc = func;
}

void joyRumblePakStart(s32 controller, f32 duration) {
    if (g_ContPlaybackFunc || controller < 0 || controller >= MAXCONTROLLERS ||
        g_ContRumblePakInitState[controller] != 1) {
        return;
    }
    // Polls, 60 a second in both regions as the console counted them.
    const s32 polls = static_cast<s32>(duration * 60);
    const s32 timer = g_ContRumblePakTimer60[controller].load(std::memory_order_relaxed);
    g_ContRumblePakTimer60[controller].store(std::max(timer, polls), std::memory_order_relaxed);
    if (g_ContRumblePakCurrentState[controller] == 0) {
        g_ContRumblePakTargetState[controller].store(1, std::memory_order_relaxed);
    }
}

void joyRumblePakStop(void) {
    for (auto& t : g_ContRumblePakTargetState) {
        t.store(2, std::memory_order_relaxed);
    }
}

void joyCheckStatus(void) {
    if (g_ContNeedsInit) {
        g_ContNeedsInit = 0;
        osContInit(&g_ContInputMessageQueue, &g_ConnectedControllers, g_ContStatus);
        g_ContInitDone = 1;
    } else {
        OSMesg m = nullptr;
        osContStartQuery(&g_ContInputMessageQueue);
        osRecvMesg(&g_ContInputMessageQueue, &m, OS_MESG_BLOCK);
        osContGetQuery(g_ContStatus);
        u8 connected = 0xF;
        for (s32 n = 0; n < MAXCONTROLLERS; n++) {
            if (g_ContStatus[n].errnum & CONT_NO_RESPONSE_ERROR) {
                connected &= static_cast<u8>(~(1u << n));
            }
        }
        __atomic_store_n(&g_ConnectedControllers, connected, __ATOMIC_RELAXED);
    }
    for (s32 n = 0; n < MAXCONTROLLERS; n++) {
        const bool present = ((connectedControllers() >> n) & 1) && (g_ContStatus[n].type & 0x3) &&
                             g_ContStatus[n].errnum == 0;
        if (present) {
            if (g_ContRumblePakInitState[n] == 0) {
                rumblePakInit(n);
            }
            g_ControllerStates |= static_cast<u8>(1u << n);
        } else if ((g_ControllerStates >> n) & 1) {
            g_ControllerStates &= static_cast<u8>(~(1u << n));
            g_ContRumblePakInitState[n] = 0;
        }
    }
}

void joyDisablePoll(void) {
    OSMesg m = nullptr;
    osSendMesg(&g_ContDisablePollSendMessageQueue, nullptr, OS_MESG_BLOCK);
    osRecvMesg(&g_ContDisablePollReceiveMessageQueue, &m, OS_MESG_BLOCK);
}

void joyEnablePoll(void) {
    OSMesg m = nullptr;
    osSendMesg(&g_ContEnablePollSendMessageQueue, nullptr, OS_MESG_BLOCK);
    osRecvMesg(&g_ContEnablePollReceiveMessageQueue, &m, OS_MESG_BLOCK);
}

void joyCheckStatusThreadSafe(void) {
    if (!g_ContQueuesCreated.load(std::memory_order_acquire)) {
        return;
    }
    joyDisablePoll();
    joyCheckStatus();
    joyEnablePoll();
}

namespace {

// Holds the controller poll off around a save-memory call. Before the controller queues exist
// no poll runs and nobody would answer the hand-shake, so the call goes straight through.
template <typename F> s32 withPollHeld(F call) {
    const bool held = g_ContQueuesCreated.load(std::memory_order_acquire) != 0;
    if (held) {
        joyDisablePoll();
    }
    const s32 rc = call();
    if (held) {
        joyEnablePoll();
    }
    return rc;
}

} // namespace

s32 joyGamePakProbe(void) {
    return withPollHeld([] { return osEepromProbe(&g_ContInputMessageQueue); });
}

s32 joyGamePakRead(u32 address, u8* buffer) {
    return withPollHeld(
        [&] { return osEepromRead(&g_ContInputMessageQueue, static_cast<u8>(address), buffer); });
}

s32 joyGamePakWrite(u32 address, u8* buffer) {
    return withPollHeld(
        [&] { return osEepromWrite(&g_ContInputMessageQueue, static_cast<u8>(address), buffer); });
}

s32 joyGamePakLongRead(u32 address, u8* buffer, u32 nbytes) {
    return withPollHeld([&] {
        return osEepromLongRead(&g_ContInputMessageQueue, static_cast<u8>(address), buffer,
                                static_cast<s32>(nbytes));
    });
}

s32 joyGamePakLongWrite(u32 address, u8* buffer, u32 nbytes) {
    return withPollHeld([&] {
        return osEepromLongWrite(&g_ContInputMessageQueue, static_cast<u8>(address), buffer,
                                 static_cast<s32>(nbytes));
    });
}

void joy7000C430(char* buffer, u16 bits) {
    for (s32 i = 0; i < 16; i++) {
        buffer[i] = (bits & (0x8000u >> i)) ? '1' : ' ';
    }
}
