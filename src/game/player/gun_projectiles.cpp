// What the player throws and launches, the launcher's loaded rocket, and the keyframe editor.
#include "game/player/gun_projectiles.h"

#include <cstring>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/math/motion.h"
#include "game/model/model.h"
#include "game/model/modelmtx.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_keyframes.h"
#include "game/player/items.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvtank.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objdestroy.h"
#include "game/prop/objects.h"
#include "game/prop/door_sound.h"
#include "game/prop/posvolume.h"
#include "game/prop/projectile.h"
#include "game/prop/projectiles.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/stage/bg_ray.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stanwalk.h"
#include "game/prop/smoke.h"
#include "region.h"

// Makes and launches what the current player throws or fires, and keeps the launcher's loaded
// rocket with the hand. A launch works out its motion from the hand, obtains an object, tags its
// owner, fills its timer or flight record, and passes it to gunInitProjectileFromPlayer, which
// chooses tile and rooms and places it through gunInitProjectileObject. If no object can be had,
// the round goes back to the magazine. A loaded rocket belongs to the hand until it is fired or
// freed. The keyframe editor at the end changes sniperMeleeKeyframes2 in place through one shared
// index.
const s16 g_ThrownItemModels[kThrownModelCount] = {
    201, 200, 199, 199, 199, 199, 226, 273,                     // 27 to 34
    199, 199, 199, 199, 199, 199, 199, 199, 199, 199, 199, 199, // 35 to 46
    245, 246,                                                   // 47, 48
    199, 199, 199, 199, 199, 199, 199, 199, 199, 199, 199, 199, // 49 to 60
    248,                                                        // 61
};

// One-shot request for the keyframe editor: the value 1 makes sub_GAME_7F05C614 pose the right
// hand once, after which it is set back to 0.
s32 cartridges_eject = 0;
s32 g_gunDebKeyframeIndex = 0;
// When set, it receives the sound number of each playAt call before the sound is started, whether
// or not a sound then results.
void (*g_GunLaunchSoundObserver)(s32 sound) = nullptr;

