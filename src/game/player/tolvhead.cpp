// The head bob: gait model, amplitudes, damped filters, idle drift and breathing.
#include "game/player/tolvhead.h"

#include "base/random.h"
#include "game/model/modelanim.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "region.h"

// The two gaits, looping from 9.5 to 27 and from 7.5 to 17. speedMultiplier starts at 0 and is
// measured by buildGaitModel; unk14 is the highest speed, in multiples of it, at which
// bheadAdjustAnimation picks the gait. All players share the table.
init_tolv_anim_unk g_TolvMoveAnimationSetup[2] = {
    {16708, 9.5f, 27.0f, 0.0f, 0.0f, 1.5f},
    {16496, 7.5f, 17.0f, 0.0f, 0.0f, 100.0f},
};

namespace {

constexpr bool kPal = kRegion.pal;
// The position filter's factor and gain.
constexpr f32 kPosDamp = kPal ? 0.9166f : 0.93f;
// Gain and factor add up to 1, so a steady input comes out unchanged: the sum settles at input /
// 0.07, and times 0.07 that is the input.
constexpr f32 kPosGain = kPal ? 0.0834f : 0.07f;
// The rotation filter's factors: walking, standing or starting, after a death animation.
constexpr f32 kWalkDamp = kPal ? 0.9166f : 0.93f;
constexpr f32 kStandDamp = kPal ? 0.988f : 0.99f;
constexpr f32 kDeathDamp = 0.85f;
constexpr s32 kWalkSettleTicks = kPal ? 50 : 60;
constexpr f32 kGaitScale = 0.1f;
constexpr f32 kPlaySpeed = kPal ? 1.2f : 1.0f;
constexpr f32 kBlendFrames = 12.0f;
constexpr s32 GAIT_DEATH = -1;

const BheadGaitSource* s_gait = &g_PlayerGaitSource;

Model* gaitModel() {
    Model* m = &g_CurrentPlayer->model;
    return m->obj ? m : nullptr;
}

f32 randomFraction() {
    return static_cast<f32>(randomGetNext()) / 4294967296.0f;
}

coord3d lerp(const coord3d& a, const coord3d& b, f32 t) {
    return {{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t}};
}

f32 absSpeed(Model* m) {
    return m ? modelGetAbsAnimSpeed(m) : 0.0f;
}

// The gait's animation speed for a ground speed; 0 for a gait never measured.
f32 gaitSpeed(s32 gait, f32 v) {
    const f32 sm = g_TolvMoveAnimationSetup[gait].speedMultiplier;
    return sm != 0 ? v / sm * 0.5f : 0.0f;
}

void startGait(Model* m, s32 gait, f32 frame, f32 speed, f32 blend) {
    ModelAnimation* anim = s_gait->animation(g_TolvMoveAnimationSetup[gait].anim_id);
    if (!m || !anim) {
        return;
    }
    const init_tolv_anim_unk& g = g_TolvMoveAnimationSetup[gait];
    modelSetAnimation(m, anim, 0, frame, speed, blend);
    modelSetAnimLooping(m, g.loopframe, 0);
    modelSetAnimEndFrame(m, g.endframe);
    modelSetAnimFlipFunction(m, reinterpret_cast<void*>(&bheadFlipAnimation));
}

// The head node's matrix after a pass over the model with an identity base.
void computeHead(Model* m) {
    player* p = g_CurrentPlayer;
    // With an identity base the matrices are in the model's own space, so the head's position is
    // an offset free of the player's place in the world.
    Mtxf identity{};
    for (s32 i = 0; i < 4; i++) {
        identity.m[i][i] = 1.0f;
    }
    ModelRenderData rd{};
    rd.basemtx = &identity;
    rd.zbufferenabled = 1;
    rd.flags = 3;
    rd.mtxlist = reinterpret_cast<RenderPosView*>(p->tolvheadmatrices);
    subcalcpos(m);
    subcalcmatrices(&rd, m);
}

// The gait's ground speed per frame: the root's z over its loop, at the model's scale.
f32 measureGait(s32 gait) {
    const init_tolv_anim_unk& g = g_TolvMoveAnimationSetup[gait];
    bheadRootSum sum;
    sub_GAME_7F0062C0(s_gait->animation(g.anim_id), static_cast<s32>(g.loopframe),
                      static_cast<s32>(g.endframe), &sum);
    // A z sum of 350 over the first gait's 17.5 frames gives 350 x 0.1 / 17.5 = 2 per frame.
    return sum.z * kGaitScale / (g.endframe - g.loopframe);
}

void buildGaitModel(player* p) {
    p->model = Model{};
    ModelFileHeader* file = s_gait->model();
    // Cleared before the early return, so that without a usable model both gaits count as
    // unmeasured and gaitSpeed gives 0. The measuring below goes through g_CurrentPlayer's model,
    // so p has to be the current player and animInit has to come first.
    g_TolvMoveAnimationSetup[0].speedMultiplier = 0;
    g_TolvMoveAnimationSetup[1].speedMultiplier = 0;
    // The head matrices have room for four nodes.
    if (!file || !file->RootNode || file->numMatrices < 1 || file->numMatrices > 4) {
        return;
    }
    Model* m = &p->model;
    animInit(m, file, p->gaitRwData);
    modelSetScale(m, kGaitScale);
    modelSetAnimPlaySpeed(m, kPlaySpeed, 0);
    for (s32 gait = 0; gait < 2; gait++) {
        g_TolvMoveAnimationSetup[gait].speedMultiplier = measureGait(gait);
    }
    if (ModelAnimation* stand = s_gait->stand()) {
        modelSetAnimation(m, stand, 0, 0, 0.5f, 0);
        computeHead(m);
        const Mtxf& head = p->tolvheadmatrices[0];
        const Mtxf& body = p->tolvheadmatrices[1];
        // The standing pose gives the height at which bheadUpdate rests and around which it scales
        // the bob.
        p->standheight = head.m[3][1];
        p->standbodyoffset = {{0, body.m[3][1] - head.m[3][1], body.m[3][2] - head.m[3][2]}};
    }
    startGait(m, 0, g_TolvMoveAnimationSetup[0].loopframe, 0.5f, 0);
    p->headanim = 0;
}

} // namespace

