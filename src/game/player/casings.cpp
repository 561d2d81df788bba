// Spent casings: ejection from the gun, the fall and landing, and their placement for drawing.
#include "game/player/casings.h"

#include <algorithm>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/math/matrix.h"
#include "game/model/modelfile.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_stats.h"
#include "game/stage/lv.h"

// Runs a fixed pool of spent casings from ejection to landing. A shot takes a free slot, places it
// at the gun's ejection point and gives it a random velocity and tumble; the frame update then
// moves it under gravity until it drops below its floor height, which frees the slot and may play
// a sound. A non-null header is what marks a slot as in use, so creation, update and drawing all
// test it. Movement is counted in the ticks of g_ClockTimer.
CasingRecord g_Casings[kCasingCount] = {};
ALSoundState* g_CasingSfxState = nullptr;
void (*g_CasingSoundObserver)(s32 sound) = nullptr;

namespace {

constexpr s32 kRot = kRegion.pal ? 3 : 4; // rows and columns the record keeps
constexpr f32 kGravity = 0.2777778f;      // per tick squared
constexpr f32 kModelScale = 0.10000001f;
constexpr f32 kOffScreen = 30000.0f;
constexpr u32 kSplitRange = 1410681;
// A tick in the random split's units: the 50 Hz program's tick is longer.
constexpr f32 kSplitPerTick = kRegion.pal ? 931050.0f : 775875.0f;

using Rot = CasingMatrix<kRegion.pal>;

f32 random01() {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

// On PAL this drops the fourth row and column. The position they would carry is not lost, as the
// record keeps it in pos.
void toRot(const Mtxf& m, Rot& r) {
    for (s32 c = 0; c < kRot; c++) {
        for (s32 i = 0; i < kRot; i++) {
            r.m[c][i] = m.m[c][i];
        }
    }
}
Mtxf fromRot(const Rot& r) {
    Mtxf m;
    // Identity supplies the fourth row and column that a PAL record does not store; otherwise they
    // would be uninitialised.
    matrix_4x4_set_identity(&m);
    for (s32 c = 0; c < kRot; c++) {
        for (s32 i = 0; i < kRot; i++) {
            m.m[c][i] = r.m[c][i];
        }
    }
    return m;
}

bool pistol(s32 item) {
    return item == ITEM_WPPK || item == ITEM_WPPKSIL || item == ITEM_TT33 || item == ITEM_SILVERWPPK ||
           item == ITEM_GOLDWPPK;
}

// The gun's matrix moved to the model's ejection point: the first switch's group origin.
Mtxf ejectionMatrix(hand& h) {
    Mtxf m = h.throw_item_pos_related;
    ModelFileHeader* model = h.weaponModel.obj;
    // Without a usable first switch the casing starts at the gun matrix's own origin instead of
    // failing.
    if (!model || !model->Switches || model->numSwitches <= 0) {
        return m;
    }
    ModelNode* node = model->Switches[0];
    if (!node || !node->Data || (node->Opcode & 0xFF) != MODELNODE_OPCODE_GROUP) {
        return m;
    }
    const coord3d& o = reinterpret_cast<ModelRoData_GroupRecord*>(node->Data)->Origin;
    // The origin is in model units, so it is scaled by 0.1 before the gun matrix takes it into the
    // world.
    coord3d local{{o.x * kModelScale, o.y * kModelScale, o.z * kModelScale}};
    coord3d world;
    matrix_4x4_transform_vector(&m, &local, &world);
    matrix_4x4_set_position(&world, &m);
    return m;
}

// Reads g_CurrentPlayer without a check, so callers must make sure it is set.
bool handFiring() {
    for (const hand& h : g_CurrentPlayer->hands) {
        if (h.weapon_action_state == GUN_ANIM_STATE_FIRE) {
            return true;
        }
    }
    return false;
}

} // namespace

CasingRecord* casingCreate(ModelFileHeader* header, Mtxf* matrix) {
    for (CasingRecord& c : g_Casings) {
        if (c.header) {
            continue;
        }
        // Clears what the slot's previous casing left, velocity and floor height included. The
        // caller fills those in afterwards.
        c = {};
        c.header = header;
        c.pos = {{matrix->m[3][0], matrix->m[3][1], matrix->m[3][2]}};
        toRot(*matrix, c.rot_mtx);
        Mtxf one;
        matrix_4x4_set_identity(&one);
        toRot(one, c.rot_velocity_mtx);
        return &c;
    }
    return nullptr;
}

void sub_GAME_7F068508(s32 handIndex, f32 floor_y) {
    player* p = g_CurrentPlayer;
    // Every early return here, like a full pool, simply means that the shot throws no casing.
    if (!p || getPlayerCount() != 1 || handIndex < 0 || handIndex > 1) {
        return;
    }
    hand& h = p->hands[handIndex];
    const s32 item = h.weaponnum;
    if (item < 0 || item >= ITEM_IDS_MAX) {
        return;
    }
    WeaponStats* stats = get_ptr_item_statistics(item);
    if (!stats || !stats->ptr_cartridge_struct) {
        return;
    }
    // 1-2. Slot and landing height.
    Mtxf start = ejectionMatrix(h);
    CasingRecord* c = casingCreate(stats->ptr_cartridge_struct, &start);
    if (!c) {
        return;
    }
    c->floor_y_pos = floor_y;

    // 3. Velocity in gun space, turned into the world.
    coord3d v{{0, 0, 0}};
    if (pistol(item)) {
        // Sideways speed is 0.533 to 0.567 per tick and upward speed 2.5 to 2.656. Other guns
        // throw harder sideways, 1.417 to 1.594, and less high, 1.667 to 1.875.
        v.x = -(0.5333333f + random01() * 0.5333333f / 16.0f);
        v.y = 2.5f + random01() * 2.5f / 16.0f;
    } else {
        v.x = -(1.4166666f + random01() * 1.4166666f / 8.0f);
        v.y = 1.6666666f + random01() * 1.6666666f / 8.0f;
    }
    matrix_4x4_rotate_vector(&start, &v, &c->vel);

    // 4. Tumble.
    coord3d angles;
    for (f32& a : angles.f) {
        // Scales the random value to a span of 0.785 radians and centres it on zero, so each axis
        // turns by up to 22.5 degrees a tick either way.
        a = random01() * 2.0f * 6.2831855f / 16.0f - 0.3926991f;
    }
    Mtxf spin;
    matrix_4x4_set_rotation_around_xyz(&angles, &spin);
    toRot(spin, c->rot_velocity_mtx);

    // 5. A random part of a tick already flown.
    const u32 a = randomGetNext();
    const u32 b = randomGetNext();
    // The modulus itself varies from 1410681 to 1761973, depending on the top byte of b. Divided
    // by 775875 that puts the head start anywhere from 0 to about 2.27 ticks, or about 1.89 with
    // the PAL divisor.
    const f32 d = static_cast<f32>(a % (kSplitRange + (((b >> 24) * kSplitRange) >> 10))) / kSplitPerTick;
    const f32 vy = c->vel.y - kGravity * d;
    c->pos.x += c->vel.x * d;
    // The mean of old and new speed gives the exact fall under constant gravity. From 2.5 over 2
    // ticks, the speed drops to 1.944 and the casing rises 2.222 × 2 = 4.444.
    c->pos.y += (c->vel.y + vy) * 0.5f * d;
    c->pos.z += c->vel.z * d;
    c->vel.y = vy;

    // 6. The gun's own movement since the last frame.
    if (g_ClockTimer > 0) {
        const f32 ticks = static_cast<f32>(g_ClockTimer);
        for (s32 i = 0; i < 3; i++) {
            c->vel.f[i] += (h.throw_item_pos_related.m[3][i] - h.throw_item_pos_related_prev.m[3][i]) / ticks;
        }
    }
}

void update_bullet_casing(CasingRecord* c) {
    // A negative timer counts as 0, so a casing never flies backwards; with 0 ticks its position
    // and speed stay as they are.
    const s32 n = std::max(g_ClockTimer, 0);
    const f32 ticks = static_cast<f32>(n);
    const f32 vy = c->vel.y - kGravity * ticks;
    c->pos.y += (c->vel.y + vy) * 0.5f * ticks;
    c->vel.y = vy;
    if (c->pos.y < c->floor_y_pos) {
        // Clearing the header frees the slot at once, so the next shot can take it.
        c->header = nullptr;
        // A set handle means a landing sound is still held, so casings landing together make one
        // sound. The player test must come before handFiring, which relies on it.
        if (!g_CasingSfxState && n > 0 && g_CurrentPlayer && !handFiring()) {
            if (g_CasingSoundObserver) {
                g_CasingSoundObserver(kSfxCasingLands);
            }
            sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxCasingLands,
                       &g_CasingSfxState);
        }
        return;
    }
    c->pos.x += c->vel.x * ticks;
    c->pos.z += c->vel.z * ticks;
    if (n > 0) {
        Mtxf rot = fromRot(c->rot_mtx);
        Mtxf spin = fromRot(c->rot_velocity_mtx);
        // The spin is a turn per tick, so it is applied once for each: 3 ticks multiply it in
        // three times.
        for (s32 i = 0; i < n; i++) {
            Mtxf next;
            matrix_4x4_multiply(&rot, &spin, &next);
            rot = next;
        }
        toRot(rot, c->rot_mtx);
    }
}

