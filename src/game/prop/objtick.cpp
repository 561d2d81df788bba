// The object tick: removal, the retick of moving objects, the simulation owner, flight,
// landing and sliding, the type behaviours, visibility and matrices, impact damage.
#include "game/prop/objtick.h"
#include "game/prop/objdestroy.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/math/motion.h"
#include "game/math/quaternion.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvtank.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/door_sound.h"
#include "game/prop/posvolume.h"
#include "game/prop/projectile.h"
#include "game/prop/propbounds.h"
#include "game/prop/propvis.h"
#include "game/prop/objhittest.h"
#include "game/prop/prop_standins.h"
#include "game/prop/security.h"
#include "game/prop/vehicles.h"
#include "game/prop/propinteract.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "options/diagnostics.h"
#include "region.h"

// Takes a stage object through one call of its tick and leaves it ready to draw. objTick frees
// objects flagged for removal, sends one with a projectile back for a second call, and with
// several players lets a single player's call simulate it; each call that goes on then does
// visibility and matrices for its own view. Motion passes through projectileStage, which picks
// flight or ground by the airborne flag. Within a flight step a Flight record carries what the
// contact and landing helpers find out. Any step may drop the projectile, so later code checks
// Flight's done or asks the object again.
void (*g_ObjSoundObserver)(s32 sound) = nullptr;

// The age in ticks at which projectileStage marks an object for removal. At 50 ticks a second for
// PAL and 60 otherwise, both values come to 40 seconds.
u32 objProjectileLifetime(void) {
    return kRegion.pal ? 2000u : 2400u;
}

// How many ticks a rocket keeps its thrust, compared with unkA8 in flight. At 50 and 60 ticks a
// second both values are five seconds.
u32 objRocketPoweredTicks(void) {
    return kRegion.pal ? 250u : 300u;
}

namespace {

// Vertical speed lost per unit of the frame's time step. A rising projectile whose unk1C has
// reached this value hangs weightless, because the two cancel in flight.
constexpr f32 kGravity = 0.277778f;
// The slowest upward speed that still counts as a bounce; land settles the object below it.
constexpr f32 kMinBounce = 2.22222f;
constexpr s16 ATTACH_MINE_SFX = 241;
constexpr s16 KNIFE_HIT_WALL_SFX = 3;
constexpr s16 DROP_GUN_SFX = 45;
constexpr s16 METAL_SLIDE_OPEN_SFX = 202;
constexpr s16 METAL_SLIDE_CLOSE_SFX = 203;

// The observer hears of the sound before it starts. The position is tied to the returned sound
// state, so the two calls must stay in this order.
void playAt(s16 sound, coord3d* pos) {
    if (g_ObjSoundObserver) {
        g_ObjSoundObserver(sound);
    }
    ALSoundState* h = sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), sound, nullptr);
    chrobjSndCreatePostEventDefault(h, pos);
}

bool isWeapon(const ObjectRecord* obj) {
    return obj->header.type == PROPDEF_COLLECTABLE;
}
s32 weaponNum(ObjectRecord* obj) {
    return isWeapon(obj) ? reinterpret_cast<WeaponObjRecord*>(obj)->weaponnum : -1;
}
// Only sets the timer to zero; nothing explodes here. The cast makes it valid for weapon records
// alone, so callers test the weapon number first.
void detonate(ObjectRecord* obj) {
    reinterpret_cast<WeaponObjRecord*>(obj)->timer = 0;
}
// The damager's number sits in the runtime flags from bit 17 up; it is what objApplyDamage gets as
// the one to credit.
s32 thrower(const ObjectRecord* obj) {
    return static_cast<s32>((obj->runtime_bitflags & RUNTIMEBITFLAG_DAMAGER_MASK) >> 17);
}

// The lowest point of the object's box under its matrix (0 without a box).
f32 boxBottom(ObjectRecord* obj) {
    auto* box = static_cast<ModelRoData_BoundingBoxRecord*>(obj->model ? chrobjGetBboxFromObjectRecord(obj)
                                                                       : nullptr);
    return box ? chrpropSumMatrixPosY(&box->Bounds, &obj->mtx) : 0.0f;
}

// The height is kept twice, in the prop and in the object, and both must agree: the floor tests
// read the first, the matrices the second.
void setHeight(ObjectRecord* obj, f32 y) {
    obj->prop->pos.y = y;
    obj->runtime_pos.y = y;
}

// Moves the object with the owner's collision off, so it does not hit its thrower.
s32 moveTo(ObjectRecord* obj, Projectile* proj, coord3d* pos, coord3d* contact, coord3d* normal, s32 sticky,
           s32 flag) {
    // The owner is held in a local so that the same prop gets its collision switched back on after
    // the move. Callers read the result as 1 for a free move, 0 for a stopped one and 2 for a hit
    // to stick or react to.
    PropRecord* owner = proj->ownerprop;
    if (owner) {
        sub_GAME_7F03D058(owner, 0);
    }
    const s32 r = sub_GAME_7F042EB4(obj, pos, contact, normal, sticky, flag);
    if (owner) {
        sub_GAME_7F03D058(owner, 1);
    }
    return r;
}

// The object leaves its projectile behind: it is at rest.
void dropProjectile(ObjectRecord* obj, Projectile* proj) {
    projectileFree(proj);
    obj->runtime_bitflags &= ~RUNTIMEBITFLAG_HASPROJECTILE;
    obj->projectile = nullptr;
    if (obj->prop->flags & PROPFLAG_FIXEDROOMS) {
        obj->prop->flags |= PROPFLAG_KEEPROOMS;
    }
}

s32 roomOf(PropRecord* prop) {
    return prop->stan ? getTileRoom(prop->stan) : -1;
}

