// The sound-effect player's trace lines with QF_AUDIOTRACE set: one sound started, played and
// deactivated, and a null deactivation, as they land in "audiotrace.log".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "tempdir.h"

namespace {

// The test works inside a temporary directory because the log is opened by its bare name. It
// builds a one-sound bank by hand, runs audio frames around the deactivation, then looks for the
// expected fragments in the log in order.
TEST(SfxTrace, StartPlayAndStopWriteTheirLines) {
    tst::TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("QF_AUDIOTRACE", "1", 1);

    mixerInit();
    tst::AudioTestHeap heap(1 << 20);
    tst::FakeSampleRom rom;
    ALGlobals g{};
    ALSynConfig c{};
    c.maxPVoices = 8;
    c.maxUpdates = 64;
    c.dmaproc = tst::FakeSampleRom::dmaNew();
    c.heap = heap.heap();
    c.outputRate = 22050;
    alInit(&g, &c);
    ALSeqpSfxConfig sc{64, 64, 8, heap.heap()};
    sndNewPlayerInit(&sc);

    auto alloc = [&](size_t n) { return alHeapAlloc(heap.heap(), 1, static_cast<s32>(n)); };
    // The loop spans all 400 samples, and its count of 0xFFFFFFFF shows up in the log as -1.
    auto* loop = static_cast<ALRawLoop*>(alloc(sizeof(ALRawLoop)));
    *loop = ALRawLoop{0, 400, 0xFFFFFFFFu};
    auto* w = static_cast<ALWaveTable*>(alloc(sizeof(ALWaveTable)));
    std::memset(w, 0, sizeof *w);
    // The base is an address in the fake ROM, stored in a pointer field. 400 samples of two bytes
    // each give the length of 800.
    w->base = reinterpret_cast<u8*>(uintptr_t{rom.placeSamples(std::vector<s16>(400, 1000))});
    w->len = 800;
    w->type = AL_RAW16_WAVE;
    w->waveInfo.rawWave.loop = loop;
    // Attack and decay together last 501000 microseconds, so the sound is still decaying when it
    // is deactivated after 145 ms.
    auto* env = static_cast<ALEnvelope*>(alloc(sizeof(ALEnvelope)));
    *env = ALEnvelope{1000, 500000, 20000, 120, 90};
    auto* km = static_cast<ALKeyMap*>(alloc(sizeof(ALKeyMap)));
    *km = ALKeyMap{0, 0, 0, 0, 60, 0};
    auto* snd = static_cast<ALSound*>(alloc(sizeof(ALSound)));
    *snd = ALSound{env, km, w, 64, 127, 0};
    auto* inst = static_cast<ALInstrument*>(alloc(sizeof(ALInstrument)));
    std::memset(inst, 0, sizeof *inst);
    // The bank's only sound sits at array index 0 but is played as number 1, since sound numbers
    // start at one.
    inst->soundCount = 1;
    inst->soundArray[0] = snd;
    auto* bank = static_cast<ALBank*>(alloc(sizeof(ALBank)));
    std::memset(bank, 0, sizeof *bank);
    bank->instCount = 1;
    bank->instArray[0] = inst;

    ALSoundState* slot = nullptr;
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(bank), 1, &slot);
    s16* out = static_cast<s16*>(alloc(4 * 16));
    // 200 frames of 16 samples are 3200 samples, divided by the output rate of 22050.
    for (int i = 0; i < 200; i++) { // 145 ms
        s32 len = 0;
        alAudioFrame(nullptr, &len, out, 16);
    }
    sndDeactivate(slot);
    sndDeactivate(nullptr);
    // The stop is carried out by events handled in later frames. Another 145 ms outlasts the 20 ms
    // release, so the voice's removal gets logged.
    for (int i = 0; i < 200; i++) {
        s32 len = 0;
        alAudioFrame(nullptr, &len, out, 16);
    }
    alClose(&g);

    const std::string log = tst::readFile(dir.file("audiotrace.log"));
    // Going back before the comparisons means a missing line cannot leave later tests in the
    // temporary directory.
    ASSERT_EQ(chdir(cwd), 0);
    // The expected text is cut wherever a pointer is printed, because addresses differ between
    // runs.
    const std::vector<std::string> lines = {
        "[AUDIOTRACE] dumppos=0 sndPlaySfx: bank=",
        "[WAVELOOP] soundIndex=1 wave=",
        " len=800 loop=",
        " start=0 end=400 count=-1\n",
        "[ENVELOPE] soundIndex=1 env=",
        " attack=1000 decay=500000 release=20000 aVol=120 dVol=90\n",
        "[AUDIOTRACE] sndPlaySfx: t=0 soundIndex=1 -> newState=",
        " velMin(next)=0 velMax(period)=0 keyMin=0x00 keyMax=0x00 keyBase=60 detune=0 retrig=0 "
        "deltaLoopUs=0\n",
        "[VOICES] allocated=0 / max=8 evtq=1/64\n",
        "[SLOTWRITE] slot=",
        "[EVT] t=1 type=1 state=",
        "[VOICE+] sound=",
        " flags=5 count=1\n",
        "[AUDIOTRACE] sndDeactivate: state=",
        " (non-null)\n",
        "[AUDIOTRACE] sndDeactivate: state=(nil) (NULL-noop)\n",
        "[EVT] t=",
        " type=1024 state=",
        "[STOP-EVT] type=128 state=",
        " playingState=2 deltaUs=20000\n",
        "[VOICE-] sound=",
        " flags=5 count=0\n",
    };
    // Each search starts where the last match ended, so order matters while other text may lie
    // between fragments.
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t found = log.find(l, at);
        ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << l << "\n" << log;
        at = found + l.size();
    }
}

} // namespace
