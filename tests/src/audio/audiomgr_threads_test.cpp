// The audio manager thread under the real scheduler, driven one retrace at a time from the
// test thread, with a client voice on a looping wave from a mapped cartridge and SDL's disk
// driver as the output: frames are made on every second retrace, each queued one frame
// later, and the thread ends on a pre-reset or quit message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiomgr.h"
#include "audio_kit.h"
#include "audiohw/audio.h"
#include "audiohw/mixer.h"
#include "cartridge.h"
#include "core/sched.h"
#include "fixtures.h"
#include "tempdir.h"

namespace {

constexpr u32 kWaveAt = 0x200000;
constexpr u32 kWaveSamples = 400;

template <typename F> bool waitFor(F done) {
    for (int i = 0; i < 2000; i++) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The audio task the manager sent to the scheduler, taken and put back (so reads of what the
// audio thread wrote before sending it are ordered after those writes); null when none came.
OSScTask* peekAudioTask(int waitMs) {
    OSMesg m = nullptr;
    for (int i = 0; i <= waitMs; i++) {
        if (osRecvMesg(&os_scheduler.cmdQ, &m, OS_MESG_NOBLOCK) == 0) {
            osJamMesg(&os_scheduler.cmdQ, m, OS_MESG_NOBLOCK);
            return static_cast<OSScTask*>(m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

bool audioClientListed() {
    const OSIntMask mask = osSetIntMask(OS_IM_NONE);
    const bool listed = os_scheduler.clientList == &g_AudioClient && g_AudioClient.everyOther != 0;
    osSetIntMask(mask);
    return listed;
}

// Hands the scheduler every coprocessor event it posted to itself.
void drainSchedulerEvents() {
    OSMesg m = nullptr;
    while (osRecvMesg(&os_scheduler.interruptQ, &m, OS_MESG_NOBLOCK) == 0) {
        scHandleInterrupt(&os_scheduler, static_cast<s32>(reinterpret_cast<intptr_t>(m)));
    }
}

class AudioThread : public testing::Test {
  protected:
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    std::unique_ptr<tst::AudioTestHeap> heap;
    tst::StartOneVoice client;

    void SetUp() override {
        std::string wave;
        for (u32 i = 0; i < kWaveSamples; i++) {
            const s16 v = static_cast<s16>((i % 50) * 400 - 10000);
            wave.append(reinterpret_cast<const char*>(&v), 2);
        }
        cart = std::make_unique<tst::MappedCartridge>(
            folder, [&](tst::CartridgeBuilder& b) { b.placeRaw(kWaveAt, wave); });
        heap = std::make_unique<tst::AudioTestHeap>(1 << 20);
        tst::makeAudioManagerWithOneLoop(*heap, client, kWaveAt, kWaveSamples);
    }

    // One retrace: the scheduler's step, then the audio task it started, if any.
    static void retrace() {
        scHandleInterrupt(&os_scheduler, VIDEO_MSG);
        drainSchedulerEvents();
    }
};

TEST_F(AudioThread, MakesAFrameEverySecondRetraceAndQueuesItOneFrameLater) {
    tst::TempDir dir;
    const std::string out = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_EQ(audioInit(), 0);

    const u32 startCount = g_AudioFrameCount;
    amStartAudioThread();
    ASSERT_TRUE(waitFor(audioClientListed));

    std::vector<s16> sizes;
    for (int r = 1; r <= 24; r++) {
        retrace();
        OSScTask* t = peekAudioTask(r % 2 == 0 ? 2000 : 5);
        if (r % 2 == 1) {
            // Odd retraces wake nothing: no frame is made.
            EXPECT_EQ(t, nullptr) << r;
            continue;
        }
        // The frame of this retrace is made; its task waits for the next retrace.
        ASSERT_NE(t, nullptr) << r;
        EXPECT_EQ(t->list.t.type, static_cast<u32>(M_AUDTASK));
        EXPECT_EQ(t->flags, static_cast<u32>(OS_SC_NEEDS_RSP));
        EXPECT_EQ(t->list.t.data_size, 0u);
        const u32 n = startCount + static_cast<u32>(r / 2);
        EXPECT_EQ(g_AudioFrameCount, n);
        AudioInfo* info = g_AudioManager.audioInfo[(n - 1) % 3];
        EXPECT_EQ(t->msg, info);
        sizes.push_back(info->frameSamples);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ASSERT_EQ(sizes.size(), 12u);
    // An empty host queue asks for the longest frame; every size lies in 720..784 by 16.
    EXPECT_EQ(sizes[0], 784);
    for (s16 s : sizes) {
        EXPECT_GE(s, 720);
        EXPECT_LE(s, 784);
        EXPECT_EQ(s % 16, 0);
    }

    // A pre-reset reaches the client and ends the thread mid-run.
    scHandleInterrupt(&os_scheduler, PRE_NMI_MSG);
    ASSERT_TRUE(waitFor([] { return amThreadRunning() == 0; }));
    EXPECT_EQ(alGlobals, nullptr);
    EXPECT_EQ(g_CurrentAcmdList, 0); // twelve frames: the lists alternated back

    // Eleven frames were queued (the last one never was); the disk driver played sound.
    bool loud = waitFor([&] {
        const std::string bytes = tst::readFile(out);
        long energy = 0;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            s16 v;
            std::memcpy(&v, bytes.data() + i, 2);
            energy += std::abs(v);
        }
        return energy > 1000000;
    });
    EXPECT_TRUE(loud);
    audioDestroy();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(AudioThread, QuitEndsTheThreadAndOtherMessagesAreIgnored) {
    amStartAudioThread();
    ASSERT_TRUE(waitFor(audioClientListed));
    static OSScMsg other = {3, {}};
    static OSScMsg quit = {10, {}};
    osSendMesg(&g_AudioManager.frameMessageQueue, &other, OS_MESG_BLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(amThreadRunning(), 1);
    osSendMesg(&g_AudioManager.frameMessageQueue, &quit, OS_MESG_BLOCK);
    ASSERT_TRUE(waitFor([] { return amThreadRunning() == 0; }));
    EXPECT_EQ(alGlobals, nullptr);
    EXPECT_FALSE(audioClientListed());
}

} // namespace
