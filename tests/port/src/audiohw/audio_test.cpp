// SDL audio output on SDL's dummy and disk drivers: keys, master volume, the queue limit, empty
// and oversized blocks, the console length, device removal and the reopen retry.
#include "audiohw/audio.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiomgr.h"
#include "audiohw/audio_testhooks.h"
#include "base/config.h"
#include "fixtures.h"
#include "program_trace.h"
#include "tempdir.h"

namespace {

// The audio manager's largest frame, in sample pairs, as if it had been created.
[[maybe_unused]] const bool kMaxFrameSet = (g_MaxFrameSize = 784, true);

std::vector<s16> block(u32 pairs, s16 value) {
    return std::vector<s16>(2 * pairs, value);
}

// Every case leaves the output as it found it, so the cases pass in one process as well as
// one a process: no device and SDL's audio shut, the keys at their defaults, SDL's clock and
// device list, the dummy driver.
class AudioOutput : public ::testing::Test {
  protected:
    void TearDown() override {
        audioResetForTest();
        while (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        configSetValue("Audio.BufferSize", 512);
        configSetValue("Audio.QueueLimit", 2880);
        configSetValue("Audio.MasterVolume", 100);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
};

TEST_F(AudioOutput, KeysAreRegisteredWithTheirDefaults) {
    double v = 0;
    ASSERT_EQ(configGetValue("Audio.BufferSize", &v), 1);
    EXPECT_EQ(v, 512);
    ASSERT_EQ(configGetValue("Audio.QueueLimit", &v), 1);
    EXPECT_EQ(v, 2880);
    ASSERT_EQ(configGetValue("Audio.MasterVolume", &v), 1);
    EXPECT_EQ(v, 100);
    bool device = false;
    configForEachOption(
        [](const char* key, int type, void* value, double, double, double, const char*, const char**,
           void* ctx) {
            if (std::string(key) == "Audio.Device" && type == CONFIG_STRING) {
                *static_cast<bool*>(ctx) = static_cast<const char*>(value)[0] == '\0';
            }
        },
        &device);
    EXPECT_TRUE(device);
}

TEST_F(AudioOutput, MasterVolumeScalesTowardZero) {
    const std::vector<s16> in = {-3, 3, 32767, -32768, 1, 0};
    struct Case {
        int volume;
        std::vector<s16> out;
    } cases[] = {
        {100, {-3, 3, 32767, -32768, 1, 0}},
        {50, {-1, 1, 16383, -16384, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0}},
        {-5, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        std::vector<s16> out(in.size());
        audioScaleBlock(out.data(), in.data(), static_cast<u32>(in.size()), c.volume);
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(AudioOutput, ConsoleLengthHidesTheCushionAndShowsAtMostOneBlock) {
    EXPECT_EQ(audioConsoleLength(4095, 2944), 0u);
    EXPECT_EQ(audioConsoleLength(4096, 2944), 0u);
    EXPECT_EQ(audioConsoleLength(4096 + 10000, 2944), 2944u);
    EXPECT_EQ(audioConsoleLength(4096 + 10000, 0), 10000u);
    EXPECT_EQ(audioConsoleLength(4096 + 100, 2944), 100u);
    EXPECT_EQ(audioGetAiLengthBytes(), 0u); // no device yet
}

TEST_F(AudioOutput, WithoutADeviceBlocksAreDiscarded) {
    auto b = block(100, 5);
    audioSetNextBuffer(b.data(), 400);
    EXPECT_EQ(audioOutputStats().queuedBlocks, 0u);
    EXPECT_EQ(audioOutputStats().dropCount, 0u);
    EXPECT_EQ(audioGetSamplesBuffered(), 0);
}

TEST_F(AudioOutput, OpensTheDummyDeviceAndListsDevices) {
    ASSERT_EQ(audioInit(), 0);
    EXPECT_NE(audioOutputStats().dev, 0u);
    int n = audioDeviceRefresh();
    EXPECT_LE(n, 16);
    EXPECT_EQ(audioDeviceName(-1), nullptr);
    EXPECT_EQ(audioDeviceName(16), nullptr);
    EXPECT_EQ(audioDeviceName(n), nullptr);
    EXPECT_STREQ(audioDeviceCurrentName(), "");
    audioDestroy();
    EXPECT_EQ(audioOutputStats().dev, 0u);
}

TEST_F(AudioOutput, QueueLimitZeroRefusesEveryBlock) {
    ASSERT_EQ(audioInit(), 0);
    ASSERT_EQ(configSetValue("Audio.QueueLimit", 0), 1);
    auto b = block(736, 100);
    for (int i = 0; i < 3; i++) {
        audioSetNextBuffer(b.data(), 736 * 4);
    }
    EXPECT_EQ(audioOutputStats().dropCount, 3u);
    EXPECT_EQ(audioOutputStats().queuedBlocks, 0u);
    // An empty block is neither queued nor counted.
    audioSetNextBuffer(nullptr, 100);
    audioSetNextBuffer(b.data(), 0);
    EXPECT_EQ(audioOutputStats().dropCount, 3u);
    audioDestroy();
}

TEST_F(AudioOutput, BlocksUpToTheLargestFrameAreQueuedAndLargerOnesRefused) {
    ASSERT_EQ(audioInit(), 0);
    ASSERT_EQ(configSetValue("Audio.QueueLimit", 1048576), 1);
    auto b = block(785, 7);
    audioSetNextBuffer(b.data(), 784 * 4);
    EXPECT_EQ(audioOutputStats().queuedBlocks, 1u);
    EXPECT_EQ(audioOutputStats().lastBufferBytes, 784u * 4);
    audioSetNextBuffer(b.data(), 784 * 4 + 4);
    EXPECT_EQ(audioOutputStats().queuedBlocks, 1u);
    EXPECT_EQ(audioOutputStats().oversizeCount, 1u);
    EXPECT_EQ(audioOutputStats().dropCount, 0u);
    audioDestroy();
}

TEST_F(AudioOutput, ALongerPeriodWidensTheCushionAndTheQueueLimit) {
    // 2,048 frames a period, 1,536 more than the default: the cushion is 2,560 frames (10,240
    // bytes) and a queue limit of 0 becomes 3,072 frames.
    ASSERT_EQ(configSetValue("Audio.BufferSize", 2048), 1);
    ASSERT_EQ(configSetValue("Audio.QueueLimit", 0), 1);
    std::string log = tst::stderrOf([] { ASSERT_EQ(audioInit(), 0); });
    EXPECT_NE(
        log.find(
            "[INFO ] audio: the device takes 2048 frames at a time; 2560 frames are kept queued ahead\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(audioConsoleLength(10240, 2944), 0u);
    EXPECT_EQ(audioConsoleLength(10240 + 100, 2944), 100u);
    EXPECT_EQ(audioConsoleLength(10240 + 10000, 2944), 2944u);
    const SDL_AudioDeviceID id = audioOutputStats().dev;
    SDL_PauseAudioDevice(id, 1); // the queue holds what is queued
    auto b = block(784, 3);
    // The device's first block goes in behind the cushion of silence; the queue is then emptied.
    audioSetNextBuffer(b.data(), 784 * 4);
    EXPECT_EQ(audioGetSamplesBuffered(), 2560 + 784);
    SDL_ClearQueuedAudio(id);
    const AudioOutputStats before = audioOutputStats();
    for (int i = 0; i < 5; i++) {
        audioSetNextBuffer(b.data(), 784 * 4);
    }
    // Four blocks make 3,136 frames, past the limit: the fifth is refused.
    EXPECT_EQ(audioOutputStats().queuedBlocks - before.queuedBlocks, 4u);
    EXPECT_EQ(audioOutputStats().dropCount - before.dropCount, 1u);
    audioDestroy();
    configSetValue("Audio.BufferSize", 512);
    configSetValue("Audio.QueueLimit", 2880);
}

TEST_F(AudioOutput, RemovalOfAnotherDeviceChangesNothingOfTheOpenOneFallsBack) {
    ASSERT_EQ(audioInit(), 0);
    auto b = block(100, 1);
    audioDeviceRequest("no such device here");
    audioSetNextBuffer(b.data(), 400); // reopened: the named device falls back to the default
    u32 open = audioOutputStats().dev;
    EXPECT_NE(open, 0u);
    EXPECT_STREQ(audioDeviceCurrentName(), "no such device here");

    audioNotifyDeviceRemoved(open + 100);
    audioSetNextBuffer(b.data(), 400);
    EXPECT_EQ(audioOutputStats().dev, open);
    EXPECT_STREQ(audioDeviceCurrentName(), "no such device here");

    audioNotifyDeviceRemoved(open);
    audioSetNextBuffer(b.data(), 400);
    EXPECT_NE(audioOutputStats().dev, 0u); // the default device, reopened at once
    EXPECT_STREQ(audioDeviceCurrentName(), "no such device here");
    audioDestroy();
}

u32 g_now = 1000;
u32 fakeTicks() {
    return g_now;
}

TEST_F(AudioOutput, FailedReopenIsRetriedEveryTwoSeconds) {
    g_now = 1000;
    audioSetTicksForTest(fakeTicks);
    ASSERT_EQ(audioInit(), 0);
    auto b = block(100, 1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO); // every open fails from here
    audioDeviceRequest("");
    audioSetNextBuffer(b.data(), 400);
    EXPECT_EQ(audioOutputStats().dev, 0u);
    EXPECT_EQ(audioOutputStats().retryAtMs, 3000u);
    g_now = 2999;
    audioSetNextBuffer(b.data(), 400);
    EXPECT_EQ(audioOutputStats().retryAtMs, 3000u); // not yet
    g_now = 3000;
    audioSetNextBuffer(b.data(), 400); // due: the next block retries
    EXPECT_EQ(audioOutputStats().retryAtMs, 0u);
    audioSetNextBuffer(b.data(), 400); // and fails again
    EXPECT_EQ(audioOutputStats().retryAtMs, 5000u);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    g_now = 5000;
    audioSetNextBuffer(b.data(), 400);
    audioSetNextBuffer(b.data(), 400);
    EXPECT_NE(audioOutputStats().dev, 0u);
    audioDestroy();
    audioSetTicksForTest(nullptr);
}

// The device list the output sees: the dummy driver's one device, present or unplugged.
const char kDummyDevice[] = "System audio output device";
bool g_plugged = true;
int listCount() {
    return g_plugged ? 1 : 0;
}
const char* listName(int i) {
    return g_plugged && i == 0 ? kDummyDevice : nullptr;
}

TEST_F(AudioOutput, AnUnpluggedDeviceStaysConfiguredAndIsUsedAgainWhenItReturns) {
    tst::TempDir dir;
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::create_directories(dir.file("data"));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(
        tst::writeFile(dir.file("data/tamro.ini"), std::string("[Audio]\nDevice = ") + kDummyDevice + "\n"));
    configLoad();
    audioSetTicksForTest(fakeTicks);
    audioSetDeviceListForTest(listCount, listName);
    g_now = 1000;
    std::string log = tst::stderrOf([] { ASSERT_EQ(audioInit(), 0); });
    EXPECT_NE(log.find(std::string("audioInit: opened audio device by name: \"") + kDummyDevice + "\""),
              std::string::npos)
        << log;
    EXPECT_FALSE(audioOutputStats().onDefaultForNow);
    auto b = block(100, 1);

    // Unplugged: the default device plays, and the setting is kept.
    g_plugged = false;
    audioNotifyDeviceRemoved(audioOutputStats().dev);
    log = tst::stderrOf([&] { audioSetNextBuffer(b.data(), 400); });
    EXPECT_NE(log.find("audio: output device removed"), std::string::npos) << log;
    EXPECT_EQ(log.find("opened audio device by name"), std::string::npos) << log;
    EXPECT_NE(audioOutputStats().dev, 0u);
    EXPECT_TRUE(audioOutputStats().onDefaultForNow);
    EXPECT_STREQ(audioDeviceCurrentName(), kDummyDevice);
    tst::stderrOf([] { configSave(); });
    EXPECT_NE(tst::readFile(dir.file("data/tamro.ini")).find(std::string("Device = ") + kDummyDevice + "\n"),
              std::string::npos)
        << tst::readFile(dir.file("data/tamro.ini"));

    // Still away at the next look, 2 s on.
    g_now = 3000;
    log = tst::stderrOf([&] { audioSetNextBuffer(b.data(), 400); });
    EXPECT_EQ(log.find("is back"), std::string::npos) << log;
    EXPECT_TRUE(audioOutputStats().onDefaultForNow);

    // Back: seen at the next look, opened by name with the block after.
    g_plugged = true;
    g_now = 4999;
    audioSetNextBuffer(b.data(), 400);
    EXPECT_TRUE(audioOutputStats().onDefaultForNow);
    g_now = 5000;
    log = tst::stderrOf([&] {
        audioSetNextBuffer(b.data(), 400);
        audioSetNextBuffer(b.data(), 400);
    });
    EXPECT_NE(log.find(std::string("audio: output device \"") + kDummyDevice + "\" is back; switching to it"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("audioInit: opened audio device by name: \"") + kDummyDevice + "\""),
              std::string::npos)
        << log;
    EXPECT_FALSE(audioOutputStats().onDefaultForNow);
    EXPECT_NE(audioOutputStats().dev, 0u);

    audioDestroy();
    audioSetDeviceListForTest(nullptr, nullptr);
    audioSetTicksForTest(nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// A device the list names but that will not open (the dummy driver opens only its own), and the
// dummy's own device.
const char kBrokenDevice[] = "Broken headset";
bool g_brokenListed = true;
int brokenListCount() {
    return g_brokenListed ? 2 : 1;
}
const char* brokenListName(int i) {
    return i == 0 ? kDummyDevice : i == 1 && g_brokenListed ? kBrokenDevice : nullptr;
}

TEST_F(AudioOutput, AListedDeviceThatWillNotOpenIsTriedAgainOnlyWhenItReturnsToTheList) {
    tst::TempDir dir;
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::create_directories(dir.file("data"));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(
        tst::writeFile(dir.file("data/tamro.ini"), std::string("[Audio]\nDevice = ") + kBrokenDevice + "\n"));
    configLoad();
    audioSetTicksForTest(fakeTicks);
    audioSetDeviceListForTest(brokenListCount, brokenListName);
    g_now = 1000;
    std::string log = tst::stderrOf([] { ASSERT_EQ(audioInit(), 0); });
    const u32 firstDev = audioOutputStats().dev;
    EXPECT_TRUE(audioOutputStats().onDefaultForNow);
    // Held, the default device keeps what is queued to it.
    SDL_PauseAudioDevice(firstDev, 1);
    auto b = block(100, 1);

    // Ten looks at the list, 2 s apart, find it listed as it was: the default plays on.
    for (int look = 1; look <= 10; look++) {
        g_now = 1000 + 2000 * look;
        log += tst::stderrOf([&] { audioSetNextBuffer(b.data(), 400); });
    }
    EXPECT_EQ(audioOutputStats().dev, firstDev);
    // Nothing thrown away: the cushion of silence the first block went in behind, and the ten.
    EXPECT_EQ(audioGetSamplesBuffered(), 1024 + 10 * 100);
    EXPECT_EQ(log.find("is back"), std::string::npos) << log;
    EXPECT_EQ(log.find("(re)opened"), std::string::npos) << log;
    EXPECT_EQ(tst::occurrences(log, std::string("audio device \"") + kBrokenDevice + "\" unavailable"), 1u)
        << log;

    // Gone from the list at one look, back at the next: tried once, and the default again.
    g_brokenListed = false;
    g_now += 2000;
    log = tst::stderrOf([&] { audioSetNextBuffer(b.data(), 400); });
    EXPECT_EQ(log.find("is back"), std::string::npos) << log;
    g_brokenListed = true;
    g_now += 2000;
    log = tst::stderrOf([&] {
        audioSetNextBuffer(b.data(), 400);
        audioSetNextBuffer(b.data(), 400);
    });
    EXPECT_NE(
        log.find(std::string("audio: output device \"") + kBrokenDevice + "\" is back; switching to it"),
        std::string::npos)
        << log;
    EXPECT_EQ(tst::occurrences(log, std::string("audio device \"") + kBrokenDevice + "\" unavailable"), 1u)
        << log;
    EXPECT_NE(audioOutputStats().dev, 0u);
    EXPECT_TRUE(audioOutputStats().onDefaultForNow);
    const u32 secondDev = audioOutputStats().dev;
    for (int look = 1; look <= 5; look++) {
        g_now += 2000;
        log += tst::stderrOf([&] { audioSetNextBuffer(b.data(), 400); });
    }
    EXPECT_EQ(audioOutputStats().dev, secondDev);
    EXPECT_EQ(tst::occurrences(log, "is back"), 1u) << log;

    audioDestroy();
    audioSetDeviceListForTest(nullptr, nullptr);
    audioSetTicksForTest(nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(AudioOutput, DiskDriverPlaysTheScaledBlock) {
    tst::TempDir dir;
    std::string file = dir.file("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    ASSERT_EQ(configSetValue("Audio.MasterVolume", 50), 1);
    ASSERT_EQ(audioInit(), 0);
    std::vector<s16> b(2 * 600);
    for (size_t i = 0; i < b.size(); i++) {
        b[i] = static_cast<s16>(i % 2 == 0 ? 1001 + static_cast<int>(i) : -3);
    }
    audioSetNextBuffer(b.data(), static_cast<u32>(b.size() * 2));
    // The scaled block: the left ramp halved, the right -3 as -1.
    std::string want;
    for (size_t i = 0; i < 8; i++) {
        s16 v = static_cast<s16>(b[i] / 2);
        want.append(reinterpret_cast<const char*>(&v), 2);
    }
    bool found = false;
    for (int tries = 0; tries < 200 && !found; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        found = tst::readFile(file).find(want) != std::string::npos;
    }
    EXPECT_TRUE(found);
    audioDestroy();
}

} // namespace
