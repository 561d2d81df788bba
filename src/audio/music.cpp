// Audio start-up and the three music tracks.
#include "audio/music.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/audiomgr.h"
#include "audio/sfx.h"
#include "base/system.h"
#include "cart/audiobank_fixup.h"
#include "cart/romfixups.h"
#include "cart/rzdecomp.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "core/token.h"
#include "kernel/determ_ticks.h"
#include "kernel/kernel.h"
#include "region.h"

// Loads the sound banks and the sequence table from the cartridge, builds the synthesizer with its
// players, and then plays, stops and fades music on three tracks. Playing a track stops its
// player, inflates the sequence into the track's own buffer and starts it at the track volume
// scaled by that sequence's loudness. Fades only record a target and a step count; musicFadeTick
// moves the volumes. musicSeqPlayerInit has to succeed first: until it sets s_started, the play,
// stop, volume and fade calls return without effect.
ALHeap g_musicHeap;
ALBank* g_musicSfxBufferPtr = nullptr;
ALBank* g_musicInstrumentBufferPtr = nullptr;
WendALSeqBankFile* g_musicSeqTable = nullptr;
// Inflated sizes rounded up to even, 0 for sequences the table does not list.
u16 g_musicTrackLength[64];
u16 g_musicTrackCompressedLength[63];

// clang-format off
s16 g_musicDefaultTrackVolume[65] = {
    0x6665, 0x7332, 0x7332, 0x7998, 0x7332, 0x5998, 0x6665, 0x6665, 0x6665, 0x6665, // 0-9
    0x7332, 0x6665, 0x7332, 0x6665, 0x6665, 0x7332, 0x7332, 0x6665, 0x3FFF, 0x6665, // 10-19
    0x6665, 0x3FFF, 0x6665, 0x6665, 0x6665, 0x6665, 0x6665, 0x7998, 0x6665, 0x5998, // 20-29
    0x6665, 0x6665, 0x6665, 0x6665, 0x6665, 0x6665, 0x6665, 0x5998, 0x6665, 0x3332, // 30-39
    0x6665, 0x7332, 0x7332, 0x5998, 0x7332, 0x6665, 0x6665, 0x6665, 0x6665, 0x6665, // 40-49
    0x6665, 0x6665, 0x6CCB, 0x6665, 0x6665, 0x6665, 0x6665, 0x6665, 0x6665, 0x6665, // 50-59
    0x7332, 0x6665, 0x7332, 0x7998, static_cast<s16>(0xFFFF),                       // 60-64
};
// clang-format on

ALCSPlayer* g_musicXTrack1SeqPlayer = nullptr;
ALCSPlayer* g_musicXTrack2SeqPlayer = nullptr;
ALCSPlayer* g_musicXTrack3SeqPlayer = nullptr;
ALCSeq g_musicXTrack1Seq;
ALCSeq g_musicXTrack2Seq;
ALCSeq g_musicXTrack3Seq;
u8* g_musicXTrack1SeqData = nullptr;
u8* g_musicXTrack2SeqData = nullptr;
u8* g_musicXTrack3SeqData = nullptr;
// 0 means nothing is selected. A finished fade-out stops the player but keeps the number, so a
// fade-in can bring back the same sequence at its own loudness.
std::atomic<s32> g_musicXTrack1CurrentTrackNum{0};
std::atomic<s32> g_musicXTrack2CurrentTrackNum{0};
std::atomic<s32> g_musicXTrack3CurrentTrackNum{0};
std::atomic<u16> g_musicXTrack1Volume{0x7FFF};
std::atomic<u16> g_musicXTrack2Volume{0x7FFF};
std::atomic<u16> g_musicXTrack3Volume{0x7FFF};
std::atomic<s32> g_musicXTrack1Fade{0};
std::atomic<s32> g_musicXTrack2Fade{0};
std::atomic<s32> g_musicXTrack3Fade{0};
std::atomic<u16> g_musicXTrack1PreFadeSavedVolume{0};
std::atomic<u16> g_musicXTrack2PreFadeSavedVolume{0};
std::atomic<u16> g_musicXTrack3PreFadeSavedVolume{0};
// Stored signed but read back through u16, so targets above 0x7FFF survive.
std::atomic<s16> g_musicXTrack1FadeToVolume{0};
std::atomic<s16> g_musicXTrack2FadeToVolume{0};
std::atomic<s16> g_musicXTrack3FadeToVolume{0};
std::atomic<s32> g_musicXTrack1FadeRemainingFrames{0};
std::atomic<s32> g_musicXTrack2FadeRemainingFrames{0};
std::atomic<s32> g_musicXTrack3FadeRemainingFrames{0};

