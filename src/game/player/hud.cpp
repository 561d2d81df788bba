// The player's heads-up overlay, the health and armour arcs, the watch and its face geometry.
#include "game/player/hud.h"

#include <algorithm>
#include <cmath>

#include "PR/gu.h"
#include "audio/mission.h"
#include "audio/music.h"
#include "base/config.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/math/quaternion.h"
#include "game/menu/frontend.h"
#include "game/menu/frontend_services.h"
#include "game/menu/mission_result.h"
#include "game/menu/text.h"
#include "game/model/modelanim.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/blood.h"
#include "game/player/casings.h"
#include "game/player/credits.h"
#include "game/player/fpgun.h"
#include "game/player/fpgun_model.h"
#include "game/player/gun_hud.h"
#include "game/player/tolvdamage.h"
#include "game/player/hudmsg.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/prop/alarm.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "kernel/port_addr.h"
#include "video/video.h"
#include "weak_refs.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kTwoPi = 2.0f * kPi;
constexpr f32 kDeg = kPi / 180.0f;

constexpr u32 kPlacement43 = 0x3AFFFF8F; // the port's 4:3 placement; second word 48 on, 0 off
// The low half of this command carries the scale as a fraction of kHudScaleUnit, so 256 means 100
// percent and a group at 75 percent sends 75 * 256 / 100 = 192.
constexpr u32 kHudScaleOp = 0x46000000;
constexpr u32 kHudScaleUnit = 256;
constexpr u32 kLoadFourVertices = 0x04300040;
constexpr u32 kEnd = 0xB8000000;
constexpr u32 kQuadWords0 = 0xB1000032, kQuadWords1 = 0x2110; // triangles (0 1 2) and (1 2 3)
constexpr u32 kProjectionLoad = 0x01030040, kModelViewLoad = 0x01020040;
constexpr u32 kCallList = 0x06000000;
constexpr u32 kCycleMode = 0xBA001402, kOneCycle = 0x00000000;
constexpr u32 kRenderMode = 0xB900031D, kXluSurface = 0x00504240;
constexpr u32 kCombineShade0 = 0xFCFFFFFF, kCombineShade1 = 0xFFFE793C;
constexpr u32 kPrimColour = 0xFA000000, kEnvColour = 0xFB000000;
constexpr u32 kClearGeometry = 0xB6000000, kCullBoth = 0x00003000;

constexpr f32 kOuterRadius = 624.0f, kInnerRadius = 520.0f;
constexpr f32 kDeathRedFrac = 0.70787f;
constexpr u16 kRespawnButtons = 0x8000 | 0x4000 | 0x1000; // A, B, START

constexpr f32 kWatchAspect = kRegion.pal ? 1.40056f : 1.4545455f;

