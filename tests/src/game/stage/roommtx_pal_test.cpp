// The room transform pool of the PAL program: 100 slots.
#include "roommtx_cases.h"

TEST(RoomMtxPal, SlotsPerOriginAgingAndAFullPool) {
    roommtxtest::everyCase(100);
}