// The common last step of flight and slide. It runs after the final position is set, since
// collision, rooms and the target colour nextcol are all brought up to date from it.
void movedRefresh(ObjectRecord* obj) {
    PropRecord* prop = obj->prop;
    chrobjCollisionRelated(obj);
    setupUpdateObjectRoomPosition(obj);
    sub_GAME_7F0402B4(prop, &obj->nextcol);
    detonate_proxmine_In_range(&prop->pos);
}

// The state of one flight step. y0 is the height before the move, prevX the first matrix row
// before this step's spin, which objSettle receives; contact and landed decide detonation and
// sound at the end of the step.
struct Flight {
    ObjectRecord* obj;
    Projectile* proj;
    PropRecord* prop;
    f32 y0 = 0.0f;
    coord3d prevX{};
    bool contact = false;
    bool landed = false;
    bool done = false; // the projectile is gone
};

// Gives the object a new random spin, unless it must keep its own, and counts the contact. The
// count matters later: land grants the minimum bounce only at 1, and a knife with any contact
// behind it no longer wounds.
void countContact(Flight& f) {
    if (!(f.proj->flags & PROJECTILEFLAG_KEEPSPIN)) {
        mtxLoadRandomRotation(&f.proj->mtx);
    }
    f.proj->unk90++;
    f.contact = true;
}

// The height is that of the object's origin, with the box already allowed for. The object either
// bounces on or is handed to objSettle.
void land(Flight& f, f32 height) {
    ObjectRecord* obj = f.obj;
    Projectile* proj = f.proj;
    setHeight(obj, height);
    // Only sets a flag; objTick turns it into damage later in the same call. An object already
    // marked as falling takes none.
    if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_FALLING)) {
        obj->runtime_bitflags |= RUNTIMEBITFLAG_IMPACTDAMAGE;
    }
    f.landed = true;
    const f32 e = proj->unk8C;
    if (e > 0.0f) {
        // With unk8C at 0.5, an entry speed of -6 becomes 3 and the object flies on, while -4
        // becomes 2, under the minimum, and it settles. With the minimum-bounce flag a first
        // contact is raised to 2.22222 instead.
        proj->speed.y = -e * proj->speed.y;
        if (proj->speed.y < kMinBounce) {
            if (proj->flags & PROJECTILEFLAG_MINBOUNCE && proj->unk90 == 1) {
                proj->speed.y = kMinBounce;
            } else {
                objSettle(obj, &f.prevX);
            }
        }
    } else {
        objSettle(obj, &f.prevX);
    }
}

// After a wall contact (wall true) or a free move.
void landingTest(Flight& f, bool wall, bool forced, const coord3d& contactPoint) {
    ObjectRecord* obj = f.obj;
    PropRecord* prop = f.prop;
    const f32 bottom = boxBottom(obj);
    bool below = false;
    f32 floor = 0.0f;
    if (prop->stan) {
        // The origin height at which the box would just touch the floor. With the floor at 100 and
        // a box bottom of -10 this is 110, so an object at 105 is below and lands at 114, four
        // units clear. Without a tile, below stays false and only a forced landing can happen.
        floor = stanGetPositionYValue(prop->stan, prop->pos.x, prop->pos.z) - bottom;
        below = floor > prop->pos.y;
    }
    // A wall always counts as a contact; a free move counts only when it ended under the floor,
    // and otherwise nothing happened.
    if (wall) {
        countContact(f);
    } else if (!below) {
        return;
    } else {
        countContact(f);
    }
    if (below) {
        land(f, floor + 4.0f);
    } else if (forced) {
        land(f, contactPoint.y - bottom + 4.0f);
    }
}

void wallContact(Flight& f, const coord3d& contactPoint, const coord3d& n) {
    Projectile* proj = f.proj;
    const f32 e = proj->unk8C;
    // Must be read before the reflection below, which can turn the vertical speed round.
    const bool falling = proj->speed.y <= 0.0f;
    if (e > 0.0f) {
        const f32 vn = proj->speed.x * n.x + proj->speed.y * n.y + proj->speed.z * n.z;
        for (s32 i = 0; i < 3; i++) {
            // Takes away the speed along the normal and returns a share e of it. At e = 0.5 a
            // speed of -10 along the normal becomes -10 + 15 = 5; the speed along the surface is
            // untouched.
            proj->speed.f[i] -= (1.0f + e) * vn * n.f[i];
        }
    }
    const bool stop = proj->flags & PROJECTILEFLAG_STOPONCONTACT;
    // Tells ground from wall: the object was coming down, and the bounce turned it upward or
    // level, or the step left it no lower than it began. Only then may the contact point serve as
    // a landing height.
    if (e > 0.0f && falling && (proj->speed.y >= 0.0f || f.prop->pos.y >= f.y0)) {
        if (stop) {
            countContact(f);
            land(f, contactPoint.y - boxBottom(f.obj) + 4.0f);
        } else {
            landingTest(f, true, true, contactPoint);
        }
    } else if (stop) {
        countContact(f);
    } else {
        landingTest(f, true, false, contactPoint);
    }
}

// A prop stopped the step (r = 0 with a hit prop): the object stops against it. Its speed into
// the prop's face goes and it keeps the rest, so it drops at the prop's foot instead of sliding on
// into it once it has settled, and a guard it meets is not thrown back off.
void propContact(Flight& f, const coord3d& contactPoint, const coord3d& n) {
    Projectile* proj = f.proj;
    // Only the level part of the normal is used, so gravity goes on pulling the object down. A
    // purely vertical normal has length 0 here and changes no speed.
    const f32 len = std::sqrt(n.x * n.x + n.z * n.z);
    if (len > 0.0f) {
        const f32 nx = n.x / len, nz = n.z / len;
        const f32 vn = proj->speed.x * nx + proj->speed.z * nz;
        // Only motion into the face is removed. With speed x 3, z 4 and a normal of x -1, vn is
        // -3, so x becomes 0 and z stays 4; an object already moving away keeps all its speed.
        if (vn < 0.0f) {
            proj->speed.x -= vn * nx;
            proj->speed.z -= vn * nz;
        }
    }
    if (proj->flags & PROJECTILEFLAG_STOPONCONTACT) {
        countContact(f);
    } else {
        landingTest(f, true, false, contactPoint);
    }
}

