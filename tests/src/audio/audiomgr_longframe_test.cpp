// The audio thread through long graphics frames at a stage start (PAL): the real audio manager
// thread under the scheduler, stepped one retrace at a time from the test thread, a graphics
// task held in the real render worker's drawing for many retraces, and SDL's disk driver let
// through one device period at a time, so the device runs by the retrace count instead of the
// wall clock. The music must keep coming, one frame every second retrace, and play whole.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PR/gbi.h"
#include "audio/audiomgr.h"
#include "audio_device_gate.h"
#include "audio_kit.h"
#include "audiohw/audio.h"
#include "audiohw/audio_testhooks.h"
#include "audiohw/mixer.h"
#include "cartridge.h"
#include "core/sched.h"
#include "fixtures.h"
#include "held_draw.h"
#include "tempdir.h"
#include "video/render_worker_testhooks.h"
#include "wait.h"

namespace {

// SDL's disk driver hands each period to fwrite on the device's own thread; the kit's gate
// holds that call, so the device takes one period at a time when the test lets it.

constexpr u32 kWaveAt = 0x200000;
constexpr u32 kWaveSamples = 400;
constexpr u64 kRetraceFrames = 441; // 22,050 / 50: the device's frames between two retraces
constexpr u64 kStageLoad = 13230;   // 0.6 s: the device has played silence since it opened

OSMesgQueue s_gfxDoneQ;
OSMesg s_gfxDoneBuf[8];
OSScMsg s_gfxDone = {OS_SC_DONE_MSG, {}};

// The coprocessor events in posting order: those taken out of the interrupt queue, then the
// queue's own.
std::deque<s32> s_events;

void takeEvents() {
    OSMesg m = nullptr;
    while (osRecvMesg(&os_scheduler.interruptQ, &m, OS_MESG_NOBLOCK) == 0) {
        s_events.push_back(static_cast<s32>(reinterpret_cast<intptr_t>(m)));
    }
}

void handleEvents() {
    for (takeEvents(); !s_events.empty(); takeEvents()) {
        const s32 e = s_events.front();
        s_events.pop_front();
        scHandleInterrupt(&os_scheduler, e);
    }
}

// The audio task the manager sent to the scheduler, taken and put back; null when none came.
OSScTask* peekAudioTask() {
    OSMesg m = nullptr;
    const bool came = tst::waitFor([&] { return osRecvMesg(&os_scheduler.cmdQ, &m, OS_MESG_NOBLOCK) == 0; });
    if (!came) {
        return nullptr;
    }
    osJamMesg(&os_scheduler.cmdQ, m, OS_MESG_NOBLOCK);
    return static_cast<OSScTask*>(m);
}

bool audioClientListed() {
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    const bool listed = os_scheduler.clientList == &g_AudioClient;
    osSetIntMask(mask);
    return listed;
}

// Runs of at least 32 silent frames between the first and the last frame of sound.
int silentRuns(const std::string& out, long* firstAt) {
    const size_t frames = out.size() / 4;
    const auto silent = [&](size_t i) {
        s16 lr[2];
        memcpy(lr, out.data() + 4 * i, 4);
        return lr[0] == 0 && lr[1] == 0;
    };
    size_t first = frames;
    size_t last = 0;
    for (size_t i = 0; i < frames; i++) {
        if (!silent(i)) {
            first = std::min(first, i);
            last = i;
        }
    }
    int runs = 0;
    size_t run = 0;
    for (size_t i = first; i <= last && i < frames; i++) {
        run = silent(i) ? run + 1 : 0;
        if (run == 32) {
            if (runs++ == 0) {
                *firstAt = static_cast<long>(i - 31);
            }
        }
    }
    return runs;
}

class AudioLongFrame : public testing::Test {
  protected:
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    std::unique_ptr<tst::AudioTestHeap> heap;
    tst::StartOneVoice client;

