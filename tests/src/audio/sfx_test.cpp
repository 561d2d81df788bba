// The sound-effect player in simulated time: a synthesizer over a fake sample fetch, frames
// made with alAudioFrame, bank sounds built by hand whose key maps script chains, delays,
// retrigger, slots and loops.
#include "audio/sfx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"

namespace {

struct SoundSpec {
    u8 next = 0;       // index of the following sound (low 8 bits)
    u8 delay = 0;      // start delay / retrigger period in 33,333 µs units
    u8 slot = 0;       // volume slot
    u8 flags = 0;      // key-map flags (16 retrigger, 32 pitch slide)
    bool loop = false; // decay time -1
    bool adpcmEndless = false;
    s32 decayUs = 3000000;
    s32 releaseUs = 20000;
    u8 samplePan = 64;
};

class SfxPlayer : public testing::Test {
  protected:
    tst::AudioTestHeap heap{1 << 21};
    tst::FakeSampleRom rom;
    ALGlobals g{};
    s16* out = nullptr;
    ALBankAlt_s* bank = nullptr;
    u32 rawBase = 0;
    u32 adpcmBase = 0;
    ALADPCMBook* book = nullptr;
    s64 samples = 0; // samples made so far

    void SetUp() override {
        mixerInit();
        g_sndBootswitchSound = 0;
        ALSynConfig c{};
        // The game's configuration: 24 voices, 128 update records; 64 states, 64 events and
        // 8 sounds below.
        c.maxPVoices = 24;
        c.maxUpdates = 128;
        c.dmaproc = tst::FakeSampleRom::dmaNew();
        c.heap = heap.heap();
        c.outputRate = 22050;
        alInit(&g, &c);
        out = static_cast<s16*>(alHeapAlloc(heap.heap(), 1, 4 * 800));
        std::vector<s16> wave(800);
        for (size_t i = 0; i < wave.size(); i++) {
            wave[i] = static_cast<s16>((i % 40) * 500 - 10000);
        }
        rawBase = rom.placeSamples(wave);
        adpcmBase = rom.place(std::vector<u8>(9 * 64, 0));
        book = static_cast<ALADPCMBook*>(alHeapAlloc(heap.heap(), 1, 8 + 2 * 16 * 2));
        book->order = 2;
        book->npredictors = 1;
        ALSeqpSfxConfig sc{64, 64, 8, heap.heap()};
        sndNewPlayerInit(&sc);
    }
    void TearDown() override { alClose(&g); }

    template <typename T> T* alloc() { return static_cast<T*>(alHeapAlloc(heap.heap(), 1, sizeof(T))); }

    ALSound* makeSound(const SoundSpec& s) {
        auto* env = alloc<ALEnvelope>();
        *env = ALEnvelope{1000, s.loop ? -1 : s.decayUs, s.releaseUs, 127, 100};
        auto* km = alloc<ALKeyMap>();
        *km = ALKeyMap{s.next, s.delay, static_cast<u8>(s.slot & 0x3F), static_cast<u8>(s.flags), 60, 0};
        auto* w = alloc<ALWaveTable>();
        std::memset(w, 0, sizeof *w);
        if (s.adpcmEndless) {
            auto* loop = alloc<ALADPCMloop>();
            std::memset(loop, 0, sizeof *loop);
            *loop = ALADPCMloop{0, 64 * 16, 0xFFFFFFFFu, {}};
            w->base = reinterpret_cast<u8*>(uintptr_t{adpcmBase});
            w->len = 9 * 64;
            w->type = AL_ADPCM_WAVE;
            w->waveInfo.adpcmWave.loop = loop;
            w->waveInfo.adpcmWave.book = book;
        } else {
            auto* loop = alloc<ALRawLoop>();
            *loop = ALRawLoop{0, 800, 0xFFFFFFFFu};
            w->base = reinterpret_cast<u8*>(uintptr_t{rawBase});
            w->len = 1600;
            w->type = AL_RAW16_WAVE;
            w->waveInfo.rawWave.loop = loop;
        }
        w->flags = 1;
        auto* snd = alloc<ALSound>();
        *snd = ALSound{env, km, w, s.samplePan, 127, 0};
        return snd;
    }