void sub_GAME_7F0062C0(ModelAnimation* anim, s32 first, s32 end, bheadRootSum* out) {
    *out = {0, 0, 0.0f};
    const Model* m = g_CurrentPlayer ? &g_CurrentPlayer->model : nullptr;
    if (!anim || !m || !m->obj) {
        return;
    }
    ModelSkeleton* skel = reinterpret_cast<ModelFileHeaderCommon*>(m->obj)->Skeleton;
    u16 x = 0, y = 0;
    for (s32 f = first; f < end; f++) {
        coord16 t{};
        sub_GAME_7F06D2E4(0, 0, skel, anim, f, &t);
        // x and y wrap at 16 bits and are read as signed at the end: 40000 becomes -25536. z is
        // summed as a float and doesn't wrap.
        x = static_cast<u16>(x + static_cast<u16>(t.x));
        y = static_cast<u16>(y + static_cast<u16>(t.y));
        out->z += static_cast<f32>(t.z);
    }
    out->x = static_cast<s16>(x);
    out->y = static_cast<s16>(y);
}

void bheadSetGaitSource(const BheadGaitSource* source) {
    s_gait = source ? source : &g_PlayerGaitSource;
}

void sets_a_bunch_of_TOLVdata_values_to_default(void) {
    player* p = g_CurrentPlayer;
    // The sum at which the filter gives exactly 1: 1 / 0.07 is about 14.29. The view so starts
    // straight ahead and upright.
    constexpr f32 sum = 1.0f / (1.0f - kWalkDamp);
    p->resetheadpos = p->resetheadrot = p->resetheadtick = 1;
    p->headamplitude = p->sideamplitude = 1.0f;
    p->headpos = p->headlook = p->headup = {{0, 0, 0}};
    p->headpossum = {{0, 0, 0}};
    p->headlooksum = {{0, 0, sum}};
    p->headupsum = {{0, sum, 0}};
    p->headdamp = kWalkDamp;
    p->headbodyoffset = {{0, 0, 0}};
    p->standheight = 0;
    p->standbodyoffset = {{0, 0, 0}};
    p->standfrac = 0;
    p->standcnt = 0;
    p->headwalkingtime60 = 0;
    for (s32 i = 0; i < 2; i++) {
        p->standlook[i] = {{0, 0, 1}};
        p->standup[i] = {{0, 1, 0}};
    }
    p->headanim = 0;
    buildGaitModel(p);
    // standcnt is 0 here, so this fills target 0 and sets standcnt to 1. The idle drift then
    // starts from target 1, which is still straight ahead, and moves to target 0.
    bheadUpdateIdleRoll();
}

