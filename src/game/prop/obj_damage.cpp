// Weapons, hats and ammunition boxes made during play, damage to world objects and the mines.
#include "game/prop/obj_damage.h"
#include "game/prop/objdestroy.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chrslots.h"
#include "game/main/boss.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelhit.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/monitor.h"
#include "game/prop/object_pools.h"
#include "game/prop/obj_slots.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/setup.h"
#include "game/stage/setup_models.h"
#include "game/stage/setup_records.h"
#include "options/diagnostics.h"

// Creates weapons, hats and ammunition boxes from fixed slot pools and applies damage to world
// objects. Creation finds the model header, gathers a prop, a model and a record, copies a blank
// template over the record, then lets objInit join them before the result is attached to a
// character. Damage enters through objApplyDamage, which filters by object type and source, raises
// a counter, and then runs destruction, type effects and the dropping of carried children. Mines
// share the weapon record's timer: setting it to 0 is how both a hit and the proximity check set
// one off.
WeaponObjRecord g_WeaponSlots[kWeaponSlotCount] = {};
// Index where the next weapon search starts. slotCreate moves it just past the slot it hands out,
// so reuse rotates through the pool instead of taking the same slot again.
s32 g_NextWeaponSlot = 0;
HatRecord g_HatSlots[kHatSlotCount] = {};
s32 g_NextHatSlot = 0;
AmmoCrateRecord g_AmmoCrates[kAmmoCrateCount] = {};
// Holds borrowed pointers into weapon records, with null marking a free entry. A mine has to be
// removed before its record is reused, or the range check would read some other weapon's timer and
// position.
WeaponObjRecord* proxy_mine_table[kProxyMineCount] = {};
// One bit for each player number from 0 to 3, so several players can have a detonation pending at
// once.
s32 g_RemoteMineOwnerTriggerFlag = 0;

namespace {

constexpr s16 WATCH_DETONATE_MINE_SFX = 243;
constexpr s32 kStageEgypt = 32;
// Position of the player number inside runtime_bitflags. Player 2 is stored as 2 << 17, which is
// 0x40000, and RUNTIMEBITFLAG_DAMAGER_MASK cuts off anything that does not fit the field.
constexpr u32 kOwnerShift = 17;
// The switch nodes of a character model that hold the left and right hand and the hat.
constexpr s32 kLeftHandSwitch = 5;
constexpr s32 kRightHandSwitch = 3;
constexpr s32 kHatSwitch = 6;

Mtxf identity() {
    Mtxf m{};
    for (s32 i = 0; i < 4; i++) {
        m.m[i][i] = 1.0f;
    }
    return m;
}

// The damage field is the object's strength, while maxdamage collects the hits and starts at 0
// here. The extrascale field also stays 0, so a record that will go through scaleByExtra must set
// it first or its model shrinks to nothing.
ObjectRecord baseTemplate(u8 type, s16 pad, u32 flags) {
    ObjectRecord o{};
    o.header.type = type;
    o.pad = pad;
    o.flags = flags;
    o.mtx = identity();
    o.damage = 1000.0f;
    o.shadecol = {255, 255, 255, 0};
    o.nextcol = {255, 255, 255, 0};
    return o;
}

WeaponObjRecord weaponTemplate(s16 pad) {
    WeaponObjRecord w{};
    w.base = baseTemplate(PROPDEF_COLLECTABLE, pad, 0);
    // 256 stands for a scale of 1.0 in scaleByExtra, so the model keeps its own size.
    w.base.header.extrascale = 256;
    w.LinkedWeaponType = -1;
    // A negative timer means no countdown is running. It must not be left at 0, since that is the
    // value that sets off an explosive weapon.
    w.timer = -1;
    return w;
}

AmmoCrateRecord boxTemplate() {
    AmmoCrateRecord b{};
    b.base = baseTemplate(PROPDEF_MAGAZINE, -1, 1);
    return b;
}

} // namespace

// The two weapon templates differ only in their pad. For a character's weapon the pad is
// overwritten with the character number, while create_new_item_instance_of_model keeps the 1.
const WeaponObjRecord blank_08_object_preset_4001 = weaponTemplate(16385);
const WeaponObjRecord blank_08_object_preset_1 = weaponTemplate(1);
const AmmoCrateRecord blank_07_object = boxTemplate();