namespace {

// Offsets from the start of the cartridge; cartPtr adds kCartBase. The third value of each row is
// the first plus the second (0x2ECB00 + 23488 = 0x2F26C0), and the sixth is the fourth plus the
// fifth.
constexpr MusicRomLayout kLayoutJpn = {0x2ECB00, 23488, 0x2F26C0, 0x3B5170, 17312, 0x3B9510, 0x41A4B0};
constexpr MusicRomLayout kLayoutPal = {0x2E2220, 23488, 0x2E7DE0, 0x3AA890, 17312, 0x3AEC30, 0x40FBD0};
constexpr u32 kCartBase = 0x10000000;
constexpr u32 kTrack1Bytes = 6344;
// One allocation shared by tracks 2 and 3: the first 2000 bytes are track 2's, the other 4000
// track 3's.
constexpr u32 kTrack23Bytes = 6000;
constexpr u32 kTrack2Bytes = 2000;
constexpr u32 kSeqHeader = 64; // room left before the compressed bytes
constexpr auto kStopWait = std::chrono::seconds(2);
constexpr int kStopWaitFrames = 60; // audio frames of those 2 s at 30 a second

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;

std::atomic<s32> s_started{0};

// Gathers the globals of one track so that the same functions serve all three. player and data
// point to pointers because the table is filled before start-up allocates what they lead to.
struct Track {
    ALCSPlayer** player;
    ALCSeq* seq;
    u8** data;
    u32 dataBytes;
    std::atomic<s32>* current; // written by play and stop, read by the fade step
    std::atomic<u16>* volume;
    std::atomic<s32>* fade;
    std::atomic<u16>* saved;
    std::atomic<s16>* fadeTo;
    std::atomic<s32>* remaining;
};

// With 64 bytes kept free and sizes rounded up to 16, the longest inflated sequences that fit are
// 6272 bytes on track 1, 1936 on track 2 and 3936 on track 3.
Track s_tracks[3] = {
    {&g_musicXTrack1SeqPlayer, &g_musicXTrack1Seq, &g_musicXTrack1SeqData, kTrack1Bytes,
     &g_musicXTrack1CurrentTrackNum, &g_musicXTrack1Volume, &g_musicXTrack1Fade,
     &g_musicXTrack1PreFadeSavedVolume, &g_musicXTrack1FadeToVolume, &g_musicXTrack1FadeRemainingFrames},
    {&g_musicXTrack2SeqPlayer, &g_musicXTrack2Seq, &g_musicXTrack2SeqData, kTrack2Bytes,
     &g_musicXTrack2CurrentTrackNum, &g_musicXTrack2Volume, &g_musicXTrack2Fade,
     &g_musicXTrack2PreFadeSavedVolume, &g_musicXTrack2FadeToVolume, &g_musicXTrack2FadeRemainingFrames},
    {&g_musicXTrack3SeqPlayer, &g_musicXTrack3Seq, &g_musicXTrack3SeqData, kTrack23Bytes - kTrack2Bytes,
     &g_musicXTrack3CurrentTrackNum, &g_musicXTrack3Volume, &g_musicXTrack3Fade,
     &g_musicXTrack3PreFadeSavedVolume, &g_musicXTrack3FadeToVolume, &g_musicXTrack3FadeRemainingFrames},
};

// The acquire load pairs with the release store at the end of musicSeqPlayerInit: a caller that
// sees 1 also sees the finished players and buffers.
bool audioOff() {
    return g_sndBootswitchSound != 0 || s_started.load(std::memory_order_acquire) == 0;
}

u8* cartPtr(u32 off) {
    return reinterpret_cast<u8*>(static_cast<uintptr_t>(kCartBase + off));
}

void* heapAlloc(s32 bytes) {
    return alHeapAlloc(&g_musicHeap, 1, bytes);
}

// Returns the first bank of the file, or nullptr if there is no room, the conversion fails or the
// file has no bank. The buffer has to fit the converted form, which can be larger than the ctlLen
// bytes on the cartridge.
ALBank* loadBank(u32 ctl, u32 ctlLen, u32 tbl, const char* what) {
    u32 size = romdataAudioBankPcSize(cartPtr(ctl), ctlLen);
    // The cartridge bytes are copied in first: the buffer holds at least all of them.
    size = size != 0 && size < ctlLen ? ctlLen : size;
    u8* buf = size != 0 ? static_cast<u8*>(heapAlloc(static_cast<s32>(size))) : nullptr;
    if (buf == nullptr) {
        sysLogPrintf(LOG_ERROR, "music: no room for the %s bank (%u bytes)", what, size);
        return nullptr;
    }
    romCopy(buf, cartPtr(ctl), ctlLen);
    romdataFixupAudioBank(buf, ctlLen, size);
    auto* file = reinterpret_cast<ALBankFile*>(buf);
    if (file->revision != AL_BANK_VERSION) {
        // The conversion refused it (and said why): its offsets must not be linked.
        sysLogPrintf(LOG_ERROR, "music: the %s bank could not be converted", what);
        return nullptr;
    }
    // Turns the file's offsets into pointers, with samples addressed in the cartridge at tbl, so
    // it must run after the conversion and once only.
    alBnkfNew(file, cartPtr(tbl));
    return file->bankCount > 0 ? file->bankArray[0] : nullptr;
}

// Also turns away the -1 that stands for no track, which leads trackPlay to its fallback.
bool seqValid(s32 track) {
    return g_musicSeqTable != nullptr && track >= 0 && track < g_musicSeqTable->seqCount &&
           g_musicSeqTable->seqArray[track].address > 0xFFFF;
}

// Looks up the loudness by the current track number, so that number must be stored before this is
// called.
void setPlayerVolume(const Track& t) {
    alCSPSetVol(*t.player, musicPlayerVolume(t.current->load(kRelaxed), t.volume->load(kRelaxed)));
}

// Waits for the player to report stopped; bounded, and not at all once the audio thread has
// ended (nothing would stop it then).
void waitStopped(ALCSPlayer* p) {
    if (portDetermEnabled()) {
        // The fixed-tick mode runs the audio only when asked: a frame at a time until the player
        // has stopped, as many as the console's wait would have seen.
        for (int n = 0; n < kStopWaitFrames && alCSPGetState(p) != AL_STOPPED && portDetermAudioStep(); n++) {
        }
        return;
    }
    const auto until = std::chrono::steady_clock::now() + kStopWait;
    while (alCSPGetState(p) != AL_STOPPED && amThreadRunning() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Inflates sequence `track` into the track's buffer; false when it does not fit.
bool loadSeq(const Track& t, s32 track) {
    const WendALSeqData& d = g_musicSeqTable->seqArray[track];
    // Both sizes are rounded up to 16 after widening to 32 bits, so a length of 65535 becomes
    // 65536 instead of wrapping to 0.
    const u32 c = (static_cast<u32>(d.len) + 15) & 0x1FFF0;
    const u32 u = (static_cast<u32>(d.uncompressed_len) + 15) & 0x1FFF0;
    // The second test keeps src from landing before the start of the buffer.
    if (u + kSeqHeader > t.dataBytes || c > u + kSeqHeader) {
        sysLogPrintf(LOG_ERROR, "music: sequence %d (%u bytes) does not fit its track's %u-byte buffer",
                     track, u + kSeqHeader, t.dataBytes);
        return false;
    }
    u8* buf = *t.data;
    // The compressed bytes go to the end of the used area and inflate towards the front of the
    // same buffer. For lengths 1000 and 3000, c is 1008 and u is 3008, so src is buf + 2064 and
    // the input ends at 3072; the 64 extra bytes delay the point where output reaches unread
    // input.
    u8* src = buf + u + kSeqHeader - c;
    romCopy(src, reinterpret_cast<void*>(static_cast<uintptr_t>(d.address)), c);
    const u32 produced = decompressdata(src, buf, nullptr);
    // The reader keeps to the bytes the table gives and the inflate wrote, whichever is fewer.
    u32 len = d.uncompressed_len;
    if (produced < len) {
        sysLogPrintf(LOG_ERROR, "music: sequence %d inflated to %u bytes of its %u; playing those", track,
                     produced, len);
        len = produced;
    }
    // Must precede alCSeqNew, which reads the sequence header from buf.
    romdataFixupCseq(buf, len);
    alCSeqNew(t.seq, buf, len);
    alCSPSetSeq(*t.player, t.seq);
    return true;
}

void trackPlay(Track& t, s32 track) {
    if (audioOff()) {
        return;
    }
    ALCSPlayer* p = *t.player;
    for (int attempt = 0; attempt < 2; attempt++) {
        if (t.current->load(kRelaxed) != 0) {
            t.fade->store(0, kRelaxed);
            if (alCSPGetState(p) == AL_PLAYING) {
                alCSPStop(p);
            }
        }
        t.current->store(track, kRelaxed);
        // The old sequence is read from the buffer that loadSeq is about to overwrite, so the
        // player has to stop first.
        waitStopped(p);
        if (!seqValid(track)) {
            // Track 1 stands in for a missing track, once.
            if (attempt == 0 && track != 1) {
                track = 1;
                continue;
            }
            t.current->store(0, kRelaxed);
            return;
        }
        if (!loadSeq(t, track)) {
            t.current->store(0, kRelaxed);
            return;
        }
        // current already names the new sequence, so its loudness is used with the volume set
        // beforehand.
        setPlayerVolume(t);
        alCSPPlay(p);
        return;
    }
}

// Asks the player to stop but does not wait for it; the wait is left to the next trackPlay, which
// needs the buffer.
void trackStop(Track& t) {
    if (audioOff()) {
        return;
    }
    t.fade->store(0, kRelaxed);
    if (t.current->load(kRelaxed) != 0 && alCSPGetState(*t.player) == AL_PLAYING) {
        alCSPStop(*t.player);
    }
    t.current->store(0, kRelaxed);
}

// The volume is kept for later sequences as well. A running fade is not cancelled and continues
// from this value, so callers that want it to last clear the fade themselves.
void trackApplyVol(Track& t, u16 volume) {
    if (audioOff()) {
        return;
    }
    t.volume->store(volume, kRelaxed);
    setPlayerVolume(t);
}

// Makes the track volume the loudness of the current sequence, which later volumes are multiplied
// by. The range test matches the table's 65 entries.
void trackSaveDefault(Track& t) {
    if (audioOff()) {
        return;
    }
    const s32 current = t.current->load(kRelaxed);
    if (current >= 0 && current < 65) {
        g_musicDefaultTrackVolume[current] = static_cast<s16>(t.volume->load(kRelaxed));
    }
}

// One step is one musicFadeTick, so half a second at 60 ticks is 30 steps. Fractions are dropped,
// and a very short time can give 0 steps.
s32 fadeSteps(f32 seconds) {
    return static_cast<s32>(seconds * static_cast<f32>(g_region.ticksPerSecond));
}

void trackFadeOut(Track& t, f32 seconds) {
    // A repeated request is ignored; starting over would save the half-faded volume as the one to
    // return to.
    if (audioOff() || t.fade->load(kRelaxed) == FADESTATE_FADING_OUT) {
        return;
    }
    t.saved->store(t.volume->load(kRelaxed), kRelaxed);
    t.fadeTo->store(0, kRelaxed);
    t.remaining->store(fadeSteps(seconds), kRelaxed);
    t.fade->store(FADESTATE_FADING_OUT, kRelaxed);
}

void trackFadeIn(Track& t, f32 seconds, u16 volume) {
    if (audioOff() || t.fade->load(kRelaxed) == FADESTATE_FADING_IN) {
        return;
    }
    // Restarts the sequence the player already holds, since a completed fade-out has stopped it.
    // Nothing is loaded here, and the fade rises from the present track volume.
    alCSPPlay(*t.player);
    // 0xFFFF asks for the volume saved by the last fade-out. That value serves once, as it is
    // cleared right after.
    t.fadeTo->store(static_cast<s16>(volume == 0xFFFF ? t.saved->load(kRelaxed) : volume), kRelaxed);
    t.saved->store(0, kRelaxed);
    t.remaining->store(fadeSteps(seconds), kRelaxed);
    t.fade->store(FADESTATE_FADING_IN, kRelaxed);
}

// Moves the volume by the remaining distance divided by the remaining steps. From 1000 to 0 in 3
// steps it goes to 667, 334 and 0: the last step covers the whole rest, so rounding never misses
// the target.
void trackFadeStep(Track& t) {
    if (t.fade->load(kRelaxed) == FADESTATE_FADE_NONE) {
        return;
    }
    const s32 remaining = t.remaining->load(kRelaxed);
    const s32 vol = t.volume->load(kRelaxed);
    const s32 target = static_cast<u16>(t.fadeTo->load(kRelaxed));
    // A zero-length fade leaves the volume as it is and ends.
    const s32 v = remaining > 0
                      ? vol + static_cast<s32>(static_cast<f32>(target - vol) / static_cast<f32>(remaining))
                      : vol;
    t.volume->store(static_cast<u16>(v), kRelaxed);
    setPlayerVolume(t);
    if (remaining - 1 <= 0) {
        // Reaching silence stops the player, so a faded-out track takes no more voices; a fade to
        // any other level leaves it playing.
        if (static_cast<u16>(v) == 0) {
            alCSPStop(*t.player);
        }
        t.remaining->store(0, kRelaxed);
        t.fade->store(FADESTATE_FADE_NONE, kRelaxed);
    } else {
        t.remaining->store(remaining - 1, kRelaxed);
    }
}

} // namespace

const MusicRomLayout& musicRomLayout(void) {
    return g_region.pal ? kLayoutPal : kLayoutJpn;
}

s32 musicAudioStarted(void) {
    return s_started.load(std::memory_order_acquire);
}

// Multiplies two values in which 0x8000 would be full scale: loudness 0x6665 at volume 0x7FFF
// gives 26213 * 32767 >> 15 = 26212. A number outside the table gives 0, silence.
s16 musicPlayerVolume(s32 trackNum, u16 volume) {
    const s32 loud = trackNum >= 0 && trackNum < 65 ? g_musicDefaultTrackVolume[trackNum] : 0;
    return static_cast<s16>((loud * static_cast<s32>(volume)) >> 15);
}

// Builds everything in order: heap, banks, sequence table, buffers, synthesizer, players, and last
// the thread. Any failure returns before s_started is set, so the game goes on with music calls
// that do nothing.
void musicSeqPlayerInit(void) {
    if (g_sndBootswitchSound) {
        return;
    }
    const MusicRomLayout& L = musicRomLayout();
    u8* heapMem = static_cast<u8*>(mempAllocBytesInBank(MUSIC_HEAP_SIZE, MEMPOOL_PERMANENT));
    if (heapMem == nullptr) {
        sysLogPrintf(LOG_ERROR, "music: no memory for the audio heap; the game runs without audio");
        return;
    }
    std::memset(heapMem, 0, MUSIC_HEAP_SIZE);
    alHeapInit(&g_musicHeap, heapMem, MUSIC_HEAP_SIZE);

    g_musicSfxBufferPtr = loadBank(L.sfxCtl, L.sfxCtlLen, L.sfxTbl, "sound-effect");
    g_musicInstrumentBufferPtr = loadBank(L.instCtl, L.instCtlLen, L.instTbl, "instrument");

    // The first 16 bytes are read only to learn seqCount, which decides how large the real table
    // is.
    auto* head = static_cast<u8*>(heapAlloc(16));
    if (head != nullptr) {
        romCopy(head, cartPtr(L.seqTable), 16);
        romdataFixupMusicSeqTable(head, 16);
        const u16 count = reinterpret_cast<WendALSeqBankFile*>(head)->seqCount;
        // A 4-byte header plus 8 bytes an entry: 63 sequences take 508 bytes, and the copy below
        // rounds that up to 512.
        const s32 bytes = count * 8 + 4;
        g_musicSeqTable = static_cast<WendALSeqBankFile*>(heapAlloc(bytes));
        if (g_musicSeqTable != nullptr) {
            const u32 copy = (static_cast<u32>(bytes) + 15) & ~15u;
            romCopy(g_musicSeqTable, cartPtr(L.seqTable), copy);
            romdataFixupMusicSeqTable(reinterpret_cast<u8*>(g_musicSeqTable), copy);
            for (s32 i = 0; i < g_musicSeqTable->seqCount; i++) {
                // The entries count from the start of the table; adding its cartridge address
                // gives what loadSeq hands to romCopy.
                g_musicSeqTable->seqArray[i].address += kCartBase + L.seqTable;
            }
        }
    }
    g_musicXTrack1SeqData = static_cast<u8*>(heapAlloc(kTrack1Bytes));
    g_musicXTrack2SeqData = static_cast<u8*>(heapAlloc(kTrack23Bytes));
    g_musicXTrack3SeqData = g_musicXTrack2SeqData != nullptr ? g_musicXTrack2SeqData + kTrack2Bytes : nullptr;
    for (s32 i = 0; i < 63; i++) {
        const bool listed = g_musicSeqTable != nullptr && i < g_musicSeqTable->seqCount;
        const u16 len = listed ? g_musicSeqTable->seqArray[i].uncompressed_len : 0;
        g_musicTrackLength[i] = static_cast<u16>(len + (len & 1));
        g_musicTrackCompressedLength[i] = listed ? g_musicSeqTable->seqArray[i].len : 0;
    }
    // One test covers all the allocations above, before anything that uses them is created.
    if (g_musicSfxBufferPtr == nullptr || g_musicInstrumentBufferPtr == nullptr ||
        g_musicSeqTable == nullptr || g_musicXTrack1SeqData == nullptr || g_musicXTrack2SeqData == nullptr) {
        sysLogPrintf(LOG_ERROR, "music: audio start-up failed; the game runs without audio");
        return;
    }

    // The fetch routine and the output rate are left empty here because amCreateAudioManager fills
    // them in. It has to run before the players are made, as they attach themselves to the
    // synthesizer it builds.
    ALSynConfig c{};
    c.maxVVoices = 0;
    c.maxPVoices = 24;
    c.maxUpdates = 128;
    c.dmaproc = nullptr;
    c.heap = &g_musicHeap;
    c.outputRate = 0;
    c.fxType = AL_FX_CUSTOM;
    amCreateAudioManager(&c);

    // Each player gets 16 voices, 64 events and 16 channels, without oscillator callbacks, so the
    // three can together ask for more than the synthesizer's 24 physical voices.
    ALSeqpConfig pc{16, 64, 16, 0, &g_musicHeap, nullptr, nullptr, nullptr};
    for (Track& t : s_tracks) {
        *t.player = static_cast<ALCSPlayer*>(heapAlloc(sizeof(ALCSPlayer)));
        if (*t.player == nullptr) {
            sysLogPrintf(LOG_ERROR, "music: no room for the sequence players; the game runs without audio");
            return;
        }
        alCSPNew(*t.player, &pc);
        alSeqpSetBank(*t.player, g_musicInstrumentBufferPtr);
    }
    ALSeqpSfxConfig sc{64, 64, 8, &g_musicHeap};
    sndNewPlayerInit(&sc);
    sysLogPrintf(LOG_INFO, "music: audio heap %d bytes left",
                 g_musicHeap.len - static_cast<s32>(g_musicHeap.cur - g_musicHeap.base));
    // Set only once all players exist, with release order so that other threads see them complete.
    s_started.store(1, std::memory_order_release);
    amStartAudioThread();
}

// Advances each track by one fade step. Fade lengths come out right only if this is called
// ticksPerSecond times a second.
void musicFadeTick(void) {
    if (audioOff()) {
        return;
    }
    for (Track& t : s_tracks) {
        trackFadeStep(t);
    }
}

// clang-format off
void musicTrack1Play(s32 track) { trackPlay(s_tracks[0], track); }
void musicTrack2Play(s32 track) { trackPlay(s_tracks[1], track); }
void musicTrack3Play(s32 track) { trackPlay(s_tracks[2], track); }
void musicTrack1Stop(void) { trackStop(s_tracks[0]); }
void musicTrack2Stop(void) { trackStop(s_tracks[1]); }
void musicTrack3Stop(void) { trackStop(s_tracks[2]); }
// The track volume before the sequence's loudness is applied, so it can differ from what the
// player was given.
u16 musicTrack1GetVolume(void) { return g_musicXTrack1Volume.load(kRelaxed); }
u16 musicTrack2GetVolume(void) { return g_musicXTrack2Volume.load(kRelaxed); }
u16 musicTrack3GetVolume(void) { return g_musicXTrack3Volume.load(kRelaxed); }
void musicTrack1ApplySeqpVol(u16 volume) { trackApplyVol(s_tracks[0], volume); }
void musicTrack2ApplySeqpVol(u16 volume) { trackApplyVol(s_tracks[1], volume); }
void musicTrack3ApplySeqpVol(u16 volume) { trackApplyVol(s_tracks[2], volume); }
void musicTrack1SaveCurrentVolumeAsTrackDefault(void) { trackSaveDefault(s_tracks[0]); }
void musicTrack2SaveCurrentVolumeAsTrackDefault(void) { trackSaveDefault(s_tracks[1]); }
void musicTrack3SaveCurrentVolumeAsTrackDefault(void) { trackSaveDefault(s_tracks[2]); }
void musicTrack1FadeOut(f32 seconds) { trackFadeOut(s_tracks[0], seconds); }
void musicTrack2FadeOut(f32 seconds) { trackFadeOut(s_tracks[1], seconds); }
void musicTrack3FadeOut(f32 seconds) { trackFadeOut(s_tracks[2], seconds); }
void musicTrack1FadeIn(f32 seconds, u16 volume) { trackFadeIn(s_tracks[0], seconds, volume); }
void musicTrack2FadeIn(f32 seconds, u16 volume) { trackFadeIn(s_tracks[1], seconds, volume); }
void musicTrack3FadeIn(f32 seconds, u16 volume) { trackFadeIn(s_tracks[2], seconds, volume); }
// clang-format on
