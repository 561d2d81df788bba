// The blood masks of the death screen and the gun-barrel sequence: their frames are data this
// program does not carry, so none is given and the blood ends at once with an empty mask.
#include "game/player/blood.h"

extern const std::array<u8, kBloodImageBytes> die_blood_image_1 = {};
extern const u32 g_BloodImageLength = 0;