void bheadUpdatePos(const coord3d* pos) {
    player* p = g_CurrentPlayer;
    if (p->resetheadpos) {
        // Only the height starts at its target; x and z start at 0 and swing in.
        p->headpossum = {{0, pos->y / kPosGain, 0}};
        p->resetheadpos = 0;
    }
    // One filter step per tick, not per frame, so the smoothing takes the same time at any frame
    // rate. With 0 ticks the sum is left alone.
    for (s32 i = 0; i < g_ClockTimer; i++) {
        p->headpossum.x = p->headpossum.x * kPosDamp + pos->x;
        p->headpossum.y = p->headpossum.y * kPosDamp + pos->y;
        p->headpossum.z = p->headpossum.z * kPosDamp + pos->z;
    }
    p->headpos = {{p->headpossum.x * kPosGain, p->headpossum.y * kPosGain, p->headpossum.z * kPosGain}};
}

void bheadUpdateRot(const coord3d* look, const coord3d* up) {
    player* p = g_CurrentPlayer;
    const f32 d = p->headdamp;
    if (p->resetheadrot) {
        p->headlooksum = {{look->x / (1 - d), look->y / (1 - d), look->z / (1 - d)}};
        p->headupsum = {{up->x / (1 - d), up->y / (1 - d), up->z / (1 - d)}};
        p->resetheadrot = 0;
    }
    for (s32 i = 0; i < g_ClockTimer; i++) {
        p->headlooksum = {
            {p->headlooksum.x * d + look->x, p->headlooksum.y * d + look->y, p->headlooksum.z * d + look->z}};
        p->headupsum = {{p->headupsum.x * d + up->x, p->headupsum.y * d + up->y, p->headupsum.z * d + up->z}};
    }
    p->headlook = {{p->headlooksum.x * (1 - d), p->headlooksum.y * (1 - d), p->headlooksum.z * (1 - d)}};
    p->headup = {{p->headupsum.x * (1 - d), p->headupsum.y * (1 - d), p->headupsum.z * (1 - d)}};
}

void bheadSetdamp(f32 damp) {
    player* p = g_CurrentPlayer;
    if (damp == p->headdamp) {
        return;
    }
    // The output is sum x (1 - damp), so the sum is rescaled to keep the view still when damp
    // changes: 0.93 to 0.99 gives k = 7, and a sum of 14.29 becomes 100, still 1 at the output.
    // damp must stay below 1.
    const f32 k = (1 - p->headdamp) / (1 - damp);
    p->headlooksum = {{p->headlooksum.x * k, p->headlooksum.y * k, p->headlooksum.z * k}};
    p->headupsum = {{p->headupsum.x * k, p->headupsum.y * k, p->headupsum.z * k}};
    p->headdamp = damp;
}