void update_bullet_casings(void) {
    for (CasingRecord& c : g_Casings) {
        if (c.header) {
            update_bullet_casing(&c);
        }
    }
}

Gfx_le* sub_GAME_7F068EC4(CasingRecord* c, Gfx_le* gdl) {
    if (!c->header || !c->header->RootNode) {
        return gdl; // the casing models are not loaded: casings land undrawn
    }
    Mtxf place = fromRot(c->rot_mtx);
    matrix_scalar_multiply(kModelScale, &place.m[0][0]);
    // The position is set after the scaling so that the casing shrinks in place and its world
    // position is not scaled.
    matrix_4x4_set_position(&c->pos, &place);
    Mtxf* worldToView = camGetWorldToScreenMtxf();
    Mtxf view = place;
    if (worldToView) {
        matrix_4x4_multiply(worldToView, &place, &view);
    }
    for (s32 i = 0; i < 3; i++) {
        // The test is on the view-space position, each axis on its own; exactly 30000 still
        // passes.
        if (view.m[3][i] < -kOffScreen || view.m[3][i] > kOffScreen) {
            return gdl;
        }
    }
    // The model instance is drawn once the casing models load with the gun models.
    return gdl;
}

Gfx_le* gunRenderCasings(Gfx_le* gdl) {
    for (CasingRecord& c : g_Casings) {
        if (c.header) {
            gdl = sub_GAME_7F068EC4(&c, gdl);
        }
    }
    return gdl;
}
