// The character tick and drawing, the animation rate, the debug overrides and the speed trace.
#include "game/chr/chr_tick.h"

#include "game/chr/chr_muzzle.h"

#include "game/chr/chr_body.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chr_gunfire.h"
#include "game/chr/chrslots.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelfx.h"
#include "game/model/modelhit.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/cheat.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objdestroy.h"
#include "game/prop/impacts.h"
#include "game/prop/objects.h"
#include "game/prop/propbounds.h"
#include "game/prop/propvis.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/player/tolvcam.h"
#include "kernel/kernel.h"
#include "kernel/port_addr.h"
#include "options/diagnostics.h"
#include "core/joy.h"
#include "debug/debugmenu.h"
#include "base/random.h"
#include "region.h"
#include "weak_refs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Holds the rate before the PAL factor. New characters read it when their model is set up, and
// setAnimationRate passes it on to the live ones.
f32 animation_rate = 1.0f;
// Goes to the renderer as the environment colour. Its alpha is not used there; the character's own
// fade takes that place.
rgba_u8 gBloodColour = {0, 0, 0, 0};
// While nonzero, chrTick plays the debug animation instead of running the character's action.
s32 D_8002C904 = 0;
// Index of the debug animation in animation_table_ptrs1; the stepping functions below keep it off
// the closing zero entry.
s32 g_AnimationTablePointerCountRelated = 0;
// While nonzero, D_8002C910 decides the animation ticks in place of the clock: 0 holds the pose,
// and other values advance one tick per call.
s32 D_8002C90C = 0;
s32 D_8002C910 = 0;

// Indexed by head number less kHatHeadFirst, then by hat kind; placeHat checks both ranges before
// it reads a row.
headHat headHat_array_8003E464[kHatHeadCount][kHatKinds];

namespace {
// The rows are not known: every placement starts neutral (no offset, unit sizes).
struct NeutralHats {
    // Runs during static initialisation. Left zeroed, the sizes would shrink each hat to a point.
    NeutralHats() {
        for (auto& head : headHat_array_8003E464) {
            for (headHat& h : head) {
                h = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
            }
        }
    }
} s_neutralHats;
} // namespace

