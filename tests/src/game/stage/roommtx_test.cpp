// The room transform pool of the JP program: 300 slots.
#include "roommtx_cases.h"

TEST(RoomMtx, SlotsPerOriginAgingAndAFullPool) {
    roommtxtest::everyCase(300);
}