// Writes one command and hands back the slot after it. Callers must carry the returned pointer on,
// or the next command overwrites this one.
Gfx_le* put(Gfx_le* g, u32 w0, u64 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

using gbi::hostAddr;

// fmod keeps the sign of its input, so a negative remainder gets one full turn added: -90 degrees
// comes back as 270.
f32 wrapTurn(f32 a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// A setting that can't be found counts as off, because v is looked at only when the lookup
// succeeds.
bool noHitFlash() {
    double v = 0;
    return configGetValue("Game.NoHitFlash", &v) && v != 0;
}

// A HUD group: the 4:3 placement in a wide window and the scale about the view's lower left.
struct Group {
    bool wide;
    // In percent. At 100 neither groupBegin nor groupEnd writes a scale command.
    s32 scale;
};

// Must be matched by groupEnd with an equal Group, since the end call decides from the same two
// fields which commands to undo.
Gfx_le* groupBegin(Gfx_le* gdl, const Group& g) {
    if (g.wide) {
        gdl = put(gdl, kPlacement43, 48);
    }
    if (g.scale != 100) {
        // Packs the anchor as two 16-bit halves with two fraction bits each, x above y. A view
        // whose left is 10 and whose bottom is 240 gives 10 << 18 | 240 << 2, or 0x002803C0.
        const u32 anchor = static_cast<u32>(viGetViewLeft()) << 18 |
                           (static_cast<u32>(viGetViewTop() + viGetViewHeight()) << 2 & 0xFFFF);
        gdl = put(gdl, kHudScaleOp | (static_cast<u32>(g.scale) * kHudScaleUnit / 100 & 0xFFFF), anchor);
    }
    return gdl;
}

// Undoes groupBegin in the reverse order. Without the reset to 256 and the placement's 0, whatever
// is drawn next would inherit this group's scale and placement.
Gfx_le* groupEnd(Gfx_le* gdl, const Group& g) {
    if (g.scale != 100) {
        gdl = put(gdl, kHudScaleOp | kHudScaleUnit, 0);
    }
    if (g.wide) {
        gdl = put(gdl, kPlacement43, 0);
    }
    return gdl;
}

bool wideWindow() {
    // The limit lies just above 4/3 (1.33333), so an exact 4:3 window doesn't count as wide
    // through rounding.
    return portNativeAspect() > 1.3334f;
}

// Also advances the intro camera text after drawing, so it has to run once a frame; each path
// through maybe_mp_interface that has a player calls it once.
Gfx_le* bottomMessages(Gfx_le* gdl) {
    const Group g{wideWindow(), portBottomHudScalePercent()};
    gdl = groupBegin(gdl, g);
    gdl = microcode_constructor(gdl);
    gdl = hudmsgBottomRender(gdl);
    gdl = combiner_bayer_lod_perspective(gdl);
    gdl = groupEnd(gdl, g);
    tolvviewIntroCameraTextTick();
    return gdl;
}

Gfx_le* topMessages(Gfx_le* gdl) {
    // The timer is advanced before the text is drawn, so the draw below already sees this frame's
    // state.
    tolvviewUpperTextWindowTimerTick();
    const Group g{wideWindow(), portDialogueHudScalePercent()};
    gdl = groupBegin(gdl, g);
    gdl = microcode_constructor(gdl);
    gdl = sub_GAME_7F08AAE8(gdl);
    gdl = combiner_bayer_lod_perspective(gdl);
    return groupEnd(gdl, g);
}

// The body's death animation has reached its end frame (at once without an animation). A
// looping animation once the death animation was due (the start request is spent) is still the
// gait: no death animation could start (the animation table lacks it), and waiting for its end
// would keep the player dead for good.
bool deathAnimAtEnd(player* p) {
    Model* m = &p->model;
    // This case has to be caught before tolvviewAnimAtEnd, which answers false for a looping
    // animation. While the start request is still pending the answer is "not yet"; once it is
    // spent, the death counts as played out.
    if (objecthandlerGetModelAnim(m) && m->animlooping) {
        return !p->startnewtolvdie;
    }
    return tolvviewAnimAtEnd(m);
}

// Adds up one column of the kill table: every player's count against the victim, the victim's own
// row included.
s32 timesKilled(s32 victim) {
    s32 sum = 0;
    for (s32 i = 0; i < kMaxPlayers; i++) {
        sum += g_playerPlayerData[i].kill_counts[victim];
    }
    return sum;
}

// Runs every frame while the player is dead and moves on through flags kept in the player: start,
// blood, fade to black, then the camera change (solo) or the wait for a respawn button. Each early
// return leaves the later stages to a later frame.
Gfx_le* deathSequence(Gfx_le* gdl, player* p) {
    const bool solo = getPlayerCount() == 1;
    // Moving tolvdead from 1 to 2 makes this block run once per death; otherwise the music and the
    // blood would start again every frame.
    if (p->tolvdead == 1) {
        p->tolvdead = 2;
        die_blood_image_routine(0);
        if (solo) {
            musicTrack1Stop();
            set_missionstate(MISSION_STATE_0);
            musicTrack1Play(27);
        } else {
            set_missionstate(MISSION_STATE_6);
        }
    }
    const bool animEnd = deathAnimAtEnd(p);
    if (!p->redbloodfinished) {
        // With the clock stopped (g_ClockTimer 0) the routine gets 2 instead of 1. The overlay
        // below is still drawn on the frame the routine reports its end.
        if (die_blood_image_routine(g_ClockTimer == 0 ? 2 : 1)) {
            p->redbloodfinished = 1;
        }
        gdl = gameplayBloodOverlayDL(gdl);
    } else if (!animEnd && !noHitFlash()) {
        // Set again each frame between the end of the blood and the end of the animation, which
        // holds the red tint until the fade to black takes over.
        currentPlayerSetFadeColour(150, 0, 0, kDeathRedFrac);
    }
    // Blood and animation can end in either order; the fade waits for both.
    if (!p->redbloodfinished || !animEnd) {
        return gdl;
    }
    // The flag starts the fade once only. Starting it again each frame would keep it from
    // completing, and the check below would hold the player here.
    if (!p->deathanimfinished) {
        p->deathanimfinished = 1;
        currentPlayerAdjustFade(60.0f, 0, 0, 0, 1.0f);
        currentPlayerStartChrFade(120.0f, 0.0f);
        return gdl;
    }
    if (!currentPlayerIsFadeComplete()) {
        return gdl;
    }
    if (solo) {
        // Sets the mode only when it differs, so the camera change isn't restarted on each later
        // frame.
        if (g_CameraMode != 5) {
            tolvviewSetCameraMode(5);
        }
        return gdl;
    }
    const s32 me = get_cur_playernum();
    // Any one of the three buttons is enough. In scenario 1 a player may come back after the first
    // death, but from a count of 2 on the buttons are ignored.
    if (joyGetButtons(static_cast<s8>(me), kRespawnButtons) &&
        !(get_scenario() == 1 && timesKilled(me) > 1)) {
        mp_respawn_handler();
    }
    return gdl;
}

// The orthographic set-up the arcs are drawn in.
void orthoMatrix(Mtxf* m, f32 l, f32 r, f32 b, f32 t, f32 n, f32 f) {
    matrix_4x4_set_identity(m);
    m->m[0][0] = 2.0f / (r - l);
    m->m[1][1] = 2.0f / (t - b);
    m->m[2][2] = -2.0f / (f - n);
    // The offsets sit in row 3, as vectors are multiplied from the left. x = l comes out as -1 and
    // x = r as 1; with l = -800 and r = 800 the offset is 0.
    m->m[3][0] = -(r + l) / (r - l);
    m->m[3][1] = -(t + b) / (t - b);
    m->m[3][2] = -(f + n) / (f - n);
    m->m[3][3] = 1.0f;
}

// Gives null when no matrix could be allocated, so callers must test the result before putting its
// address in a display list.
Mtx* fixedMatrix(Mtxf* f) {
    Mtx* m = dynAllocateMatrix();
    if (m) {
        matrix_4x4_f32_to_s32(f->m, m->m);
    }
    return m;
}

// Takes a null model, a model without a switch table and an index out of range, and answers null
// for each. An entry inside the table may be null too, so callers still test the result.
ModelNode* switchNodeOf(Model* m, s32 i) {
    const ModelFileHeader* f = m ? m->obj : nullptr;
    if (!f || !f->Switches || i < 0 || i >= f->numSwitches) {
        return nullptr;
    }
    return f->Switches[i];
}

void setSwitchVisible(Model* m, s32 i, s32 visible) {
    ModelNode* n = switchNodeOf(m, i);
    // Only a switch node's run-time data has the visible field, so another kind of node at this
    // index is left alone.
    if (!n || modelNodeKind(n) != MODELNODE_OPCODE_SWITCH) {
        return;
    }
    if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(m, n))) {
        rw->visible = visible;
    }
}