namespace {

constexpr s32 kCheatBigHead = 12;
constexpr f32 kBigHeadDistanceScale = 0.3125f;
// Turns table offsets into model units: an offset of 0.5 moves the hat by 10.65.
constexpr f32 kHatOffsetScale = 21.3f;
constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kTwoPi = 2.0f * kPi;
constexpr f32 kDeg = kPi / 180.0f;
constexpr s32 kHeadSwitch = 4; // the body's fifth switch node holds the head
constexpr s32 kCameraModeIntro = 1;

// The joint callback receives only a body part and a matrix, so its character is passed through
// here. It is set just for the matrix calculation in onScreenStep and null otherwise.
ChrRecord* s_JointChr = nullptr;

// ---- the QF_D193A trace ----

struct D193aSlot {
    s16 chrnum;
    u8 used;
    f32 px, py, pz;
    f32 accdist;
    // 0 means that no measuring window has started yet.
    OSTime t0;
    u32 ticks, moved, frozen;
};
// -1 means the environment has not been read yet, 0 is off and 1 is on.
s32 d193a_mode = -1;
// Negative traces every character, otherwise just the one with this number.
s32 d193a_only = -1;
D193aSlot d193a_slots[48];
OSTime (*s_D193aClock)(void) = nullptr;

OSTime d193aNow(void) {
    if (s_D193aClock) {
        return s_D193aClock();
    }
    // The fixed-tick mode's lines come once a second of the game's own clock (its frames run far
    // faster than the wall's), as they would on the console.
    return portDetermEnabled() ? portDetermNowUs() : osGetTime();
}

// Reads the environment on the first call and keeps the answer, so later changes to the variables
// have no effect.
bool d193aOn(void) {
    if (d193a_mode < 0) {
        d193a_mode = std::getenv("QF_D193A") != nullptr ? 1 : 0;
        const char* only = std::getenv("QF_D193A_CHR");
        d193a_only = only != nullptr ? std::atoi(only) : -1;
    }
    return d193a_mode == 1;
}

// Finds the trace slot by character number, taking a free one at first sight. Null means the
// character is not traced: tracing is off, the number is filtered out, it lacks a model or prop,
// or all 48 slots are in use.
D193aSlot* d193aSlot(ChrRecord* chr) {
    if (!d193aOn() || chr->model == nullptr || chr->prop == nullptr) {
        return nullptr;
    }
    if (d193a_only >= 0 && chr->chrnum != d193a_only) {
        return nullptr;
    }
    // The whole table is searched for the number before a free slot is taken, so that one
    // character cannot end up with two.
    for (D193aSlot& s : d193a_slots) {
        if (s.used && s.chrnum == chr->chrnum) {
            return &s;
        }
    }
    for (D193aSlot& s : d193a_slots) {
        if (!s.used) {
            s = D193aSlot{};
            s.used = 1;
            s.chrnum = chr->chrnum;
            // Starting from the present position makes the first measured step 0 instead of the
            // distance from the origin.
            s.px = chr->prop->pos.x;
            s.py = chr->prop->pos.y;
            s.pz = chr->prop->pos.z;
            return &s;
        }
    }
    return nullptr;
}

// A table entry is the console address of its record once the boot has expanded the table.
ModelAnimation* animationAt(s32 entry) {
    return static_cast<ModelAnimation*>(portConToHost(static_cast<u32>(entry)));
}

s32 animationIndex(ModelAnimation* anim) {
    if (anim == nullptr) {
        return -1;
    }
    // The table ends at a zero entry, so an animation that is not listed gives -1 after a full
    // pass.
    for (s32 i = 0; animation_table_ptrs1[i] != 0; i++) {
        if (animationAt(animation_table_ptrs1[i]) == anim) {
            return i;
        }
    }
    return -1;
}

// The facing, 0 for a model without a root to hold it (read quietly: the trace must not add lines).
f32 traceYaw(Model* m) {
    if (m->obj == nullptr || m->obj->RootNode == nullptr ||
        modelNodeKind(m->obj->RootNode) != MODELNODE_OPCODE_HEADER || m->datas == nullptr) {
        return 0.0f;
    }
    return getsubroty(m);
}

// Adds up the path walked and prints one line for each window of at least a second, then starts
// the next. The speed is path over time: 90 units in 1.5 seconds print as 60.0.
void d193aTick(ChrRecord* chr) {
    D193aSlot* s = d193aSlot(chr);
    if (s == nullptr) {
        return;
    }
    const coord3d& p = chr->prop->pos;
    const f32 dx = p.x - s->px;
    const f32 dy = p.y - s->py;
    const f32 dz = p.z - s->pz;
    s->accdist += std::sqrt(dx * dx + dy * dy + dz * dz);
    s->px = p.x;
    s->py = p.y;
    s->pz = p.z;
    s->ticks++;
    const OSTime now = d193aNow();
    // The first tick only starts the clock; its counts stay in and belong to the first window.
    if (s->t0 == 0) {
        s->t0 = now;
        return;
    }
    // The clock counts in microseconds, so the window closes at 1,000,000, and a late tick just
    // makes it longer.
    if (now - s->t0 <= 999999) {
        return;
    }
    const f32 secs = static_cast<f32>(now - s->t0) / 1000000.0f;
    // The act_gopos fields are read only while that action runs; otherwise -1 is printed in their
    // place.
    const bool gopos = chr->actiontype == ACT_GOPOS;
    Model* m = chr->model;
    std::fprintf(stderr,
                 "[D193A] chr=%d act=%d speed=%.1fu/s gtd=%.2f | tier=%d gspd=%.2f | typ=%d tick=%u move=%u "
                 "frz=%u hid=%d | scale=%.4f xlscale=%.4f animrate=%.4f playspeed=%.4f mspeed=%.4f "
                 "endframe=%.1f anim=%p aidx=%d\n",
                 chr->chrnum, chr->actiontype, static_cast<double>(s->accdist / secs),
                 static_cast<double>(g_GlobalTimerDelta), gopos ? chr->act_gopos.unk59 : -1,
                 static_cast<double>(gopos ? chr->act_gopos.speed : -1.0f), chr->prop->type, s->ticks,
                 s->moved, s->frozen, (chr->chrflags & CHRFLAG_HIDDEN) ? 1 : 0, static_cast<double>(m->scale),
                 static_cast<double>(m->anim_translation_scale), static_cast<double>(m->animrate),
                 static_cast<double>(m->playspeed), static_cast<double>(m->speed),
                 static_cast<double>(m->endframe), static_cast<void*>(m->anim), animationIndex(m->anim));
    // An optional hook, which is null when nothing provides it.
    if (synthTraceFacing != nullptr) {
        synthTraceFacing(chr->chrnum, chr->actiontype, traceYaw(m));
    }
    s->accdist = 0.0f;
    s->ticks = s->moved = s->frozen = 0;
    // The next window starts at the present time, not exactly a second after the last, so one long
    // pause does not cause a burst of lines.
    s->t0 = now;
}

void d193aStep(ChrRecord* chr, bool frozen) {
    if (D193aSlot* s = d193aSlot(chr)) {
        (frozen ? s->frozen : s->moved)++;
    }
}

// ---- helpers ----

f32 wrapAngle(f32 a) {
    // fmod keeps the sign of its input, so a negative remainder is moved up by a full turn: -90
    // degrees becomes 270.
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

bool bigHead(ChrRecord* chr) {
    return cheatIsActive(kCheatBigHead) && chrCanUseMoggModeScaling(chr->bodynum, chr->headnum);
}

bool hasBlendUnderway(ChrRecord* chr) {
    return chr->model != nullptr && chr->model->anim2 != nullptr;
}

bool isPlayerBody(ChrRecord* chr) {
    return chr->prop != nullptr && chr->prop->type == PROP_TYPE_VIEWER;
}

// The refreshed position of an off-screen travel step: no animation advance.
void refreshPosition(ChrRecord* chr) {
    PropRecord* prop = chr->prop;
    // Has to be read before subcalcpos, which may move the model's offset; afterwards the old
    // position would be lost.
    getsuboffset(chr->model, &chr->prevpos);
    subcalcpos(chr->model);
    coord3d pos;
    getsuboffset(chr->model, &pos);
    set_color_shading_from_tile(prop, &chr->nextcol);
    prop->pos = pos;
    chrDetectRooms(chr);
}

// Returns the plain screen test and puts a narrower answer in `visible`. The second check asks
// about the position test just made, so it must directly follow posIsOnScreen.
bool onScreenTest(ChrRecord* chr, bool* visible) {
    const bool on = posIsOnScreen(chr->prop, &chr->prop->pos, getinstsize(chr->model), 1) != 0;
    *visible = on && portD466LastPosVerdict() != 0;
    return on;
}

// The step that decides the animation and the on-screen state; returns on screen.
bool animateAndTest(ChrRecord* chr, s32 ticks, bool* visible) {
    Model* model = chr->model;
    *visible = false;
    if (chr->chrflags & CHRFLAG_HIDDEN) {
        return false;
    }
    // The player's body under the intro camera and characters flagged for hitbox culling skip the
    // screen test and always count as visible.
    const bool introCam = isPlayerBody(chr) && g_CameraMode == kCameraModeIntro;
    const bool anim0 = chr->actiontype == ACT_ANIM && chr->act_anim.unk02c == 0;
    if (introCam || (chr->chrflags & CHRFLAG_CULL_USING_HITBOX)) {
        // With noTranslate set, the model alone is ticked and the prop stays where it is;
        // chrUpdateAnim would carry the prop along.
        if (anim0 && chr->act_anim.noTranslate) {
            modelTickAnim(model, ticks, 0);
        } else {
            chrUpdateAnim(chr, ticks);
        }
        *visible = true;
        return true;
    }
    const bool travel = chr->actiontype == ACT_PATROL || chr->actiontype == ACT_GOPOS;
    if (travel) {
        const WayData& way = chr->actiontype == ACT_PATROL ? chr->act_patrol.waydata : chr->act_gopos.waydata;
        // In this mode the animation is not advanced here; the position is only read back from the
        // model, and only when the character is on screen.
        if (way.mode == 6) {
            const bool on = onScreenTest(chr, visible);
            if (on) {
                refreshPosition(chr);
            }
            return on;
        }
        chrUpdateAnim(chr, ticks);
        // Tested after the animation step, so the answer fits the position the character has just
        // reached.
        const bool on = onScreenTest(chr, visible);
        if (on) {
            if (chr->actiontype == ACT_PATROL) {
                chr->act_patrol.lastvisible60 = g_GlobalTimer;
            } else {
                // Both travel actions note when they were last on screen, each in its own field.
                chr->act_gopos.unk9c = g_GlobalTimer;
            }
        }
        return on;
    }
    if (anim0) {
        // Here the test comes first, since an animation that moves the character does so only on
        // screen; off screen it plays in place.
        const bool on = onScreenTest(chr, visible);
        if (on && !chr->act_anim.noTranslate) {
            chrUpdateAnim(chr, ticks);
        } else {
            modelTickAnim(model, ticks, 0);
        }
        return on;
    }
    if (chr->actiontype == ACT_STAND) {
        const bool on = onScreenTest(chr, visible);
        // A standing character off screen is not animated at all, except while CHRFLAG_INIT is set
        // or a blend still has to finish.
        if (on || (chr->chrflags & CHRFLAG_INIT)) {
            chrUpdateAnim(chr, ticks);
        } else if (hasBlendUnderway(chr)) {
            modelTickAnim(model, ticks, 0);
        }
        return on;
    }
    if (chr->chrflags & CHRFLAG_IGNORE_ANIM_TRANSLATION) {
        modelTickAnim(model, ticks, 0);
    } else {
        chrUpdateAnim(chr, ticks);
    }
    return onScreenTest(chr, visible);
}

// Clearing the pointer makes a second call harmless, which matters because both the tick and the
// alpha drawing pass release the list.
void releaseHitList(ChrRecord* chr) {
    if (chr->field_20 != nullptr) {
        sub_GAME_7F06B248(chr->field_20);
        chr->field_20 = nullptr;
    }
}

ObjectRecord* objectOfProp(PropRecord* prop) {
    if (prop == nullptr) {
        return nullptr;
    }
    // A weapon prop's object is the base part of its weapon record, so it needs its own path; a
    // null prop gives null, which callers rely on for empty hands.
    if (prop->type == PROP_TYPE_WEAPON) {
        return prop->weapon != nullptr ? &prop->weapon->base : nullptr;
    }
    return prop->obj;
}

// The head file attached at the body's head switch, or null.
ModelFileHeader* attachedHead(Model* body) {
    ModelFileHeader* file = body->obj;
    // Switch index 4 exists only in a file with at least five switches, so shorter bodies report
    // no head.
    if (file == nullptr || file->numSwitches <= kHeadSwitch || file->Switches == nullptr) {
        return nullptr;
    }
    ModelNode* sw = file->Switches[kHeadSwitch];
    if (sw == nullptr) {
        return nullptr;
    }
    auto* rw = static_cast<ModelRwData_HeadPlaceholderRecord*>(modelGetNodeRwData(body, sw));
    return rw != nullptr ? rw->ModelFileHeader : nullptr;
}

// The head's first switch (its sunglasses or headgear); its data lives in the body's instance.
void setHeadFirstSwitch(Model* body, bool shown) {
    ModelFileHeader* head = attachedHead(body);
    if (head == nullptr || head->numSwitches < 1 || head->Switches == nullptr ||
        head->Switches[0] == nullptr) {
        return;
    }
    if (auto* vis = static_cast<s32*>(modelGetNodeRwData(body, head->Switches[0]))) {
        *vis = shown ? 1 : 0;
    }
}

// The debug hat editor on controller 1: with L the buttons move the offsets, with R they scale
// the sizes (A and B the z axis, C-down and C-up y, C-left and C-right x).
void hatEditStep(headHat& e) {
    constexpr u16 kA = 0x8000, kB = 0x4000, kL = 0x0020, kR = 0x0010;
    constexpr u16 kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;
    struct Axis {
        u16 down, up;
        f32* offset;
        f32* size;
    };
    const Axis axes[3] = {{kA, kB, &e.zoffset, &e.zsize},
                          {kCDown, kCUp, &e.yoffset, &e.ysize},
                          {kCLeft, kCRight, &e.xoffset, &e.xsize}};
    const bool move = joyGetButtons(0, kL) != 0;
    const bool scale = joyGetButtons(0, kR) != 0;
    for (const Axis& a : axes) {
        if (move) {
            *a.offset += joyGetButtons(0, a.down) ? -0.02f : 0.0f;
            *a.offset += joyGetButtons(0, a.up) ? 0.02f : 0.0f;
        }
        if (scale) {
            *a.size *= joyGetButtons(0, a.down) ? 0.995f : 1.0f;
            *a.size *= joyGetButtons(0, a.up) ? 1.005f : 1.0f;
        }
    }
}

// Places the hat and adds it to the hit list; returns whether the head's own switch hides.
bool placeHat(ChrRecord* chr, ModelRenderData* rd, ModelHitEntry** list, bool visible) {
    PropRecord* hatprop = chr->handle_positiondata_hat;
    ObjectRecord* hat = objectOfProp(hatprop);
    if (hat == nullptr || hat->model == nullptr) {
        return false;
    }
    hatprop->flags |= PROPFLAG_ONSCREEN;
    portPropSetGameplayOnScreen(hatprop, visible ? 1 : 0);
    Model* hm = hat->model;
    Mtxf* base =
        hm->attachedto_objinst != nullptr ? modelFindNodeMtx(chr->model, hm->attachedto_objinst, 0) : nullptr;
    if (base == nullptr) {
        return false;
    }
    // Kept as it is when the head or the hat kind has no row in the table, so such a hat sits
    // right on its node.
    Mtxf placed = *base;
    bool hides = false;
    const s32 head = chr->headnum;
    if (head >= kHatHeadFirst && head < kHatHeadFirst + kHatHeadCount) {
        const s32 kind = get_hat_model(hatprop);
        if (kind >= 0 && kind < kHatKinds) {
            headHat& e = headHat_array_8003E464[head - kHatHeadFirst][kind];
            if (get_debug_render_raster() == 0) {
                hatEditStep(e);
            }
            Mtxf local;
            matrix_4x4_set_identity(&local);
            // Sizes scale the first three rows and offsets fill the fourth. Multiplying onto the
            // node's matrix makes both follow the head's own axes.
            for (s32 r = 0; r < 3; r++) {
                local.m[0][r] *= e.xsize;
                local.m[1][r] *= e.ysize;
                local.m[2][r] *= e.zsize;
            }
            local.m[3][0] = e.xoffset * kHatOffsetScale;
            local.m[3][1] = e.yoffset * kHatOffsetScale;
            local.m[3][2] = e.zoffset * kHatOffsetScale;
            matrix_4x4_multiply(base, &local, &placed);
            // Only hat kind 2 makes the caller turn off the head's first switch.
            hides = kind == 2;
        }
    }
    // A copy, so that the hat's base matrix and matrix list do not replace the character's own.
    ModelRenderData hrd = *rd;
    hrd.basemtx = &placed;
    hrd.mtxlist =
        static_cast<RenderPosView*>(dynAllocate(hm->obj != nullptr ? hm->obj->numMatrices * 64 : 0));
    subcalcmatrices(&hrd, hm);
    const bool dropping = (chr->hidden & CHRHIDDEN_DROP_HELD_ITEMS) != 0;
    // A hat that is already a projectile while the items drop is left out of the character's list.
    if (!(dropping && (hat->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE))) {
        *list = sub_GAME_7F06B120(*list, hm);
    }
    return hides;
}

// Prepares a character for drawing: flags, then joint matrices, then the list of body, weapons and
// hat. Weapons and hat come after the body's matrices because they are attached to them.
void onScreenStep(ChrRecord* chr, s32 ticks, bool visible) {
    PropRecord* prop = chr->prop;
    Model* model = chr->model;
    prop->flags |= PROPFLAG_ONSCREEN;
    // The on-screen flag is set either way, while the gameplay state gets the narrower `visible`
    // answer.
    portPropSetGameplayOnScreen(prop, visible ? 1 : 0);
    if (visible) {
        chr->chrflags |= CHRFLAG_HAS_BEEN_ON_SCREEN;
    }
    if (bigHead(chr)) {
        // Shared by all models, so it is set back to 1.0 once this character's matrices are done.
        modelSetDistanceScale(kBigHeadDistanceScale);
        // The flag works once: it is cleared as the scale is divided by 0.8, so 0.4 becomes 0.5
        // and does not grow again next tick.
        if (chr->chrflags & CHRFLAG_10000000) {
            chr->chrflags &= ~static_cast<u32>(CHRFLAG_10000000);
            model->scale /= 0.8f;
        }
    }
    // The character must be set before the callback can run, and both are cleared after the
    // calculation so that no other model's joints are bent by this character's aim.
    chrSetJointCharacter(chr);
    g_ModelJointPositionedFunc = chrHandleJointPositioned;
    ModelRenderData rd{};
    rd.zbufferenabled = 1;
    rd.basemtx = camGetWorldToScreenMtxf();
    const s32 count = model->obj != nullptr ? model->obj->numMatrices : 0;
    rd.mtxlist = static_cast<RenderPosView*>(dynAllocate(count * static_cast<s32>(sizeof(RenderPosView))));
    // Comes before the matrices so that the joints are posed with this tick's flinch.
    chrAdvanceFlinch(chr, ticks);
    if (rd.basemtx != nullptr && rd.mtxlist != nullptr) {
        subcalcmatrices(&rd, model);
    }
    g_ModelJointPositionedFunc = nullptr;
    chrSetJointCharacter(nullptr);
    modelSetDistanceScale(1.0f);
    update_color_shading(&chr->shadecol, &chr->nextcol);
    prop->zDepth = sub_GAME_7F06C768(model);

    // Starts a new list with the body; each later call takes the list so far and hands back the
    // new head.
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, model);
    chrRenderHeldWeapon(chr, GUNRIGHT, &list);
    chrRenderHeldWeapon(chr, GUNLEFT, &list);
    const bool hatHides = placeHat(chr, &rd, &list, visible);
    setHeadFirstSwitch(model, !hatHides);
    if (list != nullptr) {
        sub_GAME_7F06B29C(list);
        list = sub_GAME_7F06BB28(list);
    }
    // The character keeps this list until releaseHitList, so the old one must be released before
    // this line runs, as chrTick does.
    chr->field_20 = list;
}

// Clears the flag on the held weapons and the hat as well, since onScreenStep and its helpers are
// not run for them this tick.
void offScreenStep(ChrRecord* chr) {
    for (PropRecord* held : chr->weapons_held) {
        if (held != nullptr) {
            held->flags &= static_cast<u8>(~PROPFLAG_ONSCREEN);
        }
    }
    if (chr->handle_positiondata_hat != nullptr) {
        chr->handle_positiondata_hat->flags &= static_cast<u8>(~PROPFLAG_ONSCREEN);
    }
    chr->prop->flags &= static_cast<u8>(~PROPFLAG_ONSCREEN);
    // Jumps straight to the target colour, so a character coming back into view shows no leftover
    // fade.
    chr->shadecol = chr->nextcol;
}

void debugAnimation(ChrRecord* chr) {
    s32 entry = animation_table_ptrs1[g_AnimationTablePointerCountRelated];
    // Entry 0 ends the table and entry 1 is passed over as well; neither is turned into an
    // address.
    if (entry == 0 || entry == 1 || chr->model == nullptr) {
        return;
    }
    ModelAnimation* anim = animationAt(entry);
    // Setting the animation again every tick would keep it at its first frame.
    if (chr->model->anim != anim) {
        modelSetAnimation(chr->model, anim, 0, 0.0f, 0.5f, 0.0f);
    }
}

} // namespace