namespace {

constexpr f32 kGrenadeSpeed = 16.666666f;
constexpr f32 kKnifeSpeed = 25.0f;
constexpr f32 kObjectSpeed = 16.666666f;
constexpr f32 kKeySpeed = 6.6666665f;
constexpr f32 kRoundSpeed = 33.333332f;
constexpr f32 kTankShellSpeed = 66.666664f;
constexpr f32 kRocketSpeed = 1.111111f;
constexpr f32 kHandThrowLift = 5.0f;
constexpr s32 kFuseTicks = 240;
// Twenty times the refresh value below in both regions: 1000 against 50, and 1200 against 60.
constexpr s32 kRoundLife = kRegion.pal ? 1000 : 1200;
constexpr s32 kRoundRefresh = kRegion.pal ? 50 : 60;
constexpr s32 kRefresh = 60;
constexpr s32 kMaxSegmentRooms = 20;
constexpr u32 kProjectileLaunched = 0x41;
constexpr u32 kProjectileBounceFirst = 0x2;
constexpr u32 kProjectileRocket = 0x20;
constexpr u32 kProjectileTargetKept = 0x100;
constexpr u32 kOwnerShift = 17;
constexpr s16 kSfxThrow = 4;
constexpr s16 kSfxRocket = 1;

// The mask keeps the index to the two hands. g_CurrentPlayer must already be set, as it is
// dereferenced here.
hand& handOf(s32 h) {
    return g_CurrentPlayer->hands[h & 1];
}

// The projectile pointer counts only while the runtime flag says there is a flight record. Callers
// must handle null, as an object can be without one.
Projectile* projectileOf(ObjectRecord* obj) {
    if (obj == nullptr || !(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
        return nullptr;
    }
    return static_cast<Projectile*>(obj->projectile);
}

WeaponObjRecord* weaponOf(ObjectRecord* obj) {
    return reinterpret_cast<WeaponObjRecord*>(obj);
}

void tagOwner(ObjectRecord* obj) {
    // The old owner bits are cleared first, so an object thrown again does not mix two owners.
    // Player 2 is stored as 0x40000.
    obj->runtime_bitflags = (obj->runtime_bitflags & ~static_cast<u32>(RUNTIMEBITFLAG_DAMAGER_MASK)) |
                            (static_cast<u32>(get_cur_playernum() & 3) << kOwnerShift);
}

// A launch that made no object gives back the round the hand took for it.
void giveRoundBack(s32 h, s32 item) {
    if (get_ammo_type_for_weapon(item) != AMMO_NONE) {
        handOf(h).weapon_ammo_in_magazine++;
    }
}

// The player's own movement this frame, per tick.
void addPlayerMovement(coord3d& v) {
    // With no ticks elapsed there is no rate to work out, and the division below would be by zero.
    // Moving 6 units in 2 ticks adds 3.
    if (g_ClockTimer <= 0) {
        return;
    }
    const coord3d* now = tolvviewGetCurrentPlayersPosition();
    const coord3d* prev = getCurrentPlayerPrevPos();
    for (s32 i = 0; i < 3; i++) {
        v.f[i] += (now->f[i] - prev->f[i]) / static_cast<f32>(g_ClockTimer);
    }
}

// The shot direction of the hand in the world.
coord3d shotDirection(s32 h) {
    coord3d origin, dir, world;
    bullet_path_from_screen_center(&origin, &dir, h);
    Mtxf* toWorld = currentPlayerGetViewToWorldMtxf();
    if (toWorld == nullptr) {
        return dir; // no view yet: the view's axes are taken as the world's
    }
    // Only rotates: a direction must not pick up the view's position.
    matrix_4x4_rotate_vector(toWorld, &dir, &world);
    return world;
}

Mtxf withoutTranslation(const Mtxf& m) {
    Mtxf r = m;
    // Row 3 holds the position. Clearing it leaves the turn alone, so the matrix can be used as an
    // orientation while the position travels separately.
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
    r.m[3][3] = 1.0f;
    return r;
}

coord3d translationOf(const Mtxf& m) {
    return {{m.m[3][0], m.m[3][1], m.m[3][2]}};
}

struct Launch {
    coord3d velocity;
    Mtxf spin;
    Mtxf orientation;
    coord3d start;
};

// The tumble call also writes the velocity, so the shot velocity must be set after it. Lift and
// player movement are added after scaling, so the lift is the same 5 units for a slow key and a
// fast knife. Start and orientation come from the same hand matrix, and a caller may replace the
// start.
Launch commonLaunch(s32 h, f32 speed, bool handThrow) {
    Launch l{};
    sub_GAME_7F057C14(&l.velocity, &l.spin); // only the tumble is kept
    const coord3d dir = shotDirection(h);
    for (s32 i = 0; i < 3; i++) {
        l.velocity.f[i] = dir.f[i] * speed;
    }
    if (handThrow) {
        l.velocity.y += kHandThrowLift;
    }
    addPlayerMovement(l.velocity);
    hand& hd = handOf(h);
    l.start = translationOf(hd.throw_item_pos_related);
    l.orientation = withoutTranslation(hd.throw_item_pos_related);
    return l;
}

void playAt(ObjectRecord* obj, s16 sound, ALSoundState** slot) {
    if (g_GunLaunchSoundObserver) {
        g_GunLaunchSoundObserver(sound);
    }
    ALSoundState* s = sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), sound, slot);
    // The sound is tied to the object's position only when a sound was started and the object has
    // a prop to follow.
    if (s != nullptr && obj->prop != nullptr) {
        chrobjSndCreatePostEventDefault(s, &obj->prop->pos);
    }
}

// The prop is already among the active props (a carried object thrown again): linking it a
// second time would close the list into a loop.
bool isActive(PropRecord* prop) {
    // Walks from the tail through prev, and the count limits the walk to the pool's size so that a
    // damaged list cannot keep it running.
    s32 n = 0;
    for (PropRecord* p = chrpropGetActiveTail(); p != nullptr && n < kPropPoolLen; p = p->prev, n++) {
        if (p == prop) {
            return true;
        }
    }
    return false;
}

