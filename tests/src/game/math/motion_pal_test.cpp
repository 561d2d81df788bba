// The PAL program's tumble: 1.2 times the NTSC turn per tick, the same launch and gravity.
#include <gtest/gtest.h>

#include <cmath>

#include "base/random.h"
#include "euler_reference.h"
#include "game/math/motion.h"

// Seeds the generator, records six raw draws, then seeds it again with the same number so that the
// launch consumes those draws in the same order and its results can be recomputed.
TEST(MotionPal, TumbleRangeIsOnePointTwoTimesWider) {
    randomSetSeed(99);
    u32 r[6];
    for (u32& v : r) {
        v = randomGetNext();
    }
    randomSetSeed(99);
    coord3d vel;
    Mtxf spin;
    sub_GAME_7F057C14(&vel, &spin);
    EXPECT_NEAR(vel.y, r[1] / 4294967296.0 * 1.6666666 * 4, 1e-6);
    double a[3];
    for (int i = 0; i < 3; i++) {
        // A draw of 0 gives -1.2 * pi / 32, about -0.118 radians, and a draw of 2^31 gives no
        // turn.
        a[i] = r[3 + i] / 4294967296.0 * 2 * M_PI * 1.2 * 0.03125 - 1.2 * M_PI / 32;
    }
    ref::M3 want = ref::euler(a[0], a[1], a[2]);
    for (int c = 0; c < 3; c++) {
        for (int row = 0; row < 3; row++) {
            EXPECT_NEAR(spin.m[c][row], want.m[c][row], 1e-6) << c << row;
        }
    }

    f32 y = 0, vy = 0;
    sub_GAME_7F057D44(&y, &vy, 2);
    EXPECT_NEAR(y, -0.5555556, 1e-6);
}