    // A bank whose first instrument holds these sounds (index 1 is specs[0]).
    void makeBank(const std::vector<SoundSpec>& specs) {
        auto* inst = static_cast<ALInstrument*>(
            alHeapAlloc(heap.heap(), 1, static_cast<s32>(sizeof(ALInstrument) + 8 * specs.size())));
        std::memset(inst, 0, sizeof(ALInstrument));
        inst->soundCount = static_cast<s16>(specs.size());
        for (size_t i = 0; i < specs.size(); i++) {
            inst->soundArray[i] = makeSound(specs[i]);
        }
        auto* b = alloc<ALBank>();
        std::memset(b, 0, sizeof *b);
        b->instCount = 1;
        b->instArray[0] = inst;
        bank = reinterpret_cast<ALBankAlt_s*>(b);
    }

    // Frames of 16 samples until `us` microseconds of output have been made since the start.
    void runUntil(s64 us) {
        while (samples * 1000000 / 22050 < us) {
            s32 len = 0;
            alAudioFrame(nullptr, &len, out, 16);
            samples += 16;
        }
    }
    s64 nowUs() const { return samples * 1000000 / 22050; }
    // Frames of 16 samples until `done` holds (at most `limitUs` more); the time reached.
    template <typename F> s64 runUntilTrue(F done, s64 limitUs) {
        const s64 end = nowUs() + limitUs;
        while (!done() && nowUs() < end) {
            runUntil(nowUs() + 1);
        }
        return nowUs();
    }
    // Requests from the game take effect at the player's next wake-up, at most 33,000 µs on.
    static constexpr s64 kWake = 34000;

    // The times (µs from the player's last wake-up) of the queued events of `type` for `s`.
    std::vector<s32> queued(s16 type, ALSoundState* s) {
        std::vector<s32> times;
        s32 t = 0;
        for (ALLink* l = g_sndPlayer.evtq.allocList.next; l != nullptr; l = l->next) {
            auto* item = reinterpret_cast<ALEventListItem*>(l);
            t += item->delta;
            if (item->evt.type == type && item->evt.msg.words[0] == s) {
                times.push_back(t);
            }
        }
        return times;
    }