// A new object that will fly: it is made without a flight record, and the launch fills that
// record before placing the object, so it takes one at once.
ObjectRecord* newFlyingObject(s32 model, s32 item) {
    WeaponObjRecord* w = create_new_item_instance_of_model(model, item);
    if (w == nullptr) {
        return nullptr;
    }
    if (w->base.prop != nullptr) {
        sub_GAME_7F03FDA8(w->base.prop);
    }
    return &w->base;
}

void setTimer(ObjectRecord* obj, s32 ticks) {
    weaponOf(obj)->timer = static_cast<s16>(ticks);
}

void setFlight(ObjectRecord* obj, f32 bounce, f32 spinDamping, s32 refresh) {
    if (Projectile* p = projectileOf(obj)) {
        p->flags |= kProjectileBounceFirst;
        p->unk8C = bounce;
        p->unk94 = spinDamping;
        p->refreshrate = refresh;
    }
}

s32 thrownObjectTimer(s32 item) {
    if (item == ITEM_QUILLFERNKEY) {
        return 1;
    }
    // This is a range test: any item numbered at or below ITEM_REMOTEMINE gets this timer, 300
    // ticks alone or 180 with several players. The key is tested first, and items not named here
    // fall through to 240.
    if (item <= ITEM_REMOTEMINE || item == ITEM_BOMBCASE) {
        return getPlayerCount() > 1 ? 180 : 300;
    }
    if (item == ITEM_PLASTIQUE || item == ITEM_BUG || item == ITEM_MICROCAMERA) {
        return 1;
    }
    return kFuseTicks;
}

// The rooms the player stands in: those his body prop is listed in when it has any (a body
// with a character finds its own), else the one room he is registered in. Alone he has no
// character, so his prop's list stays empty and a flight seeded from it would meet nothing.
void playerRooms(const player* pl, const PropRecord* me, u8 (&out)[kPropRoomsLen]) {
    if (me->rooms[0] != kPropRoomsEnd) {
        std::memcpy(out, me->rooms, sizeof out);
        // The copied list may fill the whole array, so the last entry is forced to the end marker
        // for the readers that scan up to it.
        out[kPropRoomsLen - 1] = kPropRoomsEnd;
        return;
    }
    s32 n = 0;
    // The end marker's own value is refused as a room, since it would read as an empty list.
    // Negative means no registered room.
    if (pl->registeredroom >= 0 && pl->registeredroom < kPropRoomsEnd) {
        out[n++] = static_cast<u8>(pl->registeredroom);
    }
    out[n] = kPropRoomsEnd;
}

// The rocket's matrices for drawing, as the object pass builds a weapon's.
void rocketMatrices(ObjectRecord* obj) {
    // The caller must have checked obj->prop, which is written at the end. An incomplete model, a
    // missing camera or a failed allocation leaves the model without matrices.
    Model* model = obj->model;
    if (model == nullptr || model->obj == nullptr || model->obj->RootNode == nullptr) {
        return;
    }
    model->render_pos = nullptr; // an older frame's matrices are gone with its pool
    const s32 count = model->obj->numMatrices;
    Mtxf* cam = camGetWorldToScreenMtxf();
    if (count <= 0 || cam == nullptr) {
        return;
    }
    auto* mtxs = static_cast<RenderPosView*>(dynAllocate(count * static_cast<s32>(sizeof(RenderPosView))));
    if (mtxs == nullptr) {
        return;
    }
    model->render_pos = mtxs;
    // Works on a copy, because the object's matrix is kept without its position; the position is
    // put in here just before the camera is applied.
    Mtxf placed = obj->mtx;
    placed.m[3][0] = obj->runtime_pos.x;
    placed.m[3][1] = obj->runtime_pos.y;
    placed.m[3][2] = obj->runtime_pos.z;
    placed.m[0][3] = placed.m[1][3] = placed.m[2][3] = 0.0f;
    placed.m[3][3] = 1.0f;
    matrix_4x4_multiply(cam, &placed, &mtxs[0].mtx);
    // The other matrices start as identity, so each holds a defined value before the relations
    // pass works from the root.
    for (s32 i = 1; i < count; i++) {
        matrix_4x4_set_identity(&mtxs[i].mtx);
    }
    modelUpdateRelationsQuick(model, model->obj->RootNode);
    // Points ahead have negative z in view space, so the sign is turned: a root at z = -50 gets
    // depth 50.
    obj->prop->zDepth = -mtxs[0].mtx.m[3][2];
}

} // namespace

