// The synthetic twin of the first-person gun data: the pistol's, the fist's and the watch hand's descriptors
// carry the counts of the kit's synthetic files (synth_gun.h); every other row stays empty.
#include "game/player/gun_keyframes.h"
#include "game/player/gun_models.h"
#include "game/player/weapon_stats.h"
#include "synth_gun.h"

// Defines the storage the first-person gun code links against, nearly all of it zeroed, then fills
// three header rows from a static constructor at the end. That constructor runs before main and
// after the table it writes, because both are defined here in that order; static initialisers in
// other files cannot count on the rows being filled.
ModelFileHeader gun_model_headers[ITEM_IDS_MAX] = {};
ModelSkeleton skeleton_gun_revolver = {}, skeleton_gun_kf7 = {};
Light g_WeaponEnvmapLight[2] = {};
// Every part holds an explicit -1, since plain zero initialisation would leave 0 instead.
GunModelParts gun_model_parts = {-1, -1, -1, -1, -1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
ModelFileHeader cartridge_header = {}, cartrifle_header = {}, cartblue_header = {}, cartshell_header = {};

// The keyframes are all zero, so only the array lengths (6, 7, 10 or 11) carry information.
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

namespace {

// Value initialisation leaves Skeleton null and every field not set here zero. The counts narrow
// to s16, so they must stay within 32767.
ModelFileHeader descriptor(int switches, int matrices, float radius) {
    ModelFileHeader h{};
    h.numSwitches = static_cast<s16>(switches);
    h.numMatrices = static_cast<s16>(matrices);
    h.BoundingVolumeRadius = radius;
    return h;
}

struct Rows {
    Rows() {
        gun_model_headers[ITEM_WPPK] =
            descriptor(synth::kSynthPistolSwitches, synth::kSynthPistolMatrices, synth::kSynthPistolRadius);
        gun_model_headers[ITEM_FIST] =
            descriptor(synth::kSynthFistSwitches, synth::kSynthFistMatrices, synth::kSynthFistRadius);
        gun_model_headers[ITEM_SUIT_LF_HAND] = descriptor(
            synth::kSynthWatchHandSwitches, synth::kSynthWatchHandMatrices, synth::kSynthWatchHandRadius);
    }
} const s_rows;

} // namespace