namespace {

bool hasProjectile(const ObjectRecord* obj) {
    return (obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) != 0;
}
bool regenerates(const ObjectRecord* obj) {
    return (obj->header.state & PROPSTATE_RESPAWN) != 0;
}
bool onScreen(const PropRecord* prop) {
    return (prop->flags & PROPFLAG_ONSCREEN) != 0;
}
// Relies on the mine items being numbered consecutively from the timed to the remote mine.
bool isMine(s32 weaponnum) {
    return weaponnum >= ITEM_TIMEDMINE && weaponnum <= ITEM_REMOTEMINE;
}
bool stuckOnObject(const PropRecord* parent) {
    return parent->type == PROP_TYPE_OBJ || parent->type == PROP_TYPE_DOOR ||
           parent->type == PROP_TYPE_WEAPON;
}

// Decides whether a live weapon may be taken away for a new one. Flying and respawning weapons are
// refused, and so is one carried by a character, because its parent is not an object, door or
// weapon. A running timer protects every weapon except a mine, while a mine may be taken when it
// lies free or is stuck to an object.
bool weaponReusable(const WeaponObjRecord* w) {
    const ObjectRecord* obj = &w->base;
    if (hasProjectile(obj) || regenerates(obj)) {
        return false;
    }
    const PropRecord* parent = obj->prop->parent;
    if (w->timer <= 0) {
        return parent == nullptr || (isMine(w->weaponnum) && stuckOnObject(parent));
    }
    return isMine(w->weaponnum) && (parent == nullptr || stuckOnObject(parent));
}
bool hatReusable(const HatRecord* h) {
    return !hasProjectile(&h->base) && h->base.prop->parent == nullptr;
}

// Slot choice shared by the weapon and hat pools.
template <class Rec, s32 N, class Reusable>
Rec* slotCreate(Rec (&slots)[N], s32& cursor, u8 type, s32 musthaveprop, s32 musthavemodel,
                ModelFileHeader* modeldef, Reusable reusable) {
    // A cursor outside the pool falls back to 0. The scan then visits each slot once, wrapping at
    // the end: with a start of 3 in a pool of 5 the order would be 3, 4, 0, 1, 2.
    const s32 start = cursor >= 0 && cursor < N ? cursor : 0;
    s32 offscreen = -1;
    s32 any = -1;
    for (s32 n = 0; n < N; n++) {
        const s32 i = (start + n) % N;
        ObjectRecord* obj = &slots[i].base;
        // A record without a prop is free and can be returned at once, but only if the caller
        // already has its own prop and model. Otherwise it is passed over, because taking it would
        // release neither of the missing parts.
        if (obj->prop == nullptr) {
            if (!musthaveprop && !musthavemodel) {
                cursor = (i + 1) % N;
                return &slots[i];
            }
            continue;
        }
        if (!reusable(&slots[i])) {
            continue;
        }
        // When the caller has no model, only a slot whose model has room for the new model's
        // run-time data is worth giving up.
        if (musthavemodel && !modelmgrCanSlotFitRwdata(obj->model, modeldef)) {
            continue;
        }
        // Remembers the first reusable slot that is off screen and the first of any kind. The scan
        // goes on after a match because a completely free slot further along is still better.
        if (offscreen < 0 && !onScreen(obj->prop)) {
            offscreen = i;
        }
        if (any < 0) {
            any = i;
        }
    }
    ObjectRecord* placedOffscreen = nullptr;
    ObjectRecord* placedAny = nullptr;
    // A record returned directly by the setup search is used as it is, without the objFree below.
    // The two output pointers are weaker candidates that compete with the pool's own.
    if (ObjectRecord* placed =
            setupFindObjForReuse(type, &placedOffscreen, &placedAny, musthaveprop, musthavemodel, modeldef)) {
        return reinterpret_cast<Rec*>(placed);
    }
    s32 slot = -1;
    ObjectRecord* taken = nullptr;
    // Off-screen candidates come first, so that the player does not see an object vanish. Within
    // each group a pool slot is preferred to an object placed by the setup.
    if (offscreen >= 0) {
        slot = offscreen;
    } else if (placedOffscreen != nullptr) {
        taken = placedOffscreen;
    } else if (any >= 0) {
        slot = any;
    } else if (placedAny != nullptr) {
        taken = placedAny;
    }
    if (slot >= 0) {
        taken = &slots[slot].base;
        cursor = (slot + 1) % N;
    }
    if (taken == nullptr) {
        return nullptr;
    }
    // Frees the old object so that its prop and model go back to their pools, where takeParts can
    // pick them up on its second try. The casts from ObjectRecord to Rec hold only while base is
    // the first member of the record.
    objFree(taken, 1, 0);
    return reinterpret_cast<Rec*>(taken);
}

ModelNode* switchNodeOf(Model* model, s32 n) {
    ModelFileHeader* file = model != nullptr ? model->obj : nullptr;
    if (file == nullptr || file->Switches == nullptr || n < 0 || n >= file->numSwitches) {
        return nullptr;
    }
    return file->Switches[n];
}

// The model table's descriptor of a model number, or null outside the table.
ModelFileHeader* tableHeader(s32 modelnum) {
    if (PitemZ_entries == nullptr || modelnum < 0 || modelnum >= g_PitemZCount) {
        return nullptr;
    }
    return PitemZ_entries[modelnum].header;
}

// The setup file keeps strengths in 16.16 fixed point in the float's bytes.
void strengthFromFixed(ObjectRecord* obj) {
    // A raw value of 0x03E80000 becomes 1000.0. The conversion must run exactly once per record: a
    // second pass would read the bytes of the float 1000.0, 0x447A0000, as fixed point and give
    // 17530.
    s32 raw;
    std::memcpy(&raw, &obj->damage, sizeof raw);
    obj->damage = static_cast<f32>(raw) / 65536.0f;
}

// Multiplies the model's current scale, so calling it twice on the same model applies the factor
// twice. An extrascale of 384 gives 384 / 256 = 1.5 times the size.
void scaleByExtra(ObjectRecord* obj) {
    if (obj->model != nullptr) {
        modelSetScale(obj->model, static_cast<f32>(obj->header.extrascale) / 256.0f * obj->model->scale);
    }
}

// Marks the prop as a weapon and starts it with the muzzle flash hidden. Null passes straight
// through, so the result of objInit can be handed in unchecked.
PropRecord* asWeaponProp(PropRecord* prop) {
    if (prop != nullptr) {
        prop->type = PROP_TYPE_WEAPON;
        weaponSetGunfireVisible(prop, 0);
    }
    return prop;
}

// Step 1-3 of the creation sequence: a prop, a model and a record, or nothing at all.
template <class Rec, class Take>
bool takeParts(Rec*& rec, PropRecord*& prop, Model*& model, ModelFileHeader* header, Take take) {
    prop = chrpropAllocate();
    model = header != nullptr ? modelmgrInstantiateModel(header) : nullptr;
    // The record is chosen after the first attempt at the prop and model, because what is still
    // missing decides which slots qualify. Taking one may free an old object, so a failed prop
    // allocation is tried again straight away.
    if (rec == nullptr) {
        rec = take(prop == nullptr, model == nullptr, header);
        if (prop == nullptr) {
            prop = chrpropAllocate();
        }
    }
    // Second try for the model, now that the replaced object may have released one.
    if (model == nullptr && header != nullptr) {
        model = modelmgrInstantiateModel(header);
    }
    if (rec != nullptr && prop != nullptr && model != nullptr) {
        return true;
    }
    // On failure whatever was obtained goes back, so the caller must not use prop or model after a
    // false result.
    if (model != nullptr) {
        clear_model_obj(model);
    }
    if (prop != nullptr) {
        chrpropFree(prop);
    }
    return false;
}

// A run-time slot's record made again keeps the collision block it had: its template drops the
// pointer and the stage bank never takes a block back, so a list that keeps giving would use
// the bank up a block at a time. Only the run-time slots are known to hold blocks of their own
// (a placed record's pointer may come from the setup file); they are emptied every stage.
template <class Rec, s32 N> bool inSlots(const ObjectRecord* obj, const Rec (&slots)[N]) {
    for (const Rec& r : slots) {
        if (&r.base == obj) {
            return true;
        }
    }
    return false;
}
// Gives null for a record placed by the setup, and keepBlock then leaves that record alone.
collision_data* ownBlock(const ObjectRecord* obj) {
    return inSlots(obj, g_WeaponSlots) || inSlots(obj, g_HatSlots) ? obj->ptr_allocated_collisiondata_block
                                                                   : nullptr;
}
// After the set-up: a block the new object does not use stays with the record, unused (its
// state says there is none), for the record's next life.
void keepBlock(ObjectRecord* obj, collision_data* kept) {
    if (kept != nullptr && obj->ptr_allocated_collisiondata_block == nullptr) {
        obj->ptr_allocated_collisiondata_block = kept;
    }
}

// The counter as the destruction code reads it: truncated, held inside s32.
s32 counterOf(f32 v) {
    // NaN is the only value that differs from itself, and it counts as 0. The limits matter
    // because casting a float outside the s32 range is undefined; 2147483520 is the largest float
    // below 2 to the power 31.
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483520.0f) {
        return std::numeric_limits<s32>::max();
    }
    if (v <= -2147483648.0f) {
        return std::numeric_limits<s32>::min();
    }
    return static_cast<s32>(v);
}
bool destroyed(const ObjectRecord* obj) {
    return (obj->header.state & PROPSTATE_DESTROYED) != 0;
}
// Counter values 0 to 3 on a destroyed object mark the stage in which one-off effects run. Once
// the counter reaches 4 or more, typeConsequences and dropCarried no longer treat the object as
// newly destroyed.
bool justDestroyed(const ObjectRecord* obj) {
    const s32 t = counterOf(obj->maxdamage);
    return destroyed(obj) && t >= 0 && t <= 3;
}
// Shifting right by two gives -1 for the counters -4 to -1. A destroyed object in that range is
// damaged like an intact one.
bool healthyAgain(const ObjectRecord* obj) {
    return destroyed(obj) && (counterOf(obj->maxdamage) >> 2) == -1;
}