// ---- the tick ----

s32 chrTick(PropRecord* prop) {
    ChrRecord* chr = prop->chr;
    if (chr == nullptr || chr->model == nullptr) {
        return TICKOP_NONE;
    }
    // A local copy, so the debug override below slows only this animation and not the game clock.
    s32 ticks = g_ClockTimer;
    // Cleared first, so that until onScreenStep has run no character counts as having fresh
    // matrices.
    chrMuzzleSetFreshMatrices(nullptr);
    d193aTick(chr);
    // A hidden character still acts when CHRFLAG_00040000 is set.
    if (!(chr->chrflags & CHRFLAG_HIDDEN) || (chr->chrflags & CHRFLAG_00040000)) {
        if (D_8002C904) {
            debugAnimation(chr);
        } else {
            chrlvActionTick(chr);
            // The action may have taken the model away, and everything below needs it.
            if (chr->model == nullptr) {
                return TICKOP_FREE;
            }
        }
        if (D_8002C90C) {
            ticks = D_8002C910 != 0 ? 1 : 0;
        }
    }
    if (chr->hidden & CHRHIDDEN_REMOVE) {
        chrpropCleanupForRemoval(prop);
        return TICKOP_FREE;
    }
    // Held objects marked for removal go before the drawing list is built, so the list cannot
    // include them.
    for (PropRecord* held : chr->weapons_held) {
        ObjectRecord* obj = objectOfProp(held);
        if (obj != nullptr && (obj->runtime_bitflags & RUNTIMEBITFLAG_REMOVE)) {
            objFreePermanently(obj, 1);
        }
    }
    bool visible = false;
    const bool onscreen = animateAndTest(chr, ticks, &visible);
    // Set for a character that is doing more than standing still, and never for a player's body.
    if (!(chr->actiontype == ACT_STAND && !hasBlendUnderway(chr)) && !isPlayerBody(chr)) {
        chr->hidden |= CHRHIDDEN_BACKGROUND_AI;
    }
    chrUpdateAimProperties(chr);
    // Must come before onScreenStep, which overwrites the pointer; off screen it leaves nothing to
    // draw.
    releaseHitList(chr);
    if (onscreen) {
        onScreenStep(chr, ticks, visible);
        chrMuzzleSetFreshMatrices(chr);
    } else {
        offScreenStep(chr);
    }
    // A hidden character keeps its pending drop for a later tick, and its weapons are not fired
    // here.
    if (chr->chrflags & CHRFLAG_HIDDEN) {
        return TICKOP_NONE;
    }
    if (chr->hidden & CHRHIDDEN_DROP_HELD_ITEMS) {
        PropRecord* child = prop->child;
        while (child != nullptr) {
            // The next child is fetched first, because objDrop may take this one out of the chain.
            // Siblings are linked through `prev`.
            PropRecord* next = child->prev;
            objDrop(child);
            child = next;
        }
        chr->hidden &= static_cast<u16>(~CHRHIDDEN_DROP_HELD_ITEMS);
    }
    chrlvTriggerFireWeapon(chr);
    return TICKOP_NONE;
}