s32 gunThrownItemModel(s32 item) {
    // The table starts at item 27, so item 33 reads entry 6, model 226. Items outside 27 to 61 get
    // the remote mine's model.
    const s32 i = item - kThrownModelFirstItem;
    if (i >= 0 && i < kThrownModelCount) {
        return g_ThrownItemModels[i];
    }
    return PROP_CHRREMOTEMINE;
}

void gunInitProjectileObject(ObjectRecord* obj, coord3d* pos, StandTile* tile, Mtxf* matrix,
                             coord3d* velocity, Mtxf* spinmatrix, PropRecord* owner) {
    PropRecord* prop = obj->prop;
    if (prop == nullptr) {
        return;
    }
    if (!isActive(prop)) {
        chrpropActivate(prop);
    }
    chrpropEnable(prop);
    // The scaling works in place, so a copy is used and the caller's matrix stays unscaled.
    Mtxf m = *matrix;
    matrix_scalar_multiply_2(obj->model != nullptr ? obj->model->scale : 1.0f, &m.m[0][0]);
    objChangeShading(obj, pos, &m, tile);
    setupUpdateObjectRoomPosition(obj);
    chrobjCollisionRelated(obj);
    if (Projectile* p = projectileOf(obj)) {
        // Bits are added, not assigned, because launchers may already have set flags such as the
        // bounce or launching bit on this record.
        p->flags |= kProjectileLaunched;
        p->ownerprop = owner;
        projectileSetSticky(prop);
        p->mtx = *spinmatrix;
        p->speed = *velocity;
        p->obj = obj;
        p->unkE8 = g_GlobalTimer;
    }
    sub_GAME_7F03FDA8(prop);
}

void gunInitProjectileFromPlayer(ObjectRecord* obj, coord3d* target, Mtxf* matrix, coord3d* velocity,
                                 Mtxf* spinmatrix) {
    if (obj->prop == nullptr || g_CurrentPlayer == nullptr) {
        return;
    }
    PropRecord* me = g_CurrentPlayer->prop;
    coord3d from = *tolvviewGetCurrentPlayersPosition();
    StandTile* start = g_CurrentPlayer->field_488.current_tile_ptr;
    StandTile* tile = start;
    // The walk moves tile to the one under the target. If it fails, the object starts at the
    // player's own position on the untouched start tile, and the wanted point is stored in the
    // record, so the object is not placed across a gap in the walkable tiles.
    if (tile != nullptr && walkTilesBetweenPoints_NoCallback(&tile, from.x, from.z, target->x, target->z)) {
        gunInitProjectileObject(obj, target, tile, matrix, velocity, spinmatrix, me);
    } else {
        gunInitProjectileObject(obj, &from, start, matrix, velocity, spinmatrix, me);
        if (Projectile* p = projectileOf(obj)) {
            p->flags |= kProjectileTargetKept;
            std::memcpy(&p->unkd4, target, sizeof *target); // read back the same way by the flight
        }
    }
    if (Projectile* p = projectileOf(obj); p != nullptr && me != nullptr) {
        // Finds the rooms between player and target, starting from the player's rooms, and stores
        // the result in the flight record. The traversed list is needed only by the call and is
        // dropped afterwards.
        u8 rooms[kPropRoomsLen];
        playerRooms(g_CurrentPlayer, me, rooms);
        s32 traversed[kMaxSegmentRooms];
        s32 count = 0;
        bgFindRoomsAlongSegment(&from, target, rooms, p->unkCC, traversed, &count, kMaxSegmentRooms);
    }
}

void generate_player_thrown_grenade(s32 h) {
    Launch l = commonLaunch(h, kGrenadeSpeed, true);
    ObjectRecord* obj = newFlyingObject(PROP_CHRGRENADE, handOf(h).weaponnum);
    if (obj == nullptr) {
        giveRoundBack(h, ITEM_GRENADE);
        return;
    }
    tagOwner(obj);
    // The fuse runs while the trigger is held: 100 ticks held leaves 140, and 240 or more leaves
    // 0. The test keeps the timer from going negative.
    const s32 held = g_CurrentPlayer->last_z_trigger_timer;
    setTimer(obj, held <= kFuseTicks ? kFuseTicks - held : 0);
    setFlight(obj, 0.3f, 0.13333333f, kRefresh);
    gunInitProjectileFromPlayer(obj, &l.start, &l.orientation, &l.velocity, &l.spin);
    playAt(obj, kSfxThrow, nullptr);
}