// Turns a hand's matrix about its own z axis.
void turnHand(Model* m, s32 i, f32 angle) {
    ModelNode* n = switchNodeOf(m, i);
    if (!n) {
        return;
    }
    // When the entry is a switch, the matrix to turn belongs to the node it controls, so the
    // search moves on to that one.
    if (modelNodeKind(n) == MODELNODE_OPCODE_SWITCH && n->Data && n->Data->Switch.Controls) {
        n = n->Data->Switch.Controls;
    }
    Mtxf* mtx = modelFindNodeMtx(m, n, 0);
    if (!mtx) {
        return;
    }
    Mtxf rot;
    matrix_4x4_set_rotation_around_z(angle, &rot);
    Mtxf out;
    // The rotation is on the right, which applies it in the hand's own space before the hand is
    // placed; the other order would swing it about the outer origin. The product goes through out,
    // so mtx isn't overwritten while it is being read.
    matrix_4x4_multiply(mtx, &rot, &out);
    *mtx = out;
}

// The raised arm's matrices for this frame: its base stands at the body, turned to the facing
// and taken into screen space; the root goes from there to the hold pose as the arm comes up,
// then takes the arm's scale.
bool placeWatchArm(player* p, Model* arm) {
    ModelFileHeader* f = arm->obj;
    if (!f || !f->RootNode || f->numMatrices <= 0) {
        return false;
    }
    auto* mtx =
        static_cast<RenderPosView*>(dynAllocate(f->numMatrices * static_cast<s32>(sizeof(RenderPosView))));
    if (!mtx) {
        return false;
    }
    // Starts each matrix as identity, so one that the calculation below doesn't fill still holds a
    // usable value.
    for (s32 i = 0; i < f->numMatrices; i++) {
        matrix_4x4_set_identity(&mtx[i].mtx);
    }
    Mtxf facing;
    matrix_4x4_set_rotation_around_y((360.0f - p->vv_theta) * kDeg, &facing);
    coord3d off = {{p->headbodyoffset.x, p->headbodyoffset.y, p->headbodyoffset.z - 12.0f}};
    // The offset is turned while facing is still a pure rotation; the position goes in only
    // afterwards. The 12 units taken from z therefore follow the player's facing.
    mtx4RotateVecInPlace(&facing, &off);
    coord3d at = {{p->field_488.collision_position.x + off.x, p->field_488.collision_position.y + off.y,
                   p->field_488.collision_position.z + off.z}};
    matrix_4x4_set_position(&at, &facing);
    Mtxf base = facing;
    if (Mtxf* toScreen = camGetWorldToScreenMtxf()) {
        matrix_4x4_multiply(toScreen, &facing, &base);
    }
    Mtxf hold;
    matrix_4x4_set_basis_and_position(&hold, p->field_1D4, p->field_1D8, p->pause_watch_position,
                                      p->field_1E0, p->field_1E4, p->field_1E8, p->field_1EC, p->field_1F0,
                                      p->field_1F4);
    // The counter's 0 to 20 becomes 0 to 1: at 10 the arm is halfway, and beyond 20 it stays in
    // the hold pose.
    const f32 t = std::clamp(p->pause_animation_counter / 20.0f, 0.0f, 1.0f);
    f32 from[4], to[4], q[4];
    quaternion_from_matrix(base.m, from);
    quaternion_from_matrix(hold.m, to);
    // A quaternion and its negative are the same rotation. Without matching the two, the blend
    // could turn the arm the long way round.
    quaternion_ensure_shortest_path(from, to);
    quaternion_slerp(from, to, t, q);
    f32 pos[3];
    for (s32 c = 0; c < 3; c++) {
        pos[c] = base.m[3][c] + (hold.m[3][c] - base.m[3][c]) * t;
    }
    Mtxf root;
    quaternion_to_transform_matrix(pos, q, root.m);
    // Only the 3x3 part is scaled, so the blended position stays where it is. It comes after the
    // blend because the matrix rebuilt from the quaternion carries no scale.
    for (s32 r = 0; r < 3; r++) {
        for (s32 c = 0; c < 3; c++) {
            root.m[r][c] *= arm->scale;
        }
    }
    ModelRenderData rd{};
    rd.zbufferenabled = 1;
    rd.flags = 3;
    rd.basemtx = &root;
    rd.mtxlist = mtx;
    subcalcmatrices(&rd, arm);
    return arm->render_pos != nullptr;
}

} // namespace