// Advances the animation and carries the prop along with the model's root. A null prop is
// accepted; then only the model moves.
void chrUpdateAnim(ChrRecord* chr, s32 ticks) {
    PropRecord* prop = chr->prop;
    const bool frozen = (chr->hidden & CHRHIDDEN_FREEZE) != 0;
    if (prop != nullptr) {
        d193aStep(chr, frozen);
    }
    coord3d pos;
    // Frozen: the position is read back without a tick, and prevpos, rooms and shading stay as
    // they were.
    if (frozen) {
        subcalcpos(chr->model);
        getsuboffset(chr->model, &pos);
        if (prop != nullptr) {
            prop->pos = pos;
        }
        return;
    }
    // Taken before the tick, so prevpos to pos is exactly this tick's movement.
    getsuboffset(chr->model, &chr->prevpos);
    modelTickAnim(chr->model, ticks, 1);
    subcalcpos(chr->model);
    getsuboffset(chr->model, &pos);
    if (prop != nullptr) {
        set_color_shading_from_tile(prop, &chr->nextcol);
        prop->pos = pos;
        // Comes after the new position is stored, as the rooms depend on it.
        chrDetectRooms(chr);
    }
}

// ---- drawing ----

Gfx_le* chrRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha) {
    ChrRecord* chr = prop->chr;
    if (chr == nullptr || chr->model == nullptr) {
        return gdl;
    }
    Model* model = chr->model;
    f32 a = chr->fadealpha;
    // With this flag the character keeps its full fade value whatever the distance.
    if (!(chr->chrflags & CHRFLAG_04000000)) {
        a *= chrobjFogVisRangeRelated(prop, getinstsize(model));
    }
    f32 fog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const s32 fogged = fogGetPropDistColor(prop, fog);
    const bool translucent = a <= 254.0f || (chr->chrflags & CHRFLAG_00020000);
    // 0 draws nothing. A solid character is drawn in both passes, with mode 1 and then 2; a
    // translucent one only in the alpha pass, with mode 3. A zero answer from the fog call rules
    // out drawing in either case.
    s32 mode = 0;
    if (translucent) {
        if (withalpha && a > 0.0f && fogged != 0) {
            mode = 3;
        }
    } else if (fogged != 0) {
        mode = withalpha ? 2 : 1;
    }
    if (mode == 0) {
        if (withalpha) {
            releaseHitList(chr);
        }
        return gdl;
    }
    bbox2d box{};
    // An empty or inverted box would clip everything away, so the whole player view is used
    // instead.
    if (!(chr->chrflags & CHRFLAG_CULL_USING_HITBOX) && getPropCombinedRoomsBBox2D(prop, &box) &&
        box.minx < box.maxx && box.miny < box.maxy) {
        gdl = bgScissorCurrentPlayerViewF(gdl, box.minx, box.miny, box.maxx, box.maxy);
    } else {
        gdl = bgScissorCurrentPlayerViewDefault(gdl);
    }
    s32 shadow = 80;
    if (chr->chrflags & CHRFLAG_NO_SHADOW) {
        shadow = 0;
    } else if (fogged == 1) {
        // The shadow thins out with the fog: a fog share of 0.25 leaves (1 - 0.25) x 80 = 60.
        shadow = static_cast<s32>((1.0f - fog[3]) * 80.0f);
    }
    sub_GAME_7F073FC8(shadow);

    rgba_u8 prim = chr->shadecol;
    lerp_rgba_s32_with_rgba_f32(&prim, fogged == 1 ? 1 : 0, fog);
    // Clamped before the cast, since a value outside 0 to 255 would spill into the colour bytes it
    // is packed with.
    const u32 alpha = static_cast<u32>(a < 0.0f ? 0.0f : (a > 255.0f ? 255.0f : a));
    ModelRenderData rd{};
    rd.zbufferenabled = 1;
    rd.flags = static_cast<u32>(mode);
    rd.gdl = gdl;
    rd.PropType = a <= 254.0f ? 8 : 7;
    // Packed with red in the top byte and alpha in the lowest: 255, 0, 0 with alpha 128 gives
    // 0xFF000080.
    rd.fogcolour = (u32{prim.r} << 24) | (u32{prim.g} << 16) | (u32{prim.b} << 8) | alpha;
    rd.envcolour =
        (u32{gBloodColour.r} << 24) | (u32{gBloodColour.g} << 16) | (u32{gBloodColour.b} << 8) | alpha;

    // Counts draws of another player's body, not of the current player's own.
    if (g_playerPerm != nullptr && isPlayerBody(chr) && g_CurrentPlayer != nullptr &&
        g_CurrentPlayer->prop != prop) {
        g_playerPerm->time_other_players_on_screen++;
    }
    if (chr->field_20 != nullptr) {
        drawjointlist(&rd, chr->field_20);
    }
    // Drawing the joints moves the write position in `rd`; without taking it back, the next
    // commands would overwrite them.
    gdl = rd.gdl;
    // Bit 1 of the object's state stands for impacts in the solid pass and bit 2 for those in the
    // alpha pass.
    const s32 impactBit = withalpha ? 2 : 1;
    PropRecord* carried[3] = {chr->weapons_held[GUNRIGHT], chr->weapons_held[GUNLEFT],
                              chr->handle_positiondata_hat};
    for (PropRecord* c : carried) {
        ObjectRecord* obj = objectOfProp(c);
        if (obj != nullptr && (obj->header.state & impactBit)) {
            gdl = explosionRenderBulletImpactOnProp(gdl, c, withalpha);
        }
    }
    // The matrices are converted in place, so this has to wait until the last drawing that uses
    // them and happen once, which the alpha pass ensures.
    if (withalpha) {
        if (model->render_pos != nullptr && model->obj != nullptr) {
            tolvviewTransformManyPosToViewMatrix(model->render_pos, model->obj->numMatrices);
            for (s32 i = 0; i < 3; i++) {
                ObjectRecord* obj = objectOfProp(carried[i]);
                // The 0x800 test covers only the two weapons; the hat at index 2 is converted
                // regardless of it.
                if (obj == nullptr || obj->model == nullptr || obj->model->render_pos == nullptr ||
                    obj->model->obj == nullptr || (i < 2 && (obj->runtime_bitflags & 0x800))) {
                    continue;
                }
                tolvviewTransformManyPosToViewMatrix(obj->model->render_pos, obj->model->obj->numMatrices);
            }
        }
        releaseHitList(chr);
    }
    return gdl;
}

