// Shots and explosions on characters: hit test, hit application, damage rule, reactions.
#include "game/chr/chr_hits.h"

#include <cmath>
#include <cstring>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_blood.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrai.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/math/matrix.h"
#include "game/menu/frontend_services.h"
#include "game/player/combat_stats.h"
#include "game/player/impact_sounds.h"
#include "game/menu/mission_result.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelanim.h"
#include "game/model/modelhit.h"
#include "game/model/modelmtx.h"
#include "game/model/modelmgr.h"
#include "game/player/gun_aim.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvdamage.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/prop/impacts.h"
#include "game/prop/objhittest.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/stage/lv.h"
#include "game/stage/sparks.h"
#include "game/stage/stan.h"
#include "video/video.h"
#include "weak_refs.h"

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr f32 kTwoPi = 6.28318531f;
// Angles in this code are held in radians. Multiplying by kDeg lets thresholds be written in
// degrees, so 90.0f * kDeg is about 1.571.
constexpr f32 kDeg = kPi / 180.0f;

// Spin lists: left then right; each list is the two unmirrored spins then the mirrored pair.
#define SPIN_L(kb)                                                                                           \
    {"death_backward_spin_face_down_left", nullptr, 0, -1, 0.5f, kb, 27, -1},                                \
        {"death_backward_spin_face_up_left", nullptr, 0, -1, 0.5f, kb, 26, -1},                              \
        {"death_backward_spin_face_down_right", nullptr, 1, -1, 0.5f, kb, 25, -1}, {                         \
        "death_backward_spin_face_up_right", nullptr, 1, -1, 0.5f, kb, 23, -1                                \
    }
// Same four clips as the left list with the mirror flags swapped, so the body turns the other way.
// Thud frames belong to the clip and not to the side: death_backward_spin_face_down_left keeps 27
// in both lists.
#define SPIN_R(kb)                                                                                           \
    {"death_backward_spin_face_down_right", nullptr, 0, -1, 0.5f, kb, 25, -1},                               \
        {"death_backward_spin_face_up_right", nullptr, 0, -1, 0.5f, kb, 23, -1},                             \
        {"death_backward_spin_face_down_left", nullptr, 1, -1, 0.5f, kb, 27, -1}, {                          \
        "death_backward_spin_face_up_left", nullptr, 1, -1, 0.5f, kb, 26, -1                                 \
    }
// Expands to two entries, plain and mirrored, with the same end frame, speed, knockback and thuds.
// Draws are uniform over entries, so a clip listed through this macro is twice as likely as one
// listed once.
#define BOTH(name, end, speed, kb, t1, t2)                                                                   \
    {name, nullptr, 0, end, speed, kb, t1, t2}, {                                                            \
        name, nullptr, 1, end, speed, kb, t1, t2                                                             \
    }
// The null name marks the end of a list for whoever counts it. The draws in this code go by the
// stored count and never look for the terminator, so a count must leave this entry out.
#define END_LIST                                                                                             \
    { nullptr, nullptr, 0, -1, 0, 0, -1, -1 }

StruckAnim kSpinL[] = {SPIN_L(0), END_LIST};
StruckAnim kSpinR[] = {SPIN_R(0), END_LIST};
// Four spins with knockback plus one leg collapse without it, so the collapse comes up one time in
// five. It is also the only entry chrPickDeathAnim can turn to when knockback is switched off.
StruckAnim kThighL[] = {SPIN_L(1), {"death_left_leg", nullptr, 1, -1, 0.5f, 0, -1, -1}, END_LIST};
StruckAnim kThighR[] = {SPIN_R(1), {"death_left_leg", nullptr, 0, -1, 0.5f, 0, -1, -1}, END_LIST};
// Every entry here has knockback, so with knockback switched off chrPickDeathAnim finds no
// substitute and keeps the drawn spin. The body still isn't pushed, because triggered_on_shot_hit
// tests the switch again before setting the push.
StruckAnim kSpinLKb[] = {SPIN_L(1), END_LIST};
StruckAnim kSpinRKb[] = {SPIN_R(1), END_LIST};

// Sixteen entries, of which only the death_backward_fall_face_up1 pair carries knockback, so a
// death drawn from here can push the body two times in sixteen.
StruckAnim kPelvisDeath[] = {BOTH("death_forward_face_down", -1, 0.5f, 0, 55, 39),
                             BOTH("death_forward_spin_face_up", -1, 0.5f, 0, 36, -1),
                             BOTH("death_backward_fall_face_up1", -1, 0.5f, 1, 29, -1),
                             BOTH("death_forward_face_down_hard", -1, 0.5f, 0, 97, 64),
                             BOTH("death_fetal_position_right", -1, 0.5f, 0, 31, -1),
                             BOTH("death_fetal_position_left", -1, 0.5f, 0, 36, -1),
                             BOTH("death_backward_fall_face_up2", -1, 0.5f, 0, 28, -1),
                             BOTH("death_genitalia", -1, 0.5f, 0, 79, 415),
                             END_LIST};
StruckAnim kGunDeath[] = {BOTH("death_forward_face_down", -1, 0.5f, 0, 55, 39),
                          BOTH("death_forward_spin_face_up", -1, 0.5f, 0, 36, -1),
                          BOTH("death_backward_fall_face_up1", -1, 0.5f, 1, 29, -1),
                          BOTH("death_forward_face_down_hard", -1, 0.5f, 0, 97, 64),
                          BOTH("death_forward_face_down_soft", -1, 0.5f, 0, 94, 66),
                          BOTH("death_fetal_position_right", -1, 0.5f, 0, 31, -1),
                          BOTH("death_fetal_position_left", -1, 0.5f, 0, 36, -1),
                          BOTH("death_backward_fall_face_up2", -1, 0.5f, 0, 28, -1),
                          END_LIST};
// The spins in both directions, all with knockback, for parts with no left or right side. They
// bring the knockback entries to 10 of 28 in the head list and 10 of 24 in the chest list.
#define SPINS_KB                                                                                             \
    BOTH("death_backward_spin_face_down_right", -1, 0.5f, 1, 25, -1),                                        \
        BOTH("death_backward_spin_face_up_right", -1, 0.5f, 1, 23, -1),                                      \
        BOTH("death_backward_spin_face_down_left", -1, 0.5f, 1, 27, -1),                                     \
        BOTH("death_backward_spin_face_up_left", -1, 0.5f, 1, 26, -1)
StruckAnim kHeadDeath[] = {BOTH("death_forward_face_down", -1, 0.5f, 0, 55, 39),
                           BOTH("death_forward_spin_face_up", -1, 0.5f, 0, 36, -1),
                           BOTH("death_backward_fall_face_up1", -1, 0.5f, 1, 29, -1),
                           SPINS_KB,
                           BOTH("death_forward_face_down_hard", -1, 0.5f, 0, 97, 64),
                           BOTH("death_forward_face_down_soft", -1, 0.5f, 0, 94, 66),
                           BOTH("death_fetal_position_right", -1, 0.5f, 0, 31, -1),
                           BOTH("death_fetal_position_left", -1, 0.5f, 0, 36, -1),
                           BOTH("death_backward_fall_face_up2", -1, 0.5f, 0, 28, -1),
                           BOTH("death_neck", -1, 0.5f, 0, 87, 203),
                           BOTH("death_head", -1, 0.5f, 0, -1, -1),
                           END_LIST};