// No animation counts as ended and a looping one never does, so a caller waiting for the end isn't
// held up by a model with nothing to play.
bool tolvviewAnimAtEnd(Model* m) {
    ModelAnimation* anim = objecthandlerGetModelAnim(m);
    if (!anim) {
        return true;
    }
    if (m->animlooping) {
        return false;
    }
    f32 end = modelGetAnimEndFrame(m);
    // A negative end frame means none is set, so the last frame is used: a length of 30 ends at
    // frame 29.
    if (end < 0) {
        end = static_cast<f32>(anim->unk04) - 1.0f;
    }
    return modelGetAnimFrame(m) >= end;
}

// ---- arcs ----

void hudMakeDamageSegments(damage_display_parent* segs, s32 count, s32 isArmour, f32 value) {
    // Health runs below 0 at death, and any value outside 0..1 would overflow the segment count.
    const f32 h = 8.0f * tolvviewUnitAmount(value);
    const f32 frac = h - std::floor(h);
    // The bar being used up fades with the fraction of its eighth, from 48 (empty) to just under
    // 255 (full). A fraction of 0.5 gives 48 + 103 = 151.
    const s32 partial = 48 + static_cast<s32>(207.0f * frac);
    // Each step fills one outer and inner vertex pair, so count vertices make count / 2 pairs, set
    // 5 degrees apart from 142 degrees downward.
    for (s32 i = 0; i < count / 2 && i < kGaugeSegments; i++) {
        const f32 angle = (142.0f - 5.0f * static_cast<f32>(i)) * kDeg;
        const f32 s = std::sin(angle), c = std::cos(angle);
        s32 alpha;
        if (i < 10) {
            // The first five eighths have two pairs each. For 0.45, h is 3.6: pairs 0 to 5 are
            // full, pair 6 gets the partial alpha of 172, and 7 to 9 stay at 48.
            const s32 ih = static_cast<s32>(h);
            alpha = i <= 2 * ih - 1 ? 255 : i < static_cast<s32>(2.0f * h) ? partial : 48;
        } else {
            // The last three eighths have four pairs each, starting at pair 10. For 0.8, h is 6.4
            // and e is 5.6: pairs 10 to 14 are full, 15 gets the partial alpha of 130, the rest
            // 48.
            const f32 e = 4.0f * (h - 5.0f);
            if (static_cast<f32>(i) <= e + 9.0f) {
                alpha = 255;
            } else if (i > static_cast<s32>(e + 0.5f) + 9 || i <= 2 * static_cast<s32>(h - 5.0f) + 8) {
                alpha = 48;
            } else {
                alpha = partial;
            }
        }
        u8 r, g, b;
        // Cosine runs from -1 to 1, so each channel stays within a byte (127 - 127c lies in 0 to
        // 254) and the colour shifts gradually along the arc.
        if (isArmour > 0) {
            r = static_cast<u8>(96.0f - 96.0f * c);
            g = static_cast<u8>(127.0f - 127.0f * c);
            b = 255;
        } else {
            r = 255;
            g = static_cast<u8>(127.0f - 127.0f * c);
            b = static_cast<u8>(32.0f - 32.0f * c);
        }
        for (s32 k = 0; k < 2; k++) {
            Vertex& v = k == 0 ? segs[i].outer : segs[i].inner;
            const f32 radius = k == 0 ? kOuterRadius : kInnerRadius;
            v = Vertex{};
            // isArmour is also the side: 1 puts the arc on the right and -1 mirrors it to the left
            // for health. Pass only these two, as 0 would flatten the arc to a line.
            v.coord.x = static_cast<s16>(s * radius * static_cast<f32>(isArmour) + 1.0f);
            v.coord.y = 0;
            v.coord.z = static_cast<s16>(-c * radius);
            v.r = r;
            v.g = g;
            v.b = b;
            v.a = static_cast<u8>(alpha);
        }
    }
}