// Gives a view point and screen extents, or 0 when the character is off screen, dying, dead or
// excluded by its flag. The outputs count only when it returns 1.
s32 chrGetOnscreenRenderBounds(PropRecord* prop, coord3d* viewpointout, coord2d* minout, coord2d* maxout) {
    ChrRecord* chr = prop->chr;
    if (chr == nullptr || chr->model == nullptr || !(prop->flags & PROPFLAG_ONSCREEN) ||
        chr->actiontype == ACT_DIE || chr->actiontype == ACT_DEAD || (chr->chrflags & CHRFLAG_NO_AUTOAIM)) {
        return 0;
    }
    RenderPosView* m = chr->model->render_pos;
    // The point below is blended from the first two matrices, so a model with fewer cannot be
    // used.
    if (m == nullptr || chr->model->obj == nullptr || chr->model->obj->numMatrices < 2) {
        return 0;
    }
    const f32* m0 = m[0].mtx.m[3];
    const f32* m1 = m[1].mtx.m[3];
    // A quarter of the way from matrix 1 to matrix 0: heights of 100 and 140 give 110.
    viewpointout->x = m1[0] + (m0[0] - m1[0]) * 0.25f;
    viewpointout->y = m1[1] + (m0[1] - m1[1]) * 0.25f;
    viewpointout->z = m1[2] + (m0[2] - m1[2]) * 0.25f;
    // The view looks along negative z, so zero or more is not in front of the camera; written this
    // way, the test also turns down a NaN.
    if (!(viewpointout->z < 0.0f)) {
        return 0;
    }
    modelGetXYExtents(chr->model, &maxout->x, &minout->x, &maxout->y, &minout->y);
    return 1;
}