StruckAnim kChestDeath[] = {BOTH("death_forward_face_down", -1, 0.5f, 0, 55, 39),
                            BOTH("death_forward_spin_face_up", -1, 0.5f, 0, 36, -1),
                            BOTH("death_backward_fall_face_up1", -1, 0.5f, 1, 29, -1),
                            SPINS_KB,
                            BOTH("death_forward_face_down_hard", -1, 0.5f, 0, 97, 64),
                            BOTH("death_forward_face_down_soft", -1, 0.5f, 0, 94, 66),
                            BOTH("death_fetal_position_right", -1, 0.5f, 0, 31, -1),
                            BOTH("death_fetal_position_left", -1, 0.5f, 0, 36, -1),
                            BOTH("death_backward_fall_face_up2", -1, 0.5f, 0, 28, -1),
                            END_LIST};

// A flinch has no end frame of its own (-1), so triggered_on_shot_hit starts from the clip's last
// frame and shortens it by the guard's reaction rating.
#define FLINCH(name, flip)                                                                                   \
    { name, nullptr, flip, -1, 0.5f, 0, -1, -1 }
// The second entry is the other leg's clip played mirrored, so the movement still shows on the leg
// that was hit. The hand, arm and shoulder lists use the same pairing.
StruckAnim kLegL[] = {FLINCH("hit_left_leg", 0), FLINCH("hit_right_leg", 1), END_LIST};
StruckAnim kLegR[] = {FLINCH("hit_right_leg", 0), FLINCH("hit_left_leg", 1), END_LIST};
// The third entry borrows a death clip and stops it at frame 20. The end frame is what keeps a
// living guard from playing the whole collapse.
StruckAnim kThighLFlinch[] = {FLINCH("hit_left_leg", 0),
                              FLINCH("hit_right_leg", 1),
                              {"death_left_leg", nullptr, 1, 20, 0.4f, 0, -1, -1},
                              END_LIST};
StruckAnim kThighRFlinch[] = {FLINCH("hit_right_leg", 0),
                              FLINCH("hit_left_leg", 1),
                              {"death_left_leg", nullptr, 0, 20, 0.4f, 0, -1, -1},
                              END_LIST};
// All of these are death clips cut between frames 10 and 30, so the guard doubles over without
// going down. An entry added here needs an end frame too, or a survivor would play a full death.
StruckAnim kPelvisFlinch[] = {{"death_genitalia", nullptr, 0, 20, 0.5f, 0, -1, -1},
                              {"death_genitalia", nullptr, 1, 30, 0.5f, 0, -1, -1},
                              BOTH("death_forward_face_down_soft", 20, 0.5f, 0, -1, -1),
                              BOTH("death_forward_face_down", 15, 0.5f, 0, -1, -1),
                              BOTH("death_fetal_position_right", 10, 0.25f, 0, -1, -1),
                              END_LIST};
StruckAnim kHeadFlinch[] = {BOTH("death_neck", 15, 0.5f, 0, 87, 203),
                            BOTH("death_forward_face_down_soft", 20, 0.5f, 0, -1, -1),
                            BOTH("death_forward_face_down", 15, 0.5f, 0, -1, -1), END_LIST};
StruckAnim kHandL[] = {FLINCH("hit_left_hand", 0), FLINCH("hit_right_hand", 1), END_LIST};
StruckAnim kHandR[] = {FLINCH("hit_right_hand", 0), FLINCH("hit_left_hand", 1), END_LIST};
StruckAnim kArmL[] = {FLINCH("hit_left_arm", 0), FLINCH("hit_right_arm", 1), END_LIST};
StruckAnim kArmR[] = {FLINCH("hit_right_arm", 0), FLINCH("hit_left_arm", 1), END_LIST};
// One draw in three gives the start of a forward fall in place of a shoulder clip. The right-hand
// list mirrors that entry so the two sides match.
StruckAnim kShoulderL[] = {FLINCH("hit_left_shoulder", 0),
                           FLINCH("hit_right_shoulder", 1),
                           {"death_forward_face_down_soft", nullptr, 0, 20, 0.5f, 0, -1, -1},
                           END_LIST};
StruckAnim kShoulderR[] = {FLINCH("hit_right_shoulder", 0),
                           FLINCH("hit_left_shoulder", 1),
                           {"death_forward_face_down_soft", nullptr, 1, 20, 0.5f, 0, -1, -1},
                           END_LIST};
StruckAnim kChestFlinch[] = {BOTH("death_forward_face_down_soft", 20, 0.5f, 0, -1, -1),
                             BOTH("death_forward_face_down", 15, 0.5f, 0, -1, -1), END_LIST};

bool portSwitchOn(int (*getter)(void)) {
    return getter() != 0;
}

// A hit node's size in view units: its box's largest extent under the node's matrix.
f32 nodeSize(ModelNode* node, Mtxf* m) {
    // Only bounding box nodes have an extent to measure. Any other node counts as size 0, which
    // leaves the blood position in chrHandleBulletHit without its pull back toward the eye.
    if (node->Data == nullptr || modelNodeKind(node) != MODELNODE_OPCODE_BBOX) {
        return 0.0f;
    }
    const bbox& b = node->Data->BoundingBox.Bounds;
    const f32 extent = std::fmax(b.xmax - b.xmin, std::fmax(b.ymax - b.ymin, b.zmax - b.zmin));
    // The length of the matrix's first row stands for the scale on all axes, so the result holds
    // for uniformly scaled nodes. A box of 10 by 20 by 15 under a row of length 0.1 gives 2.
    const f32 scale = std::sqrt(m->m[0][0] * m->m[0][0] + m->m[0][1] * m->m[0][1] + m->m[0][2] * m->m[0][2]);
    return extent * scale;
}

// unk04 is used as a frame count, so 30 frames give a last frame of 29. A missing or empty
// animation gives 0.
f32 lastFrame(ModelAnimation* anim) {
    return anim != nullptr && anim->unk04 > 0 ? static_cast<f32>(anim->unk04 - 1) : 0.0f;
}

WeaponStats* stats(s32 item) {
    return get_ptr_item_statistics(item);
}

// Moves the guard's own rating toward 100 by the reaction speed setting: a rating of 40 at speed
// 0.5 gives 70. The callers use the result as a percentage when choosing where a flinch ends.
f32 reactionRating(ChrRecord* chr) {
    const f32 a = static_cast<f32>(chr->arghrating);
    return a + (100.0f - a) * get_vex_reaction_speed();
}

// Brings an angle into the range from 0 up to but not including a full turn, so -90 degrees
// becomes 270. The front, side and back tests compare against bounds in that range and would
// misjudge a negative angle.
f32 wrapAngle(f32 a) {
    while (a < 0.0f) {
        a += kTwoPi;
    }
    while (a >= kTwoPi) {
        a -= kTwoPi;
    }
    return a;
}

