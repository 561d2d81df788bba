// Event queues between two threads: the game thread posts while the audio thread takes; the
// interrupt lock keeps each event whole and the queue in posting order.
#include "sdk/audio/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EventQueueThreads, PostsFromOneThreadAreTakenInOrderByAnother) {
    static ALEventListItem items[64];
    ALEventQueue q;
    alEvtqNew(&q, items, 64);
    constexpr int kEvents = 20000;
    std::atomic<bool> done{false};
    std::thread game([&] {
        for (int i = 1; i <= kEvents; i++) {
            ALEvent e{};
            e.type = AL_SEQ_MIDI_EVT;
            e.msg.midi.ticks = i;
            e.msg.midi.duration = static_cast<u32>(i) * 3u;
            alEvtqPostEvent(&q, &e, 0); // a post meeting a full queue is dropped
            if ((i & 15) == 0) {
                std::this_thread::yield();
            }
        }
        done.store(true);
    });
    int taken = 0;
    s32 last = 0;
    bool ordered = true, whole = true;
    while (true) {
        bool finished = done.load();
        ALEvent e{};
        alEvtqNextEvent(&q, &e);
        if (e.type == -1) {
            if (finished) {
                break;
            }
            std::this_thread::yield();
            continue;
        }
        ordered = ordered && e.msg.midi.ticks > last;
        whole = whole && e.msg.midi.duration == static_cast<u32>(e.msg.midi.ticks) * 3u;
        last = e.msg.midi.ticks;
        taken++;
    }
    game.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(whole);
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, kEvents);
}

} // namespace
