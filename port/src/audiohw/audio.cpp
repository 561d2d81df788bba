// SDL audio output: queue-mode device, queue limit, master volume, device switching and
// removal, and the output diagnostics.
#include "audiohw/audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audiomgr.h"
#include "audio/sfx.h"
#include "audiohw/audio_testhooks.h"
#include "base/config.h"
#include "base/system.h"
#include "kernel/kernel.h"

namespace {

constexpr int kFrequency = 22050;
constexpr int kMaxDevices = 16;
constexpr u32 kRetryMs = 2000;
// SDL takes a whole device period from the queue at a time. The cushion the game does not see
// (1,024 frames) and the queue limit are sized for the default period of 512 frames: a longer
// period adds its excess to the cushion, so the queue still holds a period when SDL comes for
// it, and twice its excess to the limit, so that cushion, a period and the largest block fit.
constexpr int kDefaultPeriod = 512;
constexpr u32 kBaseCushionFrames = 1024;
// The longest period the output takes (372 ms): beyond it the sound would lag the game by a
// second or more.
constexpr int kMaxPeriod = 8192;
constexpr u32 kMaxCushionFrames = kBaseCushionFrames + kMaxPeriod - kDefaultPeriod;

SDL_AudioDeviceID dev = 0;
char deviceName[256] = "";
// A spin lock the thread checker can see (the text names SDL's; the behaviour is the same).
std::atomic_flag s_deviceNameLock = ATOMIC_FLAG_INIT;
std::atomic<int> s_devReopenReq{0};
std::atomic<int> s_devRemovedId{0};
u32 s_devRetryAtMs = 0;
char s_devNames[kMaxDevices][128];
int s_devCount = 0;
int bufferSize = 512;
int queueLimit = 2880;
int masterVolume = 100;
int s_periodExcess = 0; // frames the open device's period is longer than the default
u32 lastBufferBytes = 0;
u32 dropCount = 0;
u32 oversizeCount = 0;
u32 s_queuedBlocks = 0;
// Underruns: a block that finds the host queue empty arrives after the device ran dry (or
// exactly as it does), so the listener hears silence inside the music.
u32 underrunCount = 0;
u32 s_underrunsUnwarned = 0; // since the last warning
u32 s_underrunWarnAtMs = 0;  // when the last warning was logged
bool s_underrunWarned = false;
u32 s_blocksSinceOpen = 0; // the first block of a device always finds its queue empty
// Zeros the first block of a device is queued behind.
const s16 kStartSilence[2 * kMaxCushionFrames] = {};
// A block that is not silence has been queued: before it, a dry queue is silence running into
// silence (the start-up, while nothing plays yet), which nobody hears.
bool s_soundStarted = false;
// The configured device is unplugged (or absent): the default device plays for now, and the
// list is looked at every 2 s for the configured one to come back. "Audio.Device" keeps it.
bool s_onDefaultForNow = false;
bool s_openDefaultNext = false; // the reopen after a removal takes the default device
u32 s_devWatchAtMs = 0;
// The configured device was in the list at the last look. Only a return to the list is worth a
// reopen: a device that is listed but will not open stays so, and each reopen would close the
// playing default and throw its queue away.
bool s_configuredListed = false;
s16* gainBuf = nullptr;
u32 gainCap = 0;
FILE* s_audioDumpFile = nullptr;
int s_audioDumpChecked = 0;
u64 s_audioDumpBytesWritten = 0;
u32 (*s_ticks)(void) = SDL_GetTicks;
constexpr u32 kUnderrunWarnMs = 60000;

int sdlDeviceCount() {
    return SDL_GetNumAudioDevices(0);
}
const char* sdlDeviceName(int i) {
    return SDL_GetAudioDeviceName(i, 0);
}
int (*s_listCount)(void) = sdlDeviceCount;
const char* (*s_listName)(int) = sdlDeviceName;

// The "Audio" keys, registered before the entry function runs.
struct AudioKeys {
    AudioKeys() {
        configRegisterInt("Audio.BufferSize", &bufferSize, 0, 1048576);
        configRegisterInt("Audio.QueueLimit", &queueLimit, 0, 1048576);
        configRegisterInt("Audio.MasterVolume", &masterVolume, 0, 100);
        configRegisterString("Audio.Device", deviceName, sizeof deviceName);
    }
} s_audioKeys;

bool envSet(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0';
}

struct Switches {
    bool dump, health, trace, gainLog, pool;
};

const Switches& switches() {
    static const Switches s = {envSet("QF_AUDIODUMP"), envSet("QF_D204"), envSet("QF_AUDIOTRACE"),
                               envSet("QF_AUDIOGAINLOG"), envSet("QF_D322")};
    return s;
}

int queuedFrames() {
    return dev != 0 ? static_cast<int>(SDL_GetQueuedAudioSize(dev) / 4) : 0;
}

u32 cushionBytes() {
    return (kBaseCushionFrames + static_cast<u32>(s_periodExcess)) * 4;
}

// "Audio.QueueLimit" with the room the open device's period needs.
int queueLimitFrames() {
    return queueLimit + 2 * s_periodExcess;
}

// The period asked of SDL: "Audio.BufferSize" (0 lets SDL choose), held at the longest period
// the output takes.
Uint16 wantedPeriod() {
    if (bufferSize > kMaxPeriod) {
        sysLogPrintf(LOG_WARNING,
                     "audio: Audio.BufferSize %d is more than the output carries; held at %d frames",
                     bufferSize, kMaxPeriod);
        return kMaxPeriod;
    }
    return static_cast<Uint16>(std::max(bufferSize, 0));
}

// Opens the named output device, or the default one when the name is empty or does not open;
// *byName tells which.
SDL_AudioDeviceID audioOpenConfigured(const char* name, SDL_AudioSpec* have, bool* byName) {
    *byName = false;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kFrequency;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = wantedPeriod();
    want.callback = nullptr;
    if (name != nullptr && name[0] != '\0') {
        SDL_AudioDeviceID id = SDL_OpenAudioDevice(name, 0, &want, have, 0);
        if (id != 0) {
            sysLogPrintf(LOG_INFO, "audioInit: opened audio device by name: \"%s\"", name);
            *byName = true;
            return id;
        }
        sysLogPrintf(LOG_WARNING,
                     "audioInit: audio device \"%s\" unavailable (%s); falling back to the default device",
                     name, SDL_GetError());
    }
    return SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
}

void lockDeviceName() {
    while (s_deviceNameLock.test_and_set(std::memory_order_acquire)) {
        sysCpuRelax();
    }
}

void unlockDeviceName() {
    s_deviceNameLock.clear(std::memory_order_release);
}

void copyDeviceName(char* out, size_t size) {
    lockDeviceName();
    snprintf(out, size, "%s", deviceName);
    unlockDeviceName();
}

// 1 when the output device list names `name` now.
bool deviceListed(const char* name) {
    const int n = s_listCount();
    for (int i = 0; i < n; i++) {
        const char* listed = s_listName(i);
        if (listed != nullptr && strcmp(listed, name) == 0) {
            return true;
        }
    }
    return false;
}

// A device (re)opened: what it was opened as, the period it takes, and a fresh count of its
// blocks.
void deviceOpened(bool byName, const char* name, const SDL_AudioSpec& have) {
    s_blocksSinceOpen = 0;
    s_periodExcess = std::max(static_cast<int>(have.samples) - kDefaultPeriod, 0);
    if (s_periodExcess != 0) {
        sysLogPrintf(LOG_INFO, "audio: the device takes %d frames at a time; %u frames are kept queued ahead",
                     have.samples, cushionBytes() / 4);
    }
    s_onDefaultForNow = !byName && name[0] != '\0';
    s_configuredListed = s_onDefaultForNow && deviceListed(name);
    s_devWatchAtMs = s_ticks() + kRetryMs;
}

void serviceDeviceRequests() {
    int removed = s_devRemovedId.exchange(0);
    if (removed != 0 && static_cast<SDL_AudioDeviceID>(removed) == dev) {
        // The configured name stays: a headset unplugged for a moment is still the one chosen.
        sysLogPrintf(LOG_WARNING, "audio: output device removed (id %d); falling back to the default device",
                     removed);
        SDL_CloseAudioDevice(dev);
        dev = 0;
        s_openDefaultNext = true;
        s_devReopenReq.store(1);
    }
    if (s_devReopenReq.exchange(0) != 0) {
        if (dev != 0) {
            SDL_CloseAudioDevice(dev);
            dev = 0;
        }
        char name[256];
        copyDeviceName(name, sizeof name);
        SDL_AudioSpec have;
        bool byName = false;
        dev = audioOpenConfigured(s_openDefaultNext ? "" : name, &have, &byName);
        s_openDefaultNext = false;
        if (dev != 0) {
            SDL_PauseAudioDevice(dev, 0);
            sysLogPrintf(LOG_INFO, "audio: device (re)opened at %d Hz", have.freq);
            deviceOpened(byName, name, have);
        } else {
            sysLogPrintf(LOG_ERROR, "audio: device reopen failed: %s", SDL_GetError());
            s_devRetryAtMs = s_ticks() + kRetryMs;
        }
    } else if (dev == 0 && s_devRetryAtMs != 0 && s_ticks() >= s_devRetryAtMs) {
        s_devRetryAtMs = 0;
        s_devReopenReq.store(1);
    } else if (dev != 0 && s_onDefaultForNow && s_ticks() >= s_devWatchAtMs) {
        s_devWatchAtMs = s_ticks() + kRetryMs;
        char name[256];
        copyDeviceName(name, sizeof name);
        if (name[0] == '\0') {
            s_onDefaultForNow = false;
        } else {
            const bool listed = deviceListed(name);
            if (listed && !s_configuredListed) {
                sysLogPrintf(LOG_INFO, "audio: output device \"%s\" is back; switching to it", name);
                s_devReopenReq.store(1); // the next block opens it
            }
            s_configuredListed = listed;
        }
    }
}

// The device has played from its open while the game had no block for it, and takes a whole
// period from the queue at a time: its first block alone would leave a period short, a gap
// inside the sound that follows. That block goes in behind a cushion of silence, so the queue
// starts as it goes on: the cushion ahead and the game's block playing.
void queueStartSilence() {
    SDL_QueueAudio(dev, kStartSilence, std::min<u32>(cushionBytes(), sizeof kStartSilence));
}

// Counts an underrun and warns at most once a minute, with the count since the last warning.
void noteUnderrun(bool happened) {
    if (happened) {
        underrunCount++;
        s_underrunsUnwarned++;
    }
    if (s_underrunsUnwarned == 0) {
        return;
    }
    const u32 now = s_ticks();
    if (s_underrunWarned && now - s_underrunWarnAtMs < kUnderrunWarnMs) {
        return;
    }
    sysLogPrintf(LOG_WARNING,
                 "audio: the output ran dry %u time%s (a block found the device's queue empty; %u in all): "
                 "the audio thread fell behind the device",
                 s_underrunsUnwarned, s_underrunsUnwarned == 1 ? "" : "s", underrunCount);
    s_underrunsUnwarned = 0;
    s_underrunWarnAtMs = now;
    s_underrunWarned = true;
}

// The sound-effect pool every 5 s (first 5 s after the first block), with the host queue.
void poolLine() {
    static u64 s_nextUs = 0;
    static u64 s_firstUs = 0;
    const u64 now = sysGetMicroseconds();
    if (s_firstUs == 0) {
        s_firstUs = now;
        s_nextUs = now + 5000000;
    }
    if (now < s_nextUs) {
        return;
    }
    s_nextUs = now + 5000000;
    s32 sfx = 0, sfxMax = 0, evtq = 0, pvFree = 0, pvLame = 0, pvAlloc = 0;
    sndD322PoolSummary(&sfx, &sfxMax, &evtq, &pvFree, &pvLame, &pvAlloc);
    sysLogPrintf(LOG_NOTE,
                 "D322 pool t=%llus sfx=%d/%d evtq=%d/64 pv free/lame/alloc=%d/%d/%d q=%d/%d drop=%u",
                 static_cast<unsigned long long>((now - s_firstUs) / 1000000), sfx, sfxMax, evtq, pvFree,
                 pvLame, pvAlloc, queuedFrames(), queueLimitFrames(), dropCount);
}

// The health line every 5 s: real-time ratio, queue, drops, underruns and the largest block.
// Its clock is the one the device retry reads (milliseconds).
struct HealthClock {
    bool started = false;
    u32 firstMs = 0;
    u32 nextMs = 0;
    u64 frames = 0;
    u32 maxBlock = 0;
} s_health;

void healthLine(u32 len) {
    HealthClock& h = s_health;
    const u32 now = s_ticks();
    if (!h.started) {
        h.started = true;
        h.firstMs = now;
        h.nextMs = now + 5000;
    }
    h.frames += len / 4;
    h.maxBlock = std::max(h.maxBlock, len);
    if (static_cast<s32>(now - h.nextMs) < 0) {
        return;
    }
    h.nextMs = now + 5000;
    const u64 elapsedMs = now - h.firstMs;
    u64 ratioMilli = elapsedMs == 0 ? 0 : h.frames * 1000000ull / kFrequency / elapsedMs;
    u32 maxFrame = g_MaxFrameSize * 4;
    sysLogPrintf(LOG_NOTE, "D204 audio health t=%llus rt=%llu.%03llu q=%d/%d drop=%u underrun=%u max=%u/%u",
                 static_cast<unsigned long long>(elapsedMs / 1000),
                 static_cast<unsigned long long>(ratioMilli / 1000),
                 static_cast<unsigned long long>(ratioMilli % 1000), queuedFrames(), queueLimitFrames(),
                 dropCount, underrunCount, h.maxBlock, maxFrame);
}

void levelTrace(const s16* buf, u32 len) {
    static u64 s_lastUs = 0;
    static u64 s_playedUs = 0;
    // Once a second: of the wall clock, or in the fixed-tick mode of the blocks themselves.
    s_playedUs += static_cast<u64>(len / 4) * 1000000 / kFrequency;
    u64 now = portDetermEnabled() ? s_playedUs : sysGetMicroseconds();
    if (s_lastUs != 0 && now - s_lastUs < 1000000) {
        return;
    }
    s_lastUs = now;
    u32 n = len / 2;
    int peak = 0;
    f64 sum = 0;
    for (u32 i = 0; i < n; i++) {
        peak = std::max(peak, std::abs(static_cast<int>(buf[i])));
        sum += static_cast<f64>(buf[i]) * buf[i];
    }
    qfTracePrintf("audiotrace.log", "[AUDIOLVL] peak=%d rms=%.1f n=%u\n", peak,
                  n != 0 ? std::sqrt(sum / n) : 0.0, n);
}

void gainLog(const s16* buf, u32 len) {
    static u64 s_lastUs = 0;
    static int s_peak = 0;
    for (u32 i = 0; i < len / 2; i++) {
        s_peak = std::max(s_peak, std::abs(static_cast<int>(buf[i])));
    }
    u64 now = sysGetMicroseconds();
    if (s_lastUs != 0 && now - s_lastUs < 1000000) {
        return;
    }
    s_lastUs = now;
    sysLogPrintf(LOG_NOTE, "D470 gain: master=%d peak=%d", masterVolume, s_peak);
    s_peak = 0;
}

} // namespace