    void SetUp() override {
        // A wave that never reaches 0: silence in the output is a hole, never the music.
        std::string wave;
        for (u32 i = 0; i < kWaveSamples; i++) {
            const s16 v = static_cast<s16>(4000 + (i % 50) * 300);
            wave.append(reinterpret_cast<const char*>(&v), 2);
        }
        cart = std::make_unique<tst::MappedCartridge>(
            folder, [&](tst::CartridgeBuilder& b) { b.placeRaw(kWaveAt, wave); }, tst::kCartPal);
        heap = std::make_unique<tst::AudioTestHeap>(1 << 20);
        tst::makeAudioManagerWithOneLoop(*heap, client, kWaveAt, kWaveSamples);
        renderTestSetDraw(tst::heldDraw);
        osCreateMesgQueue(&s_gfxDoneQ, s_gfxDoneBuf, 8);
    }
};

// A graphics task started at retrace `from` whose drawing lasts `retraces` retraces.
struct LongFrame {
    u32 from;
    u32 retraces;
};

// The stage's first frame is drawn while the first music is made (the first frame after a
// load is the slowest: 100-200 ms on the software renderer), and a later one inside the music
// takes as long (new drawing states are compiled at the first shots).
TEST_F(AudioLongFrame, TheMusicKeepsComingAndPlaysWholeThroughLongGraphicsFrames) {
    const LongFrame frames[] = {{1, 12}, {24, 10}};
    constexpr u32 kRetraces = 80;

    tst::TempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    tst::audioGateHold();
    const auto waitWritten = [](u64 n) { return tst::audioGateWaitWritten(n); };
    ASSERT_EQ(audioInit(), 0);
    ASSERT_TRUE(waitWritten(1)) << "the device wrote nothing";
    const u64 period = tst::audioGateWriteSizes()[0] / 4;
    ASSERT_GT(period, 0u);
    const AudioOutputStats before = audioOutputStats();
    amStartAudioThread();
    ASSERT_TRUE(tst::waitFor(audioClientListed));

    OSScTask gfx{};
    u32 made = 0;
    bool stalled = false;
    u64 periodStart = 0;
    u32 r = 0; // retraces done
    while (r < kRetraces) {
        // The retraces that come before the device takes its next period.
        for (; r < kRetraces && kStageLoad + r * kRetraceFrames < periodStart + period;) {
            r++;
            for (const LongFrame& f : frames) {
                if (r == f.from + f.retraces) {
                    tst::heldDrawHold.store(false);
                    ASSERT_TRUE(tst::waitFor([] {
                        OSMesg m = nullptr;
                        osRecvMesg(&s_gfxDoneQ, &m, OS_MESG_NOBLOCK);
                        handleEvents();
                        return m != nullptr;
                    }));
                }
            }
            for (const LongFrame& f : frames) {
                if (r == f.from) {
                    gfx = {};
                    gfx.flags = OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP;
                    gfx.list.t.type = M_GFXTASK;
                    gfx.list.t.data_ptr = reinterpret_cast<u64*>(const_cast<Gfx_le*>(tst::kHeldDrawList));
                    gfx.msgQ = &s_gfxDoneQ;
                    gfx.msg = &s_gfxDone;
                    tst::heldDrawHold.store(true);
                    ASSERT_EQ(osSendMesg(&os_scheduler.cmdQ, &gfx, OS_MESG_NOBLOCK), 0);
                }
            }
            const int drawn = tst::heldDrawCount.load();
            scHandleInterrupt(&os_scheduler, VIDEO_MSG);
            handleEvents();
            for (const LongFrame& f : frames) {
                if (r == f.from) {
                    ASSERT_TRUE(tst::waitFor([&] { return tst::heldDrawCount.load() == drawn + 1; }));
                }
            }
            // Every second retrace wakes the audio thread: its frame's task must come before the
            // next retrace, also while a graphics task is drawn.
            if (r % 2 == 0 && !stalled) {
                if (peekAudioTask() != nullptr) {
                    made++;
                } else {
                    ADD_FAILURE() << "no audio frame was made at retrace " << r;
                    stalled = true;
                }
            }
        }
        // The next period.
        const u64 next = tst::audioGateAllowNext();
        ASSERT_TRUE(waitWritten(next)) << "the device stopped after " << next - 1 << " periods";
        periodStart += period;
    }
    const std::string out = tst::audioGateRelease();
    const AudioOutputStats after = audioOutputStats();

    scHandleInterrupt(&os_scheduler, PRE_NMI_MSG);
    EXPECT_TRUE(tst::waitFor([] { return amThreadRunning() == 0; }));
    audioDestroy();
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    EXPECT_EQ(made, kRetraces / 2);
    EXPECT_EQ(tst::heldDrawCount.load(), 2) << "each graphics task is drawn once";
    long firstAt = -1;
    EXPECT_EQ(silentRuns(out, &firstAt), 0) << "the first at device frame " << firstAt;
    EXPECT_EQ(after.dropCount - before.dropCount, 0u);
    EXPECT_EQ(after.underrunCount - before.underrunCount, 0u);
    EXPECT_EQ(after.queuedBlocks - before.queuedBlocks, kRetraces / 2 - 1)
        << "each frame queued a frame later";
}

} // namespace