    // Fills the queue with events of no sound far ahead, leaving only the wake-up's item free.
    void fillQueue() {
        ALEvent filler{};
        filler.type = AL_SNDP_PAN_EVT;
        while (g_sndPlayer.evtq.freeList.next != nullptr && g_sndPlayer.evtq.freeList.next->next != nullptr) {
            alEvtqPostEvent(&g_sndPlayer.evtq, &filler, 100000000);
        }
    }
    // Takes the events fillQueue added out again.
    void drainQueue() {
        ALLink* node = g_sndPlayer.evtq.allocList.next;
        while (node != nullptr) {
            ALLink* next = node->next;
            auto* item = reinterpret_cast<ALEventListItem*>(node);
            if (item->evt.msg.words[0] == nullptr && item->evt.type == AL_SNDP_PAN_EVT) {
                if (next != nullptr) {
                    reinterpret_cast<ALEventListItem*>(next)->delta += item->delta;
                }
                alUnlink(node);
                alLink(node, &g_sndPlayer.evtq.freeList);
            }
            node = next;
        }
    }
    struct Pools {
        s16 states = 0;
        s32 voices = 0, evtqUsed = 0, pvAlloc = 0;
    };
    Pools pools() {
        Pools p;
        s16 free = 0;
        sndCountAllocList(&p.states, &free);
        s32 max = 0, pvFree = 0, pvLame = 0;
        sndD322PoolSummary(&p.voices, &max, &p.evtqUsed, &pvFree, &pvLame, &p.pvAlloc);
        return p;
    }
};

TEST_F(SfxPlayer, IndexZeroAndSilentBootPlayNothing) {
    makeBank({SoundSpec{}});
    ALSoundState* slot = reinterpret_cast<ALSoundState*>(0x1234);
    EXPECT_EQ(sndPlaySfx(bank, 0, &slot), nullptr);
    EXPECT_EQ(slot, reinterpret_cast<ALSoundState*>(0x1234)); // untouched
    g_sndBootswitchSound = 1;
    EXPECT_EQ(sndPlaySfx(bank, 1, &slot), nullptr);
    EXPECT_EQ(slot, reinterpret_cast<ALSoundState*>(0x1234));
    g_sndBootswitchSound = 0;
    // An index past the instrument's sounds: null, slot not written.
    EXPECT_EQ(sndPlaySfx(bank, 2, &slot), nullptr);
    EXPECT_EQ(slot, reinterpret_cast<ALSoundState*>(0x1234));
    EXPECT_EQ(sndGetPlayingState(nullptr), 0);
}

TEST_F(SfxPlayer, StartDelayIsTheKeyMapsUnitsPlusOneMicrosecond) {
    struct Case {
        u8 delay;
        s32 at;
    };
    // p = velocityMax × 33,333; the play event lies p + 1 µs ahead.
    for (const Case c : {Case{0, 1}, Case{3, 100000}, Case{1, 33334}}) {
        SoundSpec s;
        s.delay = c.delay;
        makeBank({s});
        ALSoundState* slot = nullptr;
        ALSoundState* h = sndPlaySfx(bank, 1, &slot);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(slot, h);
        EXPECT_EQ(queued(AL_SNDP_PLAY_EVT, h), std::vector<s32>{c.at}) << int(c.delay);
        EXPECT_EQ(h->playingState, SOUND_STATE_INIT);
        EXPECT_EQ(h->unk3e, SOUND_FLAG_FINAL_IN_SEQUENCE);
        sndDeactivate(h);
        runUntil(nowUs() + 40000);
        EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(SfxPlayer, SoundStartsAtItsTimeWithItsStartValues) {
    SoundSpec s;
    s.delay = 3;
    makeBank({s});
    ALSoundState* slot = nullptr;
    ALSoundState* h = sndPlaySfx(bank, 1, &slot);
    // Posted before the first frame: the player's clock and the output's start together.
    runUntil(99000);
    EXPECT_EQ(h->playingState, SOUND_STATE_INIT);
    runUntil(101000);
    EXPECT_EQ(h->playingState, SOUND_STATE_PLAYING);
    EXPECT_EQ(g_sndAllocatedVoicesCount, 1);
    EXPECT_EQ(h->priority, 0x40);
    EXPECT_EQ(h->pan, 64);
    EXPECT_EQ(h->vol, 0x7FFF);
    EXPECT_FLOAT_EQ(h->pitch_28, 1.0f);
}

TEST_F(SfxPlayer, ChainOfThreeReturnsTheThirdAndStopsReachOnlyLoopingMembers) {
    SoundSpec a, b, c;
    a.next = 2;
    b.next = 3;
    b.loop = true;
    c.delay = 1;
    for (SoundSpec* x : {&a, &b, &c}) {
        x->releaseUs = 200000;
    }
    makeBank({a, b, c});
    ALSoundState* slot = nullptr;
    ALSoundState* h = sndPlaySfx(bank, 1, &slot);
    ASSERT_EQ(h, slot);
    ALSoundState* second = reinterpret_cast<ALSoundState*>(h->link.next);
    ALSoundState* first = reinterpret_cast<ALSoundState*>(second->link.next);
    EXPECT_EQ(h->sound, bank->instArray[0]->soundArray[2]);
    EXPECT_EQ(first->sound, bank->instArray[0]->soundArray[0]);
    EXPECT_EQ(first->unk3e & SOUND_FLAG_FINAL_IN_SEQUENCE, 0);
    EXPECT_EQ(second->unk3e, SOUND_FLAG_LOOPED);
    EXPECT_EQ(second->priority, 0x41);
    // Each starts its own delay + 1 µs after the call.
    EXPECT_EQ(queued(AL_SNDP_PLAY_EVT, first), std::vector<s32>{1});
    EXPECT_EQ(queued(AL_SNDP_PLAY_EVT, h), std::vector<s32>{33334});

    runUntil(40000);
    for (ALSoundState* s : {first, second, h}) {
        ASSERT_EQ(s->playingState, SOUND_STATE_PLAYING);
    }
    // A stop: the handle releases, the looping second as 4096, the first plays on.
    sndCreatePostEvent(h, AL_SNDP_STOP_EVT, 0);
    runUntil(nowUs() + kWake);
    EXPECT_EQ(h->playingState, SOUND_STATE_STOPPING);
    EXPECT_EQ(second->playingState, SOUND_STATE_STOPPING);
    EXPECT_EQ(first->playingState, SOUND_STATE_PLAYING);
    runUntil(nowUs() + 200000);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(first->playingState, SOUND_STATE_PLAYING);
}

TEST_F(SfxPlayer, DeactivateReleasesTheWholeChain) {
    SoundSpec a, b, c;
    a.next = 2;
    b.next = 3;
    for (SoundSpec* x : {&a, &b, &c}) {
        x->releaseUs = 200000;
    }
    makeBank({a, b, c});
    ALSoundState* slot = nullptr;
    ALSoundState* h = sndPlaySfx(bank, 1, &slot);
    runUntil(5000);
    sndDeactivate(h);
    runUntil(nowUs() + kWake);
    s16 allocated = 0, free = 0;
    for (ALLink* l = D_800243E4.next; l != nullptr; l = l->next) {
        EXPECT_EQ(reinterpret_cast<ALSoundState*>(l)->playingState, SOUND_STATE_STOPPING);
    }
    runUntil(nowUs() + 200000);
    sndCountAllocList(&allocated, &free);
    EXPECT_EQ(allocated, 0);
    EXPECT_EQ(free, 64);
    EXPECT_EQ(g_sndAllocatedVoicesCount, 0);
}

TEST_F(SfxPlayer, RetriggerRestartsTheChainEveryPeriodUntilDeactivated) {
    SoundSpec r;
    r.delay = 2; // period 66,666 µs: a new chain every 66,667 µs
    r.flags = SOUND_FLAG_RETRIGGER;
    makeBank({r});
    ALSoundState* slot = nullptr;
    ALSoundState* h = sndPlaySfx(bank, 1, &slot);
    EXPECT_EQ(h->unk3e, SOUND_FLAG_FINAL_IN_SEQUENCE | SOUND_FLAG_RETRIGGER);
    EXPECT_EQ(queued(AL_SNDP_PLAY_EVT, h), std::vector<s32>{1});
    EXPECT_EQ(queued(AL_SNDP_PLAY_SFX_EVT, h), std::vector<s32>{66667});
    runUntil(66000);
    EXPECT_EQ(slot, h);
    runUntil(67500);
    ALSoundState* second = slot;
    EXPECT_NE(second, h);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->unk3e & SOUND_FLAG_RETRIGGER, 0);
    runUntil(2 * 66667 + 1500);
    EXPECT_NE(slot, second);
    ALSoundState* third = slot;
    sndDeactivate(third);
    runUntil(nowUs() + kWake + 30000);
    EXPECT_EQ(slot, nullptr);
    // No further chain: the two earlier sounds play out on their own.
    s16 allocated = 0, free = 0;
    sndCountAllocList(&allocated, &free);
    EXPECT_EQ(allocated, 2);
    runUntil(nowUs() + 3 * 66667);
    EXPECT_EQ(slot, nullptr);
    sndCountAllocList(&allocated, &free);
    EXPECT_EQ(allocated, 2);
}

TEST_F(SfxPlayer, NinthSoundWaitsTwiceThenPreemptsTheOldest) {
    makeBank({SoundSpec{}});
    ALSoundState* slots[9] = {};
    for (int i = 0; i < 8; i++) {
        sndPlaySfx(bank, 1, &slots[i]);
    }
    runUntil(2000);
    ASSERT_EQ(g_sndAllocatedVoicesCount, 8);
    ALSoundState* oldest = slots[0];
    runUntil(5000);
    sndPlaySfx(bank, 1, &slots[8]);
    ALSoundState* ninth = slots[8];
    // First try at the next wake-up: no voice under the limit of 8.
    const s64 t1 = runUntilTrue([&] { return ninth->playingState == SOUND_STATE_WAIT_VOICE; }, kWake);
    ASSERT_EQ(ninth->playingState, SOUND_STATE_WAIT_VOICE);
    EXPECT_EQ(ninth->unk38, 1);
    runUntil(t1 + 33333 - 1500);
    EXPECT_EQ(ninth->unk38, 1);
    runUntil(t1 + 33333 + 800);
    EXPECT_EQ(ninth->unk38, 0);
    EXPECT_EQ(oldest->playingState, SOUND_STATE_PLAYING);
    // The third try preempts the oldest; 1,001 µs later the ninth takes its voice.
    const s64 t3 = runUntilTrue([&] { return oldest->playingState == SOUND_STATE_PREEMPT; }, 33333 + 1500);
    ASSERT_EQ(oldest->playingState, SOUND_STATE_PREEMPT);
    EXPECT_NEAR(static_cast<double>(t3), static_cast<double>(t1 + 2 * 33333), 1500.0);
    EXPECT_EQ(ninth->playingState, SOUND_STATE_WAIT_VOICE);
    const s64 t4 = runUntilTrue([&] { return ninth->playingState == SOUND_STATE_PLAYING; }, 5000);
    EXPECT_EQ(ninth->playingState, SOUND_STATE_PLAYING);
    EXPECT_NEAR(static_cast<double>(t4 - t3), 1001.0, 800.0);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(g_sndAllocatedVoicesCount, 8);
}

TEST_F(SfxPlayer, NinthOrdinarySoundIsDroppedWhenEveryVoiceLoopsButANinthLoopWaits) {
    SoundSpec loop;
    loop.loop = true;
    makeBank({loop, SoundSpec{}});
    ALSoundState* slots[10] = {};
    for (int i = 0; i < 8; i++) {
        sndPlaySfx(bank, 1, &slots[i]);
    }
    runUntil(2000);
    ASSERT_EQ(g_sndAllocatedVoicesCount, 8);
    sndPlaySfx(bank, 2, &slots[8]);
    sndPlaySfx(bank, 1, &slots[9]);
    ALSoundState* waiting = slots[9];
    ASSERT_NE(slots[8], nullptr);
    runUntil(nowUs() + kWake + 2 * 33333 + 3000);
    EXPECT_EQ(slots[8], nullptr); // dropped after two waits and the scan
    EXPECT_EQ(waiting->playingState, SOUND_STATE_WAIT_VOICE);
    EXPECT_LT(waiting->unk38, 0); // it kept waiting past its tries
    sndDeactivate(slots[3]);
    runUntil(nowUs() + kWake + 33333 + 30000);
    EXPECT_EQ(waiting->playingState, SOUND_STATE_PLAYING);
}

TEST_F(SfxPlayer, OwnerlessEndlessAdpcmLoopExpiresAfterTwoAndAHalfSeconds) {
    SoundSpec s;
    s.loop = true;
    s.adpcmEndless = true;
    makeBank({s});
    ALSoundState* owned = nullptr;
    ALSoundState* ownerless = sndPlaySfx(bank, 1, nullptr);
    sndPlaySfx(bank, 1, &owned);
    const s64 start = 0;
    runUntil(start + 1999000);
    EXPECT_EQ(ownerless->playingState, SOUND_STATE_PLAYING);
    runUntil(start + 2001000);
    EXPECT_EQ(ownerless->playingState, SOUND_STATE_STOPPING);
    runUntil(start + 2499000);
    EXPECT_EQ(ownerless->playingState, SOUND_STATE_STOPPING);
    runUntil(start + 2502000);
    EXPECT_EQ(ownerless->playingState, SOUND_STATE_NONE);
    EXPECT_EQ(owned->playingState, SOUND_STATE_PLAYING);
}

TEST_F(SfxPlayer, SlotVolumeReLevelsOnlyItsSounds) {
    SoundSpec s3, s1;
    s3.slot = 3;
    s1.slot = 1;
    makeBank({s3, s1});
    ALSoundState* a = nullptr;
    ALSoundState* b = nullptr;
    sndPlaySfx(bank, 1, &a);
    sndPlaySfx(bank, 2, &b);
    runUntil(2000);
    g_sndSfxVolumeScale = 0.5f;
    sndSetSfxSlotVolume(3, 0x4000);
    EXPECT_EQ(sndGetSfxSlotNaturalVolume(3), 0x4000);
    EXPECT_EQ(g_sndSfxSlotVolume[3], 0x2000);
    EXPECT_EQ(queued(AL_SNDP_RELEASE_EVT, a), std::vector<s32>{0});
    EXPECT_TRUE(queued(AL_SNDP_RELEASE_EVT, b).empty());

    // The scale applies slot 0's natural volume to all seven slots.
    sndSetSfxSlotVolume(0, 0x6000);
    sndSetScalerApplyVolumeAllSfxSlot(0.25f);
    for (u8 i = 0; i < 7; i++) {
        EXPECT_EQ(sndGetSfxSlotNaturalVolume(i), 0x6000) << int(i);
        EXPECT_EQ(g_sndSfxSlotVolume[i], 0x1800) << int(i);
    }
    EXPECT_EQ(sndGetSfxSlotFirstNaturalVolume(), 0x6000);
}

TEST_F(SfxPlayer, ASaturatedQueueNeitherHangsNorLosesTheWakeUp) {
    makeBank({SoundSpec{}});
    ALSoundState* h = sndPlaySfx(bank, 1, nullptr);
    for (int i = 0; i < 200; i++) {
        sndCreatePostEvent(h, AL_SNDP_PAN_EVT, i % 128);
    }
    s32 count, max, used, pvFree, pvLame, pvAlloc;
    sndD322PoolSummary(&count, &max, &used, &pvFree, &pvLame, &pvAlloc);
    EXPECT_EQ(used, 63); // one item stays free for the player's wake-up
    runUntil(200000);
    // The player still wakes: a later sound starts and ends.
    ALSoundState* later = nullptr;
    sndPlaySfx(bank, 1, &later);
    runUntil(nowUs() + kWake);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->playingState, SOUND_STATE_PLAYING);
    sndD322PoolSummary(&count, &max, &used, &pvFree, &pvLame, &pvAlloc);
    EXPECT_EQ(max, 8);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(pvFree + pvLame + pvAlloc, 24);
    EXPECT_EQ(pvAlloc, 2);
}

TEST_F(SfxPlayer, EffectValuesReachTheVoicesMixer) {
    // A looping sound (its level stays the attack level, 127) and one request.
    // Pan index: state pan + sample pan - 64, held to 0..127. Reverb send k: (key map's low
    // four bits + fxMix) × 8, held to 127; dry cos(k π/254), wet cos((127 - k) π/254), × 32767
    // rounded. Volume: slot × (vol × 127 × level / 16129) / 32767 - 1, the mixer keeping its
    // square >> 15.
    struct Case {
        const char* what;
        u8 samplePan, reverbBits;
        s16 type;
        s32 arg;
        s16 pan, dry, wet, volume;
    };
    const Case cases[] = {
        {"start", 64, 0, 0, 0, 64, 32767, 0, 32764},
        {"start with a send of 2", 64, 2, 0, 0, 64, 32127, 6442, 32764},
        {"send 2 + 3", 64, 2, AL_SNDP_FX_EVT, 3, 64, 28838, 15558, 32764},
        {"send held to 127", 64, 0, AL_SNDP_FX_EVT, 20, 64, 0, 32767, 32764},
        {"pan 30", 64, 0, AL_SNDP_PAN_EVT, 30, 30, 32767, 0, 32764},
        {"pan held to 127", 100, 0, AL_SNDP_PAN_EVT, 100, 127, 32767, 0, 32764},
        {"pan held to 0", 20, 0, AL_SNDP_PAN_EVT, 10, 0, 32767, 0, 32764},
        {"start pan held to 0", 0, 0, 0, 0, 0, 32767, 0, 32764},
        // At the decay level 100: 0x7FFF × (0x4000 × 127 × 100 / 16129) / 32767 - 1 = 12899.
        {"volume 0x4000", 64, 0, AL_SNDP_VOL_EVT, 0x4000, 64, 32767, 0, 5077},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSpec sound;
        sound.loop = true;
        sound.samplePan = c.samplePan;
        sound.flags = c.reverbBits;
        makeBank({sound});
        ALSoundState* slot = nullptr;
        ALSoundState* h = sndPlaySfx(bank, 1, &slot);
        runUntilTrue([&] { return h->playingState == SOUND_STATE_PLAYING; }, kWake);
        ASSERT_EQ(h->playingState, SOUND_STATE_PLAYING);
        if (c.type != 0) {
            sndCreatePostEvent(h, c.type, c.arg);
        }
        runUntil(nowUs() + kWake + 2000);
        ASSERT_NE(h->voice.pvoice, nullptr);
        const ALEnvMixer& e = h->voice.pvoice->envmixer;
        EXPECT_EQ(e.pan, c.pan);
        EXPECT_EQ(e.dryamt, c.dry);
        EXPECT_EQ(e.wetamt, c.wet);
        EXPECT_EQ(e.volume, c.volume);
        sndDeactivate(h);
        runUntil(nowUs() + kWake + 30000);
        ASSERT_EQ(slot, nullptr);
    }
}

TEST_F(SfxPlayer, DeactivatingManyLiveLoopsEndsEveryOne) {
    // Past 8 voices each waiting loop keeps a retry queued; the deactivations that no longer
    // fit the queue must still reach their sounds.
    SoundSpec loop;
    loop.loop = true;
    makeBank({loop});
    for (int n : {36, 64}) {
        SCOPED_TRACE(n);
        std::vector<ALSoundState*> slots(static_cast<size_t>(n));
        for (ALSoundState*& slot : slots) {
            ASSERT_NE(sndPlaySfx(bank, 1, &slot), nullptr);
        }
        runUntil(nowUs() + 100000);
        Pools before = pools();
        ASSERT_EQ(before.states, n);
        ASSERT_EQ(before.voices, 8);
        EXPECT_GE(before.evtqUsed, n - 9); // a retry each, but for the one taken next
        sndDeactivateAllSfxByFlag_1();
        runUntil(nowUs() + 2000000);
        const Pools after = pools();
        EXPECT_EQ(after.states, 0);
        EXPECT_EQ(after.voices, 0);
        EXPECT_EQ(after.pvAlloc, 0);
        EXPECT_LE(after.evtqUsed, 1);
        for (ALSoundState* slot : slots) {
            EXPECT_EQ(slot, nullptr);
        }
    }
}

TEST_F(SfxPlayer, StopsThatFindTheQueueFullStillReleaseOverTheReleaseTime) {
    struct Case {
        const char* how;
        void (*stop)(ALSoundState*);
    };
    const Case cases[] = {
        {"deactivate", [](ALSoundState* h) { sndDeactivate(h); }},
        {"stop", [](ALSoundState* h) { sndCreatePostEvent(h, AL_SNDP_STOP_EVT, 0); }},
    };
    SoundSpec s;
    s.loop = true;
    s.releaseUs = 200000;
    makeBank({s});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ALSoundState* slot = nullptr;
        ALSoundState* h = sndPlaySfx(bank, 1, &slot);
        runUntilTrue([&] { return h->playingState == SOUND_STATE_PLAYING; }, kWake);
        ASSERT_EQ(h->playingState, SOUND_STATE_PLAYING);
        fillQueue();
        c.stop(h);
        // Carried out at the next wake-up; its end event, again without room, is kept too.
        const s64 t0 = runUntilTrue([&] { return h->playingState == SOUND_STATE_STOPPING; }, kWake);
        ASSERT_EQ(h->playingState, SOUND_STATE_STOPPING);
        runUntil(t0 + 200000 - 2000);
        EXPECT_EQ(h->playingState, SOUND_STATE_STOPPING); // the release is not cut short
        runUntil(t0 + 200000 + kWake);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(pools().voices, 0);
        EXPECT_EQ(pools().pvAlloc, 0);
        EXPECT_LE(pools().evtqUsed, 63); // the wake-up's item stayed free
        drainQueue();
    }
}