// ---- arithmetic ------------------------------------------------------------------------

u32 audioConsoleLength(u32 queuedBytes, u32 last) {
    const u32 cushion = cushionBytes();
    u32 excess = queuedBytes >= cushion ? queuedBytes - cushion : 0;
    return last != 0 ? std::min(excess, last) : excess;
}

void audioScaleBlock(s16* dst, const s16* src, u32 samples, int volume) {
    int v = std::max(volume, 0);
    for (u32 i = 0; i < samples; i++) {
        dst[i] = static_cast<s16>(src[i] * v / 100); // integer division truncates toward zero
    }
}

// ---- start-up and devices ------------------------------------------------------------

int audioInit(void) {
    // No driver hint: SDL's own order applies, and SDL_AUDIODRIVER chooses.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sysLogPrintf(LOG_ERROR, "audioInit: SDL_InitSubSystem: %s", SDL_GetError());
        return -1;
    }
    int n = audioDeviceRefresh();
    for (int i = 0; i < n; i++) {
        sysLogPrintf(LOG_INFO, "audioInit: output device %d: \"%s\"", i, s_devNames[i]);
    }
    char name[256];
    copyDeviceName(name, sizeof name);
    SDL_AudioSpec have;
    bool byName = false;
    dev = audioOpenConfigured(name, &have, &byName);
    if (dev == 0) {
        sysLogPrintf(LOG_ERROR, "audioInit: SDL_OpenAudioDevice: %s", SDL_GetError());
        return -1;
    }
    deviceOpened(byName, name, have);
    SDL_PauseAudioDevice(dev, 0);
    const char* driver = SDL_GetCurrentAudioDriver();
    sysLogPrintf(LOG_INFO, "audioInit: opened SDL audio device at %d Hz (driver %s)", have.freq,
                 driver != nullptr ? driver : "?");
    return 0;
}