// The timer is zeroed whatever was hit; a prop of another type, such as a viewer, gets no direct
// damage from here.
void rocketHits(ObjectRecord* obj, PropRecord* hit) {
    if (hit->type == PROP_TYPE_CHR) {
        chrlvExplosionDamage(hit->chr, &obj->prop->pos, 2.0f, 1);
    } else if (hit->type == PROP_TYPE_OBJ || hit->type == PROP_TYPE_DOOR || hit->type == PROP_TYPE_WEAPON) {
        objApplyDamage(hit->obj, 100.0f, &obj->prop->pos, ITEM_ROCKETROUND, thrower(obj));
    }
    detonate(obj);
}

// A thrown knife wounds a character it meets on its first flight.
void knifeHits(Flight& f, PropRecord* hit, const coord3d& n) {
    ObjectRecord* obj = f.obj;
    Projectile* proj = f.proj;
    // Another player's prop has no body character yet: only characters are wounded.
    ChrRecord* chr = hit->type == PROP_TYPE_CHR ? hit->chr : nullptr;
    // The contact count keeps a knife that has already bounced from wounding, and the flags limit
    // this to airborne thrown knives.
    if (chr == nullptr || !(proj->flags & PROJECTILEFLAG_AIRBORNE) || proj->unk90 > 0 ||
        !(obj->runtime_bitflags & RUNTIMEBITFLAG_THROWING_KNIFE_RELATED)) {
        return;
    }
    if (!handles_shot_actors(chr, bodypartshot, &flt_CODE_bss_80075B78, 3, 1)) {
        return;
    }
    // The same reflection as in wallContact, so the knife rebounds from the body when it has any
    // bounce.
    if (proj->unk8C > 0.0f) {
        const f32 vn = proj->speed.x * n.x + proj->speed.y * n.y + proj->speed.z * n.z;
        for (s32 i = 0; i < 3; i++) {
            proj->speed.f[i] -= (1.0f + proj->unk8C) * vn * n.f[i];
        }
    }
    countContact(f);
    recall_joy2_hits_edit_detail_edit_flag(3, hit, -1);
}

void weaponReacts(Flight& f, PropRecord* hit, const coord3d& n) {
    const s32 w = weaponNum(f.obj);
    if (w == ITEM_THROWKNIFE) {
        knifeHits(f, hit, n);
    } else if (w == ITEM_ROCKETROUND) {
        rocketHits(f.obj, hit);
    }
}

// Decides whether flight asks moveTo for a sticking move. An object that is no weapon comes in as
// -1 and gets false.
bool isSticky(s32 weapon) {
    switch (weapon) {
    case ITEM_TIMEDMINE:
    case ITEM_PROXIMITYMINE:
    case ITEM_REMOTEMINE:
    case ITEM_BOMBCASE:
    case ITEM_PLASTIQUE:
    case ITEM_BUG:
    case ITEM_MICROCAMERA:
        return true;
    default:
        return false;
    }
}

// Returns TICKOP_CHANGEDLIST when the object embedded itself in what it hit.
s32 stick(Flight& f, PropRecord* hit, const coord3d& contactPoint, coord3d& n, bool& freeMoveTest) {
    ObjectRecord* obj = f.obj;
    PropRecord* prop = f.prop;
    // From here the projectile is gone though f.proj still points at it. Setting done makes flight
    // skip its contact handling and the rocket's thrust, which would use it.
    dropProjectile(obj, f.proj);
    f.done = true;
    playAt(ATTACH_MINE_SFX, &prop->pos);
    objectivestatusCheckDeposit(weaponNum(obj), roomOf(prop));
    coord3d at = contactPoint;
    sub_GAME_7F0439B8(obj, &at, prop->stan, &n);
    if (hit == nullptr) {
        freeMoveTest = true;
        return TICKOP_NONE;
    }
    // The tile is kept across objEmbed and put back because flight still needs it for the refresh
    // at its end. objTick clears it once the whole tick is over.
    StandTile* tile = prop->stan;
    if (objEmbed(prop, hit, g_CurrentProjectileModel, dword_CODE_bss_80075B74)) {
        prop->stan = tile;
        return TICKOP_CHANGEDLIST;
    }
    weaponReacts(f, hit, n);
    return TICKOP_NONE;
}

void trailSmoke(PropRecord* prop, s32 type) {
    explosionCreateSmoke(&prop->pos, prop->stan, static_cast<s16>(type), prop->rooms,
                         (prop->flags & PROPFLAG_FIXEDROOMS) != 0);
}