bool isPlayerBody(ChrRecord* chr) {
    return chr->prop != nullptr && chr->prop->type == PROP_TYPE_VIEWER;
}

// Without a loaded sound bank nothing plays. The sound is tied to the character's position only
// when the player returned a sound state, since it may have none to give.
void playYelp(ChrRecord* chr, s32 sfx) {
    if (g_musicSfxBufferPtr == nullptr) {
        return;
    }
    ALSoundState* s =
        sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), static_cast<s16>(sfx), nullptr);
    if (s != nullptr && chr->prop != nullptr) {
        chrobjSndCreatePostEventDefault(s, &chr->prop->pos);
    }
}

// The three metal ricochet sounds of a ringing helmet: their numbers are not known here, so a
// helmet rings silently.
const s16* const metal_ricochet_SFX = nullptr;
s32 metal_ricochet_SFX_count = 0;

// Starts a death animation: the entry's animation, speed, mirror and thuds.
void startDying(ChrRecord* chr, const StruckAnim& e, ModelAnimation* anim, bool merge) {
    chrStopFiring(chr);
    chr->actiontype = ACT_DIE;
    chr->act_die.notifychrindex = 0;
    chr->act_die.thudframe1 = e.thudframe1;
    chr->act_die.thudframe2 = e.thudframe2;
    // Clears any push left from before. A caller that wants knockback therefore has to set
    // timeextra after this function, as triggered_on_shot_hit does.
    chr->act_die.timeextra = 0.0f;
    chr->sleep = 0;
    modelSetAnimationWithMerge(chr->model, anim, e.flip, 0.0f, e.speed, 16.0f, merge ? 1 : 0);
    // Applies only to the full neck death, the one without an end frame. It is cut at frame 241 in
    // 99 cases out of 100, and the remaining one plays the clip to its end.
    if (std::strcmp(e.name, "death_neck") == 0 && e.endframe < 0.0f) {
        if (randomGetNext() % 100 != 0) {
            modelSetAnimEndFrame(chr->model, 241.0f);
        }
    } else if (e.endframe >= 0.0f) {
        modelSetAnimEndFrame(chr->model, e.endframe);
    }
}

} // namespace

// The yelp counters are shared by all characters, so successive victims go through the voices in
// turn instead of repeating one.
s32 female_guard_yelp_counter = 0;
s32 male_guard_yelp_counter = 0;

// Each list's count is -1 until the boot counts it.
ChrHitReaction g_HitReactionTable[] = {
    {0, 0, 0, 0, 0, nullptr, -1, nullptr, -1},
    {1, 1, 17, 3, 34, kSpinL, -1, kLegL, -1},
    {2, 1, 17, 3, 39, kSpinL, -1, kLegL, -1},
    {3, 1, 21, 3, 43, kThighL, -1, kThighLFlinch, -1},
    {4, 1, 17, 3, 34, kSpinR, -1, kLegR, -1},
    {5, 1, 17, 3, 39, kSpinR, -1, kLegR, -1},
    {6, 1, 21, 3, 43, kThighR, -1, kThighRFlinch, -1},
    {7, 1, 21, 3, 52, kPelvisDeath, -1, kPelvisFlinch, -1},
    {8, 1, 21, 3, 43, kHeadDeath, -1, kHeadFlinch, -1},
    {9, 1, 17, 3, 34, kSpinL, -1, kHandL, -1},
    {10, 1, 17, 3, 43, kSpinL, -1, kArmL, -1},
    {11, 1, 21, 3, 52, kSpinLKb, -1, kShoulderL, -1},
    {12, 1, 17, 3, 34, kSpinR, -1, kHandR, -1},
    {13, 1, 17, 3, 43, kSpinR, -1, kArmR, -1},
    {14, 1, 21, 3, 52, kSpinRKb, -1, kShoulderR, -1},
    {15, 1, 26, 3, 60, kChestDeath, -1, kChestFlinch, -1},
    {100, 1, 26, 0, 0, kGunDeath, -1, kChestFlinch, -1},
    {110, 1, 21, 0, 0, nullptr, -1, nullptr, -1},
    {-1, 0, 0, 0, 0, nullptr, 0, nullptr, 0},
};

// Two usable entries and the terminator. The draw in triggered_on_shot_hit masks with 1 and so
// can't reach the third; adding a clip means changing that mask.
StruckAnim death_stagger[3] = {BOTH("death_stagger_back_to_wall", -1, 0.5f, 0, 67, 54), END_LIST};

// Entries are addressed by position from explosion_animation_table: a clip's plain version sits at
// an even index and its mirror at the next odd one. Inserting or reordering rows would change
// which clips each direction uses.
ExplosionAnim D_8002E648[kExplosionAnimCount + 1] = {
    {"death_explosion_forward", nullptr, 0, 0.5f, 9, 0, 29, -1},
    {"death_explosion_forward", nullptr, 1, 0.5f, 9, 0, 29, -1},
    {"death_explosion_forward_face_down", nullptr, 0, 0.5f, 11, 0, 31, -1},
    {"death_explosion_forward_face_down", nullptr, 1, 0.5f, 11, 0, 31, -1},
    {"death_explosion_forward_roll", nullptr, 0, 0.5f, 6, 0, 27, -1},
    {"death_explosion_forward_roll", nullptr, 1, 0.5f, 6, 0, 27, -1},
    {"death_explosion_forward_right2", nullptr, 0, 0.5f, 29, 0, 48, -1},
    {"death_explosion_forward_right2", nullptr, 1, 0.5f, 29, 0, 48, -1},
    {"death_explosion_forward_right2_alt", nullptr, 0, 0.5f, 29, 0, 49, -1},
    {"death_explosion_forward_right2_alt", nullptr, 1, 0.5f, 29, 0, 49, -1},
    {"death_explosion_forward_right3", nullptr, 0, 0.5f, 19, 0, 42, -1},
    {"death_explosion_forward_right3", nullptr, 1, 0.5f, 19, 0, 42, -1},
    {"death_explosion_left1", nullptr, 0, 0.5f, 9, 0, 29, 55},
    {"death_explosion_left1", nullptr, 1, 0.5f, 9, 0, 29, 55},
    {"death_explosion_right", nullptr, 0, 0.5f, 6, 0, 27, -1},
    {"death_explosion_right", nullptr, 1, 0.5f, 6, 0, 27, -1},
    {"death_explosion_forward_right1", nullptr, 0, 0.5f, 6, 0, 29, -1},
    {"death_explosion_forward_right1", nullptr, 1, 0.5f, 6, 0, 29, -1},
    {"death_explosion_back_left", nullptr, 0, 0.5f, 8, 0, 25, -1},
    {"death_explosion_back_left", nullptr, 1, 0.5f, 8, 0, 25, -1},
    {"death_explosion_back1", nullptr, 0, 0.5f, 8, 0, 25, -1},
    {"death_explosion_back1", nullptr, 1, 0.5f, 8, 0, 25, -1},
    {"death_explosion_back2", nullptr, 0, 0.5f, 12, 0, 29, -1},
    {"death_explosion_back2", nullptr, 1, 0.5f, 12, 0, 29, -1},
    {"death_explosion_left2", nullptr, 0, 0.5f, 22, 0, 41, -1},
    {"death_explosion_left2", nullptr, 1, 0.5f, 22, 0, 41, -1},
    {nullptr, nullptr, 0, 0, 0, 0, -1, -1},
};