// Marks the loose items as dropped and leaves the hat, both held weapons and undroppable objects
// unmarked. Nothing is detached here: the flag set at the end makes chrTick do that, so the child
// chain stays whole during this loop.
void chrDropItems(ChrRecord* chr) {
    PropRecord* prop = chr->prop;
    if (prop == nullptr) {
        return;
    }
    for (PropRecord* c = prop->child; c != nullptr; c = c->prev) {
        if (c == chr->handle_positiondata_hat || c == chr->weapons_held[GUNRIGHT] ||
            c == chr->weapons_held[GUNLEFT]) {
            continue;
        }
        ObjectRecord* obj = objectOfProp(c);
        if (obj != nullptr && (obj->flags & PROPFLAG_AIUNDROPPABLE)) {
            continue;
        }
        propobjSetDropped(c, DROPTYPE_DEFAULT);
    }
    chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
}

// ---- rate, colour, aim, flinch, joints ----

void setAnimationRate(f32 rate) {
    // Stored without the PAL factor, so getAnimationRate returns what was set: a rate of 0.5 stays
    // 0.5 here while PAL models play at 0.6.
    animation_rate = rate;
    const f32 modelRate = g_region.pal ? rate * 1.2f : rate;
    for (s32 i = 0; i < g_NumChrSlots; i++) {
        if (g_ChrSlots != nullptr && g_ChrSlots[i].model != nullptr) {
            modelSetAnimPlaySpeed(g_ChrSlots[i].model, modelRate, 600.0f);
        }
    }
}
f32 getAnimationRate(void) {
    return animation_rate;
}

