// The first-person gun models' descriptors, the casing models and the hands' keyframe arrays:
// data this program does not carry, so every row is empty. A hand then loads no model, and an
// empty key array samples as ended at once.
#include "game/player/gun_keyframes.h"
#include "game/player/gun_models.h"
#include "game/player/weapon_stats.h"

ModelFileHeader gun_model_headers[ITEM_IDS_MAX] = {};
ModelSkeleton skeleton_gun_revolver = {}, skeleton_gun_kf7 = {};
Light g_WeaponEnvmapLight[2] = {};
GunModelParts gun_model_parts = {-1, -1, -1, -1, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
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