// Indexed by the direction the blast throws the body, in eighths of a turn from its facing; entry
// 0 is a throw straight forward, from a blast behind. Each leading count must match the indices
// listed, because unlisted slots are zero and a larger count would draw entry 0 of D_8002E648.
const ExplosionAnimSet explosion_animation_table[8] = {
    {6, {0, 1, 2, 3, 4, 5}}, // expl_forward
    {3, {7, 9, 11}},         // expl_f_left
    {3, {12, 15, 17}},       // expl_left
    {2, {18, 24}},           // expl_b_right
    {4, {20, 21, 22, 23}},   // expl_back
    {2, {19, 25}},           // expl_b_left
    {3, {13, 14, 16}},       // expl_right
    {3, {6, 8, 10}},         // expl_f_right
};

// Walks the table to the row with the negative part number. An unknown part gets the first row,
// which has no animations and no puffs, so callers never have to test for null.
const ChrHitReaction* chrHitReactionRow(s32 hitpart) {
    for (const ChrHitReaction* r = g_HitReactionTable; r->hitpart >= 0; r++) {
        if (r->hitpart == hitpart) {
            return r;
        }
    }
    return &g_HitReactionTable[0];
}

// Exact, case-sensitive match against the name table, first match wins. A null or unknown name
// gives -1, so callers must check before using the result as an animation number.
s32 chrAnimIdByName(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    for (const ChrAnimName* r = chr_anim_names; r->name != nullptr; r++) {
        if (std::strcmp(r->name, name) == 0) {
            return r->animID;
        }
    }
    return -1;
}

void play_sound_for_shot_actor(ChrRecord* chr) {
    // A player who is already dead makes no further sound when the body is hit.
    if (isPlayerBody(chr)) {
        const s32 who = getPlayerPointerIndex(chr->prop);
        if (who >= 0 && g_playerPointers[who] != nullptr && g_playerPointers[who]->tolvdead) {
            return;
        }
    }
    // Male is the fallback when nothing better is known. With two or more players, a player's body
    // takes the gender of the chosen character; otherwise the body table decides, and a body
    // number outside the rows in use is not looked up.
    bool male = true;
    if (isPlayerBody(chr) && getPlayerCount() >= 2) {
        male = get_player_mp_char_gender(getPlayerPointerIndex(chr->prop)) != 0;
    } else if (chr->bodynum >= 0 && c_item_entries != nullptr && chr->bodynum < chrModelRowsInUse(1000)) {
        male = c_item_entries[chr->bodynum].isMale != 0;
    }
    if (male) {
        // Runs through sounds 134 to 158 and then starts over. The female voices below do the same
        // with 13 to 15.
        playYelp(chr, 134 + male_guard_yelp_counter);
        male_guard_yelp_counter = (male_guard_yelp_counter + 1) % 25;
    } else {
        playYelp(chr, 13 + female_guard_yelp_counter);
        female_guard_yelp_counter = (female_guard_yelp_counter + 1) % 3;
    }
}

// The bookkeeping shared by every death in this code, from shots and explosions alike. It must run
// once per death; the callers keep to that by turning away characters already in ACT_DIE or
// ACT_DEAD before they add damage.
void chrDieDropsAndCounts(ChrRecord* chr) {
    chrDropItems(chr);
    increment_num_kills_display_text_in_MP();
    // Counted for each death that comes through here, and the civilian tally below comes in
    // addition to it.
    if (synthTraceKill != nullptr) {
        synthTraceKill(chr->chrnum);
    }
    if (chr->chrflags & CHRFLAG_COUNT_DEATH_AS_CIVILIAN) {
        inc_cur_civilian_casualties();
    }
    for (PropRecord* held : chr->weapons_held) {
        // A held object flagged PROPFLAG_AIUNDROPPABLE stays in the hand; the others are marked as
        // dropped and the character is flagged to let go of them.
        if (held != nullptr && held->obj != nullptr && !(held->obj->flags & PROPFLAG_AIUNDROPPABLE)) {
            chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
            propobjSetDropped(held, DROPTYPE_DEFAULT);
        }
    }
}

const StruckAnim* chrPickDeathAnim(const ChrHitReaction* row) {
    // Covers both a row without deaths and a list not yet counted (-1). Cast to unsigned, -1 would
    // become a huge modulus and the draw would land far outside the list.
    if (row->deathAnimCount <= 0) {
        return nullptr;
    }
    const StruckAnim* pick = &row->deathAnims[randomGetNext() % static_cast<u32>(row->deathAnimCount)];
    // With knockback switched off, a drawn knockback clip gives way to the first entry without it.
    // The substitute is not random: the head list always falls back to the unmirrored
    // death_forward_face_down. If every entry has knockback, the draw stands.
    if (portSwitchOn(portNoKnockback) && pick->knockback) {
        for (s32 i = 0; i < row->deathAnimCount; i++) {
            if (!row->deathAnims[i].knockback) {
                return &row->deathAnims[i];
            }
        }
    }
    return pick;
}

// Tells handles_shot_actors whether the reaction has to wait for the attack roll to reach a
// suitable frame. On a yes from a roll, *endframeout holds the frame to stop at. A guard already
// waiting (ACT_PREARGH) also gives yes, but leaves *endframeout untouched.
s32 chrlvAttackAnimationRelated7F026F30(ChrRecord* chr, f32* endframeout) {
    if (chr->actiontype == ACT_PREARGH) {
        return 1;
    }
    if (chr->actiontype != ACT_ATTACKROLL || chr->act_attackroll.animfloats == nullptr ||
        chr->model == nullptr) {
        return 0;
    }
    // The firing-animation record: the animation slot, then unk04, two floats, start and end.
    const u8* rec = static_cast<const u8*>(chr->act_attackroll.animfloats);
    // The record is raw bytes here, so the floats are copied out instead of read through a cast
    // pointer. Eight bytes of animation slot and four floats come before the end frame, which puts
    // it at offset 24.
    f32 unk04, endFrame;
    std::memcpy(&unk04, rec + 8, sizeof unk04);
    std::memcpy(&endFrame, rec + 24, sizeof endFrame);
    // The roll is cut eight frames ahead of unk04, so 40 gives 32. If unk35 is set and the roll
    // ends before unk04, say at 30, the end frame is used instead.
    f32 t = unk04 - 8.0f;
    if (chr->act_attackroll.unk35 && unk04 > endFrame) {
        t = endFrame;
    }
    // Only a roll that hasn't reached that frame can wait for it; at or past it the guard reacts
    // at once.
    if (modelGetAnimFrame(chr->model) < t) {
        *endframeout = t;
        return 1;
    }
    return 0;
}