int audioDeviceRefresh(void) {
    s_devCount = 0;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        return 0;
    }
    int n = s_listCount();
    for (int i = 0; i < n && s_devCount < kMaxDevices; i++) {
        const char* name = s_listName(i);
        if (name != nullptr) {
            snprintf(s_devNames[s_devCount++], sizeof s_devNames[0], "%s", name);
        }
    }
    return s_devCount;
}

const char* audioDeviceName(int i) {
    return i >= 0 && i < s_devCount ? s_devNames[i] : nullptr;
}

const char* audioDeviceCurrentName(void) {
    return deviceName;
}

void audioDeviceRequest(const char* name) {
    lockDeviceName();
    snprintf(deviceName, sizeof deviceName, "%s", name != nullptr ? name : "");
    unlockDeviceName();
    s_devReopenReq.store(1);
}

void audioNotifyDeviceRemoved(u32 which) {
    s_devRemovedId.store(static_cast<int>(which));
}

// ---- blocks --------------------------------------------------------------------------

void audioSetNextBuffer(const s16* buf, u32 len) {
    serviceDeviceRequests();
    if (switches().dump && s_audioDumpChecked == 0) {
        s_audioDumpChecked = 1;
        s_audioDumpFile = fopen("audiodump.raw", "wbe");
    }
    if (switches().health) {
        healthLine(len);
    }
    if (switches().pool) {
        poolLine();
    }
    u32 maxFrame = g_MaxFrameSize; // 0 until the audio manager exists
    if (maxFrame != 0 && len > maxFrame * 4) {
        if (oversizeCount < 8) {
            sysLogPrintf(
                LOG_ERROR,
                "D204: oversized audio block %u bytes (info->data alloc %u) -- audi frameSamples escaped its "
                "clamp; heap already overrun",
                len, maxFrame * 4);
        }
        oversizeCount++;
        return;
    }
    bool empty = buf == nullptr || len == 0;
    if (!empty && s_audioDumpFile != nullptr) {
        fwrite(buf, 1, len, s_audioDumpFile);
        s_audioDumpBytesWritten += len;
    }
    if (!empty && switches().trace) {
        levelTrace(buf, len);
    }
    const s16* out = buf;
    if (!empty && masterVolume <= 99) {
        if (gainCap < len) {
            void* grown = realloc(gainBuf, len);
            if (grown != nullptr) {
                gainBuf = static_cast<s16*>(grown);
                gainCap = len;
            }
        }
        if (gainCap >= len) {
            audioScaleBlock(gainBuf, buf, len / 2, masterVolume);
            out = gainBuf;
        }
    }
    if (empty) {
        return;
    }
    if (switches().gainLog) {
        gainLog(out, len);
    }
    if (dev == 0) {
        return;
    }
    const int queued = queuedFrames();
    const int limit = queueLimitFrames();
    if (queued < limit) {
        noteUnderrun(queued == 0 && s_blocksSinceOpen != 0 && s_soundStarted);
        if (!s_soundStarted) {
            s_soundStarted = std::any_of(buf, buf + len / 2, [](s16 v) { return v != 0; });
        }
        if (s_blocksSinceOpen == 0) {
            queueStartSilence();
        }
        SDL_QueueAudio(dev, out, len);
        lastBufferBytes = len;
        s_queuedBlocks++;
        s_blocksSinceOpen++;
        return;
    }
    noteUnderrun(false);
    if (dropCount < 8 || dropCount % 128 == 0) {
        sysLogPrintf(LOG_NOTE, "D204: audio queue full (%d/%d frames), dropped block #%u", queued, limit,
                     dropCount + 1);
    }
    dropCount++;
}