void bheadUpdateIdleRoll(void) {
    player* p = g_CurrentPlayer;
    const s32 k = p->standcnt == 1 ? 1 : 0;
    const f32 r1 = randomFraction(), r2 = randomFraction(), r3 = randomFraction(), r4 = randomFraction();
    // Target 0 looks slightly down and target 1 slightly up, so the view nods back and forth. up.z
    // gets the opposite sign, which keeps up nearly at right angles to look.
    const f32 sign = k == 1 ? 1.0f : -1.0f;
    p->standlook[k] = {{(r1 - 0.5f) * 0.02f, sign * r3 * 0.01f, 1.0f}};
    p->standup[k] = {{(r2 - 0.5f) * 0.02f, 1.0f, -sign * r4 * 0.01f}};
    p->standcnt = 1 - k;
}

void bheadFlipAnimation(void) {
    if (g_CurrentPlayer) {
        g_CurrentPlayer->animFlipFlag = g_CurrentPlayer->animFlipFlag ? 0 : 1;
    }
}

void bheadSetSpeed(f32 speed) {
    if (Model* m = gaitModel()) {
        modelSetAnimSpeed(m, speed * 0.5f, 0);
    }
}

void bheadStartDeathAnimation(ModelAnimation* anim, s32 flip, f32 startframe, f32 speed) {
    player* p = g_CurrentPlayer;
    // Set even without a model or animation, so bheadGetBreathingValue gives 0 and a later
    // bheadAdjustAnimation starts its gait from frame 0.
    p->headanim = GAIT_DEATH;
    if (Model* m = gaitModel(); m && anim) {
        modelSetAnimation(m, anim, flip, startframe, speed * 0.5f, kBlendFrames);
    }
}

void bheadAdjustAnimation(f32 speed) {
    player* p = g_CurrentPlayer;
    const init_tolv_anim_unk* g = g_TolvMoveAnimationSetup;
    // speed is in units of the second gait's multiplier. With multipliers 2 and 4, speed 0.5 gives
    // v = 2, within the first gait's limit of 1.5 x 2 = 3; speed 1 gives 4 and picks the second.
    // Above both limits nothing changes.
    const f32 v = speed * g[1].speedMultiplier;
    s32 gait;
    if (v <= g[0].unk14 * g[0].speedMultiplier) {
        gait = 0;
    } else if (v <= g[1].unk14 * g[1].speedMultiplier) {
        gait = 1;
    } else {
        return;
    }
    Model* m = gaitModel();
    if (gait != p->headanim) {
        f32 frame = 0;
        if (m && p->headanim >= 0) {
            // The same fraction of the new loop as of the old one.
            const init_tolv_anim_unk& o = g[p->headanim];
            // Frame 18.25 in 9.5 to 27 is 0.5 of the loop and becomes 7.5 + 0.5 x 9.5 = 12.25, so
            // the step keeps its phase.
            const f32 frac = (modelGetAnimFrame(m) - o.loopframe) / (o.endframe - o.loopframe);
            frame = g[gait].loopframe + frac * (g[gait].endframe - g[gait].loopframe);
        }
        startGait(m, gait, frame, gaitSpeed(gait, v), kBlendFrames);
        p->headanim = gait;
    }
    if (m) {
        modelSetAnimSpeed(m, gaitSpeed(gait, v), 0);
    }
}

f32 bheadGetBreathingValue(void) {
    player* p = g_CurrentPlayer;
    if (p->headanim == GAIT_DEATH) {
        return 0;
    }
    // The rate runs from 1/240 at tolvbreathing 0 to 1/60 at 1. While a gait moves, the larger of
    // this and its loop rate counts. The death test above also keeps -1 away from the table index.
    const f32 r = 0.0125f * p->tolvbreathing + 0.004166667f;
    Model* m = gaitModel();
    const f32 a = absSpeed(m);
    if (a == 0) {
        return r;
    }
    const init_tolv_anim_unk& g = g_TolvMoveAnimationSetup[p->headanim];
    const f32 gaitRate = a / (g.endframe - g.loopframe);
    return gaitRate > r ? gaitRate : r;
}

