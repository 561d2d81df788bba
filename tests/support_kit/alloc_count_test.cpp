// The counting allocator: what a piece of code asks for, held at once, whatever the process
// held before and whatever the allocator keeps resident.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "alloc_count.h"

namespace {

// The sizes are far above any block's rounding, and the bounds allow a few kilobytes of it.
constexpr int64_t kMiB = 1 << 20;

TEST(AllocCount, ThePeakOfTheBlocksHeldAtOnce) {
    struct Case {
        const char* what;
        void (*fn)();
        int64_t atLeast, below;
    };
    const Case cases[] = {
        {"one malloc'd block kept",
         [] {
             static void* kept = std::malloc(3 * kMiB);
             (void)kept;
         },
         3 * kMiB, 3 * kMiB + 65536},
        {"two blocks one after the other: the larger",
         [] {
             std::free(std::malloc(2 * kMiB));
             std::free(std::malloc(5 * kMiB));
         },
         5 * kMiB, 5 * kMiB + 65536},
        {"two blocks held together: their sum",
         [] {
             void* a = std::calloc(1, 2 * kMiB);
             void* b = std::malloc(5 * kMiB);
             std::free(a);
             std::free(b);
         },
         7 * kMiB, 7 * kMiB + 65536},
        {"a block grown by realloc: its last size",
         [] {
             void* p = std::malloc(kMiB);
             p = std::realloc(p, 4 * kMiB);
             std::free(p);
         },
         4 * kMiB, 5 * kMiB + 65536},
        {"new takes its memory from malloc", [] { std::make_unique<std::vector<char>>(6 * kMiB); }, 6 * kMiB,
         6 * kMiB + 65536},
        {"aligned blocks",
         [] {
             void* p = nullptr;
             EXPECT_EQ(posix_memalign(&p, 4096, 2 * kMiB), 0);
             void* q = std::aligned_alloc(4096, 2 * kMiB);
             std::free(p);
             std::free(q);
         },
         4 * kMiB, 4 * kMiB + 65536},
        {"another thread's blocks count too",
         [] { std::thread([] { std::free(std::malloc(3 * kMiB)); }).join(); }, 3 * kMiB, 3 * kMiB + 65536},
        {"nothing asked for", [] {}, 0, 4096},
    };
    for (const Case& c : cases) {
        const int64_t peak = tst::peakAllocated(c.fn);
        EXPECT_GE(peak, c.atLeast) << c.what;
        EXPECT_LT(peak, c.below) << c.what;
    }
}

TEST(AllocCount, BlocksHeldBeforeTheCountDoNotCount) {
    std::vector<char> before(8 * kMiB);
    const int64_t peak = tst::peakAllocated([&] {
        before.clear();
        before.shrink_to_fit(); // freed within: the count goes below its start
        std::free(std::malloc(kMiB));
    });
    EXPECT_EQ(peak, 0);
}

} // namespace
