// Stand-in for the player's damage and explosion ticks: noted only.
#include "game/player/tolvdamage.h"

#include <numbers>

#include "game/player/player.h"

#include "game/stage/standin_trace.h"

void tolvviewPlayerTickDamageAndHealth(void) {
    standinNote("tolvviewPlayerTickDamageAndHealth");
}
void tolvviewPlayerTickExplode(void) {
    standinNote("tolvviewPlayerTickExplode");
}

f32 tolvviewGetPlayerYawRadians(void) {
    const player* p = g_CurrentPlayer;
    return p ? (360.0f - p->vv_theta) * (2.0f * std::numbers::pi_v<f32>) / 360.0f : 0.0f;
}