Gfx_le* buildGaugeBarDL(Gfx_le* gdl, u32 vtxaddr, s32 count) {
    // Step k joins pair k to pair k + 1, so the last step is two short of the number of pairs and
    // no load reaches past the array.
    for (s32 k = 0; k <= count / 2 - 2; k++) {
        gdl = put(gdl, kLoadFourVertices, vtxaddr + static_cast<u32>(k) * 2 * sizeof(Vertex));
        // Skipped steps are the gaps between bars. Up to 8 only even steps are drawn, giving five
        // bars of two pairs; after that 9, 13, 17 and so on are skipped, giving bars of four
        // pairs. This must match the split at pair 10 in hudMakeDamageSegments.
        const bool drawn = k > 8 ? (k - 1) % 4 != 0 : k % 2 == 0;
        if (drawn) {
            gdl = put(gdl, kQuadWords0, kQuadWords1);
        }
    }
    return put(gdl, kEnd, 0);
}

Gfx_le* tolvviewRenderGaugeBars(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    // The vertices and both bar lists are rebuilt in the player's own buffers on each call, and
    // the main list only points to them. They must stay unchanged until that list has been drawn.
    hudMakeDamageSegments(p->armor_display_values, kGaugeVertices, 1, p->apparentarmour);
    hudMakeDamageSegments(p->health_display_values, kGaugeVertices, -1, p->apparenthealth);
    buildGaugeBarDL(reinterpret_cast<Gfx_le*>(p->watch_body_armor_bar_gdl),
                    osVirtualToPhysical(p->armor_display_values), kGaugeVertices);
    buildGaugeBarDL(reinterpret_cast<Gfx_le*>(p->watch_health_bar_gdl),
                    osVirtualToPhysical(p->health_display_values), kGaugeVertices);
    // Widens the visible area, so a larger value makes the arcs smaller on screen.
    const f32 s = D_800364CC;
    Mtxf ortho, look;
    orthoMatrix(&ortho, -800.0f * s, 800.0f * s, -600.0f * s, 600.0f * s, -100.0f, 1000.0f);
    // The arcs lie flat at y = 0, so the eye looks straight down from y = 500 with -z as up.
    matrix_4x4_set_lookat_target(&look, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f);
    Mtx* proj = fixedMatrix(&ortho);
    Mtx* view = fixedMatrix(&look);
    // Tested before the first command is written, so a failed allocation leaves the list as it was
    // and only the arcs are lost.
    if (!proj || !view) {
        return gdl;
    }
    gdl = put(gdl, kProjectionLoad, hostAddr(proj));
    gdl = put(gdl, kModelViewLoad, hostAddr(view));
    gdl = put(gdl, kCycleMode, kOneCycle);
    gdl = put(gdl, kRenderMode, kXluSurface);
    gdl = put(gdl, kCombineShade0, kCombineShade1);
    gdl = put(gdl, kPrimColour, 0xE6E6E600u);
    // Mirroring the health arc reverses the winding of its triangles, so with culling on one of
    // the two arcs would vanish.
    gdl = put(gdl, kClearGeometry, kCullBoth);
    gdl = put(gdl, kCallList, hostAddr(p->watch_body_armor_bar_gdl));
    gdl = put(gdl, kCallList, hostAddr(p->watch_health_bar_gdl));
    // Puts the player's projection back, or whatever is drawn next in 3D would use the flat one
    // set above.
    if (const Mtx* own = currentPlayerGetProjectionMatrix()) {
        gdl = put(gdl, kProjectionLoad, hostAddr(own));
    }
    return gdl;
}

