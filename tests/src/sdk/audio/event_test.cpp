// Delta-time event queues: ordering, the end value, flushing and dropped posts.
#include "sdk/audio/event.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tempdir.h"

namespace {

// Drives a delta-time event queue through posts, takes and flushes, then compares what is still
// linked in it. The wrapper owns both the queue and its item storage, so each test starts from a
// fresh queue. A post gives its time from now, while contents() reports the stored time, which
// counts from the item before; the expected lists are therefore differences, not the posted
// values.
struct Queue {
    ALEventListItem items[8];
    ALEventQueue q;
    // n must not exceed 8, the size of items; a smaller n makes the queue fill up sooner.
    explicit Queue(int n = 8) { alEvtqNew(&q, items, n); }
    void post(s16 type, ALMicroTime delta) {
        ALEvent e{};
        e.type = type;
        alEvtqPostEvent(&q, &e, delta);
    }
    // (type, delta) of the queued items in order.
    std::vector<std::pair<int, int>> contents() const {
        std::vector<std::pair<int, int>> out;
        for (ALLink* n = q.allocList.next; n != nullptr; n = n->next) {
            // The cast from link to item holds only while the link sits at the start of
            // ALEventListItem.
            auto* it = reinterpret_cast<ALEventListItem*>(n);
            out.push_back({it->evt.type, it->delta});
        }
        return out;
    }
};

using Items = std::vector<std::pair<int, int>>;

TEST(EventQueue, PostsKeepTimeOrderAndEqualTimesKeepPostingOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<s16, ALMicroTime>> posts;
        Items expect;
    } cases[] = {
        {"100 50 100", {{1, 100}, {2, 50}, {3, 100}}, {{2, 50}, {1, 50}, {3, 0}}},
        {"end into empty", {{1, AL_EVTQ_END}}, {{1, 0}}},
        {"end after others", {{1, 30}, {2, AL_EVTQ_END}, {3, 10}}, {{3, 10}, {1, 20}, {2, 0}}},
        {"zero first", {{1, 0}, {2, 0}}, {{1, 0}, {2, 0}}},
        {"before the head", {{1, 40}, {2, 10}}, {{2, 10}, {1, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Queue q;
        for (auto [type, delta] : c.posts) {
            q.post(type, delta);
        }
        // Posts at 100, 50 and 100 sort to 50, 100, 100 and are stored as 50, 50, 0.
        EXPECT_EQ(q.contents(), c.expect);
    }
}

TEST(EventQueue, NextEventTakesTheHeadAndReportsEmpty) {
    Queue q;
    q.post(4, 100);
    q.post(5, 150);
    ALEvent e{};
    EXPECT_EQ(alEvtqNextEvent(&q.q, &e), 100);
    EXPECT_EQ(e.type, 4);
    EXPECT_EQ(alEvtqNextEvent(&q.q, &e), 50);
    EXPECT_EQ(e.type, 5);
    EXPECT_EQ(alEvtqNextEvent(&q.q, &e), 0);
    // Type -1 is what marks an empty queue, since a return of 0 is also a valid delta.
    EXPECT_EQ(e.type, -1);
    // The items went back to the free list: eight more posts fit.
    for (int i = 0; i < 8; i++) {
        q.post(1, i);
    }
    EXPECT_EQ(q.contents().size(), 8u);
}

TEST(EventQueue, FlushTypeKeepsTheOtherEventsTimes) {
    Queue q;
    q.post(1, 10); // absolute 10
    q.post(2, 25); // 25
    q.post(2, 40); // 40
    q.post(3, 70); // 70
    // Item 3 is stored as 70 - 40 = 30 and takes over the 15 + 15 of the two removed items, giving
    // 60.
    alEvtqFlushType(&q.q, 2);
    EXPECT_EQ(q.contents(), (Items{{1, 10}, {3, 60}}));
    alEvtqFlushType(&q.q, 1);
    EXPECT_EQ(q.contents(), (Items{{3, 70}}));
    alEvtqFlushType(&q.q, 3); // the last one: nothing after it to take its time
    EXPECT_TRUE(q.contents().empty());
}

TEST(EventQueue, FlushEmptiesIntoTheFreeList) {
    Queue q(3);
    q.post(1, 1);
    q.post(2, 2);
    q.post(3, 3);
    alEvtqFlush(&q.q);
    EXPECT_TRUE(q.contents().empty());
    q.post(1, 1);
    q.post(2, 2);
    q.post(3, 3);
    EXPECT_EQ(q.contents().size(), 3u);
}

TEST(EventQueue, FullQueueDropsThePostAndTracesIt) {
    tst::TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("QF_AUDIOTRACE", "1", 1);
    Queue q(2);
    q.post(1, 10);
    q.post(2, 20);
    int state = 0;
    ALEvent e{};
    e.type = 7;
    e.msg.words[0] = &state;
    // A delta of 5 would sort ahead of the head, so an accepted post would show up first and
    // shorten the delta after it.
    alEvtqPostEvent(&q.q, &e, 5);
    EXPECT_EQ(q.contents(), (Items{{1, 10}, {2, 10}}));
    char expect[256];
    snprintf(expect, sizeof expect, "[EVTQ-DROP] evtq=%p type=7 state=%p delta=5\n", static_cast<void*>(&q.q),
             static_cast<void*>(&state));
    EXPECT_EQ(tst::readFile(dir.file("audiotrace.log")), expect);
    ASSERT_EQ(chdir(old), 0);
}

} // namespace
