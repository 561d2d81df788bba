// The synthetic twin of the first-person gun data: the same empty rows (the twin carries no
// first-person models yet).
#include "game/player/gun_keyframes.h"
#include "game/player/gun_models.h"
#include "game/player/weapon_stats.h"

ModelFileHeader gun_model_headers[ITEM_IDS_MAX] = {};
ModelFileHeader cartridge_header = {}, cartrifle_header = {}, cartblue_header = {}, cartshell_header = {};

Weapon1PTransformKeyframe throwKnifeDrawBackKeyframes[6] = {};
Weapon1PTransformKeyframe throwKnifeReleaseKeyframes[6] = {};
Weapon1PTransformKeyframe grenadeThrowKeyframes[6] = {};
Weapon1PTransformKeyframe timedMineThrowKeyframes[6] = {};
Weapon1PTransformKeyframe proxMineThrowKeyframes[6] = {};
Weapon1PTransformKeyframe remoteMineThrowKeyframes[7] = {};
Weapon1PTransformKeyframe fistMeleeKeyframes1[10] = {};
Weapon1PTransformKeyframe fistMeleeKeyframes2[10] = {};
Weapon1PTransformKeyframe sniperMeleeKeyframes1[11] = {};
Weapon1PTransformKeyframe sniperMeleeKeyframes2[11] = {};
Weapon1PTransformKeyframe taserFireKeyFrames[6] = {};
Weapon1PTransformKeyframe taserRaiseKeyframes[6] = {};
Weapon1PTransformKeyframe D_80034CA4[10] = {};
Weapon1PTransformKeyframe D_80034E0C[10] = {};