// ---- watch ----

void tolvviewWatchHandAngles(f32 ticks, f32* hours, f32* minutes, f32* seconds) {
    const s32 t = static_cast<s32>(ticks);
    // Ticks run at 60 a second and the angles are negative for clockwise. The tick remainder is
    // included, so the second hand sweeps instead of jumping.
    const f32 s = -((static_cast<f32>(t % 60) / 60.0f) + static_cast<f32>(t / 60 % 60)) * kTwoPi / 60.0f;
    // The minute hand also moves with the seconds. At 5400 ticks (90 seconds) it is at -6 - 3 = -9
    // degrees, which wrapTurn gives back as 351.
    const f32 m = -static_cast<f32>(t / 3600 % 60) * kTwoPi / 60.0f + s / 60.0f;
    const f32 h = -static_cast<f32>(t / 216000 % 12) * kTwoPi / 12.0f + m / 12.0f + s / 720.0f;
    *seconds = wrapTurn(s);
    *minutes = wrapTurn(m);
    *hours = wrapTurn(h);
}

void tolvviewSelectCuff(Model* model, ModelFileHeader* /*header*/, s32 switchindex) {
    // Without a current player the blue cuff is chosen.
    const s32 type = g_CurrentPlayer ? g_CurrentPlayer->tolvtype : CUFF_BLUE;
    const s32 folder = fileGetTolvForCurrentFolder();
    bool show[6] = {};
    show[0] = type == CUFF_BOILER;
    show[1] = type == CUFF_FERRISH || type == CUFF_OSBARTH || type == CUFF_VORLISH ||
              (type == CUFF_FOLDER && folder != 1);
    show[2] = type == CUFF_QUARRICK || (type == CUFF_FOLDER && folder == 1);
    show[3] = type == CUFF_BLUE;
    show[4] = type == CUFF_JUNGLE;
    show[5] = type == CUFF_SNOW;
    // All six switches are written, the hidden ones too, so a cuff shown earlier doesn't stay on.
    // A type that matches no test hides them all.
    for (s32 k = 0; k < 6; k++) {
        setSwitchVisible(model, switchindex + k, show[k] ? 1 : 0);
    }
}