bool collectableType(u8 type) {
    switch (type) {
    case PROPDEF_KEY:
    case PROPDEF_MAGAZINE:
    case PROPDEF_COLLECTABLE:
    case PROPDEF_HAT:
    case PROPDEF_AMMO:
    case PROPDEF_ARMOUR:
        return true;
    default:
        return false;
    }
}
bool explosiveItem(s32 item) {
    switch (item) {
    case ITEM_GRENADE:
    case ITEM_TIMEDMINE:
    case ITEM_PROXIMITYMINE:
    case ITEM_REMOTEMINE:
    case ITEM_BOMBCASE:
    case ITEM_PLASTIQUE:
    case ITEM_ROCKETROUND:
    case ITEM_GRENADEROUND:
        return true;
    default:
        return false;
    }
}
bool explosiveAmmo(s32 ammo) {
    switch (ammo) {
    case AMMO_GRENADE:
    case AMMO_ROCKETS:
    case AMMO_REMOTEMINE:
    case AMMO_PROXMINE:
    case AMMO_TIMEDMINE:
    case AMMO_GRENADEROUND:
    case AMMO_EXPLOSIVEPEN:
    case AMMO_BOMBCASE:
    case AMMO_DYNAMITE:
        return true;
    default:
        return false;
    }
}

// The gas releaser's source checks.
bool gasSourceAllows(ObjectRecord* obj, s32 itemnum) {
    // Damage with item number 0 is stopped only by its own flag. Damage from an actual item also
    // needs the object to be mortal and not invincible.
    if (itemnum == 0) {
        return (obj->flags & PROPFLAG_01000000) == 0;
    }
    return (obj->flags & PROPFLAG_INVINCIBLE) == 0 && objIsMortal(obj);
}

// An intact object gains 250 for each unit of damage, so a hit of 4 reaches the template strength
// of 1000. A destroyed one instead climbs through stages of four counts, and a single hit can at
// most carry it to the start of the next stage.
void raiseCounter(ObjectRecord* obj, f32 damage) {
    if (destroyed(obj) && !healthyAgain(obj)) {
        // With the counter at 5 the step is 4 - (9 % 4) = 3. Damage of 10 is then cut to 3 and
        // gives 8, while damage of 0.2 is raised to 1 and gives 6. From 0 the step is a full 4.
        const s32 step = 4 - counterOf(obj->maxdamage + 4.0f) % 4;
        const f32 s = static_cast<f32>(step);
        obj->maxdamage += damage > s ? s : std::fmax(damage, 1.0f);
    } else {
        obj->maxdamage += damage * 250.0f;
    }
}

