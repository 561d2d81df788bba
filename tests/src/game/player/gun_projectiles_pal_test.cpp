// Launches of thrown items and projectiles, the loaded rocket and the keyframe editor (PAL).
#include "gun_projectiles_cases.h"
