#pragma once
// Stand-in for the mission result's custom-difficulty modifiers: the sliders are at their boot
// value 1.0, which is also what every difficulty but the hardest reads.
#include "types.h"

f32 get_vex_health_mod(void);
