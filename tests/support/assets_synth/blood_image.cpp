// The synthetic twin of the blood masks: frames of the kit's encoder, each lighting the upper
// half of its rows, which the texture turns into the view's left half.
#include "../blood_rle.h"
#include "game/player/blood.h"

namespace {
constexpr auto kFrames = tst::upperHalfBloodFrames<kBloodImageBytes>();
}

extern const std::array<u8, kBloodImageBytes> die_blood_image_1 = kFrames.bytes;
extern const u32 g_BloodImageLength = kFrames.length;
