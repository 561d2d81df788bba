// Stand-in for the player's damage and explosion ticks: noted only.
#include "game/player/tolvdamage.h"

#include "game/stage/standin_trace.h"

void tolvviewPlayerTickDamageAndHealth(void) {
    standinNote("tolvviewPlayerTickDamageAndHealth");
}
void tolvviewPlayerTickExplode(void) {
    standinNote("tolvviewPlayerTickExplode");
}