// A destroyed crate's one box: the first usable slot after a random start.
void spillAmmo(MultiAmmoCrateRecord* crate) {
    // The random start varies which kind of ammunition comes out of a crate holding several. Empty
    // slots are skipped, and the first one that gets a box ends the search.
    const s32 start = static_cast<s32>(randomGetNext() % static_cast<u32>(kAmmoCrateSlots));
    for (s32 n = 0; n < kAmmoCrateSlots; n++) {
        const s32 slot = (start + n) % kAmmoCrateSlots;
        const multiammocrateslot& s = crate->slots[slot];
        // A model outside the model table is outside data that cannot be shown: skip it.
        if (s.modelnum == 0xFFFF || s.quantity == 0 || s.modelnum >= g_PitemZCount ||
            PitemZ_entries == nullptr) {
            continue;
        }
        AmmoCrateRecord* box = ammocrateAllocate();
        if (box == nullptr) {
            continue;
        }
        *box = blank_07_object;
        box->base.obj = static_cast<s16>(s.modelnum);
        // The ammunition type follows from the slot's position, not from stored data: slot 0 gives
        // type 1 and slot 4 gives type 5. Slot 1 is the exception and gives AMMO_9MM.
        box->ammoType = slot == 1 ? AMMO_9MM : slot + 1;
        PropRecord* p = objInit(&box->base, PitemZ_entries[s.modelnum].header, nullptr, nullptr);
        if (p != nullptr) {
            if (box->base.model != nullptr) {
                modelSetScale(box->base.model, box->base.model->scale);
            }
            if (crate->base.prop != nullptr) {
                // Hangs the box under the crate's prop, where dropCarried finds it among the
                // children and drops it.
                chrpropReparent(p, crate->base.prop);
            }
        }
        return;
    }
}

// Must run after the destruction step, since it reads the state and counter which that step leaves
// behind. Most effects wait for the newly destroyed stage, but an autogun is engaged by any hit
// that gets this far and armour is recalculated each time.
void typeConsequences(ObjectRecord* obj) {
    const bool c = justDestroyed(obj);
    switch (obj->header.type) {
    case PROPDEF_CCTV:
        if (c) {
            obj->flags |= PROPFLAG_CCTV_DISABLED;
        }
        break;
    case PROPDEF_MONITOR:
        if (c) {
            MonitorRecord& m = reinterpret_cast<MonitorObjRecord*>(obj)->Monitor;
            m.cmdlist = monAnim33BlackSolid;
            m.offset = 0;
        }
        break;
    case PROPDEF_MULTI_MONITOR:
        if (c) {
            for (MonitorRecord& m : reinterpret_cast<MultiMonitorObjRecord*>(obj)->Monitors) {
                m.cmdlist = monAnim33BlackSolid;
                m.offset = 0;
            }
        }
        break;
    case PROPDEF_AUTOGUN:
        obj->flags |= PROPFLAG_AUTOGUN_ENGAGED;
        if (c) {
            obj->flags |= PROPFLAG_AUTOGUN_STOPPED;
        }
        break;
    case PROPDEF_ARMOUR: {
        auto* armour = reinterpret_cast<BodyArmourRecord*>(obj);
        // A strength of 0 (or less) would divide by it: such armour is worn out.
        if ((!destroyed(obj) || healthyAgain(obj)) && obj->damage > 0.0f) {
            // Armour loses value in proportion to the damage taken. An initial amount of 1.0 with
            // strength 1000 and counter 250 leaves 1.0 * 750 / 1000 = 0.75.
            armour->amount = armour->initialamount * (obj->damage - obj->maxdamage) / obj->damage;
        } else {
            armour->amount = 0.0f;
        }
        break;
    }
    case PROPDEF_GAS_RELEASING:
        if (c) {
            activate_gas_sound_timer = 1;
            gasLeakTimer = 0;
            gasLeakSource = obj->runtime_pos;
            // On this stage the gas reaches full opacity after 120 instead of 3600 and does no
            // damage.
            if (bossGetStageNum() == kStageEgypt) {
                gasTimeToFullOpacity = 120.0f;
                gasDoesDamageFlag = 0;
            } else {
                gasTimeToFullOpacity = 3600.0f;
                gasDoesDamageFlag = 1;
            }
        }
        break;
    default:
        break;
    }
}

void dropCarried(ObjectRecord* obj) {
    if (!justDestroyed(obj) || obj->prop == nullptr) {
        return;
    }
    for (PropRecord* child = obj->prop->child; child != nullptr;) {
        // Siblings are linked through prev. The link is read before the drop, because dropping a
        // child may take it out of this list.
        PropRecord* next = child->prev;
        if (child->parent != nullptr) {
            propobjSetDropped(child, DROPTYPE_DEFAULT);
        }
        child = next;
    }
}

// The object is detached from its parent before objExplode runs. The spill check comes after,
// because only then does the record show whether this hit destroyed the crate.
void dropAndDestroy(ObjectRecord* obj, coord3d* pos, s32 playernum) {
    if (obj->prop != nullptr && obj->prop->parent != nullptr) {
        propobjSetDropped(obj->prop, DROPTYPE_DEFAULT);
    }
    objExplode(obj, pos, playernum);
    if (obj->header.type == PROPDEF_AMMO && justDestroyed(obj)) {
        spillAmmo(reinterpret_cast<MultiAmmoCrateRecord*>(obj));
    }
}

// Turns a prop into its object record, with null for props of other types such as characters.
// Callers use it as their type check, so prop->obj is not read for a prop that holds something
// else.
ObjectRecord* objectOf(PropRecord* prop) {
    if (prop == nullptr) {
        return nullptr;
    }
    switch (prop->type) {
    case PROP_TYPE_OBJ:
    case PROP_TYPE_DOOR:
    case PROP_TYPE_WEAPON:
        return prop->obj;
    default:
        return nullptr;
    }
}

} // namespace

// ---- slots ----
WeaponObjRecord* weaponCreate(s32 musthaveprop, s32 musthavemodel, ModelFileHeader* modeldef) {
    return slotCreate(g_WeaponSlots, g_NextWeaponSlot, PROPDEF_COLLECTABLE, musthaveprop, musthavemodel,
                      modeldef, weaponReusable);
}
HatRecord* hatCreate(s32 musthaveprop, s32 musthavemodel, ModelFileHeader* modeldef) {
    return slotCreate(g_HatSlots, g_NextHatSlot, PROPDEF_HAT, musthaveprop, musthavemodel, modeldef,
                      hatReusable);
}
WeaponObjRecord* sub_GAME_7F051588(void) {
    return weaponCreate(0, 0, nullptr);
}
HatRecord* sub_GAME_7F0518A8(void) {
    return hatCreate(0, 0, nullptr);
}

