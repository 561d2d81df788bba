// Launches of thrown items and projectiles, the loaded rocket and the keyframe editor (JP).
#include "gun_projectiles_cases.h"
