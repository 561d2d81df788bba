// The output over the range of device periods, on SDL's disk driver stepped one period at a
// time: the game's blocks, sized as the audio manager sizes them, come out whole, without a
// silent run inside the music and without a dropped block, also when the first of them comes
// late, after a stage load.
#include "audiohw/audio.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audiomgr.h"
#include "audio_device_gate.h"
#include "audiohw/audio_testhooks.h"
#include "base/config.h"
#include "busy_cores.h"
#include "fixtures.h"
#include "program_trace.h"
#include "tempdir.h"

namespace {

// SDL's disk driver hands each period to fwrite on the device's own thread; the kit's gate
// holds that call, so the device takes one period at a time by the music's own frame count
// instead of the wall clock, and a busy machine gives the same output as an idle one.

// The audio manager's frame sizes at 22,050 Hz, two retraces a frame at 60 a second, as if it
// had been created: 736 nominal, 720 to 789.
[[maybe_unused]] const bool kFrameSizesSet =
    (g_FrameSize = 736, g_MinFrameSize = 720, g_MaxFrameSize = 789, true);
constexpr u32 kTickFrames = 735; // 22,050 / 30: the output's frames between two audio frames

constexpr u32 kLeadTicks = 6 * 30;  // silence while the queue settles, as after start-up
constexpr u32 kMusicTicks = 8 * 30; // 8 s of music
constexpr u32 kTailTicks = 2 * 30;  // silence until the last music has played

// What the test plays: silence while the queue settles, music, silence until it has played;
// the first audio frame comes `startFrames` of the device's time after it opened.
struct Script {
    int bufferSize = 512;
    u32 startFrames = 0;
    u32 leadTicks = kLeadTicks;
    u32 musicTicks = kMusicTicks;
    u32 tailTicks = kTailTicks;
};

struct Playback {
    std::string out;                // what the device wrote
    std::vector<size_t> writeSizes; // bytes of each period
    u32 musicFrames = 0;            // frames of music handed to the output
    u32 drops = 0;
    u32 underruns = 0;
    std::string log;
};

// Plays the lead-in, the music and the tail: the test stands in for the audio thread, one
// frame every 735 frames of the device's time from the script's start, the frame made at one
// tick queued at the next, and lets the device take its periods in the order the two clocks
// give.
Playback play(const Script& script) {
    const int bufferSize = script.bufferSize;
    tst::TempDir dir;
    const std::string file = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    EXPECT_EQ(configSetValue("Audio.BufferSize", bufferSize), 1);
    tst::audioGateHold();
    const auto waitWritten = [](u64 n) { return tst::audioGateWaitWritten(n); };

    Playback run;
    const u32 drops0 = audioOutputStats().dropCount;
    const u32 underruns0 = audioOutputStats().underrunCount;
    run.log = tst::stderrOf([&] { EXPECT_EQ(audioInit(), 0); });
    if (audioOutputStats().dev == 0) {
        return run;
    }
    // The device has taken its first period (the queue is empty: silence) at time 0.
    const bool started = waitWritten(1);
    EXPECT_TRUE(started) << "the device wrote nothing";
    std::vector<s16> frame;
    u32 frameLen = 0;
    u32 musicCounter = 0;
    u64 periodStart = 0;
    u64 period = 0;
    period = started ? tst::audioGateWriteSizes()[0] / 4 : 0;
    u32 tick = 0;
    const u32 musicFrom = script.leadTicks;
    const u32 musicTo = script.leadTicks + script.musicTicks;
    const u32 ticks = musicTo + script.tailTicks;
    while (started && tick < ticks) {
        // The ticks inside this period, before the device takes the next.
        for (;
             tick < ticks && script.startFrames + static_cast<u64>(tick) * kTickFrames < periodStart + period;
             tick++) {
            if (frameLen != 0) {
                audioSetNextBuffer(frame.data(), frameLen);
            }
            const s32 samples = amNextFrameSamples(audioGetAiLengthBytes());
            frame.assign(2 * static_cast<size_t>(samples), 0);
            if (tick >= musicFrom && tick < musicTo) {
                for (s32 i = 0; i < samples; i++) {
                    // Never 0: a silent frame inside the music is a hole.
                    const s16 v = static_cast<s16>(1 + musicCounter++ % 30000);
                    frame[2 * i] = v;
                    frame[2 * i + 1] = static_cast<s16>(-v);
                }
                run.musicFrames += static_cast<u32>(samples);
            }
            frameLen = static_cast<u32>(samples) * 4;
        }
        // The next period.
        const u64 next = tst::audioGateAllowNext();
        if (!waitWritten(next)) {
            ADD_FAILURE() << "the device stopped after " << next - 1 << " periods";
            break;
        }
        periodStart += period;
    }
    run.writeSizes = tst::audioGateWriteSizes();
    run.out = tst::audioGateRelease();
    audioDestroy();
    run.drops = audioOutputStats().dropCount - drops0;
    run.underruns = audioOutputStats().underrunCount - underruns0;
    return run;
}

Playback play(int bufferSize) {
    Script script;
    script.bufferSize = bufferSize;
    return play(script);
}

struct Holes {
    int silentRuns = 0;  // runs of silent frames between the first and the last music frame
    u32 musicFrames = 0; // music frames written
    bool inOrder = true; // each music frame follows the one before
    long firstHoleAt = -1;
};

Holes holesIn(const std::string& out) {
    Holes h;
    const size_t frames = out.size() / 4;
    const auto left = [&](size_t i) {
        s16 v;
        memcpy(&v, out.data() + 4 * i, 2);
        return v;
    };
    size_t first = frames;
    size_t last = 0;
    for (size_t i = 0; i < frames; i++) {
        if (left(i) != 0) {
            first = std::min(first, i);
            last = i;
        }
    }
    int expect = 1;
    for (size_t i = first; i < frames && i <= last; i++) {
        const s16 v = left(i);
        if (v == 0) {
            if (left(i - 1) != 0) {
                h.silentRuns++;
                if (h.firstHoleAt < 0) {
                    h.firstHoleAt = static_cast<long>(i - first);
                }
            }
            continue;
        }
        h.inOrder = h.inOrder && v == expect;
        expect = v % 30000 + 1;
        h.musicFrames++;
    }
    return h;
}

struct Case {
    int bufferSize;
    int period; // frames the device takes at a time (0: whatever SDL chooses)
};

// The music comes out whole; a warning says when the setting was held.
void expectWhole(const Case& c, bool held) {
    SCOPED_TRACE("Audio.BufferSize " + std::to_string(c.bufferSize));
    const Playback run = play(c.bufferSize);
    ASSERT_FALSE(run.writeSizes.empty());
    if (c.period != 0) {
        for (size_t bytes : run.writeSizes) {
            ASSERT_EQ(bytes, static_cast<size_t>(c.period) * 4);
        }
    }
    const Holes h = holesIn(run.out);
    EXPECT_EQ(h.silentRuns, 0) << "first at music frame " << h.firstHoleAt;
    EXPECT_EQ(h.musicFrames, run.musicFrames);
    EXPECT_TRUE(h.inOrder);
    EXPECT_EQ(run.drops, 0u);
    const std::string warning = "[WARN ] audio: Audio.BufferSize " + std::to_string(c.bufferSize) +
                                " is more than the output carries; held at 8192 frames\n";
    EXPECT_EQ(tst::occurrences(run.log, warning), held ? 1u : 0u) << run.log;
    EXPECT_EQ(run.log.find("Audio.BufferSize") != std::string::npos, held) << run.log;
}

TEST(AudioOutputPeriods, EveryPeriodUpTo8192FramesPlaysTheMusicWhole) {
    const Case cases[] = {
        {0, 0}, // SDL's own choice
        {256, 256},   {512, 512},   {1024, 1024}, {1536, 1536},
        {2048, 2048}, {3072, 3072}, {4096, 4096}, {8192, 8192},
    };
    for (const Case& c : cases) {
        expectWhole(c, false);
    }
    configSetValue("Audio.BufferSize", 512);
}

TEST(AudioOutputPeriods, ALongerBufferIsHeldAt8192FramesWithAWarning) {
    // Just above the longest period, and the top of the key's range (beyond SDL's 16-bit field).
    const Case cases[] = {{8193, 8192}, {1048576, 8192}};
    for (const Case& c : cases) {
        expectWhole(c, true);
    }
    configSetValue("Audio.BufferSize", 512);
}

// A stage start: the device has played silence since the output opened, and the first audio
// frame comes only once the stage has loaded (0.6 s of the device's time, or later, at another
// point of the device's period). The music starts after a few silent frames, as the game's own
// does, or with the first frame; the device's first periods must not run out inside it.
TEST(AudioOutputPeriods, TheFirstMusicAfterAStageLoadPlaysWhole) {
    constexpr u32 kStageLoad = 13230; // 0.6 s
    struct StartCase {
        int bufferSize;
        u32 later; // device frames after 0.6 s
        u32 silentTicks;
    };
    const StartCase cases[] = {
        {8192, 5120, 4}, {8192, 0, 0}, {4096, 3072, 4}, {2048, 1024, 0},
        {1024, 0, 0},    {512, 0, 4},  {512, 256, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE("Audio.BufferSize " + std::to_string(c.bufferSize) + ", " + std::to_string(c.later) +
                     " frames after 0.6 s, " + std::to_string(c.silentTicks) + " silent frames");
        Script script;
        script.bufferSize = c.bufferSize;
        script.startFrames = kStageLoad + c.later;
        script.leadTicks = c.silentTicks;
        script.musicTicks = 2 * 30;
        script.tailTicks = 30;
        const Playback run = play(script);
        ASSERT_FALSE(run.writeSizes.empty());
        const Holes h = holesIn(run.out);
        EXPECT_EQ(h.silentRuns, 0) << "first at music frame " << h.firstHoleAt;
        EXPECT_EQ(h.musicFrames, run.musicFrames);
        EXPECT_TRUE(h.inOrder);
        EXPECT_EQ(run.underruns, 0u);
        EXPECT_EQ(run.drops, 0u);
    }
    configSetValue("Audio.BufferSize", 512);
}

TEST(AudioOutputPeriods, ABusyMachineGivesTheSameOutput) {
    const Playback idle = play(2048);
    Playback busy;
    {
        tst::BusyCores load;
        busy = play(2048);
    }
    EXPECT_FALSE(idle.out.empty());
    EXPECT_TRUE(idle.out == busy.out);
    configSetValue("Audio.BufferSize", 512);
}

} // namespace
