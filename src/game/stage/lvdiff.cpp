// Stand-in for the difficulty multipliers and the multiplayer match rules.
#include "game/stage/lvdiff.h"

#include "game/stage/standin_trace.h"

void lvlSetMultipliersForDifficulty(void) {
    standinNote("lvlSetMultipliersForDifficulty");
}
void lvlMpMatchRules(void) {
    standinNote("lvlMpMatchRules");
}
