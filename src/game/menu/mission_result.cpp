// Stand-in for the mission result's custom-difficulty modifiers.
#include "game/menu/mission_result.h"

f32 get_vex_health_mod(void) {
    return 1.0f;
}
