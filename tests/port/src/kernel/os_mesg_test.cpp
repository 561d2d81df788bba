// Console message queues and events on host mutexes and conditions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "wait.h"

using tst::waitFor;

namespace {

// Exercises queues and events with small integers carried as message pointers. Single-threaded
// tests compare results, order and validCount with what a plain list would hold; the blocking
// tests use host threads and wait until kernelTestQueueWaiters sees a thread inside the call
// before they let it go on. The tests share a few static queues and create them anew at their
// start. Queue slots, event bindings and the first-block log last for the whole process, so tests
// that count slots or need an unbound event depend on a fresh one.
OSMesg M(uintptr_t v) {
    return reinterpret_cast<OSMesg>(v);
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

// Queues are bound for the rest of the process, so every queue of these tests is static.
OSMesgQueue s_q[8];
// 64 slots per queue are more than any capacity used with these buffers.
OSMesg s_buf[8][64];

TEST(MesgQueue, NonBlockingCallsKeepTheConsoleResultsAndOrderAcrossTheWrap) {
    // Small capacities make the ring wrap many times within 600 steps.
    const s32 capacities[] = {1, 2, 3, 5, 8};
    for (size_t c = 0; c < sizeof capacities / sizeof capacities[0]; ++c) {
        const s32 cap = capacities[c];
        OSMesgQueue* mq = &s_q[c];
        osCreateMesgQueue(mq, s_buf[c], cap);
        // Holds what the queue should contain, oldest message at the front.
        std::deque<uintptr_t> model;
        // A fixed seed per capacity repeats the same steps in every run, so a failing step number
        // can be reproduced.
        u32 lcg = 12345u + static_cast<u32>(cap);
        // Starts at 1 so that no message equals the null that an empty queue returns.
        uintptr_t next = 1;
        for (int step = 0; step < 600; ++step) {
            lcg = lcg * 1103515245u + 12345u;
            // Taken from the upper bits, since the low bits of such a generator repeat quickly. Of
            // the seven values four add a message and three take one, so the queue is often full.
            const int op = static_cast<int>((lcg >> 16) % 7);
            // Read before the call, because it decides what the call has to return.
            const bool full = static_cast<s32>(model.size()) >= cap;
            SCOPED_TRACE("capacity " + std::to_string(cap) + " step " + std::to_string(step) + " op " +
                         std::to_string(op));
            switch (op) {
            case 0:
            case 1: {
                // The number is used up even when the send is refused, so a refused message that
                // turned up later would not match the model.
                const uintptr_t v = next++;
                EXPECT_EQ(osSendMesg(mq, M(v), OS_MESG_NOBLOCK), full ? -1 : 0);
                if (!full) {
                    model.push_back(v);
                }
                break;
            }
            case 2: {
                const uintptr_t v = next++;
                EXPECT_EQ(osJamMesg(mq, M(v), OS_MESG_NOBLOCK), full ? -1 : 0);
                if (!full) {
                    // A jam goes in front of the oldest message and is the next one received.
                    model.push_front(v);
                }
                break;
            }
            case 3:
            case 4: {
                // A marker no step can send, as the numbers stay at 600 or below.
                OSMesg got = M(0xDEAD);
                const s32 rc = osRecvMesg(mq, &got, OS_MESG_NOBLOCK);
                if (model.empty()) {
                    EXPECT_EQ(rc, -1);
                    EXPECT_EQ(got, M(0xDEAD)) << "an empty receive leaves the variable untouched";
                } else {
                    EXPECT_EQ(rc, 0);
                    EXPECT_EQ(got, M(model.front()));
                    model.pop_front();
                }
                break;
            }
            case 5: {
                const uintptr_t v = next++;
                osEnqueueMesg(mq, M(v)); // dropped silently when full
                if (!full) {
                    model.push_back(v);
                }
                break;
            }
            default: {
                // Looking at the last message removes nothing, so the dequeue after it must still
                // return the oldest.
                EXPECT_EQ(osMesgQueueLast(mq), model.empty() ? nullptr : M(model.back()));
                EXPECT_EQ(osDequeueMesg(mq), model.empty() ? nullptr : M(model.front()));
                if (!model.empty()) {
                    model.pop_front();
                }
                break;
            }
            }
            // Stops at the first difference; every later step would only repeat it.
            ASSERT_EQ(mq->validCount, static_cast<s32>(model.size()));
        }
    }
}

TEST(MesgQueue, ReceiveWithoutAVariableStillTakesTheMessage) {
    OSMesgQueue* mq = &s_q[0];
    osCreateMesgQueue(mq, s_buf[0], 2);
    osSendMesg(mq, M(1), OS_MESG_NOBLOCK);
    osSendMesg(mq, M(2), OS_MESG_NOBLOCK);
    EXPECT_EQ(osRecvMesg(mq, nullptr, OS_MESG_NOBLOCK), 0);
    OSMesg got = nullptr;
    // One message is left, so the blocking call returns at once.
    EXPECT_EQ(osRecvMesg(mq, &got, OS_MESG_BLOCK), 0);
    EXPECT_EQ(got, M(2));
}

TEST(MesgQueue, BlockingSendAndJamWaitForAFreeSlot) {
    for (int jam = 0; jam < 2; ++jam) {
        OSMesgQueue* mq = &s_q[jam];
        osCreateMesgQueue(mq, s_buf[jam], 1);
        ASSERT_EQ(osSendMesg(mq, M(1), OS_MESG_NOBLOCK), 0);
        // Refused, so 9 must not appear in the receives below.
        EXPECT_EQ(osSendMesg(mq, M(9), OS_MESG_NOBLOCK), -1);
        std::atomic<int> done{0};
        std::thread sender([&] {
            const s32 rc = jam ? osJamMesg(mq, M(2), OS_MESG_BLOCK) : osSendMesg(mq, M(2), OS_MESG_BLOCK);
            EXPECT_EQ(rc, 0);
            done.store(1);
        });
        // The sender is now known to wait inside the call. Without this the receive below could
        // free the slot first, and nothing would have blocked.
        ASSERT_TRUE(waitFor([&] { return kernelTestQueueWaiters(mq) == 1; }));
        EXPECT_EQ(done.load(), 0);
        OSMesg got = nullptr;
        EXPECT_EQ(osRecvMesg(mq, &got, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(got, M(1));
        sender.join();
        EXPECT_EQ(osRecvMesg(mq, &got, OS_MESG_BLOCK), 0);
        EXPECT_EQ(got, M(2));
    }
}

TEST(MesgQueue, FirstBlockingReceiveOfEachQueueIsLoggedOnce) {
    OSMesgQueue* a = &s_q[0];
    OSMesgQueue* b = &s_q[1];
    osCreateMesgQueue(a, s_buf[0], 4);
    osCreateMesgQueue(b, s_buf[1], 4);
    testing::internal::CaptureStderr();
    // Three blocks on one queue and one on another: the log is kept per queue, not once for the
    // process.
    for (OSMesgQueue* mq : {a, a, a, b}) {
        OSMesg got = nullptr;
        std::thread receiver([&] { EXPECT_EQ(osRecvMesg(mq, &got, OS_MESG_BLOCK), 0); });
        // The receiver has to be waiting before the send; finding a message already there, it
        // would not block.
        ASSERT_TRUE(waitFor([&] { return kernelTestQueueWaiters(mq) == 1; }));
        osSendMesg(mq, M(7), OS_MESG_NOBLOCK);
        receiver.join();
        EXPECT_EQ(got, M(7));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    char tagA[64];
    char tagB[64];
    snprintf(tagA, sizeof tagA, "first block on mq=%p from ", static_cast<void*>(a));
    snprintf(tagB, sizeof tagB, "first block on mq=%p from ", static_cast<void*>(b));
    EXPECT_EQ(countOf(err, tagA), 1) << err;
    EXPECT_EQ(countOf(err, tagB), 1) << err;
    EXPECT_TRUE(std::regex_search(
        err, std::regex(R"(\[NOTE \] first block on mq=0x[0-9a-f]+ from 0x[0-9a-f]+ \(rel 0x[0-9a-f]+\))")))
        << err;
}

// Senders and receivers share one condition per queue: every message must still arrive, in
// order per sender, with many of both waiting at once on a small queue.
TEST(MesgQueue, ManySendersAndReceiversOnASmallQueueLoseNothing) {
    OSMesgQueue* mq = &s_q[2];
    osCreateMesgQueue(mq, s_buf[2], 2);
    constexpr int kSenders = 4;
    constexpr int kReceivers = 4;
    constexpr int kPerSender = 2000;
    std::vector<std::thread> threads;
    std::atomic<long long> sum{0};
    std::atomic<int> orderErrors{0};
    for (int s = 0; s < kSenders; ++s) {
        threads.emplace_back([=] {
            for (int i = 1; i <= kPerSender; ++i) {
                // The sender sits above bit 20 and the sequence number below: message 5 of sender
                // 3 is 0x300005. 2000 fits easily into the 20 bits.
                osSendMesg(mq, M(static_cast<uintptr_t>(s) << 20 | static_cast<uintptr_t>(i)), OS_MESG_BLOCK);
            }
        });
    }
    // 4 * 2000 / 4 = 2000 each. The receivers take exactly as many as are sent, so none is left
    // waiting at the end.
    constexpr int kPerReceiver = kSenders * kPerSender / kReceivers;
    for (int r = 0; r < kReceivers; ++r) {
        threads.emplace_back([&] {
            // Kept per receiver: each one sees only part of a sender's messages, so gaps are
            // normal, but the numbers must rise. Sequences start at 1, above the initial 0.
            int last[kSenders] = {};
            for (int i = 0; i < kPerReceiver; ++i) {
                OSMesg m = nullptr;
                osRecvMesg(mq, &m, OS_MESG_BLOCK);
                const uintptr_t v = reinterpret_cast<uintptr_t>(m);
                const int s = static_cast<int>(v >> 20);
                const int seq = static_cast<int>(v & 0xFFFFF);
                if (seq <= last[s]) {
                    orderErrors++;
                }
                last[s] = seq;
                sum += seq;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // 1 + ... + 2000 is 2001000 for each sender, 8004000 for four. A lost or doubled message would
    // normally shift the sum.
    EXPECT_EQ(sum.load(), static_cast<long long>(kSenders) * kPerSender * (kPerSender + 1) / 2);
    EXPECT_EQ(orderErrors.load(), 0);
    EXPECT_EQ(mq->validCount, 0);
}

TEST(MesgQueue, TheSixtyFifthQueueIsFatal) {
    static OSMesgQueue queues[65];
    static OSMesg bufs[65][1];
    // The line printed after 64 queues is part of the expected output, so running out of slots any
    // earlier fails the test. The child inherits the queues already bound in this process, so
    // there must be none.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 64; ++i) {
                osCreateMesgQueue(&queues[i], bufs[i], 1);
            }
            fprintf(stderr, "64 queues bound\n");
            osCreateMesgQueue(&queues[64], bufs[64], 1);
        },
        "64 queues bound\n\\[FATAL\\] portQueueGet: out of port queue slots");
}

TEST(Events, ForcedPostKeepsTheNewestMessage) {
    // The capacity is 2: with 1 and 2 held, the post drops 1 and appends 99; with a free slot
    // nothing is dropped.
    const struct {
        std::vector<uintptr_t> held;
        std::vector<uintptr_t> after;
    } cases[] = {
        {{}, {99}},
        {{1}, {1, 99}},
        {{1, 2}, {2, 99}},
    };
    testing::internal::CaptureStderr();
    int i = 0;
    for (const auto& c : cases) {
        OSMesgQueue* mq = &s_q[i];
        osCreateMesgQueue(mq, s_buf[i], 2);
        ++i;
        for (uintptr_t v : c.held) {
            osSendMesg(mq, M(v), OS_MESG_NOBLOCK);
        }
        // Binds the same event again in each round; the post must reach the queue bound last.
        osSetEventMesg(OS_EVENT_SP, mq, M(99));
        portPostEventForce(OS_EVENT_SP);
        std::vector<uintptr_t> got;
        OSMesg m;
        while (osRecvMesg(mq, &m, OS_MESG_NOBLOCK) == 0) {
            got.push_back(reinterpret_cast<uintptr_t>(m));
        }
        EXPECT_EQ(got, c.after);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a dropped oldest message is not logged";
}

TEST(Events, UnboundAndOutOfRangeEventsAreIgnored) {
    OSMesgQueue* mq = &s_q[0];
    osCreateMesgQueue(mq, s_buf[0], 4);
    // The first number past the valid events; the next call uses the largest, which would be -1 as
    // a signed index.
    osSetEventMesg(16, mq, M(1));
    osSetEventMesg(0xFFFFFFFFu, mq, M(1));
    portPostEventForce(16);
    portPostEventForce(OS_EVENT_DP); // never bound
    EXPECT_EQ(mq->validCount, 0);
    osSetEventMesg(OS_EVENT_DP, mq, M(668));
    portPostEventForce(OS_EVENT_DP);
    // A post does not use up the binding, so the second one queues the same message again.
    portPostEventForce(OS_EVENT_DP);
    EXPECT_EQ(mq->validCount, 2);
    EXPECT_EQ(osMesgQueueLast(mq), M(668));
}

TEST(Events, AnEventThatCannotBeQueuedIsLoggedAsLost) {
    OSMesgQueue* mq = &s_q[0];
    // With no slots at all, dropping the oldest message cannot make room, so the post has to fail.
    osCreateMesgQueue(mq, s_buf[0], 0);
    osSetEventMesg(OS_EVENT_DP, mq, M(668));
    testing::internal::CaptureStderr();
    portPostEventForce(OS_EVENT_DP);
    const std::string err = testing::internal::GetCapturedStderr();
    char want[96];
    snprintf(want, sizeof want, "[ERROR] D134: task-done event 9 lost (mq=%p full)\n",
             static_cast<void*>(mq));
    EXPECT_EQ(err, want);
}

} // namespace