void chrSetgBloodColour(const u8* colour) {
    gBloodColour.r = colour[0];
    gBloodColour.g = colour[1];
    gBloodColour.b = colour[2];
}
void chrGetgBloodColour(u8* colourout) {
    colourout[0] = gBloodColour.r;
    colourout[1] = gBloodColour.g;
    colourout[2] = gBloodColour.b;
}

// Moves the aim angles to their targets in even steps, as the share grows while the count falls.
// From 0 to 12 with count 4 and one tick a call, the values are 3, 6, 9 and then 12.
void chrUpdateAimProperties(ChrRecord* chr) {
    if (chr->aimendcount > 1) {
        f32 f = g_GlobalTimerDelta / static_cast<f32>(chr->aimendcount);
        // A long tick could otherwise give a share above 1 and swing past the target.
        if (f > 1.0f) {
            f = 1.0f;
        }
        chr->aimuplshoulder += f * (chr->aimendlshoulder - chr->aimuplshoulder);
        chr->aimuprshoulder += f * (chr->aimendrshoulder - chr->aimuprshoulder);
        chr->aimupback += f * (chr->aimendback - chr->aimupback);
        chr->aimsideback += f * (chr->aimendsideback - chr->aimsideback);
        chr->aimendcount = static_cast<s8>(chr->aimendcount - g_ClockTimer);
    } else {
        chr->aimuplshoulder = chr->aimendlshoulder;
        chr->aimuprshoulder = chr->aimendrshoulder;
        chr->aimupback = chr->aimendback;
        chr->aimsideback = chr->aimendsideback;
    }
}

// The rise and fall in chrGetFlinchAmount last 10 + 20 ticks, or 8 + 16 on PAL; counted from 0,
// the last one is 29 or 23.
s32 chrFlinchLastTick(void) {
    return g_region.pal ? 23 : 29;
}

void chrAdvanceFlinch(ChrRecord* chr, s32 ticks) {
    if (chr->flinchcnt >= 0) {
        const s32 c = chr->flinchcnt + ticks;
        // Past the last tick the count goes back to -1, which ends the flinch: 28 plus 2 ticks is
        // 30, so it stops.
        chr->flinchcnt = static_cast<s8>(c > chrFlinchLastTick() ? -1 : c);
    }
}

// Rises along a quarter sine to 1 and falls back more slowly. Outside PAL, count 5 gives about
// 0.71, count 10 gives 1 and count 20 about 0.29. Both formulas give 1 where they meet, so there
// is no jump.
f32 chrGetFlinchAmount(ChrRecord* chr) {
    const s32 c = chr->flinchcnt;
    if (c < 0) {
        return 0.0f;
    }
    const f32 rise = g_region.pal ? 8.0f : 10.0f;
    const f32 fall = g_region.pal ? 16.0f : 20.0f;
    if (static_cast<f32>(c) < rise) {
        return std::sin(static_cast<f32>(c) * kTwoPi * 0.25f / rise);
    }
    return 1.0f - std::sin((static_cast<f32>(c) - rise) * kTwoPi * 0.25f / fall);
}

// Starts a flinch with random directions, unless one is running; restarting would make the body
// jump.
void chrSetHiddenToRandom(ChrRecord* chr) {
    if (chr->flinchcnt >= 0) {
        return;
    }
    // The directions of the last flinch have to go, or old and new bits would mix.
    chr->hidden &= static_cast<u16>(~(CHRHIDDEN_RAND_FLINCH_1 | CHRHIDDEN_RAND_FLINCH_2 |
                                      CHRHIDDEN_RAND_FLINCH_4 | CHRHIDDEN_RAND_FLINCH_8));
    chr->flinchcnt = 1;
    // One draw picks the turn and the other the tilt. A remainder of 2 sets no bit, so a third of
    // the flinches have no turn and a third no tilt.
    const u32 r1 = randomGetNext() % 3;
    if (r1 == 0) {
        chr->hidden |= CHRHIDDEN_RAND_FLINCH_1;
    } else if (r1 == 1) {
        chr->hidden |= CHRHIDDEN_RAND_FLINCH_2;
    }
    const u32 r2 = randomGetNext() % 3;
    if (r2 == 0) {
        chr->hidden |= CHRHIDDEN_RAND_FLINCH_4;
    } else if (r2 == 1) {
        chr->hidden |= CHRHIDDEN_RAND_FLINCH_8;
    }
}

void chrSetJointCharacter(ChrRecord* chr) {
    s_JointChr = chr;
}

