// The first-person guns' model build and drawing.
#include "game/player/fpgun_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/random.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelfx.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/modelwalk.h"
#include "game/player/beam.h"
#include "game/player/casings.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_models.h"
#include "game/player/gun_projectiles.h"
#include "game/player/hand_model.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/player/hud.h"
#include "game/player/tolvwatch.h"
#include "game/player/weapon_change.h"
#include "game/player/weapon_stats.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/tex/texselect.h"
#include "kelm/kelm_models.h"

namespace {

constexpr f32 kPi = 3.14159265358979323846f;
constexpr f32 kModelScale = 0.10000001f;
constexpr f32 kNear = 0.0f, kFar = 300.0f;
constexpr s32 kSecondPassSwitch = 16;
constexpr u64 kPerspNorm = 0xBC00000Eu;      // move word: perspective normalisation
constexpr u64 kProjectionLoad = 0x01030040u; // matrix: projection, load
constexpr u64 kProjectionMul = 0x01010040u;  // matrix: projection, multiply
constexpr u64 kNumLights = 0xBC000002u;
constexpr u64 kOneLight = 0x80000040u;
constexpr u64 kLight1 = 0x03860010u;
constexpr u64 kLight2 = 0x03880010u;
constexpr u64 kLookAtX = 0x03840010u;
constexpr u64 kLookAtY = 0x03820010u;
constexpr u64 kSegment5 = 0xBC001406u;
constexpr u64 kGeometryMode = 0xB7000000u;
constexpr u64 kCullBack = 0x2000u;
constexpr u64 kModelViewLoad = 0x01020040u;
constexpr u64 kLoadFourVertices = 0x04300040u;
constexpr u64 kQuad = 0xB1000002u;
constexpr u64 kQuadIndexes = 0x3210u;

f32 randomFrac(void) {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

ModelNode* switchNode(const Model* m, s32 i) {
    const ModelFileHeader* f = m ? m->obj : nullptr;
    if (!f || !f->Switches || i < 0 || i >= f->numSwitches) {
        return nullptr;
    }
    return f->Switches[i];
}

void setSwitch(Model* m, s32 i, s32 value) {
    if (ModelNode* n = switchNode(m, i)) {
        if (modelNodeKind(n) != MODELNODE_OPCODE_SWITCH) {
            return; // a slot holding another kind has no visibility word
        }
        if (auto* rw = static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(m, n))) {
            rw->visible = value;
        }
    }
}

s32 numSwitches(const Model* m) {
    return m && m->obj ? m->obj->numSwitches : 0;
}

// The matrix a part moves with, when the part's slot is known and the model has it: that of
// what the switch controls (a part owns its matrix below the switch).
Mtxf* partMtx(Model* m, s32 slot) {
    ModelNode* n = switchNode(m, slot);
    if (n && modelNodeKind(n) == MODELNODE_OPCODE_SWITCH && n->Data && n->Data->Switch.Controls) {
        n = n->Data->Switch.Controls;
    }
    return n ? modelFindNodeMtx(m, n, 0) : nullptr;
}

// `m` turned by `angle` about the node's own axis `axis` (0 x, 1 y, 2 z), about its origin.
void turnAbout(Mtxf* m, s32 axis, f32 angle) {
    Mtxf r;
    matrix_4x4_set_rotation_around_axis(axis, angle, &r);
    Mtxf out;
    matrix_4x4_multiply(m, &r, &out); // the turn first, in the node's space
    *m = out;
}

void scaleRow(Mtxf* m, s32 row, f32 k) {
    for (s32 c = 0; c < 3; c++) {
        m->m[row][c] *= k;
    }
}

bool dvmOn(void) {
    static const int on = [] {
        const char* v = std::getenv("QF_DVM");
        return v && *v ? 1 : 0;
    }();
    return on != 0;
}

// Once a second of game time per player and hand.
s32 s_dvmrLast[4][2];

bool dvmrDue(s32 hi) {
    const s32 pn = std::clamp(get_cur_playernum(), 0, 3);
    const s32 second = g_region.pal ? 50 : 60;
    s32& last = s_dvmrLast[pn][hi];
    if (last != 0 && g_GlobalTimer >= last && g_GlobalTimer - last < second) {
        return false;
    }
    last = g_GlobalTimer == 0 ? 1 : g_GlobalTimer;
    return true;
}

void put(Gfx_le*& gdl, u64 w0, u64 w1) {
    gdl->w0 = w0;
    gdl->w1 = w1;
    gdl++;
}

using gbi::hostAddr;

// The nodes under a switch, drawn on their own.
void drawSubtree(ModelRenderData* rd, Model* m, ModelNode* top) {
    ModelWalk walk{"first-person second pass"};
    for (ModelNode* n = top->Child; n; n = walk.next(n, top)) {
        sub_GAME_7F074534(rd, m, n);
    }
}

// This frame's camera-facing flash sprites of a hand: built with the model, drawn after it.
struct FlashSprites {
    s32 count = 0;                                  // 0, 1 or 2
    RenderPosView* mtx = nullptr;                   // one per sprite, floats until drawn
    Vertex* vtx = nullptr;                          // the square, shared by the sprites
    const ModelRoData_GunfireRecord* rec = nullptr; // its size, image and base
};
FlashSprites s_flash[4][2];

FlashSprites& flashOf(s32 hi) {
    return s_flash[std::clamp(get_cur_playernum(), 0, 3)][hi];
}

// The flash record under the flash switch, which sizes and textures the sprites.
const ModelRoData_GunfireRecord* flashRecord(const Model* m) {
    ModelNode* top = switchNode(m, kFpGunFlashSwitch);
    if (!top) {
        return nullptr;
    }
    ModelWalk walk{"first-person flash"};
    for (ModelNode* n = top->Child; n; n = walk.next(n, top)) {
        if (modelNodeKind(n) == MODELNODE_OPCODE_GUNFIRE && n->Data) {
            return &n->Data->Gunfire;
        }
    }
    return nullptr;
}

s16 coordOf(f32 v) {
    if (!(v == v)) {
        return 0;
    }
    return static_cast<s16>(std::clamp(v, -32768.0f, 32767.0f));
}

// One sprite (two on the rifles) at the flash position in view space, each turned by a random
// roll about the view axis and sized by the model scale and the flash's scale.
void buildFlashSprites(s32 hi, const Model* m, const Mtxf& flash, f32 scale, bool twin) {
    FlashSprites& fs = flashOf(hi);
    fs = FlashSprites{};
    const ModelRoData_GunfireRecord* rec = flashRecord(m);
    if (!rec) {
        return; // nothing gives the square a size
    }
    const s32 count = twin ? 2 : 1;
    auto* mtx = static_cast<RenderPosView*>(dynAllocate(count * static_cast<s32>(sizeof(RenderPosView))));
    auto* vtx = static_cast<Vertex*>(dynAllocateVertices(4));
    if (!mtx || !vtx) {
        return;
    }
    const f32 w = rec->Size.x / 2.0f, h = rec->Size.y / 2.0f;
    const s16 tw = rec->Image ? static_cast<s16>(rec->Image->width * 32) : 0;
    const s16 th = rec->Image ? static_cast<s16>(rec->Image->height * 32) : 0;
    const f32 corner[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    const s16 tex[4][2] = {{0, th}, {tw, th}, {tw, 0}, {0, 0}};
    for (s32 i = 0; i < 4; i++) {
        vtx[i] = D_800363E0;
        vtx[i].coord.x = coordOf(corner[i][0]);
        vtx[i].coord.y = coordOf(corner[i][1]);
        vtx[i].coord.z = 0;
        vtx[i].s = tex[i][0];
        vtx[i].t = tex[i][1];
    }
    const f32 k = kModelScale * scale;
    for (s32 i = 0; i < count; i++) {
        const f32 roll = randomFrac() * 2.0f * kPi;
        const f32 c = std::cos(roll) * k, sn = std::sin(roll) * k;
        Mtxf& s = mtx[i].mtx;
        s = Mtxf{};
        s.m[0][0] = c, s.m[0][1] = sn;
        s.m[1][0] = -sn, s.m[1][1] = c;
        s.m[2][2] = k;
        s.m[3][0] = flash.m[3][0], s.m[3][1] = flash.m[3][1], s.m[3][2] = flash.m[3][2];
        s.m[3][3] = 1.0f;
    }
    fs.count = count;
    fs.mtx = mtx;
    fs.vtx = vtx;
    fs.rec = rec;
}

Gfx_le* drawFlashSprites(Gfx_le* gdl, s32 hi) {
    FlashSprites& fs = flashOf(hi);
    if (fs.count <= 0) {
        return gdl;
    }
    put(gdl, kSegment5, fs.rec->BaseAddr);
    texSelect(&gdl, fs.rec->Image, fs.rec->Image ? 4 : 1, 0, 2);
    for (s32 i = 0; i < fs.count; i++) {
        put(gdl, kGeometryMode, kCullBack);
        put(gdl, kModelViewLoad, hostAddr(&fs.mtx[i]));
        put(gdl, kLoadFourVertices, hostAddr(fs.vtx));
        put(gdl, kQuad, kQuadIndexes);
    }
    tolvviewTransformManyPosToViewMatrix(fs.mtx, fs.count);
    fs = FlashSprites{};
    return gdl;
}

bool envMapped(s32 item) {
    return item == 2 || item == 3 || (item >= 18 && item <= 21);
}

// The shiny guns' lights and the camera's look-at their texture generation follows.
Gfx_le* envMapLighting(Gfx_le* gdl) {
    put(gdl, kNumLights, kOneLight);
    put(gdl, kLight1, hostAddr(&g_WeaponEnvmapLight[0]));
    put(gdl, kLight2, hostAddr(&g_WeaponEnvmapLight[1]));
    if (LookAt* look = sub_GAME_7F078474()) {
        put(gdl, kLookAtX, hostAddr(&look->l[0]));
        put(gdl, kLookAtY, hostAddr(&look->l[1]));
    }
    return gdl;
}

// The launcher's loaded rocket, after the gun and in the gun's set-up, unless the HD launcher
// shows a round of its own. Its matrices are the attached rocket's of this frame.
Gfx_le* drawAttachedRocket(Gfx_le* gdl, hand& h, Model* gun, const ModelRenderData& style) {
    ObjectRecord* obj = h.rocket;
    if (!obj || h.firedrocket || kelmgunHasRound(gun)) {
        return gdl;
    }
    Model* rm = obj->model;
    if (!rm || !rm->obj || !rm->obj->RootNode || !rm->render_pos) {
        return gdl;
    }
    ModelRenderData rd = style;
    rd.gdl = gdl;
    rd.cullmode = 0;
    rd.zbufferenabled = 0;
    subdraw(&rd, rm);
    tolvviewTransformManyPosToViewMatrix(rm->render_pos, rm->obj->numMatrices);
    rm->render_pos = nullptr; // the floats are gone: drawn once
    return rd.gdl;
}

} // namespace

void sub_GAME_7F05E978(Model* model, s32 value) {
    for (s32 i = 8; i <= 13; i++) {
        setSwitch(model, i, value);
    }
    if (numSwitches(model) >= 36) {
        setSwitch(model, 35, value);
    }
}

void sub_GAME_7F05EA94(Model* model, s32 value) {
    if (numSwitches(model) >= 16) {
        setSwitch(model, 14, value);
        setSwitch(model, 15, value);
    }
}

f32 fpgunCylinderAngle(s32 item, s32 state, s32 ticks, s32 magazine) {
    const bool press = state == GUN_ANIM_STATE_TRIGGER_PRESS;
    if (item == ITEM_RUGER) {
        return press ? static_cast<f32>(ticks - magazine * 6 + 30) * 2.0f * kPi / 36.0f
                     : static_cast<f32>(6 - magazine) * 2.0f * kPi / 6.0f;
    }
    return press && ticks < 5 ? static_cast<f32>(ticks) * 2.0f * kPi / 36.0f : 0.0f;
}

f32 fpgunHammerAngle(s32 state, s32 ticks) {
    if (state != GUN_ANIM_STATE_TRIGGER_PRESS) {
        return 0.0f;
    }
    // Back over three ticks, home over the next three; it stays home after that.
    const s32 k = ticks < 3 ? std::max(ticks, 0) : std::max(6 - ticks, 0);
    return -(kPi / 6.0f) * static_cast<f32>(k) / 3.0f;
}

void fpgunBuildModel(s32 hi) {
    player* p = g_CurrentPlayer;
    if (!p || (hi != 0 && hi != 1)) {
        return;
    }
    hand& h = p->hands[hi];
    h.mtxlist = nullptr;
    flashOf(hi) = FlashSprites{};
    ModelFileHeader* hdr = get_ptr_itemheader_in_hand(hi);
    if (!h.field_87F || !hdr || !hdr->RootNode || hdr->numMatrices <= 0) {
        return;
    }
    if (hdr->numRecords > kFpGunRwWords) {
        static bool s_reported = false;
        if (!s_reported) {
            s_reported = true;
            sysLogPrintf(LOG_ERROR,
                         "first-person model: %d read/write words do not fit the hand's %d; not drawn",
                         hdr->numRecords, kFpGunRwWords);
        }
        h.field_87F = 0;
        return;
    }
    const s32 item = get_item_in_hand_or_watch_menu(hi);
    const WeaponStats* s = get_ptr_item_statistics(item);

    // 1. Matrices from the frame's pool, the instance and its switches.
    auto* mtx =
        static_cast<RenderPosView*>(dynAllocate(hdr->numMatrices * static_cast<s32>(sizeof(RenderPosView))));
    if (!mtx) {
        h.field_87F = 0;
        return;
    }
    for (s32 i = 0; i < hdr->numMatrices; i++) {
        matrix_4x4_set_identity(&mtx[i].mtx);
    }
    Model* m = &h.weaponModel;
    modelInit(m, hdr, h.weaponRwPool);
    sub_GAME_7F05E978(m, 1);
    sub_GAME_7F05EA94(m, h.field_87E);
    // The flash takes part in the matrix pass whether or not it shows, for the muzzle position.
    setSwitch(m, kFpGunFlashSwitch, 1);
    modelUpdateNodeRelations(m);

    // 2. The root: the hand's camera-space matrix at the model scale, mirrored for the left.
    Mtxf root = h.gunmtx_camspace;
    for (s32 r = 0; r < 3; r++) {
        scaleRow(&root, r, kModelScale);
    }
    if (hi == 1 && (s->BitFlags & WEAPONFLAG_MIRROR_LEFT)) {
        scaleRow(&root, 0, -1.0f);
    }
    ModelRenderData rd{};
    rd.zbufferenabled = 1;
    rd.flags = 3;
    rd.basemtx = &root;
    rd.mtxlist = mtx;
    subcalcmatrices(&rd, m);
    h.mtxlist = &mtx[0].mtx;

    // 3. Revolver cylinder and hammer.
    if (hdr->Skeleton == &skeleton_gun_revolver) {
        if (Mtxf* c = partMtx(m, gun_model_parts.cylinder)) {
            turnAbout(
                c, 2,
                fpgunCylinderAngle(item, h.weapon_action_state, h.field_890, h.weapon_ammo_in_magazine));
        }
        if (Mtxf* k = partMtx(m, gun_model_parts.hammer)) {
            turnAbout(k, 0, fpgunHammerAngle(h.weapon_action_state, h.field_890));
        }
    }

    // 4. Muzzle flash.
    if (Mtxf* f = partMtx(m, kFpGunFlashSwitch)) {
        const f32 scale = 1.0f + randomFrac() * 0.25f;
        if (s->BitFlags & WEAPONFLAG_FLASH_ROTATES) {
            turnAbout(f, 2, randomFrac() * 2.0f * kPi);
        }
        for (s32 r = 0; r < 3; r++) {
            scaleRow(f, r, scale);
        }
        scaleRow(f, 2, s->MuzzleFlashExtension);
        coord3d at = {{f->m[3][0], f->m[3][1], f->m[3][2]}};
        h.field_B64 = at.z;
        if (Mtxf* viewToWorld = currentPlayerGetViewToWorldMtxf()) {
            mtx4TransformVecInPlace(viewToWorld, &at);
        }
        h.field_B58 = at;
        if (h.field_87D) {
            buildFlashSprites(hi, m, *f, scale, hdr->Skeleton == &skeleton_gun_kf7);
        }
    }
    setSwitch(m, kFpGunFlashSwitch, h.field_87D ? 1 : 0);

    // 5. Sight tilt while aiming.
    if (Mtxf* sight = partMtx(m, gun_model_parts.sight)) {
        const f32 tilt = numSwitches(m) > 28
                             ? (h.field_A84 - get_value_if_watch_is_on_hand_or_not(hi)) * kPi / 180.0f
                             : h.field_A84;
        turnAbout(sight, 1, tilt);
    }
    // 6. The player's cuff.
    if (numSwitches(m) > 29 && switchNode(m, gun_model_parts.cuff)) {
        tolvviewSelectCuff(m, hdr, gun_model_parts.cuff);
    }
    // 7. The slide's travel.
    if (Mtxf* slide = partMtx(m, gun_model_parts.slide)) {
        for (s32 c = 0; c < 3; c++) {
            slide->m[3][c] += slide->m[2][c] * h.field_A88;
        }
    }
    // 8. Shells left.
    if (numSwitches(m) > 18) {
        for (s32 i = 0; i < 10; i++) {
            setSwitch(m, gun_model_parts.shells[i], h.numvisibleshells >= i % 5 + 1 ? 1 : 0);
        }
    }
    // 9. Relations for the drawing.
    modelUpdateNodeRelations(m);
}

namespace {
// Both hands' beams and models, with the gun's own depth range, into the list.
Gfx_le* drawBothHands(player* p, Gfx_le* gdl) {
    for (s32 hi = 0; hi < 2; hi++) {
        hand& h = p->hands[hi];
        Model* m = &h.weaponModel;
        if (!h.field_87F || !h.mtxlist || !m->obj || !m->obj->RootNode || m->render_pos == nullptr) {
            continue;
        }
        const s32 item = get_item_in_hand_or_watch_menu(hi);
        const WeaponStats* s = get_ptr_item_statistics(item);
        Gfx_le* const start = gdl;
        if (item != ITEM_WATCHLASER) {
            gdl = sub_GAME_7F061E18(gdl, &h.weapon_beam, 1);
        }
        if (envMapped(item)) {
            gdl = envMapLighting(gdl);
        }
        // The world's pass leaves the camera in the projection; the gun's matrices are in view
        // space already, so it is drawn with the view's own perspective.
        const Mtx* proj = currentPlayerGetProjectionMatrix();
        if (proj) {
            put(gdl, kProjectionLoad, hostAddr(proj));
        }
        put(gdl, kPerspNorm, matrix_4x4_calc_depth_scale(kNear, kFar));
        ModelRenderData rd{};
        rd.gdl = gdl;
        rd.flags = 3;
        rd.PropType = 7;
        rd.fogcolour =
            (u32{p->tileColor.r} << 24) | (u32{p->tileColor.g} << 16) | (u32{p->tileColor.b} << 8) | 0xFFu;
        rd.envcolour = 0xFFu;
        rd.cullmode = (s->BitFlags & WEAPONFLAG_MIRROR_LEFT) ? (hi == 0 ? 3u : 2u) : 0u;
        ModelNode* second =
            m->obj->numSwitches > kSecondPassSwitch ? switchNode(m, kSecondPassSwitch) : nullptr;
        if (second) {
            // The part under switch 16 goes over the rest in a pass of its own.
            rd.zbufferenabled = 1;
            setSwitch(m, kSecondPassSwitch, 0);
            modelUpdateNodeRelations(m);
            subdraw(&rd, m);
            setSwitch(m, kSecondPassSwitch, 1);
            modelUpdateNodeRelations(m);
            rd.zbufferenabled = 0;
            if (item == ITEM_ROCKETLAUNCH) {
                modelApplyRenderModeType4(&rd, 1);
            } else {
                modelApplyRenderModeType1(&rd);
            }
            drawSubtree(&rd, m, second);
        } else {
            rd.zbufferenabled = 0;
            subdraw(&rd, m);
        }
        gdl = drawFlashSprites(rd.gdl, hi);
        if (item == ITEM_ROCKETLAUNCH) {
            gdl = drawAttachedRocket(gdl, h, m, rd);
        }
        if (item == ITEM_WATCHLASER) {
            gdl = sub_GAME_7F061E18(gdl, &h.weapon_beam, 1);
        }
        put(gdl, kPerspNorm, viGetPerspNorm());
        if (proj) {
            put(gdl, kProjectionLoad, hostAddr(proj));
            if (const Mtx* camera = tolvviewGfxPlayerField5cMatrix()) {
                put(gdl, kProjectionMul, hostAddr(camera));
            }
        }
        if (dvmOn() && dvmrDue(hi)) {
            const long emitted = static_cast<long>(gdl - start);
            std::fprintf(stderr, "[DVMr] hand=%d item=%d 87F=%d cmds_emitted=%ld cull=%d\n", hi, item,
                         h.field_87F, emitted, static_cast<s32>(rd.cullmode));
        }
        tolvviewTransformManyPosToViewMatrix(m->render_pos, m->obj->numMatrices);
        h.mtxlist = nullptr; // the floats are gone: drawn once
    }
    return gdl;
}
} // namespace

Gfx_le* gunRenderFirstPersonGunModels(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    if (!p || !gdl) {
        return gdl;
    }
    gdl = drawBothHands(p, gdl);
    // Each hand's tracer moves on once a frame after it is drawn, so a shot's streak runs out
    // along its path instead of staying on screen.
    for (hand& h : p->hands) {
        gunAdvanceBeamTimer(&h.weapon_beam);
    }
    return gdl;
}
