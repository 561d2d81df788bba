// The bank end follows the memory layout; it is decided once per process, so each row runs in
// a child of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "kernel/dram.h"
#include "kernel/tlbmanage.h"

namespace {

int s_hdOn = 0;
int fakeHdOn() {
    return s_hdOn;
}

} // namespace

TEST(TlbmanageDeathTest, BankEndFollowsTheLayout) {
    struct Case {
        const char* env; // null: unset
        int hdOn;
        u32 bankEnd;
    };
    const Case cases[] = {
        {nullptr, 0, 0x70700000},
        {nullptr, 1, 0x70F00000},
        {"0", 1, 0x70700000},
        {"1", 0, 0x70F00000},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                if (c.env != nullptr) {
                    setenv("QF_BIGDRAM", c.env, 1);
                } else {
                    unsetenv("QF_BIGDRAM");
                }
                s_hdOn = c.hdOn;
                dramSetHdQueryForTest(fakeHdOn);
                const u32 first = tlbmanageGetTlbAllocatedBlock();
                s_hdOn = !c.hdOn; // later changes do not move the banks
                _exit(first == c.bankEnd && tlbmanageGetTlbAllocatedBlock() == c.bankEnd ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << "QF_BIGDRAM=" << (c.env ? c.env : "(unset)") << " hd=" << c.hdOn;
    }
}
