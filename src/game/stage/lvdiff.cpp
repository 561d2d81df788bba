// Stand-in for the difficulty multipliers and the multiplayer match rules.
#include "game/stage/lvdiff.h"

#include "game/stage/standin_trace.h"

f32 F_80030B14 = 1.0f, F_80030B18 = 1.0f, F_80030B24 = 1.0f;
f32 g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f, g_SoloAmmoMultiplier = 1.0f;
f32 g_SpExplosionDamageMult = 1.0f;
f32 difficulty = 1.0f;

void lvlSetMultipliersForDifficulty(void) {
    standinNote("lvlSetMultipliersForDifficulty");
}
void lvlMpMatchRules(void) {
    standinNote("lvlMpMatchRules");
}