// Chooses and starts the visible reaction once the damage has been added: a death when damage has
// reached maxdamage, otherwise a flinch. The angle is where the shot came from relative to the
// guard's facing, 0 being straight ahead, and must already lie between 0 and a full turn.
void triggered_on_shot_hit(ChrRecord* chr, coord3d* vector, f32 angle, s32 hitpart, s32 item) {
    // With several players, a player's body plays no guard reaction; its damage is recorded on the
    // player in handles_shot_actors.
    if (isPlayerBody(chr) && getPlayerCount() >= 2) {
        return;
    }
    if (chr->model == nullptr) {
        return;
    }
    // False when the guard's current flinch began in this same tick, as when two hits land
    // together. The new animation then isn't merged with one that has only just been set.
    const bool merge = !(chr->actiontype == ACT_ARGH && chr->act_argh.unk30 == g_GlobalTimer);
    const ChrHitReaction* row = chrHitReactionRow(hitpart);
    if (chr->damage >= chr->maxdamage) {
        // Back to the wall: shot from the front, one time in twenty, with a wall close behind.
        if ((angle < 90.0f * kDeg || angle > 270.0f * kDeg) && randomGetNext() % 20 == 0 &&
            chr->prop != nullptr) {
            // Probes behind the guard 10 degrees to either side, out to 150 units. Both must meet
            // something, at distances less than 10 apart, which means a wall roughly square to the
            // back: 100 and 105 pass, 100 and 115 don't.
            const f32 back = getsubroty(chr->model) + kPi;
            const f32 d1 = chrlvPathingCollisionRelated7F0264B0(chr->prop, back + 10.0f * kDeg, 150.0f);
            const f32 d2 = chrlvPathingCollisionRelated7F0264B0(chr->prop, back - 10.0f * kDeg, 150.0f);
            if (d1 < 150.0f && d2 < 150.0f && std::fabs(d1 - d2) < 10.0f) {
                const StruckAnim& e = death_stagger[randomGetNext() & 1];
                // If the stagger clip has not been loaded, the code falls through to an ordinary
                // death from the row.
                if (ModelAnimation* anim = e.struck_anim) {
                    startDying(chr, e, anim, merge);
                    chr->chrwidth = 10.0f;
                    chrDieDropsAndCounts(chr);
                    return;
                }
            }
        }
        const StruckAnim* pick = chrPickDeathAnim(row);
        ModelAnimation* anim = pick != nullptr ? pick->struck_anim : nullptr;
        if (anim == nullptr) {
            // No death to play (no list, or a region table without the animation): the guard
            // still dies, fading as a body does.
            chrDieDropsAndCounts(chr);
            chrlvActorFadeAway(chr);
            return;
        }
        startDying(chr, *pick, anim, merge);
        f32 force = 0.0f;
        if (WeaponStats* s = stats(item)) {
            force = s->ForceOfImpact;
        }
        // The flag gives a push of 6 to weapons that have no force of their own; a weapon with
        // force keeps its own value.
        if (force <= 0.0f && (chr->chrflags & CHRFLAG_IMPACT_ALWAYS) && pick->knockback) {
            force = 6.0f;
        }
        // The push needs a knockback clip, some force and the switch off. Its duration grows with
        // the force: 6 gives 90, 3 gives 45. The speed is the shot vector times the force, so a
        // vector that isn't of unit length would change the speed. This has to follow startDying,
        // which resets timeextra.
        if (pick->knockback && force > 0.0f && !portSwitchOn(portNoKnockback)) {
            chr->act_die.timeextra = 90.0f * force / 6.0f;
            chr->act_die.elapseextra = 0.0f;
            chr->act_die.extraspeed = {{vector->x * force, vector->y * force, vector->z * force}};
        }
        chrDieDropsAndCounts(chr);
        return;
    }
    // The guard survives from here on. Turning hitstun off skips only the animation and the change
    // of action, since the damage has already been added by the caller.
    if (portSwitchOn(portNoHitstun)) {
        return;
    }
    const f32 r = reactionRating(chr);
    // A pelvis hit from within 45 degrees of directly behind gets a clip of its own two times in
    // five. The other three go on to the normal pelvis flinches.
    if (hitpart == HIT_PELVIS && angle > 135.0f * kDeg && angle < 225.0f * kDeg && randomGetNext() % 5 < 2) {
        const u32 c = randomGetNext();
        const bool longer = (randomGetNext() & 1) != 0;
        ModelAnimation* anim = chrlvAnimByName(longer ? "hit_butt_long" : "hit_butt_short");
        chrStopFiring(chr);
        chr->actiontype = ACT_ARGH;
        chr->act_argh.unk30 = g_GlobalTimer;
        chr->sleep = 0;
        if (anim != nullptr) {
            modelSetAnimationWithMerge(chr->model, anim, static_cast<s32>(randomGetNext() & 1),
                                       longer ? 10.0f : 0.0f, 0.5f, 16.0f, merge ? 1 : 0);
            f32 end;
            // For remainders 0 to 3 the end frame slides from the full value at rating 0 down to 8
            // at rating 100. The long clip with remainder 0 or 1 at rating 50 ends at 34 - 13 =
            // 21.
            if (c % 5 < 2) {
                end = longer ? 34.0f - 26.0f * r / 100.0f : 37.0f - 29.0f * r / 100.0f;
            } else if (c % 5 == 4) {
                end = r * (lastFrame(anim) - 8.0f) / 100.0f + 8.0f;
            } else {
                end = longer ? 71.0f - 63.0f * r / 100.0f : 70.0f - 62.0f * r / 100.0f;
            }
            modelSetAnimEndFrame(chr->model, end);
        }
        return;
    }
    // A hand that holds something reacts with the arm's flinches. Slot 1 is the left hand and slot
    // 0 the right. Deaths were settled above with the original part, so this affects flinches
    // only.
    if (hitpart == HIT_LEFT_HAND && chr->weapons_held[1] != nullptr) {
        row = chrHitReactionRow(HIT_LEFT_ARM);
    } else if (hitpart == HIT_RIGHT_HAND && chr->weapons_held[0] != nullptr) {
        row = chrHitReactionRow(HIT_RIGHT_ARM);
    }
    // Parts without flinches, such as the unknown part's row, leave the guard's current action
    // running.
    if (row->flinchAnimCount <= 0) {
        return;
    }
    const StruckAnim& e = row->flinchAnims[randomGetNext() % static_cast<u32>(row->flinchAnimCount)];
    ModelAnimation* anim = e.struck_anim;
    chrStopFiring(chr);
    chr->actiontype = ACT_ARGH;
    // The time stamp is what the merge test at the top reads when another hit arrives in the same
    // tick.
    chr->act_argh.unk30 = g_GlobalTimer;
    chr->act_argh.notifychrindex = 0;
    chr->sleep = 0;
    if (anim != nullptr) {
        modelSetAnimationWithMerge(chr->model, anim, e.flip, 0.0f, e.speed, 16.0f, merge ? 1 : 0);
        const f32 g = e.endframe >= 0.0f ? e.endframe : lastFrame(anim);
        // Moves the end frame from the clip's own value toward 8 as the rating rises. A clip
        // ending at 20 stops at 20 for rating 0, at 14 for 50 and at 8 for 100, so quick guards
        // recover sooner.
        modelSetAnimEndFrame(chr->model, g + r * (8.0f - g) / 100.0f);
    }
}