void generate_player_thrown_knife(s32 h) {
    Launch l = commonLaunch(h, kKnifeSpeed, true);
    ObjectRecord* obj = newFlyingObject(PROP_CHRKNIFE, ITEM_THROWKNIFE);
    if (obj == nullptr) {
        giveRoundBack(h, ITEM_THROWKNIFE);
        return;
    }
    tagOwner(obj);
    // Blade first, turned over, spinning end over end.
    Mtxf rz, rx, turn;
    // The angles are 270 degrees about z and 180 about x. Their product stands to the right of the
    // hand's orientation, so it turns the model before the hand's own rotation applies.
    matrix_4x4_set_rotation_around_z(4.712389f, &rz);
    matrix_4x4_set_rotation_around_x(3.1415927f, &rx);
    matrix_4x4_multiply(&rz, &rx, &turn);
    Mtxf orientation;
    matrix_4x4_multiply(&l.orientation, &turn, &orientation);
    // Scales the random number to between 0 and 1, so one spin step is about 27.5 to 29.8 degrees
    // and a full turn takes 12.1 to 13.1 steps.
    const f32 r = static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
    const f32 degrees = 360.0f / (12.1f + r);
    matrix_4x4_set_rotation_around_x(degrees * 3.1415927f / 180.0f, &l.spin);
    setFlight(obj, 0.1f, 0.0f, kRefresh);
    obj->runtime_bitflags |= RUNTIMEBITFLAG_THROWING_KNIFE_RELATED;
    gunInitProjectileFromPlayer(obj, &l.start, &orientation, &l.velocity, &l.spin);
    objUpdateThrowKnifeSound(obj);
}

void generate_player_thrown_object(s32 h) {
    const s32 item = handOf(h).weaponnum;
    const bool key = item == ITEM_QUILLFERNKEY;
    Launch l = commonLaunch(h, key ? kKeySpeed : kObjectSpeed, true);
    ObjectRecord* obj = nullptr;
    if (key) {
        // A key the player carries as an object is itself thrown: it leaves both inventory entries
        // and is detached from its holder before it flies. Only without such an object is a new
        // key made.
        if (WeaponObjRecord* carried = tolvinvRemovePropWeaponByID(ITEM_QUILLFERNKEY)) {
            tolvinvRemoveItemByID(ITEM_QUILLFERNKEY);
            obj = &carried->base;
            if (obj->prop != nullptr) {
                objDetach(obj->prop);
            }
        } else {
            obj = newFlyingObject(PROP_CHRQUILLFERNKEY, ITEM_QUILLFERNKEY);
        }
    } else {
        obj = newFlyingObject(gunThrownItemModel(item), item);
    }
    if (obj == nullptr) {
        giveRoundBack(h, item);
        return;
    }
    tagOwner(obj);
    setTimer(obj, thrownObjectTimer(item));
    setFlight(obj, 0.1f, 0.0f, kRefresh);
    gunInitProjectileFromPlayer(obj, &l.start, &l.orientation, &l.velocity, &l.spin);
    playAt(obj, kSfxThrow, nullptr);
}

void gunSpawnGLGrenade(s32 h) {
    Launch l = commonLaunch(h, kRoundSpeed, false);
    // The round starts at field_B58 instead of the hand's throwing position, and it gets no upward
    // lift.
    l.start = handOf(h).field_B58;
    ObjectRecord* obj = newFlyingObject(PROP_CHRGRENADEROUND, ITEM_GRENADEROUND);
    if (obj == nullptr) {
        // The round is returned for the weapon in the hand, not for the ITEM_GRENADEROUND object,
        // since the hand's item decides whether a round was taken.
        giveRoundBack(h, handOf(h).weaponnum);
        return;
    }
    tagOwner(obj);
    setTimer(obj, kRoundLife);
    // Sets the same values as setFlight would, but leaves kProjectileBounceFirst unset.
    if (Projectile* p = projectileOf(obj)) {
        p->unk8C = 0.3f;
        p->unk94 = 0.13333333f;
        p->refreshrate = kRoundRefresh;
    }
    gunInitProjectileFromPlayer(obj, &l.start, &l.orientation, &l.velocity, &l.spin);
}