// Unlike the weapon and hat search this has no cursor, so the lowest free box is taken first, and
// objects placed by the setup are not considered. It gives null only when every box is flying,
// respawning or attached to a parent.
AmmoCrateRecord* ammocrateAllocate(void) {
    AmmoCrateRecord* offscreen = nullptr;
    AmmoCrateRecord* any = nullptr;
    for (AmmoCrateRecord& c : g_AmmoCrates) {
        ObjectRecord* obj = &c.base;
        if (obj->prop == nullptr) {
            return &c;
        }
        if (hasProjectile(obj) || regenerates(obj) || obj->prop->parent != nullptr) {
            continue;
        }
        if (offscreen == nullptr && !onScreen(obj->prop)) {
            offscreen = &c;
        }
        if (any == nullptr) {
            any = &c;
        }
    }
    AmmoCrateRecord* taken = offscreen != nullptr ? offscreen : any;
    if (taken != nullptr) {
        objFree(&taken->base, 1, 0);
    }
    return taken;
}

// ---- creation ----
PropRecord* chrGiveWeapon(ChrRecord* self, s32 propid, s32 itemid, u32 flags) {
    return something_with_generating_object(self, propid, itemid, flags, nullptr, nullptr);
}

PropRecord* something_with_generating_object(ChrRecord* self, s32 propid, s32 itemid, u32 flags,
                                             WeaponObjRecord* weapon, ModelFileHeader* prop_header) {
    // A caller that brings its own header skips the load and the table lookup. Likewise, a weapon
    // passed in is used directly and no slot is taken for it.
    if (prop_header == nullptr) {
        modelLoad(propid);
        prop_header = tableHeader(propid);
        if (prop_header == nullptr) {
            return nullptr;
        }
    }
    PropRecord* prop = nullptr;
    Model* model = nullptr;
    if (!takeParts(weapon, prop, model, prop_header, weaponCreate)) {
        return nullptr;
    }
    // The order matters here. The block pointer is saved before the template wipes it, offered
    // before objInit runs inside the next call, and put back afterwards if the new object did not
    // take it.
    collision_data* kept = ownBlock(&weapon->base);
    *weapon = blank_08_object_preset_4001;
    weapon->base.obj = static_cast<s16>(propid);
    weapon->base.flags = flags | PROPFLAG_ASSIGNEDTOCHR;
    weapon->weaponnum = static_cast<u8>(itemid);
    // For an assigned weapon the pad field carries the character's number, or -1 without a
    // character.
    weapon->base.pad = self != nullptr ? self->chrnum : -1;
    objOfferCollisionBlock(kept);
    PropRecord* p = sub_GAME_7F051F30(weapon, self, prop_header, prop, model);
    keepBlock(&weapon->base, kept);
    return p;
}

WeaponObjRecord* create_new_item_instance_of_model(s32 modelnum, s32 weaponid) {
    modelLoad(modelnum);
    ModelFileHeader* header = tableHeader(modelnum);
    if (header == nullptr) {
        return nullptr;
    }
    WeaponObjRecord* weapon = nullptr;
    PropRecord* prop = nullptr;
    Model* model = nullptr;
    if (!takeParts(weapon, prop, model, header, weaponCreate)) {
        return nullptr;
    }
    collision_data* kept = ownBlock(&weapon->base);
    *weapon = blank_08_object_preset_1;
    weapon->base.obj = static_cast<s16>(modelnum);
    weapon->weaponnum = static_cast<u8>(weaponid);
    objOfferCollisionBlock(kept);
    asWeaponProp(objInit(&weapon->base, header, prop, model));
    keepBlock(&weapon->base, kept);
    return weapon;
}

PropRecord* hatCreateForChr(ChrRecord* chr, s32 modelnum, u32 flags) {
    modelLoad(modelnum);
    ModelFileHeader* header = tableHeader(modelnum);
    if (header == nullptr) {
        return nullptr;
    }
    HatRecord* hat = nullptr;
    PropRecord* prop = nullptr;
    Model* model = nullptr;
    if (!takeParts(hat, prop, model, header, hatCreate)) {
        return nullptr;
    }
    collision_data* kept = ownBlock(&hat->base);
    *hat = HatRecord{};
    ObjectRecord& o = hat->base;
    o = baseTemplate(PROPDEF_HAT, chr != nullptr ? chr->chrnum : -1, flags + PROPFLAG_ASSIGNEDTOCHR);
    o.header.extrascale = 256;
    o.obj = static_cast<s16>(modelnum);
    o.maxdamage = 0.0f;
    objOfferCollisionBlock(kept);
    PropRecord* p = hatApplyToChr(hat, chr, header, prop, model);
    keepBlock(&hat->base, kept);
    return p;
}

// Without a character or a model the hat is still initialised but stays unattached. Otherwise the
// model is fixed to the character's hat node, and the prop becomes a child of the character's
// prop.
PropRecord* hatApplyToChr(HatRecord* hat, ChrRecord* chr, ModelFileHeader* filedata, PropRecord* prop,
                          Model* model) {
    PropRecord* p = objInit(&hat->base, filedata, prop, model);
    if (p == nullptr || hat->base.model == nullptr || chr == nullptr) {
        return p;
    }
    scaleByExtra(&hat->base);
    hat->base.model->attachedto = chr->model;
    hat->base.model->attachedto_objinst = switchNodeOf(chr->model, kHatSwitch);
    if (chr->prop != nullptr) {
        chrpropReparent(p, chr->prop);
    }
    chr->handle_positiondata_hat = p;
    return p;
}

// For records fresh from the setup, whose strength is still fixed point. hatLoadAndApplyToChr
// expects a strength that is already a float.
void hatAssignToChr(HatRecord* hat, ChrRecord* chr) {
    strengthFromFixed(&hat->base);
    hatLoadAndApplyToChr(hat, chr);
}
void hatLoadAndApplyToChr(HatRecord* hat, ChrRecord* chr) {
    modelLoad(hat->base.obj);
    if (ModelFileHeader* header = tableHeader(hat->base.obj)) {
        hatApplyToChr(hat, chr, header, nullptr, nullptr);
    }
}