// Applies one shot to a character: hit statistics, hat, damage, then a reaction now or later. A
// return of 0 means the shot was shrugged off, and chrHandleBulletHit then leaves no impact or
// blood. A return of 1 doesn't imply damage: hits on a dying body and on a hat also give 1.
s32 handles_shot_actors(ChrRecord* chr, s32 hitpart, coord3d* vector, s32 weaponid, s32 isPlayer) {
    if (isPlayer) {
        s32 reg = -1;
        if (hitpart == HIT_HAT) {
            reg = SHOT_REGISTER_HAT;
        } else if (hitpart == HIT_PELVIS || hitpart == HIT_CHEST) {
            reg = SHOT_REGISTER_BODY;
        } else if (hitpart == HIT_HEAD) {
            reg = SHOT_REGISTER_HEAD;
        } else if (hitpart == HIT_GUN) {
            reg = SHOT_REGISTER_GUN;
        } else if (hitpart != HIT_NULL_PART) {
            reg = SHOT_REGISTER_LIMB;
        }
        // Hat model 5 offers no cover, so it is tallied as a head hit here and turned into one
        // below, where it earns the head's damage multiplier.
        if (reg == SHOT_REGISTER_HAT && chr->handle_positiondata_hat != nullptr &&
            get_hat_model(chr->handle_positiondata_hat) == 5) {
            reg = SHOT_REGISTER_HEAD;
        }
        if (reg >= 0) {
            inc_curplayer_hitcount_with_weapon(weaponid, reg);
        }
    }
    if (hitpart == HIT_HAT && chr->handle_positiondata_hat != nullptr) {
        const s32 kind = get_hat_model(chr->handle_positiondata_hat);
        // Model 5 becomes a head hit, model 3 stays on the head, and any other hat is knocked off.
        // In the last two cases the part remains HIT_HAT, which zeroes the damage further down.
        if (kind == 5) {
            hitpart = HIT_HEAD;
        } else if (kind == 3) {
            if (metal_ricochet_SFX != nullptr && metal_ricochet_SFX_count > 0) {
                playYelp(chr,
                         metal_ricochet_SFX[randomGetNext() % static_cast<u32>(metal_ricochet_SFX_count)]);
            }
        } else {
            chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
            propobjSetDropped(chr->handle_positiondata_hat, DROPTYPE_HAT);
        }
    }
    // Counted and flagged before the invincibility test, so even a guard who can't be hurt
    // registers being shot.
    chr->numarghs++;
    chr->chrflags |= CHRFLAG_WAS_HIT;
    if (chr->chrflags & CHRFLAG_INVINCIBLE) {
        chrSetHiddenToRandom(chr);
        return 0;
    }
    // No more damage or second death for a body already going down, but the 1 lets the caller
    // still draw its blood or impact.
    if (chr->actiontype == ACT_DIE || chr->actiontype == ACT_DEAD) {
        return 1;
    }
    f32 damage = 0.0f;
    if (WeaponStats* s = stats(weaponid)) {
        damage = s->DestructionAmount;
    }
    // The health modifier scales only the player's shots in a one-player game.
    if (isPlayer && getPlayerCount() == 1) {
        damage *= g_AiHealthModifier;
    }
    // The shot vector is negated to point back at the shooter, then the guard's facing is taken
    // off. A guard facing +z hit by a shot travelling along -z gets 0, a hit from the front.
    f32 angle = std::atan2(-vector->x, -vector->z) - (chr->model != nullptr ? getsubroty(chr->model) : 0.0f);
    angle = wrapAngle(angle);
    if (weaponid == ITEM_FIST) {
        // A punch does its full damage only during these actions. In any other, it does an eighth
        // from within 60 degrees of the front, a quarter from the sides and half from behind.
        const bool fullDamage = chr->actiontype == ACT_STAND || chr->actiontype == ACT_PATROL ||
                                chr->actiontype == ACT_SURRENDER || chr->actiontype == ACT_ANIM ||
                                (chr->actiontype == ACT_GOPOS && chr->act_gopos.unk59 == 0);
        if (!fullDamage) {
            if (angle < 60.0f * kDeg || angle > 300.0f * kDeg) {
                damage *= 0.125f;
            } else if (angle < 120.0f * kDeg || angle > 240.0f * kDeg) {
                damage *= 0.25f;
            } else {
                damage *= 0.5f;
            }
        }
    }
    // A weapon of damage 1 does 4 to the head, 2 to the chest, 1 to HIT_GENERAL, 0.5 to
    // HIT_GENERALHALF and nothing to a gun or hat. Parts not listed keep the base damage.
    switch (hitpart) {
    case HIT_HEAD:
        damage *= 4.0f;
        break;
    case HIT_CHEST:
        damage *= 2.0f;
        break;
    case HIT_GUN:
    case HIT_HAT:
        damage *= 0.0f;
        break;
    case HIT_GENERAL:
        damage *= 0.5f * 2.0f;
        break;
    case HIT_GENERALHALF:
        damage *= 0.25f * 2.0f;
        break;
    default:
        break;
    }
    if (isPlayerBody(chr)) {
        // The damage goes to the player whose body it is, credited to the one who shot.
        const s32 shooter = get_cur_playernum();
        const s32 victim = getPlayerPointerIndex(chr->prop);
        if (victim >= 0) {
            // record_damage_kills carries no victim argument, so the victim is made current for
            // the call and the shooter restored right after. Leaving out the restore would let the
            // rest of the shot run as the wrong player. Damage is converted at eight guard units
            // to one player unit.
            set_cur_player(victim);
            record_damage_kills(damage * 0.125f, vector->x, vector->z, shooter, 1);
            set_cur_player(shooter);
        }
        return 1;
    }
    chr->chrflags |= CHRFLAG_WAS_DAMAGED;
    // Damage counts upward toward maxdamage. A total that starts negative works as armour: from
    // -5, a hit of 3 leaves -2 and, unless an attack roll is being waited on, ends below without a
    // yelp or reaction.
    chr->damage += damage;
    f32 endframe = -1.0f;
    // Asked before the action type changes, since the answer depends on the action in progress.
    const bool defers = chrlvAttackAnimationRelated7F026F30(chr, &endframe) != 0;
    if (chr->damage < 0.0f && !defers) {
        chrSetHiddenToRandom(chr);
        return 0;
    }
    if (hitpart == HIT_HAT) {
        return 1;
    }
    play_sound_for_shot_actor(chr);
    if (defers) {
        // A guard already waiting keeps the end frame set by the first hit, but the shot stored
        // below is replaced by the latest one.
        if (chr->actiontype != ACT_PREARGH && chr->model != nullptr) {
            modelSetAnimEndFrame(chr->model, endframe);
        }
        chr->actiontype = ACT_PREARGH;
        chr->sleep = 0;
        // Keeps the shot's direction, angle, part and weapon, the same values
        // triggered_on_shot_hit takes, so the reaction can be played later. Despite its name, pos
        // holds the direction. The vector is copied because the caller's shot won't last that
        // long.
        chr->act_preargh.pos = *vector;
        chr->act_preargh.unk038 = angle;
        chr->act_preargh.unk03c = hitpart;
        chr->act_preargh.unk040 = weaponid;
        return 1;
    }
    triggered_on_shot_hit(chr, vector, angle, hitpart, weaponid);
    return 1;
}