// Works out the wanted position, turns the object, moves it, then sorts out what was met. The
// order matters: the landing tests measure the box under the already turned matrix, and weapon
// effects depend on the contacts found.
s32 flight(ObjectRecord* obj, Projectile* proj) {
    PropRecord* prop = obj->prop;
    const f32 dt = g_GlobalTimerDelta;
    Flight f{obj, proj, prop};
    f.y0 = prop->pos.y;
    proj->unkA8 += static_cast<u32>(g_ClockTimer);
    // Saved before the spin is applied further down; afterwards the old orientation is lost.
    f.prevX = {{obj->mtx.m[0][0], obj->mtx.m[0][1], obj->mtx.m[0][2]}};
    coord3d pos = prop->pos;

    if (proj->flags & PROJECTILEFLAG_RISING) {
        auto climb = [&] {
            // unkB0 is a height that climbs ahead on its own, with unkB4 as its speed and unk10.y
            // as its acceleration. The object itself follows it only later.
            proj->unkB4 += proj->unk10.y * dt;
            proj->unkB0 += proj->unkB4 * dt;
        };
        // First phase: lift grows by 0.0111111 per unit of time until it cancels gravity, which
        // takes about 25 units from zero. The cap makes it reach exactly kGravity, so the next
        // phase can begin.
        if (proj->unk1C < kGravity) {
            climb();
            proj->unk1C = std::fmin(proj->unk1C + 0.0111111f * dt, kGravity);
        } else if (proj->unkB0 > pos.y) {
            climb();
            // Second phase: the object closes 7 % of the gap to the climbing height per unit of
            // time, so a gap of 100 gives 7 at a step of 1.
            pos.y += (proj->unkB0 - pos.y) * 0.07f * dt;
        } else {
            // Last phase: the object has caught up, so it takes the height over and flies under
            // power. The lift is dropped because powered flight has no gravity to cancel.
            pos.y = proj->unkB0;
            proj->flags = (proj->flags & ~PROJECTILEFLAG_RISING) | PROJECTILEFLAG_POWERED;
            proj->unk1C = 0.0f;
        }
    }
    const f32 v = proj->speed.y + (proj->unk1C + proj->unk10.y) * dt;
    if (proj->flags & PROJECTILEFLAG_POWERED) {
        pos.y += v * dt;
        proj->speed.y = v;
    } else {
        // Gravity uses the mean of the speeds before and after, so the fall hardly depends on
        // frame length. From rest with no thrust and a step of 2, the speed ends at -0.555556 and
        // the object drops 0.555556.
        const f32 w = v - kGravity * dt;
        pos.y += (v + w) / 2.0f * dt;
        proj->speed.y = w;
    }
    proj->speed.x += proj->unk10.x * dt;
    proj->speed.z += proj->unk10.z * dt;
    pos.x += proj->speed.x * dt;
    pos.z += proj->speed.z * dt;
    sub_GAME_7F057DF8(&obj->mtx, &proj->mtx, g_ClockTimer);

    coord3d contactPoint{}, n{};
    const s32 r = moveTo(obj, proj, &pos, &contactPoint, &n, isSticky(weaponNum(obj)) ? 1 : 0, 0);
    // The prop the move met is left in a global, null for none, so it is taken right after the
    // move, before other calls.
    PropRecord* hit = D_80030B0C;
    s32 op = TICKOP_NONE;
    bool freeMoveTest = r == 1;
    bool wall = r == 0;
    // A sticking hit. Level geometry and resting objects take the object in; characters and
    // viewers only get the weapon's reaction; an object that is itself in flight is passed by,
    // unless a rocket hits it.
    if (r == 2) {
        wall = false;
        freeMoveTest = false;
        if (hit == nullptr) {
            op = stick(f, hit, contactPoint, n, freeMoveTest);
        } else if (hit->type == PROP_TYPE_CHR || hit->type == PROP_TYPE_VIEWER) {
            if (isWeapon(obj)) {
                weaponReacts(f, hit, n);
            }
        } else if (!(hit->obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
            op = stick(f, hit, contactPoint, n, freeMoveTest);
        } else if (weaponNum(obj) == ITEM_ROCKETROUND) {
            rocketHits(obj, hit);
        } else {
            freeMoveTest = true;
        }
    } else if (hit != nullptr && isWeapon(obj) &&
               (weaponNum(obj) == ITEM_THROWKNIFE || weaponNum(obj) == ITEM_ROCKETROUND)) {
        weaponReacts(f, hit, n);
    }
    // Skipped when the object stuck, since the projectile no longer exists. A free move of an
    // object that stops on contact gets no floor test.
    if (!f.done) {
        if (wall && hit != nullptr) {
            propContact(f, contactPoint, n);
        } else if (wall) {
            wallContact(f, contactPoint, n);
        } else if (freeMoveTest && !(proj->flags & PROJECTILEFLAG_STOPONCONTACT)) {
            landingTest(f, false, false, contactPoint);
        }
    }

    if (isWeapon(obj)) {
        const s32 w = weaponNum(obj);
        if (w == ITEM_THROWKNIFE) {
            objUpdateThrowKnifeSound(obj);
        } else if (w == ITEM_ROCKETROUND && !f.done) {
            if (f.contact) {
                detonate(obj);
            } else {
                const coord3d& s = proj->speed;
                // The limit is a squared speed, about 166.667 units: above it the thrust is
                // removed and the rocket coasts at the speed it has.
                if (s.x * s.x + s.y * s.y + s.z * s.z > 27777.8f) {
                    proj->unk10 = {{0.0f, 0.0f, 0.0f}};
                }
                if (proj->unkA8 > objRocketPoweredTicks()) {
                    // Burnt out: without the powered flag the next step applies gravity, and the
                    // rocket starts to drop.
                    proj->flags &= ~(PROJECTILEFLAG_POWERED | PROJECTILEFLAG_RISING);
                    proj->unk1C = 0.0f;
                } else {
                    trailSmoke(prop, 8);
                }
            }
        } else if (w == ITEM_GRENADEROUND) {
            // Unlike a rocket, this round survives a wall and goes off only once it has landed.
            if (f.landed) {
                detonate(obj);
            } else {
                trailSmoke(prop, 9);
            }
        }
        // Silences contacts that follow closely. After one at count 100, another at 102 is silent
        // and one at 103 sounds. Silent contacts renew the stored count too, so steady rubbing
        // stays quiet.
        if (f.contact && proj->unkAC + 2 < static_cast<u32>(D_80048380)) {
            playAt(w == ITEM_KNIFE || w == ITEM_THROWKNIFE ? KNIFE_HIT_WALL_SFX : DROP_GUN_SFX, &prop->pos);
        }
        if (f.contact) {
            proj->unkAC = static_cast<u32>(D_80048380);
        }
    }

    // A falling wreck trails explosions down its path.
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE && obj->projectile &&
        static_cast<Projectile*>(obj->projectile)->flags & PROJECTILEFLAG_FALLING && D_80048380 % 8 == 0) {
        // At multiples of 8 the z side swaps: +400 at 16, -400 at 24. Smoke comes at multiples of
        // 40 and swaps as well, -400 at 40 and +400 at 80.
        coord3d at = {{prop->pos.x + 400.0f, prop->pos.y - 1800.0f,
                       prop->pos.z + (D_80048380 % 16 == 0 ? 400.0f : -400.0f)}};
        explosionCreate(nullptr, &at, prop->stan, 20, 0, 0, prop->rooms, 0);
        if (D_80048380 % 40 == 0) {
            explosionCreateSmoke(&at, prop->stan, 10, prop->rooms, 1);
        }
    }
    movedRefresh(obj);
    return op;
}

