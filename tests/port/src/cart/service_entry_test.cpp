// The console's other hardware entry points: their answers, the events they post, the
// controller snapshot they hand out, the native resolution of a video mode, and the memory
// helpers of the console's C library.
#include "cart/service_entry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "PR/os_pi.h"
#include "video/video.h"

namespace {

// Calls the port's console service functions and compares what they return, write through pointers
// or post to message queues with fixed expected values. Several tests walk a table, so a new case
// is usually one more row. The event test binds queues first, makes a call and then drains the
// queues to see what arrived. Controller and video tests go through globals that outlive a test,
// so they set known values before the calls they check.
TEST(ServiceEntry, EntryPointsAnswerWithTheConsolesValues) {
    OSPfs pfs = {};
    u8 block[8] = {};
    struct Case {
        const char* name;
        std::function<s64()> call;
        s64 want;
    };
    // The rows run in order and share pfs, which the refused motor init must leave without a
    // queue; the last two rows still expect 0 with that record. For the read past the chip, 16
    // kilobits are 256 blocks of 8 bytes: block 255 is the last, so 16 bytes from there would need
    // a block 256.
    const Case cases[] = {
        {"osPiGetStatus", [] { return osPiGetStatus(); }, 0},
        {"osSpTaskYielded", [] { return osSpTaskYielded(); }, 0},
        {"osSpTaskDone", [] { return osSpTaskDone(); }, 1},
        {"osSpGetFifo", [] { return osSpGetFifo(); }, 0},
        {"osDpGetStatus", [] { return osDpGetStatus(); }, 0},
        {"osDpSetNextBuffer", [] { return osDpSetNextBuffer(nullptr, 0); }, 1},
        {"osAiSetFrequency keeps the rate", [] { return osAiSetFrequency(22050); }, 22050},
        {"osAiSetFrequency keeps any rate", [] { return osAiSetFrequency(32006); }, 32006},
        {"osAiSetNextBuffer", [] { return osAiSetNextBuffer(nullptr, 0); }, 1},
        {"osEepromProbe: the 16-kilobit chip", [] { return osEepromProbe(nullptr); }, 2},
        {"osEepromLongRead past the chip", [&] { return osEepromLongRead(nullptr, 255, block, 16); }, -1},
        {"osEepromRead without a buffer", [] { return osEepromRead(nullptr, 0, nullptr); }, -1},
        {"osGetFpcCsr", [] { return osGetFpcCsr(); }, 0},
        {"__osGetFpcCsr", [] { return __osGetFpcCsr(); }, 0},
        {"osSetFpcCsr", [] { return osSetFpcCsr(0x01000800); }, 0},
        {"__osSetFpcCsr", [] { return __osSetFpcCsr(0x01000800); }, 0},
        {"rmonGetToken", [] { return rmonGetToken(); }, 0},
        {"rmonStatus", [] { return rmonStatus(); }, 0},
        {"osContStartQuery", [] { return osContStartQuery(nullptr); }, 0},
        {"osPfsInit on a channel without rumble", [&] { return osPfsInit(nullptr, &pfs, 0); },
         PFS_ERR_NOPACK},
        {"osPfsInit on a channel that does not exist", [&] { return osPfsInit(nullptr, &pfs, 7); },
         PFS_ERR_NOPACK},
        {"osMotorInit on a channel without rumble", [&] { return osMotorInit(nullptr, &pfs, 0); }, 1},
        {"osMotorInit without a record", [] { return osMotorInit(nullptr, nullptr, 0); }, 1},
        {"osMotorStart without a record", [] { return osMotorStart(nullptr); }, 1},
        {"osMotorStop without a record", [] { return osMotorStop(nullptr); }, 1},
        {"osMotorStart", [&] { return osMotorStart(&pfs); }, 0},
        {"osMotorStop", [&] { return osMotorStop(&pfs); }, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.want) << c.name;
    }
    EXPECT_EQ(pfs.queue, nullptr) << "a refused motor init leaves the record alone";

    u8 plugged = 0xFF;
    EXPECT_EQ(osPfsIsPlug(nullptr, &plugged), 0);
    EXPECT_EQ(plugged, 0) << "no controller can rumble without the input layer";

    EXPECT_NE(osViGetCurrentFramebuffer(), nullptr);
    EXPECT_EQ(osViGetCurrentFramebuffer(), osViGetNextFramebuffer())
        << "frame buffers always count as swapped";

    const f32 nan = __libm_qnan_f();
    EXPECT_TRUE(std::isnan(nan));
    // A NaN never equals itself, so the bits are compared: sign 0, all exponent bits set and the
    // top fraction bit set, which makes it a quiet NaN.
    EXPECT_EQ(std::bit_cast<u32>(nan), 0x7FC00000u);

    u32 counters[5] = {1, 2, 3, 4, 5};
    // Four counters are cleared; the fifth element is a guard that must keep its 5, so a write
    // past the fourth shows up.
    osDpGetCounters(counters);
    EXPECT_EQ(std::vector<u32>(counters, counters + 5), (std::vector<u32>{0, 0, 0, 0, 5}));
}

// Event numbers bound to queues the way the scheduler binds them.
OSMesg s_spSlots[2];
OSMesg s_dpSlots[2];
// Queues and slots have static lifetime because the test below never unbinds the events, and a
// later post must still find live storage.
OSMesgQueue s_spQ;
OSMesgQueue s_dpQ;

// Takes messages without blocking until a receive fails, and returns them in arrival order. The
// queue is left empty, so the next case starts from nothing.
std::vector<OSMesg> drain(OSMesgQueue* q) {
    std::vector<OSMesg> got;
    OSMesg m = nullptr;
    while (osRecvMesg(q, &m, OS_MESG_NOBLOCK) == 0) {
        got.push_back(m);
    }
    return got;
}

TEST(ServiceEntry, CoprocessorCallsPostTheirDoneEvents) {
    osCreateMesgQueue(&s_spQ, s_spSlots, 2);
    osCreateMesgQueue(&s_dpQ, s_dpSlots, 2);
    OSMesg spDone = reinterpret_cast<OSMesg>(uintptr_t{0x44});
    OSMesg dpDone = reinterpret_cast<OSMesg>(uintptr_t{0x99});
    osSetEventMesg(OS_EVENT_SP, &s_spQ, spDone);
    osSetEventMesg(OS_EVENT_DP, &s_dpQ, dpDone);

    OSTask audio = {};
    audio.t.type = M_AUDTASK;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<OSMesg> sp;
        std::vector<OSMesg> dp;
    };
    // Each row names what must be in both queues, so an event on the wrong one fails too. Starting
    // the audio task posts the SP event, while only loading it posts nothing.
    const Case cases[] = {
        {"audio task", [&] { osSpTaskStartGo(&audio); }, {spDone}, {}},
        {"display buffer", [] { osDpSetNextBuffer(nullptr, 0); }, {}, {dpDone}},
        {"no task", [] { osSpTaskStartGo(nullptr); }, {}, {}},
        {"task load", [&] { osSpTaskLoad(&audio); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(drain(&s_spQ), c.sp);
        EXPECT_EQ(drain(&s_dpQ), c.dp);
    }
}

TEST(ServiceEntry, ControllerCallsHandOutTheSnapshot) {
    // This must precede the writes below, since they replace the initial value and the test does
    // not restore it.
    EXPECT_EQ(g_contConnected, 1) << "controller 0 answers before the first snapshot";
    for (int i = 0; i < MAXCONTROLLERS; i++) {
        // Each controller gets its own values, so a mixed-up index fails: for i = 1 the button is
        // 0x4000, stick_x is -70 and stick_y is 79. Only controller 3 has a pad error, while the
        // status below marks 2 and 3, which tells the two errnum fields apart.
        g_contPad[i] = {static_cast<u16>(0x8000 >> i), static_cast<s8>(10 * i - 80), static_cast<s8>(80 - i),
                        static_cast<u8>(i == 3 ? CONT_NO_RESPONSE_ERROR : 0)};
        g_contStatus[i] = {static_cast<u16>(i < 2 ? CONT_TYPE_NORMAL : 0), static_cast<u8>(i == 0),
                           static_cast<u8>(i < 2 ? 0 : CONT_NO_RESPONSE_ERROR)};
    }
    g_contConnected = 0x3;

    u8 mask = 0;
    OSContStatus init[MAXCONTROLLERS] = {};
    EXPECT_EQ(osContInit(nullptr, &mask, init), 0);
    EXPECT_EQ(mask, 0x3);

    OSContPad pads[MAXCONTROLLERS] = {};
    osContGetReadData(pads);
    OSContStatus query[MAXCONTROLLERS] = {};
    EXPECT_EQ(osContGetQuery(query), 0);
    OSContStatus reset[MAXCONTROLLERS] = {};
    EXPECT_EQ(osContReset(nullptr, reset), 0);
    for (int i = 0; i < MAXCONTROLLERS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pads[i].button, g_contPad[i].button);
        EXPECT_EQ(pads[i].stick_x, g_contPad[i].stick_x);
        EXPECT_EQ(pads[i].stick_y, g_contPad[i].stick_y);
        EXPECT_EQ(pads[i].errnum, g_contPad[i].errnum);
        for (const OSContStatus* s : {&init[i], &query[i], &reset[i]}) {
            EXPECT_EQ(s->type, g_contStatus[i].type);
            EXPECT_EQ(s->status, g_contStatus[i].status);
            EXPECT_EQ(s->errnum, g_contStatus[i].errnum);
        }
    }
}

TEST(ServiceEntry, StartingAReadCompletesWithoutBlockingTheCaller) {
    OSMesg slot[1];
    OSMesgQueue q;
    osCreateMesgQueue(&q, slot, 1);
    OSMesg stale = reinterpret_cast<OSMesg>(uintptr_t{7});
    EXPECT_EQ(osContStartReadData(&q), 0);
    EXPECT_EQ(drain(&q), std::vector<OSMesg>{nullptr}) << "the completion is a null message";

    // A queue that is still full (a completion nobody took) does not stop the poll.
    ASSERT_EQ(osSendMesg(&q, stale, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(osContStartReadData(&q), 0);
    EXPECT_EQ(osContStartQuery(&q), 0);
    // The only slot still holds 7, so both completions were dropped; a blocking send would have
    // hung in the calls above.
    EXPECT_EQ(drain(&q), std::vector<OSMesg>{stale});
}

TEST(ServiceEntry, VideoModeGivesTheNativeResolution) {
    struct Case {
        u32 width;
        u32 ctrl;
        u32 yScale;
        s32 wantW;
        s32 wantH;
    };
    // Where the scale is used, the height is yScale * 480 / 2048 rounded down: 1408 gives 330, and
    // 0x401 gives 240.2, so 240. The 12-bit mask turns 0x1400 into 0x400. 0xC00 would give 720,
    // more than 480, so it falls back as a zero scale does: 272 lines with control bit 0x800, 240
    // without.
    const Case cases[] = {
        {320, 0, 0x400, 320, 240},      // half scale of 480 lines
        {640, 0, 0x800, 640, 480},      // full scale
        {440, 0, 0x401, 440, 240},      // rounded down
        {440, 0, 1408, 440, 330},       // the front end's 440 x 330 page
        {800, 0, 0x400, 640, 240},      // width capped
        {320, 0, 0x1400, 320, 240},     // only the low 12 bits are the scale
        {320, 0x800, 0, 320, 272},      // no scale: the tall mode
        {320, 0, 0, 320, 240},          // no scale
        {320, 0x800, 0xC00, 320, 272},  // more than 480 lines
        {320, 0x3000, 0xC00, 320, 240}, // other control bits do not make it tall
    };
    for (const Case& c : cases) {
        OSViMode mode = {};
        mode.comRegs.width = c.width;
        mode.comRegs.ctrl = c.ctrl;
        mode.fldRegs[0].yScale = c.yScale;
        mode.fldRegs[1].yScale = 0x800; // the second field does not count
        s32 w = -1;
        s32 h = -1;
        EXPECT_EQ(portViModeNativeSize(&mode, &w, &h), 1);
        EXPECT_EQ(w, c.wantW) << std::hex << c.width << " " << c.ctrl << " " << c.yScale;
        EXPECT_EQ(h, c.wantH) << std::hex << c.width << " " << c.ctrl << " " << c.yScale;
        // No row expects 1 x 1, so a size that osViSetMode failed to pass on cannot hide behind
        // the previous row's.
        videoUpdateNativeResolution(1, 1);
        osViSetMode(&mode); // the video layer takes the mode's size as its native size
        EXPECT_EQ(videoGetNativeWidth(), c.wantW);
        EXPECT_EQ(videoGetNativeHeight(), c.wantH);
    }
    s32 w = -1;
    EXPECT_EQ(portViModeNativeSize(nullptr, &w, nullptr), 0);
    EXPECT_EQ(w, -1);
    videoUpdateNativeResolution(1, 1);
    osViSetMode(nullptr);
    EXPECT_EQ(videoGetNativeWidth(), 1);
    EXPECT_EQ(videoGetNativeHeight(), 1);
}

TEST(ServiceEntry, MemoryHelpersCopyOverlappingRanges) {
    struct Case {
        const char* name;
        int from;
        int to;
        s32 len;
        const char* want;
    };
    // In the forward case the copy must not read bytes it has already written: going up byte by
    // byte would give ababababij. The backward case has the opposite trap, where going down from
    // the end would give ghghghghij.
    const Case cases[] = {
        {"forward overlap", 0, 2, 6, "ababcdefij"},
        {"backward overlap", 2, 0, 6, "cdefghghij"},
        {"apart", 0, 8, 2, "abcdefghab"},
        {"nothing", 0, 2, 0, "abcdefghij"},
        {"negative length", 0, 2, -4, "abcdefghij"},
    };
    for (const Case& c : cases) {
        char buf[] = "abcdefghij";
        // Source comes first and destination second, the reverse of memcpy and memmove.
        sdk::bcopy(buf + c.from, buf + c.to, c.len);
        EXPECT_STREQ(buf, c.want) << c.name;
    }
    char z[] = "abcdefghij";
    sdk::bzero(z + 2, 3);
    // Both strings are built with an explicit length of 10, because a comparison as C strings
    // would stop at the first cleared byte.
    EXPECT_EQ(std::string(z, 10), std::string("ab\0\0\0fghij", 10));
    sdk::bzero(z, -1);
    EXPECT_EQ(z[0], 'a');
}

// The call runs in a child process, so ending it does not end the test program. googletest runs
// suites whose names end in DeathTest before the others.
TEST(ServiceEntryDeathTest, ExitEndsTheProcessWithCodeZero) {
    EXPECT_EXIT(osExit(), testing::ExitedWithCode(0), "");
}

} // namespace