// Converts the setup's fixed-point strength and passes the record on. Call sub_GAME_7F051FD4
// directly when the strength is already a float.
void sub_GAME_7F052030(WeaponObjRecord* weapon, ChrRecord* chr) {
    strengthFromFixed(&weapon->base);
    sub_GAME_7F051FD4(weapon, chr);
}
void sub_GAME_7F051FD4(WeaponObjRecord* weapon, ChrRecord* chr) {
    modelLoad(weapon->base.obj);
    if (ModelFileHeader* header = tableHeader(weapon->base.obj)) {
        sub_GAME_7F051F30(weapon, chr, header, nullptr, nullptr);
    }
}

PropRecord* sub_GAME_7F051F30(WeaponObjRecord* weapon, ChrRecord* chr, ModelFileHeader* modeldef,
                              PropRecord* prop, Model* model) {
    PropRecord* p = asWeaponProp(objInit(&weapon->base, modeldef, prop, model));
    if (p != nullptr && weapon->base.model != nullptr) {
        scaleByExtra(&weapon->base);
        if (chr != nullptr) {
            chrEquipWeapon(weapon, chr);
        }
    }
    return p;
}

PropRecord* sub_GAME_7F051DD8(WeaponObjRecord* weapon, ModelFileHeader* modeldef) {
    return complete_object_data_block_return_position_entry(weapon, modeldef, nullptr, nullptr);
}
PropRecord* complete_object_data_block_return_position_entry(WeaponObjRecord* weapon,
                                                             ModelFileHeader* modeldef, PropRecord* prop,
                                                             Model* model) {
    return asWeaponProp(objInit(&weapon->base, modeldef, prop, model));
}

// ---- hands ----
bool chrEquipWeapon(WeaponObjRecord* wep, ChrRecord* chr) {
    ObjectRecord* obj = &wep->base;
    if (obj->prop == nullptr || obj->model == nullptr) {
        return true;
    }
    // A concealed weapon takes no hand and gets no attachment node, but it still becomes a child
    // of the character's prop below.
    if ((obj->flags & PROPFLAG_CONCEAL_GUN) == 0) {
        const s32 hand = (obj->flags & PROPFLAG_WEAPON_LEFTHANDED) != 0 ? GUNLEFT : GUNRIGHT;
        if (chr->weapons_held[hand] != nullptr) {
            return false;
        }
        obj->model->attachedto = chr->model;
        obj->model->attachedto_objinst =
            switchNodeOf(chr->model, hand == GUNLEFT ? kLeftHandSwitch : kRightHandSwitch);
        chr->weapons_held[hand] = obj->prop;
        // The other hand is found as 1 - hand, which needs GUNLEFT and GUNRIGHT to be 0 and 1.
        // Both weapons have to be in place before they can be linked, so the pairing happens when
        // the second one is equipped.
        PropRecord* other = chr->weapons_held[1 - hand];
        if ((obj->flags & PROPFLAG_IS_DOUBLE) != 0 && other != nullptr && other->type == PROP_TYPE_WEAPON &&
            other->weapon != nullptr) {
            propweaponSetDual(wep, other->weapon);
        }
    }
    if (chr->prop != nullptr) {
        chrpropReparent(obj->prop, chr->prop);
    }
    return true;
}

// The link is symmetrical, so it makes no difference which weapon is passed as left.
// chrEquipWeapon simply passes the newly equipped one first.
void propweaponSetDual(WeaponObjRecord* leftweapon, WeaponObjRecord* rightweapon) {
    leftweapon->dualweapon = rightweapon;
    leftweapon->LinkedWeaponType = static_cast<s8>(rightweapon->weaponnum);
    rightweapon->dualweapon = leftweapon;
    rightweapon->LinkedWeaponType = static_cast<s8>(leftweapon->weaponnum);
}

void chrSetWeaponFlag4(ChrRecord* chr, s32 hand) {
    if (chr == nullptr || hand < 0 || hand > 1) {
        return;
    }
    // Only marks the weapon for removal. The hand keeps pointing at the prop when this returns.
    if (ObjectRecord* obj = objectOf(chr->weapons_held[hand])) {
        obj->runtime_bitflags |= RUNTIMEBITFLAG_REMOVE;
    }
}

void chrRenderHeldWeapon(ChrRecord* chr, s32 hand, ModelHitEntry** list) {
    PropRecord* prop = chrGetEquippedWeaponProp(chr, hand);
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr) {
        return;
    }
    // A hidden weapon must lose its on-screen flag here, or the slot search would go on treating
    // it as visible and avoid reusing it.
    if ((obj->runtime_bitflags & RUNTIMEBITFLAG_REGENERATING) != 0 ||
        (obj->flags2 & PROPFLAG2_00080000) != 0) {
        prop->flags &= ~PROPFLAG_ONSCREEN;
        return;
    }
    prop->flags |= PROPFLAG_ONSCREEN;
    if (chr->prop != nullptr) {
        portPropSetGameplayOnScreen(prop, portPropGameplayOnScreen(chr->prop));
    }
    Model* model = obj->model;
    if (model == nullptr || model->obj == nullptr || chr->model == nullptr ||
        model->attachedto_objinst == nullptr) {
        return;
    }
    Mtxf* base = modelFindNodeMtx(chr->model, model->attachedto_objinst, 0);
    if (base == nullptr) {
        return;
    }
    Mtxf placed = *base;
    // The left hand's node matrix is turned by half a circle about z before use, so the same
    // weapon model serves both hands. The right hand uses the node matrix unchanged.
    if (hand == GUNLEFT) {
        Mtxf turn;
        matrix_4x4_set_rotation_around_z(static_cast<f32>(M_PI), &turn);
        matrix_4x4_multiply(base, &turn, &placed);
    }
    ModelRenderData rd{};
    rd.zbufferenabled = 1;
    rd.basemtx = &placed;
    // Allows 64 bytes per matrix, the size of sixteen floats. If no memory is available the weapon
    // is skipped for this call.
    rd.mtxlist = static_cast<RenderPosView*>(dynAllocate(model->obj->numMatrices * 64));
    if (rd.mtxlist == nullptr) {
        return;
    }
    instcalcmatrices(&rd, model);
    // The caller's list pointer moves on as hit entries are added. A null list means only the
    // matrices are wanted.
    if (list != nullptr && !hasProjectile(obj)) {
        *list = sub_GAME_7F06B120(*list, model);
    }
}