// A weapon's resting room is reported to the objectives here, as stick does for one that attached
// itself.
void stopOnGround(ObjectRecord* obj, Projectile* proj) {
    dropProjectile(obj, proj);
    if (isWeapon(obj)) {
        objectivestatusCheckDeposit(weaponNum(obj), roomOf(obj->prop));
    }
}

void slide(ObjectRecord* obj, Projectile* proj) {
    PropRecord* prop = obj->prop;
    const f32 dt = g_GlobalTimerDelta;
    coord3d pos = prop->pos;
    // Speed is per tick, so it is added once for each tick of the frame; with no ticks the object
    // stays put.
    for (s32 i = 0; i < g_ClockTimer; i++) {
        pos.x += proj->speed.x;
        pos.z += proj->speed.z;
    }
    // Friction once a frame, by the frame's time step: a constant deceleration.
    if (proj->unk60 >= 1.0f) {
        if (proj->unk94 > 0.0f) {
            const f32 len = std::sqrt(proj->speed.x * proj->speed.x + proj->speed.z * proj->speed.z);
            // k is the share of speed to remove. Speed 3, 4 has length 5; with unk94 at 0.5 and a
            // step of 2, k is 0.2 and the speed becomes 2.4, 3.2, length 4. From 1 up it stops
            // dead, so friction never reverses the motion.
            const f32 k = len > 0.0f ? proj->unk94 * dt / len : 1.0f;
            if (k >= 1.0f) {
                proj->speed.x = proj->speed.z = 0.0f;
            } else {
                proj->speed.x -= k * proj->speed.x;
                proj->speed.z -= k * proj->speed.z;
            }
        } else {
            // Without a friction value a tenth of the speed goes on each call, whatever the step.
            proj->speed.x *= 0.9f;
            proj->speed.z *= 0.9f;
        }
    }
    // Both positions and the tile are saved before the move; they describe one place and must be
    // restored together if the way proves blocked.
    const coord3d runtimeFrom = obj->runtime_pos, propFrom = prop->pos;
    StandTile* const tileFrom = prop->stan;
    coord3d contactPoint{}, n{};
    sub_GAME_7F042EB4(obj, &pos, &contactPoint, &n, 0, 0);
    if (prop->stan) {
        // Keeps the object riding on the floor of its present tile, with the same gap of four
        // units as a landing.
        setHeight(obj, stanGetPositionYValue(prop->stan, prop->pos.x, prop->pos.z) - boxBottom(obj) + 4.0f);
    }
    // The floor's walk meets only its own edges and the props with a collision block: a wall it
    // runs under (a doorway's floor behind a shut wall) or a prop without a block would let the
    // object through. Where its way meets what a flight would meet, it stays where it was. The way
    // is tested level at the higher of its two heights, so the edge of a step it climbs or drops
    // down is not taken for a wall.
    const f32 level = std::fmax(runtimeFrom.y, obj->runtime_pos.y);
    coord3d from = {{runtimeFrom.x, level, runtimeFrom.z}};
    coord3d to = {{obj->runtime_pos.x, level, obj->runtime_pos.z}};
    if (projectileWayIsBlocked(obj, &from, &to)) {
        obj->runtime_pos = runtimeFrom;
        prop->pos = propFrom;
        prop->stan = tileFrom;
        proj->speed.x = proj->speed.z = 0.0f;
    }
    // Snapping a crawl to zero lets the next call of ground see a resting object and release its
    // projectile.
    if (proj->speed.x > -0.1f && proj->speed.x < 0.1f && proj->speed.z > -0.1f && proj->speed.z < 0.1f) {
        proj->speed.x = proj->speed.z = 0.0f;
    }
    if (proj->flags & PROJECTILEFLAG_STOPONCONTACT) {
        stopOnGround(obj, proj);
    }
    movedRefresh(obj);
}

// unk60 runs from 0 to 1 as the object tips from one orientation, unk68, to its resting one,
// unk78, sliding meanwhile. After that it only slides until its speed is zero, and then leaves its
// projectile.
void ground(ObjectRecord* obj, Projectile* proj) {
    const bool stop = proj->flags & PROJECTILEFLAG_STOPONCONTACT;
    if (proj->unk60 < 1.0f) {
        proj->unk60 += proj->unk64 * g_GlobalTimerDelta;
        if (g_ClockTimer > 0) {
            // The turn speeds up by a tenth on each call in which the clock moved, like something
            // toppling.
            proj->unk64 *= 1.1f;
        }
        proj->unk60 = stop ? 1.0f : std::fmin(proj->unk60, 1.0f);
        f32 q[4];
        quaternion_slerp(proj->unk68, proj->unk78, proj->unk60, q);
        quaternion_to_matrix(q, obj->mtx.m);
        const f32 scale[3] = {proj->unkC0, proj->unkC4, proj->unkC8};
        for (s32 k = 0; k < 3; k++) {
            for (s32 i = 0; i < 3; i++) {
                // The matrix rebuilt from a quaternion is a pure rotation, so the object's scale
                // has to be put back on each row.
                obj->mtx.m[k][i] *= scale[k];
            }
        }
        // Nothing is left to move, so the slide is skipped; the next call takes the branch below
        // and drops the projectile.
        const bool still = proj->speed.x == 0.0f && proj->speed.z == 0.0f && proj->unk60 == 1.0f;
        if (stop) {
            stopOnGround(obj, proj);
        } else if (!still) {
            slide(obj, proj);
        }
        return;
    }
    if ((proj->speed.x == 0.0f && proj->speed.z == 0.0f) || stop) {
        stopOnGround(obj, proj);
    } else {
        slide(obj, proj);
    }
}