void gunFireTankShell(s32 h) {
    if (g_CurrentPlayer == nullptr) {
        return;
    }
    hand& hd = handOf(h);
    const s32 item = hd.weaponnum;
    // The held item chooses between two launches. A shell leaves from the tank when the player is
    // in one, otherwise from the player's position; anything else flies as a rocket from
    // field_B58.
    const bool shell = item == ITEM_TANKSHELLS;
    coord3d velocity{}, start{};
    coord3d dir{};
    if (shell) {
        PropRecord* tank = isTolvInTank() ? get_ptr_for_players_tank() : nullptr;
        if (tank != nullptr) {
            tolvviewSet3dCoord7F07CEB0(&dir);
            start = tank->pos;
        } else {
            dir = shotDirection(h);
            start = *tolvviewGetCurrentPlayersPosition();
        }
        for (s32 i = 0; i < 3; i++) {
            velocity.f[i] = dir.f[i] * kTankShellSpeed;
        }
    } else {
        dir = shotDirection(h);
        for (s32 i = 0; i < 3; i++) {
            // The rocket's starting speed grows with the ticks of this frame: 2 ticks give about
            // 2.22, and 0 ticks leave only the player's movement, which also adds nothing then.
            velocity.f[i] = dir.f[i] * kRocketSpeed * static_cast<f32>(g_ClockTimer);
        }
        start = hd.field_B58;
    }
    addPlayerMovement(velocity);

    ObjectRecord* obj = nullptr;
    // Uses the rocket already loaded in the hand if there is one, so the object on show is the one
    // that flies. Clearing the pointer stops later updates and frees from touching it in flight.
    if (hd.rocket != nullptr && !hd.firedrocket) {
        obj = hd.rocket;
        hd.firedrocket = 1;
        hd.rocket = nullptr; // the flight owns it now; the next fill loads another
        if (obj->prop != nullptr) {
            sub_GAME_7F03FDA8(obj->prop); // it sat in the launcher without a flight record
        }
    } else {
        obj = newFlyingObject(PROP_CHRROCKET, ITEM_ROCKETROUND);
    }
    if (obj == nullptr) {
        giveRoundBack(h, item);
        return;
    }
    tagOwner(obj);
    Mtxf orientation = withoutTranslation(hd.throw_item_pos_related);
    Mtxf spin;
    matrix_4x4_set_identity(&spin);
    if (Projectile* p = projectileOf(obj)) {
        p->flags |= PROJECTILEFLAG_LAUNCHING;
    }
    gunInitProjectileFromPlayer(obj, &start, &orientation, &velocity, &spin);
    if (shell) {
        setSixExplosionAndSmokeEntries();
        return;
    }
    // Only rockets get this far. They record the launch height and direction and gain the rocket
    // flag; shells returned above without them.
    if (Projectile* p = projectileOf(obj)) {
        p->flags |= kProjectileRocket;
        p->unkB0 = start.y;
        p->unkC0 = dir.x;
        p->unkC4 = dir.y;
        p->unkC8 = dir.z;
        p->refreshrate = kRefresh;
        // Stores the sound in the first free slot and plays nothing when all slots are taken.
        for (ALSoundState*& slot : p->sounds) {
            if (slot == nullptr) {
                playAt(obj, kSfxRocket, &slot);
                break;
            }
        }
    }
}

void currentPlayerCreateRocket(s32 h) {
    if (g_CurrentPlayer == nullptr) {
        return;
    }
    hand& hd = handOf(h);
    // Loads only into an empty hand with a round in its magazine, so repeated calls make no second
    // rocket. The object is created without newFlyingObject and gets its flight record when fired.
    if (hd.rocket != nullptr || hd.weapon_ammo_in_magazine <= 0) {
        return;
    }
    WeaponObjRecord* rocket = create_new_item_instance_of_model(PROP_CHRROCKET, ITEM_ROCKETROUND);
    if (rocket == nullptr) {
        return;
    }
    ObjectRecord* obj = &rocket->base;
    hd.rocket = obj;
    hd.firedrocket = 0;
    setTimer(obj, 1);
}