// Blast damage doesn't wound: once the total rises above zero the character dies outright, and
// otherwise nothing visible happens. Returns 1 only for a kill.
s32 chrlvExplosionDamage(ChrRecord* chr, coord3d* centre, f32 damage, s32 playsound) {
    if (chr->actiontype == ACT_DIE || chr->actiontype == ACT_DEAD) {
        return 0;
    }
    chr->chrflags |= CHRFLAG_WAS_HIT;
    if (chr->chrflags & CHRFLAG_INVINCIBLE) {
        return 0;
    }
    chr->numarghs++;
    chr->chrflags |= CHRFLAG_WAS_DAMAGED;
    chr->damage += damage;
    // Only negative damage, acting as armour, can save the character: -10 with a blast of 4 leaves
    // -6 and survival, while a blast of 12 kills.
    if (chr->damage <= 0.0f) {
        return 0;
    }
    chr->damage = chr->maxdamage;
    coord3d d = {{0.0f, 0.0f, 1.0f}};
    if (chr->prop != nullptr) {
        d = {{chr->prop->pos.x - centre->x, chr->prop->pos.y - centre->y, chr->prop->pos.z - centre->z}};
    }
    f32 len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A blast exactly on the character has no direction, so +z is used, which also avoids dividing
    // by zero below.
    if (len == 0.0f) {
        d = {{0.0f, 0.0f, 1.0f}};
        len = 1.0f;
    }
    // Dividing by the length makes the throw speed five times the damage whatever the offset from
    // the centre, so damage 4 gives 20. Distance matters only as far as the caller has already
    // worked it into the damage.
    const f32 k = damage * 5.0f / len;
    chr->fallspeed = {{d.x * k, d.y * k, d.z * k}};
    const f32 yaw = chr->model != nullptr ? getsubroty(chr->model) : 0.0f;
    // Rounds the throw direction, relative to the facing, to the nearest eighth of a turn: 100
    // degrees is 2.2 and gives sector 2. The next line folds negatives into 0 to 7, as % keeps the
    // sign in C++, so -45 degrees goes from -1 to 7.
    s32 sector = static_cast<s32>(std::lround((std::atan2(d.x, d.z) - yaw) * 8.0f / kTwoPi));
    sector = ((sector % 8) + 8) % 8;
    const ExplosionAnimSet& set = explosion_animation_table[sector];
    const ExplosionAnim& e = D_8002E648[set.entries[randomGetNext() % static_cast<u32>(set.count)]];
    chrStopFiring(chr);
    chr->actiontype = ACT_DIE;
    chr->act_die.notifychrindex = 0;
    chr->sleep = 0;
    chr->act_die.thudframe1 = e.thudframe1;
    chr->act_die.thudframe2 = -1.0f;
    chr->act_die.timeextra = 0.0f;
    // Without a loaded clip the character still counts as dying; only the movement is missing.
    if (ModelAnimation* anim = e.anim; anim != nullptr && chr->model != nullptr) {
        modelSetAnimation(chr->model, anim, e.flip, e.startframe, e.speed, 8.0f);
        if (e.endframe >= 0.0f) {
            modelSetAnimEndFrame(chr->model, e.endframe);
        }
    }
    if (playsound) {
        play_sound_for_shot_actor(chr);
    }
    chrDieDropsAndCounts(chr);
    return 1;
}

// Tests one shot against one character, cheapest checks first, and records a hit through
// chrpropAddBulletHit without applying it. chrHandleBulletHit later applies a recorded hit. All
// positions here are in view space, where depth grows along -z.
void chrTestHit(PropRecord* prop, ShotData* shot) {
    ChrRecord* chr = prop->chr;
    if (chr == nullptr || chr->model == nullptr || chr->actiontype == ACT_DEAD) {
        return;
    }
    if (!(prop->flags & PROPFLAG_ONSCREEN)) {
        return;
    }
    const f32 size = getinstsize(chr->model);
    // Compares the shot's reach with the nearest point the model could have. With a reach of 500,
    // a depth of 520 and a size of 30, the front lies at 490 and the test goes on.
    if (!(shot->maxdist > prop->zDepth - size)) {
        return;
    }
    // A held weapon can stick out past the body, so the largest one widens the sphere. Without it,
    // shots at a gun held away from the body would be rejected early.
    f32 weaponSize = 0.0f;
    for (PropRecord* held : chr->weapons_held) {
        if (held != nullptr && held->obj != nullptr && held->obj->model != nullptr) {
            weaponSize = std::fmax(weaponSize, getinstsize(held->obj->model));
        }
    }
    // The sphere sits on the model's root node as last placed for the view; a model not placed
    // yet falls back to the prop's position.
    coord3d centre;
    Mtxf* rootMtx = chr->model->obj != nullptr && chr->model->obj->RootNode != nullptr
                        ? modelFindNodeMtx(chr->model, chr->model->obj->RootNode, 0)
                        : nullptr;
    if (rootMtx != nullptr) {
        centre = {{rootMtx->m[3][0], rootMtx->m[3][1], rootMtx->m[3][2]}};
    } else {
        coord3d root = prop->pos;
        matrix_4x4_transform_vector(camGetWorldToScreenMtxf(), &root, &centre);
    }
    const f32 radius = size + weaponSize * chr->model->scale;
    if (!projectileTestPropBoundingSphere(&shot->viewOrigin, &shot->viewDir, &centre, radius)) {
        return;
    }
    ModelHitEntry* list = chr->field_20;
    Model* inst = nullptr;
    ModelNode* node = nullptr;
    HitThing hit{};
    s32 part = sub_GAME_7F06C010(&list, &shot->viewOrigin, &shot->viewDir, &inst, &node);
    // For a gun or hat the first test isn't enough, so the model itself is tested too. If the shot
    // passes through a gap, the search resumes from where the list stood and may still find the
    // body behind.
    while (part == HIT_GUN || part == HIT_HAT) {
        s32 mtxIndex = 0;
        ModelNode* found = nullptr;
        if (propobjFindHit(inst, node, &shot->viewOrigin, &shot->viewDir, &hit, &mtxIndex, &found)) {
            break;
        }
        part = probably_damage_detail_blood_effect_related(&list, &shot->viewOrigin, &shot->viewDir, &inst,
                                                           &node);
    }
    if (part <= 0) {
        // A miss counts as a near miss only if the shot reached the character's depth; one stopped
        // by something closer goes unnoticed.
        if (shot->maxdist >= prop->zDepth) {
            chr->chrflags |= CHRFLAG_NEAR_MISS;
            chr->numclosearghs++;
        }
        return;
    }
    coord3d at = {{0.0f, 0.0f, 0.0f}};
    if (Mtxf* m = inst != nullptr && node != nullptr ? modelFindNodeMtx(inst, node, 0) : nullptr) {
        at = {{m->m[3][0], m->m[3][1], m->m[3][2]}};
    }
    const f32 dx = at.x - shot->viewOrigin.x, dy = at.y - shot->viewOrigin.y, dz = at.z - shot->viewOrigin.z;
    const f32 len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Takes the distance from the eye to the struck node, lays it along the shot and keeps the
    // depth, positive in front of the eye. With the origin at z 0, a distance of 500 and a
    // viewDir.z of -0.8, that gives 400. The direction must be of unit length for this to hold.
    const f32 d = -(shot->viewOrigin.z + len * shot->viewDir.z);
    if (d < shot->maxdist) {
        chrpropAddBulletHit(shot, prop, d, part, node, &hit, 0, 0, inst, 0, 0);
    }
    if (shot->maxdist >= prop->zDepth) {
        chr->chrflags |= CHRFLAG_NEAR_MISS;
        chr->numclosearghs++;
    }
}