s32 projectileStage(ObjectRecord* obj, Projectile* proj) {
    proj->age += static_cast<u32>(g_ClockTimer);
    if (proj->age > objProjectileLifetime()) {
        // Only a mark: the rest of this call still runs, and the next objTick frees the object.
        obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
    }
    // A move set up earlier is carried out once, ahead of the normal step. A rocket that does not
    // get through freely has its timer zeroed at once.
    if (proj->flags & PROJECTILEFLAG_PENDINGMOVE) {
        coord3d target, contact{}, n{};
        std::memcpy(&target, &proj->unkd4, sizeof target);
        const bool rocket = weaponNum(obj) == ITEM_ROCKETROUND;
        const s32 r = moveTo(obj, proj, &target, &contact, &n, 0, rocket ? 0 : 1);
        if (rocket && r != 1) {
            detonate(obj);
        }
        proj->flags &= ~PROJECTILEFLAG_PENDINGMOVE;
    }
    if (proj->refreshrate > 0) {
        proj->refreshrate -= g_ClockTimer;
    }
    if (proj->flags & PROJECTILEFLAG_AIRBORNE) {
        return flight(obj, proj);
    }
    ground(obj, proj);
    return TICKOP_NONE;
}

// Switch node n of a model file, or null when the file has none.
ModelNode* switchNode(const ModelFileHeader* file, s32 n) {
    return file->Switches != nullptr && n >= 0 && n < file->numSwitches ? file->Switches[n] : nullptr;
}

// The stored position of switch node n: a position node's origin; the model's own origin when
// the file has no such node there.
coord3d switchPosition(const ModelFileHeader* file, s32 n) {
    // Only the low byte of the opcode names the node type, so the rest is masked off before the
    // comparison.
    const ModelNode* node = switchNode(file, n);
    if (node != nullptr && node->Data != nullptr) {
        switch (node->Opcode & 0xFF) {
        case MODELNODE_OPCODE_GROUP:
            return node->Data->Group.Origin;
        case MODELNODE_OPCODE_GROUPSIMPLE:
            return node->Data->GroupSimple.Origin;
        default:
            break;
        }
    }
    return {{0.0f, 0.0f, 0.0f}};
}

// out = base x (local moved to switch node n's position).
void partMatrix(Mtxf* base, Mtxf local, const ModelFileHeader* file, s32 n, Mtxf* out) {
    const coord3d at = switchPosition(file, n);
    local.m[3][0] = at.x;
    local.m[3][1] = at.y;
    local.m[3][2] = at.z;
    matrix_4x4_multiply(base, &local, out);
}

// The moving parts of eyelid and iris door models, after matrix 0; only the matrices the
// model has are written.
void doorPartMatrices(DoorRecord* door, const ModelFileHeader* file, RenderPosView* mtxs, s32 count) {
    constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;
    constexpr f32 kDegToRad = kTwoPi / 360.0f;
    Mtxf rot;
    if (file->Skeleton == &skeleton_eyelid_door) {
        // The two lids turn about x in opposite senses.
        const f32 a = kTwoPi - door->openPosition * kDegToRad;
        if (count > 1) {
            matrix_4x4_set_rotation_around_x(a, &rot);
            partMatrix(&mtxs[0].mtx, rot, file, 1, &mtxs[1].mtx);
        }
        if (count > 2) {
            // The second angle undoes the first: open at 30 degrees, one lid turns by 330 and the
            // other by 30.
            matrix_4x4_set_rotation_around_x(kTwoPi - a, &rot);
            partMatrix(&mtxs[0].mtx, rot, file, 2, &mtxs[2].mtx);
        }
    } else if (file->Skeleton == &skeleton_iris_door) {
        // Each blade swings out on its arm from 30 % open; the blade turns with the door all along.
        const f32 A = door->openPosition * kDegToRad;
        const f32 k = 0.3f * door->maxFrac;
        // Stretches the rest of the travel over the whole angle. With maxFrac 90, k is 27: at 27
        // the arm is at 0, at 58.5 it is at 45 and at 90 it is at 90.
        const f32 J = door->openPosition > k
                          ? (door->openPosition - k) * door->maxFrac / (door->maxFrac - k) * kDegToRad
                          : 0.0f;
        for (s32 i = 0; i < 6; i++) {
            // Arms take the odd matrices 1 to 11 and blades the even ones 2 to 12. A blade is
            // built on its arm's matrix, so the arm must be written first.
            const s32 arm = 2 * i + 1, blade = 2 * i + 2;
            if (arm < count) {
                matrix_4x4_set_rotation_around_z(J, &rot);
                partMatrix(&mtxs[0].mtx, rot, file, arm, &mtxs[arm].mtx);
            }
            if (blade < count) {
                matrix_4x4_set_rotation_around_z(A, &rot);
                partMatrix(&mtxs[arm].mtx, rot, file, blade, &mtxs[blade].mtx);
            }
        }
    }
}

s32 glassOpacity(TintedGlassRecord* glass) {
    return glassCalculateOpacity(&glass->base.runtime_pos, static_cast<f32>(glass->TintDist),
                                 static_cast<f32>(glass->CullDist), glass->unk90);
}