void weaponSetGunfireVisible(PropRecord* prop, s32 firing) {
    ObjectRecord* obj = objectOf(prop);
    Model* model = obj != nullptr ? obj->model : nullptr;
    // The switch numbers below have this meaning only for models built on the weapon skeleton, so
    // other models are left untouched.
    if (model == nullptr || model->obj == nullptr || model->obj->Skeleton != &skeleton_prop_weapon) {
        return;
    }
    if (ModelNode* node = switchNodeOf(model, 0)) {
        if (auto* rw = static_cast<s16*>(modelGetNodeRwData(model, node))) {
            *rw = static_cast<s16>(firing);
        }
    }
    // This node's state is 32 bits wide while that of switch 0 is 16 bits, so the two writes
    // cannot share a pointer type. A model that has both switches gets both set.
    if (ModelNode* node = switchNodeOf(model, 2)) {
        if (auto* rw = static_cast<s32*>(modelGetNodeRwData(model, node))) {
            *rw = firing;
        }
    }
}

s32 weaponIsGunfireVisible(PropRecord* prop) {
    ObjectRecord* obj = objectOf(prop);
    Model* model = obj != nullptr ? obj->model : nullptr;
    if (model == nullptr || model->obj == nullptr || model->obj->Skeleton != &skeleton_prop_weapon) {
        return 0;
    }
    // If switch 0 exists its answer is final, and switch 2 is read only for models without it.
    if (ModelNode* node = switchNodeOf(model, 0)) {
        const auto* rw = static_cast<s16*>(modelGetNodeRwData(model, node));
        return rw != nullptr ? *rw : 0;
    }
    if (ModelNode* node = switchNodeOf(model, 2)) {
        const auto* rw = static_cast<s32*>(modelGetNodeRwData(model, node));
        return rw != nullptr ? *rw : 0;
    }
    return 0;
}

s32 weaponTickPlayer(PropRecord* prop) {
    return objTickPlayer(prop);
}

s32 get_hat_model(PropRecord* prop) {
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr) {
        return HATTYPE_OTHER;
    }
    // Sorts hats by model number, so a new hat model counts as HATTYPE_OTHER until its number is
    // added here.
    switch (obj->obj) {
    case 212:
    case 213:
    case 214:
        return HATTYPE_FURRY;
    case 215:
    case 216:
        return HATTYPE_BIRD;
    case 217:
    case 218:
        return HATTYPE_HELMATE;
    case 219:
        return HATTYPE_SARN;
    case 220:
    case 221:
    case 222:
        return HATTYPE_BERRET;
    case 223:
        return HATTYPE_PEAKED;
    default:
        return HATTYPE_OTHER;
    }
}

// ---- searches ----
WeaponObjRecord* check_if_entry_is_collectable(s32 id, PropRecord* prop) {
    if (prop == nullptr) {
        return nullptr;
    }
    if (prop->type == PROP_TYPE_WEAPON && prop->weapon != nullptr && prop->weapon->weaponnum == id) {
        return prop->weapon;
    }
    // Searches depth first through everything attached to the prop, with siblings linked through
    // prev. The prop itself is tested before its children.
    for (PropRecord* child = prop->child; child != nullptr; child = child->prev) {
        if (WeaponObjRecord* found = check_if_entry_is_collectable(id, child)) {
            return found;
        }
    }
    return nullptr;
}

WeaponObjRecord* weaponFindThrown(s32 keyId) {
    for (PropRecord* prop = g_ActivePropsTail; prop != nullptr; prop = prop->prev) {
        WeaponObjRecord* found = nullptr;
        if (prop->type == PROP_TYPE_WEAPON && prop->weapon != nullptr && prop->weapon->weaponnum == keyId) {
            found = prop->weapon;
        } else {
            for (PropRecord* child = prop->child; child != nullptr && found == nullptr; child = child->prev) {
                found = check_if_entry_is_collectable(keyId, child);
            }
        }
        // A match still in flight does not count, and the search moves on to the next active prop.
        // Other matching children of the same prop are then not examined.
        if (found != nullptr && !hasProjectile(&found->base)) {
            return found;
        }
    }
    return nullptr;
}