// The two points are used apart: viewpos takes the back puffs and worldpos the front ones.
// chrHandleBulletHit passes world positions for both, the first just beyond the hit and the second
// just short of it.
void chrCreateHitPuffs(PropRecord* prop, s32 hitpart, coord3d* viewpos, coord3d* worldpos) {
    const ChrHitReaction* row = chrHitReactionRow(hitpart);
    const s32 room = prop->stan != nullptr ? getTileRoom(prop->stan) : -1;
    // Testing a single random bit makes the back puffs appear in half of the hits, all of them or
    // none.
    if (row->backImpactPuffCount > 0 && (randomGetNext() & 4) == 0) {
        for (s32 i = 0; i < row->backImpactPuffCount; i++) {
            bullet_spark_create(viewpos, 0, row->backImpactPuffSize, room);
        }
    }
    for (s32 i = 0; i < row->impactPuffCount; i++) {
        bullet_spark_create(worldpos, 0, row->impactPuffSize, room);
    }
}

// Applies a hit recorded by chrTestHit: rebuilds the hit point, places the tracer and puffs, lets
// handles_shot_actors deal the damage, then marks the gun, the hat or the body. Puffs come before
// the damage, so they show even on a character who shrugs off the shot.
void chrHandleBulletHit(ShotData* shot, BulletHit* bhit) {
    PropRecord* prop = bhit->prop;
    ChrRecord* chr = prop != nullptr ? prop->chr : nullptr;
    if (chr == nullptr) {
        return;
    }
    // The hit point on the view ray at the hit's depth.
    coord3d h;
    // Turns the stored depth back into a distance along the ray: depth 400 with viewDir.z at -0.8
    // gives 500. A ray with no depth component would divide by zero, so it stays at the origin in
    // x and y.
    const f32 k = shot->viewDir.z != 0.0f ? bhit->dist / -shot->viewDir.z : 0.0f;
    h.x = shot->viewOrigin.x + shot->viewDir.x * k;
    h.y = shot->viewOrigin.y + shot->viewDir.y * k;
    h.z = shot->viewOrigin.z - bhit->dist;
    const f32 hl = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    Mtxf* v2w = currentPlayerGetViewToWorldMtxf();
    coord3d nearV = h, farV = h;
    if (hl > 0.0f) {
        // Points 42 units before and beyond the hit on the line from the eye. At a distance of 420
        // the factors are 0.9 and 1.1. The near one ends the tracer, the far one seats the back
        // puffs.
        const f32 back = 1.0f - 42.0f / hl, on = 1.0f + 42.0f / hl;
        nearV = {{h.x * back, h.y * back, h.z * back}};
        farV = {{h.x * on, h.y * on, h.z * on}};
    }
    coord3d tracer, beyond;
    matrix_4x4_transform_vector(v2w, &nearV, &tracer);
    matrix_4x4_transform_vector(v2w, &farV, &beyond);
    gunSetTracerTarget(&tracer);
    recall_joy2_hits_edit_detail_edit_flag(shot->weapon, prop, bhit->hit.texturenum);
    chrCreateHitPuffs(prop, bhit->hitpart, &beyond, &tracer);
    if (!handles_shot_actors(chr, bhit->hitpart, &shot->dir, shot->weapon, 1)) {
        return;
    }
    if (bhit->hitpart == HIT_GUN) {
        for (PropRecord* held : chr->weapons_held) {
            // The hit names only a model, so the held item is found by comparing models; the other
            // hand is skipped.
            if (held == nullptr || held->obj == nullptr || held->obj->model != bhit->model) {
                continue;
            }
            const s32 item = held->weapon->weaponnum;
            // Explosive items are knocked from the hand and take the weapon's damage themselves.
            // Other guns only get a bullet mark.
            if (item == ITEM_GRENADE || item == ITEM_TIMEDMINE || item == ITEM_PROXIMITYMINE ||
                item == ITEM_REMOTEMINE || item == ITEM_BOMBCASE || item == ITEM_ROCKETROUND ||
                item == ITEM_GRENADEROUND) {
                chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
                propobjSetDropped(held, DROPTYPE_DEFAULT);
                WeaponStats* s = stats(shot->weapon);
                objApplyDamage(held->obj, s != nullptr ? s->DestructionAmount : 0.0f, &h, shot->weapon,
                               get_cur_playernum());
            } else {
                explosionCreateBulletImpact(&bhit->hit.hitpos, &bhit->hit.normal, 0, 0, held, 0, 0);
            }
        }
    } else if (bhit->hitpart == HIT_HAT) {
        if (chr->handle_positiondata_hat != nullptr) {
            explosionCreateBulletImpact(&bhit->hit.hitpos, &bhit->hit.normal, 0, 0,
                                        chr->handle_positiondata_hat, 0, 0);
        }
    } else if (bhit->model != nullptr && bhit->node != nullptr) {
        // Half-way again from the node's origin through the hit, then back toward the eye by half
        // the node's size, in the node's own space.
        Mtxf* m = modelFindNodeMtx(bhit->model, bhit->node, 0);
        if (m == nullptr) {
            return;
        }
        const coord3d o = {{m->m[3][0], m->m[3][1], m->m[3][2]}};
        // Pushes the point outward by half its offset from the node: a node at z -100 and a hit at
        // z -90 give -85.
        coord3d p = {{h.x + (h.x - o.x) * 0.5f, h.y + (h.y - o.y) * 0.5f, h.z + (h.z - o.z) * 0.5f}};
        const f32 dl = std::sqrt(shot->viewDir.x * shot->viewDir.x + shot->viewDir.y * shot->viewDir.y +
                                 shot->viewDir.z * shot->viewDir.z);
        // Dividing by the direction's length makes the shift exactly half the node's size,
        // whatever length viewDir has.
        const f32 back = dl > 0.0f ? nodeSize(bhit->node, m) * 0.5f / dl : 0.0f;
        for (s32 i = 0; i < 3; i++) {
            p.f[i] -= shot->viewDir.f[i] * back;
        }
        Mtxf inv;
        // The stain is stored in the node's own space so that it follows the body part as the
        // model moves; a view-space point would be right for this frame only.
        matrix_4x4_invert(m, &inv);
        coord3d local;
        matrix_4x4_transform_vector(&inv, &p, &local);
        chrCreateBloodStain(bhit->model, bhit->hitpart, bhit->node, &local);
    }
}
