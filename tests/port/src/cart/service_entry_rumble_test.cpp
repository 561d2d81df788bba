// The rumble path with an input layer that answers: which controllers can rumble, the probe
// bits, and what starting and stopping a motor asks of the input layer.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "PR/os_pi.h"
#include "cart/service_entry.h"

namespace {
std::vector<std::tuple<int, f32, f32>> s_rumbles;
} // namespace

// The input layer's side: controllers 1 and 3 can rumble; every request is recorded.
int inputRumbleSupported(int controller) {
    return controller == 1 || controller == 3;
}
void inputRumble(int controller, f32 strength, f32 seconds) {
    s_rumbles.emplace_back(controller, strength, seconds);
}

namespace {

TEST(ServiceEntryRumble, TheProbeBitsNameTheControllersThatCanRumble) {
    u8 bits = 0xFF;
    EXPECT_EQ(osPfsIsPlug(nullptr, &bits), 0);
    EXPECT_EQ(bits, 0x0A);
    OSPfs pfs = {};
    const struct {
        s32 channel;
        s32 want;
    } cases[] = {{0, PFS_ERR_NOPACK},
                 {1, PFS_ERR_DEVICE},
                 {2, PFS_ERR_NOPACK},
                 {3, PFS_ERR_DEVICE},
                 {4, PFS_ERR_NOPACK}};
    for (const auto& c : cases) {
        EXPECT_EQ(osPfsInit(nullptr, &pfs, c.channel), c.want) << c.channel;
    }
}

TEST(ServiceEntryRumble, AMotorStartsAndStopsOnItsOwnChannel) {
    OSMesgQueue mq;
    OSPfs pfs = {};
    EXPECT_EQ(osMotorInit(&mq, &pfs, 0), 1) << "controller 0 cannot rumble";
    EXPECT_EQ(pfs.queue, nullptr);
    ASSERT_EQ(osMotorInit(&mq, &pfs, 3), 0);
    EXPECT_EQ(pfs.queue, &mq);
    EXPECT_EQ(pfs.channel, 3);
    EXPECT_EQ(pfs.activebank, 255);

    s_rumbles.clear();
    EXPECT_EQ(osMotorStart(&pfs), 0);
    EXPECT_EQ(osMotorStop(&pfs), 0);
    const std::vector<std::tuple<int, f32, f32>> want = {{3, 1.0f, 5.0f}, {3, 0.0f, 0.0f}};
    EXPECT_EQ(s_rumbles, want);

    // A record for a channel outside the four asks nothing of the input layer.
    pfs.channel = 9;
    s_rumbles.clear();
    EXPECT_EQ(osMotorStart(&pfs), 0);
    EXPECT_TRUE(s_rumbles.empty());
}

} // namespace