u32 audioGetAiLengthBytes(void) {
    if (dev == 0) {
        return 0;
    }
    return audioConsoleLength(SDL_GetQueuedAudioSize(dev), lastBufferBytes);
}

u64 audioDumpBytePos(void) {
    return s_audioDumpBytesWritten;
}

int audioGetSamplesBuffered(void) {
    return queuedFrames();
}

void audioDestroy(void) {
    if (dev != 0) {
        SDL_CloseAudioDevice(dev);
        dev = 0;
    }
}

// ---- test seams ----------------------------------------------------------------------

AudioOutputStats audioOutputStats(void) {
    return AudioOutputStats{dev,           lastBufferBytes,  dropCount,
                            oversizeCount, s_queuedBlocks,   s_devRetryAtMs,
                            underrunCount, s_onDefaultForNow};
}

void audioSetDeviceListForTest(int (*count)(void), const char* (*name)(int)) {
    s_listCount = count != nullptr ? count : sdlDeviceCount;
    s_listName = name != nullptr ? name : sdlDeviceName;
}

void audioSetTicksForTest(u32 (*ticks)(void)) {
    s_ticks = ticks != nullptr ? ticks : SDL_GetTicks;
}

void audioResetForTest(void) {
    audioDestroy();
    lockDeviceName();
    deviceName[0] = '\0';
    unlockDeviceName();
    s_devReopenReq.store(0);
    s_devRemovedId.store(0);
    s_devRetryAtMs = 0;
    s_devCount = 0;
    s_periodExcess = 0;
    lastBufferBytes = 0;
    dropCount = 0;
    oversizeCount = 0;
    s_queuedBlocks = 0;
    underrunCount = 0;
    s_underrunsUnwarned = 0;
    s_underrunWarnAtMs = 0;
    s_underrunWarned = false;
    s_blocksSinceOpen = 0;
    s_soundStarted = false;
    s_onDefaultForNow = false;
    s_openDefaultNext = false;
    s_devWatchAtMs = 0;
    s_configuredListed = false;
    s_health = HealthClock{};
    s_ticks = SDL_GetTicks;
    s_listCount = sdlDeviceCount;
    s_listName = sdlDeviceName;
}