// ---- damage ----
void objApplyDamage(ObjectRecord* obj, f32 damage, coord3d* pos, s32 itemnum, s32 playernum) {
    // Item number 0 marks damage that comes from no item and is checked against different flags.
    // The player is recorded first, even if the hit is then refused, so the stored owner is that
    // of the last hit, not of the last one that did damage.
    if (obj == nullptr) {
        return;
    }
    obj->runtime_bitflags = (obj->runtime_bitflags & ~static_cast<u32>(RUNTIMEBITFLAG_DAMAGER_MASK)) |
                            ((static_cast<u32>(playernum) << kOwnerShift) & RUNTIMEBITFLAG_DAMAGER_MASK);
    const u8 type = obj->header.type;
    if (type == PROPDEF_GAS_RELEASING) {
        if (destroyed(obj) && !healthyAgain(obj)) {
            // A newly destroyed gas source ignores further hits, so they neither push its counter
            // on nor restart the leak.
            if (justDestroyed(obj) || !gasSourceAllows(obj, itemnum)) {
                return;
            }
        } else if (!gasSourceAllows(obj, itemnum)) {
            return;
        }
        raiseCounter(obj, damage);
        dropAndDestroy(obj, pos, playernum);
        typeConsequences(obj);
        dropCarried(obj);
        return;
    }
    if (itemnum == 0) {
        // The test is reversed between the groups: collectable types take this damage only with
        // their flag set, while other objects take it unless their flag is set.
        if (collectableType(type) ? (obj->flags & PROPFLAG_00800000) == 0
                                  : (obj->flags & PROPFLAG_01000000) != 0) {
            return;
        }
    } else {
        if (obj->flags & PROPFLAG_INVINCIBLE) {
            return;
        }
        if (type == PROPDEF_COLLECTABLE) {
            auto* w = reinterpret_cast<WeaponObjRecord*>(obj);
            // Weapons never collect damage from items. An explosive one has its timer set to 0
            // instead, and any other is unaffected.
            if (explosiveItem(w->weaponnum)) {
                w->timer = 0;
            }
            return;
        }
        if (type == PROPDEF_MAGAZINE) {
            if (explosiveAmmo(reinterpret_cast<AmmoCrateRecord*>(obj)->ammoType)) {
                obj->flags |= PROPFLAG_MAGAZINE_BLOWUP;
            }
            return;
        }
        if (!objIsMortal(obj)) {
            return;
        }
    }
    raiseCounter(obj, damage);
    if (type == PROPDEF_GLASS || type == PROPDEF_TINTED_GLASS) {
        // Glass has no gradual destruction: nothing happens until the collected hits reach its
        // strength. At strength 1000, a hit of 3 adds 750 and leaves it whole, and a further hit
        // of 1 breaks it.
        if (obj->maxdamage >= obj->damage) {
            sub_GAME_7F04DCB4(obj);
            typeConsequences(obj);
        }
    } else {
        dropAndDestroy(obj, pos, playernum);
        typeConsequences(obj);
    }
    dropCarried(obj);
}

void maybe_detonate_object_and_its_children(PropRecord* prop, f32 damage, coord3d* pos, s32 item, s32 owner) {
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr) {
        return;
    }
    // The owner is stored before the attached test, so an attached object remembers who hit it
    // although neither it nor its children take damage.
    obj->runtime_bitflags = (obj->runtime_bitflags & ~static_cast<u32>(RUNTIMEBITFLAG_DAMAGER_MASK)) |
                            ((static_cast<u32>(owner) << kOwnerShift) & RUNTIMEBITFLAG_DAMAGER_MASK);
    if (obj->runtime_bitflags & RUNTIMEBITFLAG_ATTACHED) {
        return;
    }
    // Children are handled before their parent, while the parent's list is still intact. The next
    // link is read first, because the call may detach or destroy the child.
    for (PropRecord* child = prop->child; child != nullptr;) {
        PropRecord* next = child->prev;
        maybe_detonate_object_and_its_children(child, damage, pos, item, owner);
        child = next;
    }
    objApplyDamage(obj, damage, pos, item, owner);
}

void chrobjMaybeDetonateObjectIfFlags(ObjectRecord* obj, f32 damage, coord3d* pos, s32 item, s32 owner) {
    if (obj != nullptr && (obj->flags2 & PROPFLAG2_00004000) == 0) {
        objApplyDamage(obj, damage, pos, item, owner);
    }
}

// ---- mines ----
void trigger_remote_mine_detonation(void) {
    // The mask keeps the shift within the four player bits: player 2 sets the value 4. Bits
    // already set by other players are kept.
    g_RemoteMineOwnerTriggerFlag |= 1 << (get_cur_playernum() & 3);
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), WATCH_DETONATE_MINE_SFX, nullptr);
}

// Returns the index used, or kProxyMineCount when the table is full, in which case the mine will
// not react to anyone nearby. Duplicates are not looked for, so add each mine only once; removal
// clears just the first match.
s32 add_obj_to_temp_proxmine_table(WeaponObjRecord* mine) {
    for (s32 i = 0; i < kProxyMineCount; i++) {
        if (proxy_mine_table[i] == nullptr) {
            proxy_mine_table[i] = mine;
            return i;
        }
    }
    return kProxyMineCount;
}

s32 remove_obj_from_temp_proxmine_table(WeaponObjRecord* mine) {
    for (s32 i = 0; i < kProxyMineCount; i++) {
        if (proxy_mine_table[i] == mine) {
            proxy_mine_table[i] = nullptr;
            return i;
        }
    }
    return kProxyMineCount;
}

void detonate_proxmine_In_range(coord3d* pos) {
    for (WeaponObjRecord* mine : proxy_mine_table) {
        // Only a timer of exactly 1 marks a mine that is ready to react. Other values are skipped,
        // including the 0 of a mine already set off.
        if (mine == nullptr || mine->timer != 1) {
            continue;
        }
        const f32 dx = mine->base.runtime_pos.x - pos->x;
        const f32 dy = mine->base.runtime_pos.y - pos->y;
        const f32 dz = mine->base.runtime_pos.z - pos->z;
        // Compares squared distances to avoid a square root; 62500 is 250 squared. Offsets of 150,
        // 0 and 200 add up to exactly 62500, which is just out of range.
        if (dx * dx + dy * dy + dz * dz < 62500.0f) {
            mine->timer = 0;
        }
    }
}

void check_guard_detonate_proxmine(void) {
    if (g_ChrSlots == nullptr) {
        return;
    }
    const s32 n = get_numguards();
    for (s32 i = 0; i < n; i++) {
        ChrRecord* chr = &g_ChrSlots[i];
        // Only guards with the background flag are handled here. Their position comes from the
        // patrol calculation instead of being read from the prop.
        if (chr->model != nullptr && (chr->hidden & CHRHIDDEN_BACKGROUND_AI) != 0) {
            coord3d pos;
            chrlvGetPatrolPercentOrPosition(chr, &pos);
            detonate_proxmine_In_range(&pos);
        }
    }
}