void gunUpdateAttachedRocket(s32 h) {
    if (g_CurrentPlayer == nullptr) {
        return;
    }
    hand& hd = handOf(h);
    ObjectRecord* obj = hd.rocket;
    if (obj == nullptr || hd.firedrocket || obj->prop == nullptr) {
        return;
    }
    // Matrix and position must be written before rocketMatrices, which builds the drawing matrices
    // from them.
    Mtxf m = withoutTranslation(hd.throw_item_pos_related);
    matrix_scalar_multiply_2(obj->model != nullptr ? obj->model->scale : 1.0f, &m.m[0][0]);
    obj->mtx = m;
    obj->runtime_pos = hd.field_B58;
    obj->prop->pos = hd.field_B58;
    chrobjCollisionRelated(obj);
    rocketMatrices(obj);
    obj->prop->flags |= PROPFLAG_ONSCREEN;
}

void sub_GAME_7F05FB00(s32 h) {
    if (g_CurrentPlayer == nullptr) {
        return;
    }
    hand& hd = handOf(h);
    // Frees a rocket still in the launcher and clears the pointer, so a new one can be loaded. A
    // fired rocket is no longer held here and is left alone.
    if (hd.rocket != nullptr) {
        objFreePermanently(hd.rocket, 1);
        hd.rocket = nullptr;
    }
}

// ---- keyframe editor ----
namespace {
constexpr s32 kDebKeys = static_cast<s32>(sizeof sniperMeleeKeyframes2 / sizeof sniperMeleeKeyframes2[0]);
// The editor functions reach a key through this check, so an index outside the 11 keys returns to
// 0 before it is used.
Weapon1PTransformKeyframe& debKey() {
    if (g_gunDebKeyframeIndex < 0 || g_gunDebKeyframeIndex >= kDebKeys) {
        g_gunDebKeyframeIndex = 0;
    }
    return sniperMeleeKeyframes2[g_gunDebKeyframeIndex];
}
} // namespace

void set_cartridges_eject(s32 v) {
    cartridges_eject = v;
}
s32 get_cartridges_eject(void) {
    return cartridges_eject;
}

void gunDebAdvanceKeyframe(void) {
    // Read first, because debKey may reset the index that the next line advances. A final key, or
    // index 10, wraps to 0.
    const bool final = debKey().isFinalKey & 1;
    g_gunDebKeyframeIndex = final || g_gunDebKeyframeIndex + 1 >= kDebKeys ? 0 : g_gunDebKeyframeIndex + 1;
}

void sub_GAME_7F05C540(coord3d* delta) {
    Weapon1PTransformKeyframe& k = debKey();
    for (s32 i = 0; i < 3; i++) {
        k.pos.f[i] += delta->f[i];
    }
}

// Euler angles cannot simply be added, so the key's rotation becomes a matrix, is combined with
// the given one and is converted back to angles in the key.
void sub_GAME_7F05C594(Mtxf* matrix) {
    Weapon1PTransformKeyframe& k = debKey();
    Mtxf current, turned;
    matrix_4x4_set_rotation_around_xyz(&k.rot, &current);
    matrix_4x4_multiply(matrix, &current, &turned);
    matrix_4x4_get_rotation_around_xyz(&turned, &k.rot);
}

void sub_GAME_7F05C614(s32 /*y*/) {
    // Any value other than 1 is ignored. Without a player the request stays pending, as it is
    // cleared only after the pose is written.
    if (cartridges_eject != 1 || g_CurrentPlayer == nullptr) {
        return;
    }
    Weapon1PTransformKeyframe& k = debKey();
    hand& right = g_CurrentPlayer->hands[0];
    matrix_4x4_set_position_and_rotation_around_xyz(&k.pos, &k.rot, &right.field_8EC);
    right.field_92C = 1;
    cartridges_eject = 0;
}

void nullsub_73(void) {}
