// Stand-in until the item module is built: ammunition maxima and weapon model buffer sizes.
#include "game/player/weapon_stats.h"

AmmoStats ammo_related[kAmmoTypes] = {};
u32 size_item_buffer[2] = {0x23000, 0x23000};