Gfx_le* tolvviewRenderWatch(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    if (!p || !p->pausing_flag || p->watch_animation_state == 0) {
        return gdl;
    }
    hand& h = p->hands[1];
    // The arm the watch raised carries the watch; without it the hand's own model stands in.
    Model* arm = &p->something_with_watch_object_instance;
    const bool placed = arm->obj && placeWatchArm(p, arm);
    Model* watch = placed ? arm : &h.weaponModel;
    if (!watch->obj) {
        return gdl;
    }
    // In the watch model's switch table, entries 0 to 2 are the hour, minute and second hands, 3
    // follows outside_watch_menu, and the six cuffs start at 4.
    setSwitchVisible(watch, 3, p->outside_watch_menu);
    tolvviewSelectCuff(watch, watch->obj, 4);
    // The hands turn this frame's matrices only: older ones would turn again every frame.
    const bool fresh = placed || (h.field_87F && watch->render_pos && watch->obj->RootNode);
    if (fresh) {
        f32 hr = 0, mn = 0, sc = 0;
        tolvviewWatchHandAngles(watch_time_0, &hr, &mn, &sc);
        turnHand(watch, 0, hr);
        turnHand(watch, 1, mn);
        turnHand(watch, 2, sc);
    }
    // The field of view is the zoom's, in degrees: the open watch's narrow view fills the screen.
    u16 depth = 0;
    Mtxf persp;
    guPerspectiveF(persp.m, &depth, p->zoominfovy, kWatchAspect, 10.0f, 300.0f, 1.0f);
    // If no matrix can be allocated, the watch is still drawn, with the projection already in
    // force.
    if (Mtx* proj = fixedMatrix(&persp)) {
        gdl = put(gdl, kProjectionLoad, hostAddr(proj));
    }
    const bool dimmed = p->watch_animation_state == 5 || p->watch_animation_state == 12;
    const u32 tile = static_cast<u32>(p->tileColor.r) << 24 | static_cast<u32>(p->tileColor.g) << 16 |
                     static_cast<u32>(p->tileColor.b) << 8 | p->tileColor.a;
    const u32 env = dimmed ? 0x000000CDu : tile;
    gdl = put(gdl, kEnvColour, env);
    // Without matrices made this frame the model isn't drawn, though the page call below still
    // runs. The hands were turned above, before this draw reads their matrices.
    if (fresh) {
        ModelRenderData rd{};
        rd.gdl = gdl;
        rd.flags = 3;
        rd.PropType = 7;
        rd.envcolour = env;
        rd.fogcolour = tile | 0xFFu;
        subdraw(&rd, watch);
        gdl = rd.gdl;
    }
    Mtx* at = nullptr;
    // The page is placed by the matrix of switch 2, the second hand's entry. When it has none, at
    // stays null and is passed on as such.
    if (ModelNode* n = switchNodeOf(watch, 2)) {
        if (Mtxf* f = modelFindNodeMtx(watch, n, 0)) {
            at = fixedMatrix(f);
        }
    }
    // The page shows once the menu runs (state 5); opening and closing show the face only.
    gdl = draw_watch_current_page(gdl, at, p->watch_animation_state == 5 ? 1 : 0);
    // Has to follow both the model draw and the copy made for the page, as those read the arm's
    // matrices the way placeWatchArm left them.
    if (placed) {
        tolvviewTransformManyPosToViewMatrix(arm->render_pos, arm->obj->numMatrices);
    }
    if (const Mtx* own = currentPlayerGetProjectionMatrix()) {
        gdl = put(gdl, kProjectionLoad, hostAddr(own));
    }
    return gdl;
}

// ---- watch face ----

void sub_GAME_7F0A33F8(WatchVertex* vtx, s32 count, f32 scale, s32 centre) {
    // Takes the cosine for the shade: green runs from 24 at the top of the ring (c = 1) to 64 at
    // the bottom (c = -1).
    auto set = [](WatchVertex& v, f32 x, f32 z, f32 c) {
        v = WatchVertex{};
        v.pos[0] = static_cast<s16>(x);
        v.pos[2] = static_cast<s16>(z);
        v.colour = rgba_u8{0, static_cast<u8>(44.0f - 20.0f * c), 0, 176};
    };
    // The centre comes first and shifts the ring by one vertex. Build with it for the fan in
    // draw_watch_background and without it for the strips.
    if (centre) {
        set(*vtx, 1.0f, 0.0f, 0.0f);
        vtx++;
    }
    if (count <= 0) {
        return;
    }
    // Adds mirrored right and left points, leaving out the top and bottom of the circle. A count
    // of 30 gives i = 7 to 23, or 42 to 138 degrees in steps of 12: nine pairs, the 18 ring
    // vertices that draw_watch_background reads. A count under 14 gives none.
    for (s32 i = 7; i <= count - 7; i += 2) {
        const f32 a = static_cast<f32>(i) * kPi / static_cast<f32>(count);
        const f32 sn = std::sin(a), c = std::cos(a);
        const f32 r = 520.0f * scale;
        set(vtx[0], sn * r + 1.0f, -c * r, c);
        set(vtx[1], -sn * r + 1.0f, -c * r, c);
        vtx += 2;
    }
}

Gfx_le* draw_watch_background(Gfx_le* gdl, WatchVertex* verts, s32 /*ignored*/, s32 drawFan) {
    const u32 base = osVirtualToPhysical(verts);
    const u32 stride = sizeof(WatchVertex);
    if (drawFan) {
        // Each step: the centre as vertex 0, the next two ring pairs as 1..4, triangles (0 1 3)
        // and (0 2 4); then the triangle that closes the ring back to its first pair.
        for (u32 k = 0; k < 8; k++) {
            gdl = put(gdl, 0x04000010u, base);
            gdl = put(gdl, 0x04010040u, base + stride * (1 + 2 * k));
            gdl = put(gdl, 0xB1000043u, 0x2010u);
        }
        // The centre is still in slot 0 from the last step, so only the first pair is loaded, into
        // slots 1 and 2.
        gdl = put(gdl, 0x04010020u, base + stride);
        gdl = put(gdl, 0xB1000002u, 0x10u);
    } else {
        // Each strip joins one pair to the next. The last step reads vertices 14 to 17, so the
        // array must hold 18.
        for (u32 k = 0; k < 8; k++) {
            gdl = put(gdl, kLoadFourVertices, base + stride * 2 * k);
            gdl = put(gdl, kQuadWords0, kQuadWords1);
        }
    }
    return put(gdl, kEnd, 0);
}