void bheadUpdate(f32 forward, f32 sideways) {
    player* p = g_CurrentPlayer;
    Model* m = gaitModel();
    const s32 ticks = g_ClockTimer;
    const f32 a = absSpeed(m);
    // 1
    if (p->headanim == 1) {
        p->headamplitude = 0.9f;
        p->sideamplitude = 0.5f;
    } else if (p->headanim != 0) {
        p->headamplitude = p->sideamplitude = 1.0f;
    } else if (a > 0.7f) {
        p->headamplitude = p->sideamplitude = 1.0f;
    } else if (a > 0.1f) {
        p->headamplitude = p->sideamplitude = 0.4f + (a - 0.1f) * 0.6f / 0.6f;
    } else {
        p->headamplitude = p->sideamplitude = 0.4f;
    }
    // 2
    Mtxf& head = p->tolvheadmatrices[0];
    if (m) {
        const s32 merging = modelIsAnimMergingEnabled();
        modelSetAnimMergingEnabled(0);
        modelTickAnim(m, ticks, 1);
        modelSetAnimMergingEnabled(merging);
        computeHead(m);
        p->headbodyoffset = p->standbodyoffset;
        coord3d root{};
        getsuboffset(m, &root);
        // Takes the head's shift of this frame out of the root again, so that the walk doesn't
        // carry the model away from the origin; the matrix keeps the shift for the step below.
        root.x -= head.m[3][0];
        root.z -= head.m[3][2];
        setsuboffset(m, &root);
    }
    coord3d pos, look, up;
    f32 damp;
    if (a > 0) {
        // 3
        f32 x = sideways + head.m[3][0];
        f32 z = forward * head.m[3][2];
        // bheadUpdatePos adds the position once per tick, so the shift of the frame is split: 6
        // over 3 ticks is 2 each.
        if (ticks >= 1) {
            x /= static_cast<f32>(ticks);
            z /= static_cast<f32>(ticks);
        }
        head.m[3][0] = x;
        head.m[3][2] = z;
        const f32 ha = p->headamplitude, sa = p->sideamplitude;
        // The bob is scaled around the standing height: standheight 160, a head at 164 and
        // amplitude 0.5 give 162.
        pos = {{x * ha, (head.m[3][1] - p->standheight) * ha + p->standheight, z * ha}};
        const coord3d hl = {{head.m[2][0], head.m[2][1], head.m[2][2]}};
        const coord3d hu = {{head.m[1][0], head.m[1][1], head.m[1][2]}};
        if (p->headanim == GAIT_DEATH) {
            look = hl;
            up = hu;
            damp = kDeathDamp;
        } else {
            look = {{hl.x * sa, hl.y * ha, (hl.z - 1) * ha + 1}};
            up = {{hu.x * ha, (hu.y - 1) * ha + 1, hu.z * ha}};
            p->headwalkingtime60 += ticks;
            // The first ticks of a walk keep the slower standing filter, so that the view eases
            // into the bob.
            damp = p->headwalkingtime60 > kWalkSettleTicks ? kWalkDamp : kStandDamp;
        }
    } else {
        // 4
        p->headwalkingtime60 = 0;
        pos = {{0, p->standheight, 0}};
        damp = kStandDamp;
        // The way from one target to the next takes about 120 ticks at tolvbreathing 0 and 30 at
        // 1.
        p->standfrac += (0.025f * p->tolvbreathing + 0.0083333f) * static_cast<f32>(ticks);
        if (p->standfrac >= 1.0f) {
            bheadUpdateIdleRoll();
            p->standfrac -= 1.0f;
        }
        // From the older target (the one replaced next) to the newer.
        const s32 older = p->standcnt;
        const f32 breath = 5.0f * p->tolvbreathing + 1.0f;
        look = lerp(p->standlook[older], p->standlook[1 - older], p->standfrac);
        up = lerp(p->standup[older], p->standup[1 - older], p->standfrac);
        look.y *= breath;
        up.z *= breath;
    }
    // 5
    bheadSetdamp(damp);
    bheadUpdatePos(&pos);
    // bheadSetdamp has to run before this, because the rotation filter works with headdamp and its
    // sums must already fit the new value.
    bheadUpdateRot(&look, &up);
}
