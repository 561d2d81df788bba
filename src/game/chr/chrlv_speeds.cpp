#include "game/chr/chrlv_speeds.h"

#include <cmath>
#include <cstring>

#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"

namespace {

// The root values of a frame sit at the animation's first descriptors: a one-joint skeleton
// whose root takes slot 0 reads them through the model code's own range checks.
ModelJoint s_rootJoint = {0x401, 0, 0};
ModelSkeleton s_rootSkeleton = {1, &s_rootJoint, 1};

// The size of the character models the averages are given for.
constexpr f32 kStandardScale = 0.1f;

struct MovementSpeed {
    const char* name;
    f32 average;
};
// `walking` first: an animation that is none of these counts as it.
MovementSpeed s_speeds[] = {
    {"walking", 0.0f},
    {"walking_unarmed", 0.0f},
    {"walking_female", 0.0f},
    {"running", 0.0f},
    {"running_one_handed_weapon", 0.0f},
    {"running_female", 0.0f},
    {"sprinting", 0.0f},
    {"sprinting_one_handed_weapon", 0.0f},
};

} // namespace

f32 chrlvMeasureRootSpeed(ModelAnimation* anim) {
    // A record whose descriptors end where they start has no root fields to read.
    if (anim == nullptr || anim->unk04 == 0 || anim->bitDescriptors == anim->bitStream) {
        return 0.0f;
    }
    f32 sum = 0.0f;
    for (s32 frame = 0; frame < anim->unk04; frame++) {
        coord16 t;
        sub_GAME_7F06D2E4(0, 0, &s_rootSkeleton, anim, frame, &t);
        const f32 x = static_cast<f32>(t.x), z = static_cast<f32>(t.z);
        sum += std::sqrt(x * x + z * z);
    }
    return sum / static_cast<f32>(anim->unk04) * kStandardScale;
}

void chrlvMeasureMovementAnimSpeeds(void) {
    for (MovementSpeed& s : s_speeds) {
        s.average = chrlvMeasureRootSpeed(chrlvAnimByName(s.name));
    }
}

f32 chrlvAverageAnimSpeed(const char* name) {
    for (const MovementSpeed& s : s_speeds) {
        if (name != nullptr && std::strcmp(s.name, name) == 0) {
            return s.average;
        }
    }
    return 0.0f;
}

f32 chrlvModelScaleAnimationRelated(ChrRecord* chr) {
    if (chr == nullptr || chr->model == nullptr) {
        return 0.0f;
    }
    f32 average = s_speeds[0].average;
    for (const MovementSpeed& s : s_speeds) {
        if (chrlvPlaysNamed(chr, s.name)) {
            average = s.average;
            break;
        }
    }
    return average * chr->model->scale * 9.999999f;
}