// A door's window: its far distance is the record's own cull distance, as for tinted glass.
void doorWindow(DoorRecord* door) {
    if (!(door->doorFlags & DOORFLAG_WINDOWED)) {
        return;
    }
    door->calculatedopacity = static_cast<s16>(glassCalculateOpacity(
        &door->base.runtime_pos, static_cast<f32>(door->TintDist), static_cast<f32>(door->CullDist), 0.0f));
    // A portal is shared by all views while opacity depends on one viewer, so it is switched only
    // with a single player.
    if (getPlayerCount() != 1) {
        return;
    }
    if (door->calculatedopacity != 255 || door->openPosition > 0.0f) {
        doorActivatePortal(door);
        return;
    }
    // Shut and opaque: a plain door still shows through while its window part is hidden.
    Model* model = door->base.model;
    ModelNode* part =
        model && model->obj && model->obj->Skeleton == &skeleton_door ? switchNode(model->obj, 1) : nullptr;
    const auto* word = part && (part->Opcode & 0xFF) == MODELNODE_OPCODE_SWITCH
                           ? static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(model, part))
                           : nullptr;
    if (word != nullptr && word->visible == 0) {
        doorActivatePortal(door);
    } else {
        // Also reached when the model has no such switch: a shut, opaque door then closes its
        // portal.
        doorDeactivatePortal(door);
    }
}

// The iris door's blades start to turn at 30 % open: a swish each way across it.
void irisSwish(DoorRecord* door, f32 before) {
    if (door->doorType != DOORTYPE_IRIS) {
        return;
    }
    const f32 k = 0.3f * door->maxFrac;
    coord3d* at = &door->base.prop->pos;
    // One side of each test includes k, so resting exactly there sounds once, not twice. With k at
    // 27, going from 25 to 28 plays the opening sound and from 28 to 27 the closing one.
    if (before <= k && k < door->openPosition) {
        playAt(METAL_SLIDE_OPEN_SFX, at);
    } else if (before > k && k >= door->openPosition) {
        playAt(METAL_SLIDE_CLOSE_SFX, at);
    }
}

// Builds the model's matrices for the current view. Matrix 0 comes first because the door and rack
// parts are multiplied onto it, and the model's relations are updated last.
void matrices(ObjectRecord* obj, PropRecord* prop, bool owner) {
    Model* model = obj->model;
    if (model == nullptr || model->obj == nullptr || model->obj->RootNode == nullptr) {
        return;
    }
    const s32 count = model->obj->numMatrices;
    auto* mtxs = static_cast<RenderPosView*>(dynAllocate(count * static_cast<s32>(sizeof(RenderPosView))));
    Mtxf* cam = camGetWorldToScreenMtxf();
    if (mtxs == nullptr || count <= 0 || cam == nullptr) {
        return;
    }
    model->render_pos = mtxs;
    Mtxf placed = obj->mtx;
    if (obj->header.type == PROPDEF_DOOR) {
        door7F0526EC(reinterpret_cast<DoorRecord*>(obj), &placed);
    } else {
        placed.m[3][0] = obj->runtime_pos.x;
        placed.m[3][1] = obj->runtime_pos.y;
        placed.m[3][2] = obj->runtime_pos.z;
        // The last column is forced to that of a plain placement, whatever the object's own matrix
        // holds there.
        placed.m[0][3] = placed.m[1][3] = placed.m[2][3] = 0.0f;
        placed.m[3][3] = 1.0f;
    }
    matrix_4x4_multiply(cam, &placed, &mtxs[0].mtx);
    if (obj->header.type == PROPDEF_DOOR) {
        doorPartMatrices(reinterpret_cast<DoorRecord*>(obj), model->obj, mtxs, count);
    } else if (isWeapon(obj)) {
        for (s32 i = 1; i < count; i++) {
            matrix_4x4_set_identity(&mtxs[i].mtx);
        }
    } else if (obj->header.type == PROPDEF_RACK) {
        Mtxf none;
        matrix_4x4_set_identity(&none);
        // Up to four rack parts, with matrix i placed at switch node i - 1 and no rotation of its
        // own.
        for (s32 i = 1; i <= 4 && i < count; i++) {
            partMatrix(&mtxs[0].mtx, none, model->obj, i - 1, &mtxs[i].mtx);
        }
    } else if (obj->header.type == PROPDEF_CCTV) {
        cctvMatrices(reinterpret_cast<CCTVRecord*>(obj), mtxs, count, cam);
    } else if (obj->header.type == PROPDEF_AUTOGUN) {
        autogunMatrices(reinterpret_cast<AutogunRecord*>(obj), mtxs, count, cam);
    } else if (obj->header.type == PROPDEF_VEHICHLE) {
        vehicleMatrices(reinterpret_cast<VehichleRecord*>(obj), mtxs, count, owner);
    } else if (obj->header.type == PROPDEF_AIRCRAFT) {
        aircraftMatrices(reinterpret_cast<AircraftRecord*>(obj), mtxs, count, cam, owner);
    } else if (obj->header.type == PROPDEF_TANK) {
        tankMatrices(reinterpret_cast<TankRecord*>(obj), mtxs, count);
    }
    modelUpdateRelationsQuick(model, model->obj->RootNode);
    // The sign is turned so that depth grows away from the viewer: a view z of -500 gives 500.
    prop->zDepth = -mtxs[0].mtx.m[3][2];
}

// The radius the on-screen test takes: the model's size, or for a door without a model the
// sphere about its position that holds the box its record carries (a point alone drops out of
// view as the player walks up to the door).
f32 visRadius(ObjectRecord* obj, const DoorRecord* door) {
    if (obj->model != nullptr) {
        return getinstsize(obj->model);
    }
    if (door == nullptr) {
        return 0.0f;
    }
    const bbox& b = door->bbox.Bounds;
    // Takes the farther side on each axis, so the sphere reaches the farthest corner. Limits of
    // 30, 40 and 0 give a radius of 50; a box that yields no finite number counts as a point.
    const f32 x = std::fmax(std::fabs(b.xmin), std::fabs(b.xmax));
    const f32 y = std::fmax(std::fabs(b.ymin), std::fabs(b.ymax));
    const f32 z = std::fmax(std::fabs(b.zmin), std::fabs(b.zmax));
    const f32 r = std::sqrt(x * x + y * y + z * z);
    return std::isfinite(r) ? r : 0.0f;
}

} // namespace