WatchVertex* setup_watch_rectangles(WatchVertex* vtx, s32 x, s32 z, s32 width, s32 height, s32 dx, s32 dz) {
    const s32 x0 = x + dx, z0 = z + dz;
    // Corners go left to right, then down a row, the order that triangles (0 1 2) and (1 2 3) need
    // to fill the rectangle.
    const s32 xs[4] = {x0, x0 + width, x0, x0 + width};
    const s32 zs[4] = {z0, z0, z0 + height, z0 + height};
    for (s32 k = 0; k < 4; k++) {
        vtx[k] = WatchVertex{};
        vtx[k].pos[0] = static_cast<s16>(xs[k]);
        vtx[k].pos[2] = static_cast<s16>(zs[k]);
        vtx[k].colour = rgba_u8{32, 112, 32, 240};
    }
    // Returns the next free vertex, so calls can be chained to fill one array with several
    // rectangles.
    return vtx + 4;
}

// Draws one rectangle from setup_watch_rectangles. It writes no end command, so the caller can add
// more and must close the list itself.
Gfx_le* sub_GAME_7F0A3B40(Gfx_le* gdl, u32 vtxaddr) {
    gdl = put(gdl, kLoadFourVertices, vtxaddr);
    return put(gdl, kQuadWords0, kQuadWords1);
}

// ---- the overlay ----

Gfx_le* maybe_mp_interface(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return gdl;
    }
    // In camera mode 1 only the messages, countdown, fade and credits are drawn; the guns aren't
    // updated and the watch and arcs are left out.
    if (p->cameramode == 1) {
        gdl = bottomMessages(gdl);
        gdl = topMessages(gdl);
        gdl = countdownTimerRender(gdl);
        gdl = currentPlayerDrawFade(gdl);
        return tolvviewRenderCredits(gdl);
    }
    const bool wide = wideWindow();
    // Comes before the casings and gun models are drawn, so they show the state after this frame's
    // shots.
    gunUpdateAndFireBothHands();
    gdl = gunRenderCasings(gdl);
    gdl = gunRenderFirstPersonGunModels(gdl);
    gdl = tolvviewRenderWatch(gdl);
    // A half-transparent black over the whole view. Its place in the order darkens the guns and
    // watch but leaves the arcs and messages bright.
    if (p->mpmenuon) {
        const s32 l = viGetViewLeft(), t = viGetViewTop();
        gdl = microcode_constructor(gdl);
        gdl = microcode_constructor_related_to_menus(gdl, l, t, l + viGetViewWidth(), t + viGetViewHeight(),
                                                     0x000000A0u);
        gdl = combiner_bayer_lod_perspective(gdl);
    }
    const bool gauges = mpwatchShouldDisplayGauges() != 0;
    // The arcs show for a running health timer outside the pause, or whenever
    // mpwatchShouldDisplayGauges asks for them. Only the second case counts healthdisplaytime
    // down, and it stops at 0.
    if ((p->healthshowtime > 0 && !p->pausing_flag) || gauges) {
        if (gauges) {
            p->healthdisplaytime = std::max(0, p->healthdisplaytime - g_ClockTimer);
        }
        gdl = groupBegin(gdl, Group{wide, 100});
        gdl = tolvviewRenderGaugeBars(gdl);
        gdl = groupEnd(gdl, Group{wide, 100});
    }
    if (getPlayerCount() == 1) {
        display_objective_status_text_on_status_change();
    }
    // Before the messages, so text stays readable over the blood. A fade set in here is already
    // drawn by the last call of this same frame.
    if (p->tolvdead) {
        gdl = deathSequence(gdl, p);
    }
    gdl = bottomMessages(gdl);
    gdl = topMessages(gdl);
    // The sight marks the aim in the 3D view's own coordinates, so it stays outside the 4:3
    // placement; the counters place and scale themselves.
    gdl = microcode_constructor(gdl);
    gdl = gunDrawSight(gdl);
    gdl = generate_ammo_total_microcode(gdl);
    gdl = combiner_bayer_lod_perspective(gdl);
    gdl = countdownTimerRender(gdl);
    gdl = display_red_blue_on_radar(gdl);
    // Last of all, so the fade covers every part of the overlay drawn before it.
    return currentPlayerDrawFade(gdl);
}
