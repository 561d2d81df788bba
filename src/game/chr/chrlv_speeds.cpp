/*
 * Turns movement animations into ground speeds. chrlvMeasureRootSpeed decodes an animation's root
 * translations through a one-joint skeleton and averages them; the averages live in eight globals
 * that g_MovementAnimSpeeds ties to animation names. Both lookups read through those pointers on
 * each call, so they see a measured value as soon as it is stored and 0 before that.
 */
#include "game/chr/chrlv_speeds.h"

#include <cmath>
#include <cstring>

#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"

namespace {

// The size of the character models the averages are given for.
constexpr f32 kStandardScale = 0.1f;

ModelJoint s_rootJoint = {0x401, 0, 0};

} // namespace

ModelSkeleton g_GuardRootSkeleton = {1, &s_rootJoint, 1};

f32 D_80030984 = 0, D_80030988 = 0, D_8003098C = 0, D_80030990 = 0, D_80030994 = 0, D_80030998 = 0,
    D_8003099C = 0, D_800309A0 = 0;
// `walking` first: an animation that is none of these counts as it.
const MovementAnimSpeed g_MovementAnimSpeeds[kMovementAnimSpeeds] = {
    {"walking", &D_80030984},
    {"walking_unarmed", &D_80030988},
    {"walking_female", &D_8003098C},
    {"running", &D_80030990},
    {"running_one_handed_weapon", &D_80030994},
    {"running_female", &D_80030998},
    {"sprinting", &D_8003099C},
    {"sprinting_one_handed_weapon", &D_800309A0},
};

f32 chrlvMeasureRootSpeed(ModelAnimation* anim) {
    // A record whose descriptors end where they start has no root fields to read.
    if (anim == nullptr || anim->unk04 == 0 || anim->bitDescriptors == anim->bitStream) {
        return 0.0f;
    }
    f32 sum = 0.0f;
    for (s32 frame = 0; frame < anim->unk04; frame++) {
        coord16 t;
        sub_GAME_7F06D2E4(0, 0, &g_GuardRootSkeleton, anim, frame, &t);
        const f32 x = static_cast<f32>(t.x), z = static_cast<f32>(t.z);
        // Frames that all move the root by x 30 and z 40 add 50 each, so the mean of 50 comes out
        // as 5.0 at the standard scale.
        sum += std::sqrt(x * x + z * z);
    }
    return sum / static_cast<f32>(anim->unk04) * kStandardScale;
}

f32 chrlvAverageAnimSpeed(const char* name) {
    for (const MovementAnimSpeed& s : g_MovementAnimSpeeds) {
        if (name != nullptr && std::strcmp(s.name, name) == 0) {
            return *s.average;
        }
    }
    return 0.0f;
}

f32 chrlvModelScaleAnimationRelated(ChrRecord* chr) {
    if (chr == nullptr || chr->model == nullptr) {
        return 0.0f;
    }
    f32 average = *g_MovementAnimSpeeds[0].average;
    for (const MovementAnimSpeed& s : g_MovementAnimSpeeds) {
        if (chrlvPlaysNamed(chr, s.name)) {
            average = *s.average;
            break;
        }
    }
    // The factor undoes kStandardScale: at a model scale of 0.1 the product is just under 1 and
    // the average comes back nearly unchanged; at 0.2 it doubles.
    return average * chr->model->scale * 9.999999f;
}
