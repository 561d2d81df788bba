// A guard's rockets and grenade shells.
#include "game/chr/chr_launch.h"

#include <cmath>

#include "audio/music.h"
#include "audio/sfx.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/player/gun_projectiles.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/projectile.h"
#include "game/prop/projectiles.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/prop/objtick.h"
#include "region.h"

namespace {

constexpr f32 kRocketSpeed = 1.1111f;
constexpr f32 kShellSpeed = 33.333332f;
// The fuse is three times the refresh count in both regions: 150 / 50 and 180 / 60.
constexpr s32 kShellFuse = kRegion.pal ? 150 : 180;
constexpr s32 kShellRefresh = kRegion.pal ? 50 : 60;
constexpr f32 kShellBounce = 0.3f;
constexpr f32 kShellFriction = 0.13333333f;
constexpr s16 kSfxRocket = 1;

// The flag decides whether the object has a projectile; without it the pointer is not looked at.
// Callers must take null as an ordinary answer.
Projectile* projectileOf(ObjectRecord* obj) {
    if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
        return nullptr;
    }
    return static_cast<Projectile*>(obj->projectile);
}

// The rotation that turns the model's +Z onto the aim: the pitch about X, then the yaw about Y.
Mtxf aimRotation(const coord3d& dir) {
    Mtxf m;
    matrix_4x4_set_identity(&m);
    const f32 flat = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    // An aim straight up or down has no flat part to divide by, so the yaw falls back to 0 (sine
    // 0, cosine 1).
    const f32 sy = flat > 0.0f ? dir.x / flat : 0.0f;
    const f32 cy = flat > 0.0f ? dir.z / flat : 1.0f;
    // Each row written here is one column of the matrix. The third is the aim itself, so `dir`
    // must be a unit vector or the matrix would scale the model as well as turn it. For (0, 0, 1)
    // the result is the identity.
    const f32 col[3][3] = {{cy, 0.0f, -sy}, {-dir.y * sy, flat, -dir.y * cy}, {dir.x, dir.y, dir.z}};
    for (s32 c = 0; c < 3; c++) {
        for (s32 r = 0; r < 3; r++) {
            m.m[c][r] = col[c][r];
        }
    }
    return m;
}

} // namespace

void chrLaunchProjectile(ChrRecord* chr, s32 item, coord3d* muzzle, StandTile* tile, coord3d* dir) {
    const bool rocket = item == ITEM_ROCKETLAUNCH;
    if (!rocket && item != ITEM_GRENADELAUNCH) {
        return;
    }
    WeaponObjRecord* made = rocket
                                ? create_new_item_instance_of_model(PROP_CHRROCKET, ITEM_ROCKETROUND)
                                : create_new_item_instance_of_model(PROP_CHRGRENADEROUND, ITEM_GRENADEROUND);
    if (made == nullptr) {
        return;
    }
    ObjectRecord* obj = &made->base;
    // The round is made without a flight record; the settings below go into it.
    if (obj->prop != nullptr) {
        sub_GAME_7F03FDA8(obj->prop);
    }
    const f32 speed = rocket ? kRocketSpeed : kShellSpeed;
    // With a unit aim the speed is the velocity's length: a shell aimed along (0.6, 0, 0.8) gets
    // about (20, 0, 26.7).
    coord3d velocity = {{dir->x * speed, dir->y * speed, dir->z * speed}};
    Mtxf orientation = aimRotation(*dir);
    Mtxf spin; // no tumble
    matrix_4x4_set_identity(&spin);
    if (!rocket) {
        // The fuse sits on the weapon record, so it is set even when there is no projectile to
        // take the bounce, friction and refresh values.
        made->timer = static_cast<s16>(kShellFuse);
        if (Projectile* p = projectileOf(obj)) {
            p->unk8C = kShellBounce;
            p->unk94 = kShellFriction;
            p->refreshrate = kShellRefresh;
        }
    }
    gunInitProjectileObject(obj, muzzle, tile, &orientation, &velocity, &spin, chr->prop);
    // Looked up afresh after the set-up call. A shell is finished at this point; the flags, start
    // height and sound below are the rocket's alone.
    Projectile* p = projectileOf(obj);
    if (!rocket || p == nullptr) {
        return;
    }
    p->flags |= PROJECTILEFLAG_LAUNCHING | PROJECTILEFLAG_RISING;
    p->unkB0 = muzzle->y;
    // The first empty slot gets the sound, and the loop ends there even if the sound does not
    // start. With no empty slot the rocket flies without it.
    for (ALSoundState*& slot : p->sounds) {
        if (slot == nullptr) {
            ALSoundState* s =
                sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxRocket, &slot);
            if (s != nullptr && obj->prop != nullptr) {
                chrobjSndCreatePostEventDefault(s, &obj->prop->pos);
            }
            break;
        }
    }
}