s32 objTick(PropRecord* prop) {
    ObjectRecord* obj = prop->obj;
    const s32 players = getPlayerCount();
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_REMOVE) {
        objFree(obj, 0, obj->header.state & PROPSTATE_RESPAWN);
        return TICKOP_FREE;
    }
    // Asked afresh each time, since the simulation may drop the projectile in the middle of the
    // tick.
    auto projectile = [&]() -> Projectile* {
        return obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE
                   ? static_cast<Projectile*>(obj->projectile)
                   : nullptr;
    };
    // An object with a projectile takes two calls. The first only sets this flag, clears the
    // on-screen flag and asks for a retick; the second clears the flag again and does the work.
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_ISRETICK) {
        obj->runtime_bitflags &= ~RUNTIMEBITFLAG_ISRETICK;
    } else if (projectile() != nullptr) {
        prop->flags &= ~PROPFLAG_ONSCREEN;
        obj->runtime_bitflags |= RUNTIMEBITFLAG_ISRETICK;
        return TICKOP_RETICK;
    }

    // Without this choice an object would move once per player. A projectile thrown by a player
    // belongs to that player's call, anything else to the first player in the shuffled order.
    bool owner = true;
    if (players > 1) {
        Projectile* proj = projectile();
        if (proj && proj->ownerprop && getPlayerPointerIndex(proj->ownerprop) >= 0) {
            owner = g_CurrentPlayer != nullptr && g_CurrentPlayer->prop == proj->ownerprop;
        } else {
            owner = get_player_position_in_shuffled(get_cur_playernum()) == 0;
        }
    }

    s32 op = TICKOP_NONE;
    const u8 type = obj->header.type;
    DoorRecord* door = type == PROPDEF_DOOR ? reinterpret_cast<DoorRecord*>(obj) : nullptr;
    auto* glass = type == PROPDEF_TINTED_GLASS ? reinterpret_cast<TintedGlassRecord*>(obj) : nullptr;
    if (owner) {
        if (Projectile* proj = projectile()) {
            op = projectileStage(obj, proj);
        }
        if (door) {
            // doorTick changes the opening, so the old value is taken first for the sound test.
            const f32 before = door->openPosition;
            doorTick(door);
            irisSwish(door, before);
        } else if (glass) {
            glass->calculatedopacity = glassOpacity(glass);
            if (players == 1 && glass->portalnum >= 0) {
                bgToggleDataPortalsContrlBytes1Bit1(glass->portalnum,
                                                    glass->calculatedopacity == 255 ? 0 : 1);
            }
        } else if (type == PROPDEF_CCTV) {
            cctvTick(reinterpret_cast<CCTVRecord*>(obj));
        } else if (type == PROPDEF_AUTOGUN) {
            autogunTick(reinterpret_cast<AutogunRecord*>(obj));
        } else if (type == PROPDEF_VEHICHLE) {
            vehicleTick(reinterpret_cast<VehichleRecord*>(obj));
        } else if (type == PROPDEF_AIRCRAFT) {
            aircraftTick(reinterpret_cast<AircraftRecord*>(obj));
        }
    }

    // Every call: what depends on the viewer.
    if (glass && !owner) {
        glass->calculatedopacity = glassOpacity(glass);
    }
    if (door) {
        doorWindow(door);
    }
    // Preset because the branches below may skip posIsOnScreen, and the verdict read further down
    // would then belong to another prop.
    portD466SetLastPosVerdict(1);
    bool visible;
    // The first test wins, so an object with this flags2 bit counts as visible even while
    // regenerating.
    if (get_ptr_for_players_tank() == prop || obj->flags2 & 0x4000000) {
        visible = true;
    } else if (obj->runtime_bitflags & RUNTIMEBITFLAG_REGENERATING || obj->flags2 & 0x80000) {
        visible = false;
    } else {
        visible = posIsOnScreen(prop, &obj->runtime_pos, visRadius(obj, door), glass ? 0 : 1) != 0;
    }
    if (!visible) {
        prop->flags &= ~PROPFLAG_ONSCREEN;
        chrobjWeaponTick(prop);
        for (PropRecord* c = prop->child; c != nullptr; c = c->prev) {
            sub_GAME_7F04424C(c);
        }
    } else {
        // Shading advances on the simulating call alone; otherwise it would move faster with more
        // players.
        if (owner) {
            update_color_shading(&obj->shadecol, &obj->nextcol);
        }
        prop->flags |= PROPFLAG_ONSCREEN;
        portPropSetGameplayOnScreen(prop, portD466LastPosVerdict());
        matrices(obj, prop, owner);
        chrobjWeaponTick(prop);
        for (PropRecord* c = prop->child; c != nullptr; c = c->prev) {
            sub_GAME_7F0442DC(c);
        }
    }

    if (obj->runtime_bitflags & RUNTIMEBITFLAG_IMPACTDAMAGE) {
        // Cleared before the damage is dealt, so one landing hurts once even though this part runs
        // on every player's call. The damage is a random amount from 2 to 6.
        obj->runtime_bitflags &= ~RUNTIMEBITFLAG_IMPACTDAMAGE;
        const f32 r = static_cast<f32>(randomGetNext()) / 4294967296.0f;
        objApplyDamage(obj, 2.0f + 4.0f * r, &prop->pos, ITEM_UNARMED, thrower(obj));
    }

    if (owner) {
        if (door) {
            sub_GAME_7F053A3C(door);
        } else if (type == PROPDEF_AUTOGUN) {
            autogunFire(reinterpret_cast<AutogunRecord*>(obj));
        }
        objDropRecursively(prop);
    }
    // Done last, because the steps above may still use the tile that stick put back.
    if (op == TICKOP_CHANGEDLIST) {
        prop->stan = nullptr;
    }
    return op;
}