// Bends one joint for aiming, flinching and big-head scaling while the model's matrices are being
// worked out. The matrix is changed in place and left alone when there is nothing to add.
void chrHandleJointPositioned(s32 bodypart, Mtxf* matrix) {
    ChrRecord* chr = s_JointChr;
    if (chr == nullptr || matrix == nullptr || bodypart < CHR_RENDER_HEAD ||
        bodypart > CHR_RENDER_RIGHT_ARM) {
        return;
    }
    const bool big = bigHead(chr);
    const bool flinching = chr->flinchcnt >= 0;
    const f32 amount = flinching ? chrGetFlinchAmount(chr) : 0.0f;
    // At its peak the flinch reaches 15 degrees for pitch and turn and 10 degrees for tilt.
    const f32 d = amount * 15.0f * kDeg;
    const f32 e = amount * 10.0f * kDeg;
    const u16 h = chr->hidden;
    f32 s = 1.0f;
    f32 p = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    switch (bodypart) {
    case CHR_RENDER_HEAD:
        s = big ? 4.0f : 1.0f;
        // With this bit, head and torso share the back's pitch: the head takes it from -50 to 60
        // degrees and the torso gets only the rest. At 75 degrees the head bends 60 and the torso
        // 15; at -20 the torso gets none.
        if (h & CHRHIDDEN_0400) {
            p = chr->aimupback;
            if (p > 60.0f * kDeg) {
                p = 60.0f * kDeg;
            } else if (p < -50.0f * kDeg) {
                p = -50.0f * kDeg;
            }
        } else {
            // Without the bit, the head follows the shoulder on the side of the model's gun hand.
            const bool left = chr->model != nullptr && objecthandlerGetModelGunhand(chr->model) == GUNLEFT;
            p = left ? chr->aimuplshoulder : chr->aimuprshoulder;
        }
        break;
    case CHR_RENDER_TORSO:
        p = chr->aimupback;
        if (h & CHRHIDDEN_0400) {
            if (p > 60.0f * kDeg) {
                p -= 60.0f * kDeg;
            } else if (p < -50.0f * kDeg) {
                p += 50.0f * kDeg;
            } else {
                p = 0.0f;
            }
        }
        y = chr->aimsideback;
        if (flinching) {
            p += d;
            if (h & CHRHIDDEN_RAND_FLINCH_1) {
                y += d;
            } else if (h & CHRHIDDEN_RAND_FLINCH_2) {
                y -= d;
            }
            if (h & CHRHIDDEN_RAND_FLINCH_4) {
                z = e;
            } else if (h & CHRHIDDEN_RAND_FLINCH_8) {
                z = -e;
            }
        }
        break;
    default: // the arms
        s = big && !(chr->chrflags & CHRFLAG_08000000) ? 2.5f : 1.0f;
        p = bodypart == CHR_RENDER_LEFT_ARM ? chr->aimuplshoulder : chr->aimuprshoulder;
        if (flinching) {
            // The arms flinch against the torso, with pitch and turn of the opposite sign.
            p -= d;
            if (h & CHRHIDDEN_RAND_FLINCH_1) {
                y = -d;
            } else if (h & CHRHIDDEN_RAND_FLINCH_2) {
                y = d;
            }
        }
        break;
    }
    if (p == 0.0f && y == 0.0f && z == 0.0f && s == 1.0f) {
        return;
    }
    Mtxf* toWorld = currentPlayerGetViewToWorldMtxf();
    Mtxf* toScreen = camGetWorldToScreenMtxf();
    if (toWorld == nullptr || toScreen == nullptr) {
        return;
    }
    // The angles are meant relative to this heading, so the turn below takes it out first and puts
    // it back after the tilts. With no pitch or tilt, (y - f) + f leaves just y.
    const f32 f = chrlvGetSubrotySideback(chr);
    Mtxf world;
    matrix_4x4_multiply(toWorld, matrix, &world);
    const coord3d t = {{world.m[3][0], world.m[3][1], world.m[3][2]}};
    // The translation is set aside so that turning and scaling happen about the joint itself and
    // not about the world's origin.
    world.m[3][0] = world.m[3][1] = world.m[3][2] = 0.0f;
    Mtxf rot;
    matrix_4x4_set_rotation_around_y(wrapAngle(y - f), &rot);
    matrix_4x4_multiply_in_place(&rot, &world);
    matrix_4x4_set_rotation_around_x(wrapAngle(-p), &rot);
    matrix_4x4_multiply_in_place(&rot, &world);
    if (z != 0.0f) {
        matrix_4x4_set_rotation_around_z(wrapAngle(z), &rot);
        matrix_4x4_multiply_in_place(&rot, &world);
    }
    matrix_4x4_set_rotation_around_y(wrapAngle(f), &rot);
    matrix_4x4_multiply_in_place(&rot, &world);
    if (s != 1.0f) {
        // Scaled while the translation is still zero, so a bigger head or arm stays on its joint.
        matrix_scalar_multiply(s, &world.m[0][0]);
    }
    world.m[3][0] = t.x;
    world.m[3][1] = t.y;
    world.m[3][2] = t.z;
    // Back to the space the matrix arrived in, as the rest of the model is calculated in it.
    matrix_4x4_multiply(toScreen, &world, matrix);
}

// ---- debug ----

void setanimationdebugflag(s32 value) {
    D_8002C904 = value;
}

void chrIncrementAnimationTablePointerCount(void) {
    if (animation_table_ptrs1[g_AnimationTablePointerCountRelated] == 0) {
        return; // an empty table: nothing past its end to step to
    }
    g_AnimationTablePointerCountRelated++;
    // Stepping past the last entry goes round to the first.
    if (animation_table_ptrs1[g_AnimationTablePointerCountRelated] == 0) {
        g_AnimationTablePointerCountRelated = 0;
    }
}
void chrDecrementAnimationTablePointerCount(void) {
    if (g_AnimationTablePointerCountRelated > 0) {
        g_AnimationTablePointerCountRelated--;
        return;
    }
    // From index 0 it goes round to the last filled entry: three entries give 2, and an empty
    // table gives 0.
    s32 last = 0;
    while (animation_table_ptrs1[last] != 0 && animation_table_ptrs1[last + 1] != 0) {
        last++;
    }
    g_AnimationTablePointerCountRelated = last;
}
void chrToggleD_8002C90C(void) {
    D_8002C90C = !D_8002C90C;
}
void sub_GAME_7F022EE0(s32 value) {
    D_8002C910 = value;
}
void chrRemoved7F022E1C(f32 /*scale*/) {}

// Resets the rate, the debug overrides and the trace slots. The blood colour, the hat table and
// the trace settings read from the environment carry over.
void chrTickResetForStage(void) {
    animation_rate = 1.0f;
    D_8002C904 = 0;
    g_AnimationTablePointerCountRelated = 0;
    D_8002C90C = 0;
    D_8002C910 = 0;
    // Character numbers may come up again in the next stage, and an old slot would then count the
    // jump between stages as distance walked.
    for (D193aSlot& s : d193a_slots) {
        s = D193aSlot{};
    }
}

void chrD193aSetClockForTest(OSTime (*clock)(void)) {
    // Passing null brings back the normal choice of clock in d193aNow.
    s_D193aClock = clock;
}