TEST_F(SfxPlayer, TheClockRunsOnPastItsWrap) {
    // The player's clock (µs) wraps after about 35 minutes 47 seconds of play; the delays of
    // a start, a decay, a kept end and an expiry hold across it.
    SoundSpec delayed;
    delayed.delay = 3;
    delayed.decayUs = 60000;
    SoundSpec endless;
    endless.loop = true;
    endless.adpcmEndless = true;
    makeBank({delayed, endless});
    g_sndPlayer.curTime = 0x7FFFFFFF - 50000;
    ALSoundState* slot = nullptr;
    ALSoundState* h = sndPlaySfx(bank, 1, &slot);
    ALSoundState* ownerless = sndPlaySfx(bank, 2, nullptr);
    runUntil(99000);
    EXPECT_EQ(h->playingState, SOUND_STATE_INIT);
    runUntil(101000);
    EXPECT_EQ(h->playingState, SOUND_STATE_PLAYING);
    EXPECT_LT(g_sndPlayer.curTime, 0); // wrapped
    fillQueue();
    // Decay ends at about 161 ms; the release's end (20 ms) finds no room and is kept.
    runUntil(161000 + 20000 + kWake);
    EXPECT_EQ(slot, nullptr);
    drainQueue();
    runUntil(2001000);
    EXPECT_EQ(ownerless->playingState, SOUND_STATE_STOPPING);
    runUntil(2502000);
    EXPECT_EQ(ownerless->playingState, SOUND_STATE_NONE);
}

} // namespace
