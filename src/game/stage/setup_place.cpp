// Placing the setup file's records on their pads.
#include "game/stage/setup_place.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/system.h"
#include "game/chr/chrai.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/menu/frontend.h"
#include "game/menu/mp_weapons.h"
#include "game/player/cheat.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/objective.h"
#include "game/stage/setup_models.h"
#include "game/stage/setup_records.h"
#include "game/stage/stanwalk.h"

namespace {

// Steps by sizepropdef's count of 4-byte words, so a three-word record moves the pointer 12 bytes.
// Unknown types count as one word, which keeps the walks moving forward until they meet
// PROPDEF_END.
PropDefHeaderRecord* nextOf(PropDefHeaderRecord* r) {
    return reinterpret_cast<PropDefHeaderRecord*>(reinterpret_cast<u32*>(r) + sizepropdef(r));
}

// The carrier of a carried record: it must have a prop and a model.
ChrRecord* carrierOf(const ObjectRecord* record) {
    // For a carried record (flag 0x4000) the pad field holds a character id, not a pad number.
    ChrRecord* chr = chrFindByLiteralId(record->pad);
    return chr && chr->prop && chr->model ? chr : nullptr;
}

void scaleModel(ObjectRecord* record, f32 by) {
    if (record->model) {
        modelSetScale(record->model, record->model->scale * by);
    }
}

// The types setupLinkRecords may move onto another record's prop. Types not listed, such as racks
// and alarms, stay as the first pass left them even with flag 0x8000 set.
bool isAttachableType(u8 type) {
    switch (type) {
    case PROPDEF_PROP:
    case PROPDEF_KEY:
    case PROPDEF_MAGAZINE:
    case PROPDEF_COLLECTABLE:
    case PROPDEF_MONITOR:
    case PROPDEF_AMMO:
    case PROPDEF_ARMOUR:
    case PROPDEF_GAS_RELEASING:
    case PROPDEF_UNK41:
    case PROPDEF_GLASS:
    case PROPDEF_SAFE:
    case PROPDEF_TINTED_GLASS:
        return true;
    default:
        return false;
    }
}

// The record a slot's index difference leads to, from record `index`.
// A difference leaving the list (or s32) gives -1, which finds nothing.
s32 slotIndex(const void* slot, s32 index) {
    s32 diff;
    std::memcpy(&diff, slot, sizeof diff);
    // Added in 64 bits so that a large difference cannot overflow. From record 5 a difference of
    // -2 gives 3, while -7 would give -2 and so returns -1.
    const s64 target = static_cast<s64>(index) + diff;
    return target < 0 || target > 0x7FFFFFFF ? -1 : static_cast<s32>(target);
}

// Records holding pointers must sit on an 8-byte boundary; a list that puts one elsewhere
// (odd-length records before it) leaves it unplaced and unlinked rather than misread.
bool aligned(const void* r) {
    return reinterpret_cast<uintptr_t>(r) % alignof(void*) == 0;
}

// Targets too short to hold the object fields, or misaligned, count as missing.
ObjectRecord* withFields(ObjectRecord* r) {
    return r && aligned(r) && holdsObjectFields(&r->header) ? r : nullptr;
}

ObjectRecord* slotTarget(const void* slot, s32 index) {
    return withFields(setupGetPtrToCommandByIndex(slotIndex(slot, index)));
}

ObjectRecord* slotObject(const void* slot, s32 index) {
    return withFields(setupCommandGetObject(0, slotIndex(slot, index)));
}

u8 typeOf(const ObjectRecord* r) {
    return r->header.type;
}

// Ties one record to its targets in the second pass. In the switch, lock and safe cases every slot
// is read and every target checked before the first slot is overwritten, because storing a pointer
// destroys the index difference. A record that fails a check keeps its differences and joins no
// list. Running this twice on a tied record would read pointers as differences.
void linkRecord(PropDefHeaderRecord* r, s32 index) {
    if (!aligned(r)) {
        return;
    }
    switch (r->type) {
    case PROPDEF_LINK: {
        // The link's two slots lie at bytes 8 and 16 and are left as they are. Both targets must
        // be weapons before the casts, since propweaponSetDual takes weapon records.
        auto* w = reinterpret_cast<u8*>(r);
        ObjectRecord* a = slotTarget(w + 8, index);
        ObjectRecord* b = slotTarget(w + 16, index);
        if (a && b && typeOf(a) == PROPDEF_COLLECTABLE && typeOf(b) == PROPDEF_COLLECTABLE) {
            propweaponSetDual(reinterpret_cast<WeaponObjRecord*>(a), reinterpret_cast<WeaponObjRecord*>(b));
        }
        break;
    }
    case PROPDEF_SWITCH: {
        auto* sw = reinterpret_cast<SwitchRecord*>(r);
        ObjectRecord* obj = slotObject(&sw->obj, index);
        ObjectRecord* door = slotTarget(&sw->door, index);
        // A target that this difficulty or player count left out has no prop, so the switch stays
        // untied. Unlike the lock and safe records, the slots here receive props rather than
        // object records.
        if (obj && obj->prop && door && typeOf(door) == PROPDEF_DOOR && door->prop) {
            sw->obj = obj->prop;
            sw->door = door->prop;
            initSetLevelLoadPropSwitch(sw);
            obj->runtime_bitflags |= 0x1;
        }
        break;
    }
    case PROPDEF_LOCK_DOOR: {
        auto* lk = reinterpret_cast<LockDoorRecord*>(r);
        ObjectRecord* door = slotObject(&lk->door, index);
        ObjectRecord* lock = slotObject(&lk->lock, index);
        // The type test covers the door alone; the lock may be any object that has a prop.
        if (door && lock && door->prop && lock->prop && typeOf(door) == PROPDEF_DOOR) {
            lk->door = door;
            lk->lock = lock;
            initSetLevelLoadPropLockDoor(lk);
            door->runtime_bitflags |= 0x2000;
        }
        break;
    }
    case PROPDEF_SAFE_ITEM: {
        auto* si = reinterpret_cast<SafeItemRecord*>(r);
        ObjectRecord* item = slotObject(&si->item, index);
        ObjectRecord* safe = slotObject(&si->safe, index);
        ObjectRecord* door = slotObject(&si->door, index);
        if (item && safe && door && item->prop && safe->prop && door->prop && typeOf(safe) == PROPDEF_SAFE &&
            typeOf(door) == PROPDEF_DOOR) {
            si->item = item;
            si->safe = safe;
            si->door = door;
            initSetLevelLoadPropSafeItem(si);
            // The item and the door are both marked as belonging to a safe; the safe itself gets
            // no mark.
            item->flags2 |= 0x400;
            door->flags2 |= 0x400;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

s32 lastmpweaponnum = -1;
SwitchRecord* g_LevelLoadPropSwitch = nullptr;
LockDoorRecord* g_LevelLoadPropLockDoor = nullptr;
SafeItemRecord* g_LevelLoadPropSafeItem = nullptr;

// Pushes the record onto the front of its list. The setup record itself is the node, so the list
// is valid only while the setup file stays in memory, and pushing a record twice would make the
// chain loop. The two functions below work the same way.
void initSetLevelLoadPropSwitch(SwitchRecord* record) {
    record->next = g_LevelLoadPropSwitch;
    g_LevelLoadPropSwitch = record;
}
void initSetLevelLoadPropLockDoor(LockDoorRecord* record) {
    record->next = g_LevelLoadPropLockDoor;
    g_LevelLoadPropLockDoor = record;
}
void initSetLevelLoadPropSafeItem(SafeItemRecord* record) {
    record->next = g_LevelLoadPropSafeItem;
    g_LevelLoadPropSafeItem = record;
}

bool setupRecordExcluded(u32 flags2, s32 difficulty, s32 players) {
    // Difficulty 0 tests 0x10 and difficulty 2 tests 0x40. Three players add bit 23, so difficulty
    // 2 with three players gives a mask of 0x800040, and either bit alone leaves the record out.
    u32 mask = 1u << (4 + difficulty);
    if (players >= 2) {
        mask |= 1u << (20 + players);
    }
    return (flags2 & mask) != 0;
}

bool setupArmourCreated(u32 flags2, s32 difficulty, s32 players, bool pal) {
    return !pal || !setupRecordExcluded(flags2, difficulty, players);
}

// Builds the pad's third axis as the cross product of up and look, then moves from the pad
// position along all three axes by the middle of the box on each. A box from -10 to 30 on x sums
// to 20, so the centre lies 10 units along the side axis.
void sub_GAME_7F001BD4(BoundPadRecord* pad, coord3d* out) {
    const coord3d& up = pad->pad.up;
    const coord3d& look = pad->pad.look;
    coord3d side = {
        {up.y * look.z - up.z * look.y, up.z * look.x - up.x * look.z, up.x * look.y - up.y * look.x}};
    const f32 len = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    // When up and look are parallel the side vector has no length. It is left at zero, which
    // avoids a division by zero and drops the x offset.
    if (len > 0.0f) {
        side.x /= len;
        side.y /= len;
        side.z /= len;
    }
    const f32* b = pad->bbox;
    const f32 sx = b[0] + b[1], sy = b[2] + b[3], sz = b[4] + b[5];
    out->x = pad->pad.pos.x + 0.5f * (side.x * sx + up.x * sy + look.x * sz);
    out->y = pad->pad.pos.y + 0.5f * (side.y * sx + up.y * sy + look.y * sz);
    out->z = pad->pad.pos.z + 0.5f * (side.z * sx + up.z * sy + look.z * sz);
}

// Works out each selected axis's ratio, takes one common factor from the three and returns the
// rest relative to it. With flag 0x20, a pad 200 wide and a model 50 wide at scale 2, x gets 200 /
// 100 = 2 and the others 1. The common factor is 2 and out becomes 1, 0.5, 0.5. The caller
// multiplies its scale by the factor, so x doubles while y and z keep their size.
void setupFitToBox(u32 flags, const f32 pad[3], const f32 model[3], f32 modelScale, f32 out[3], f32* common) {
    const bool wall = (flags & 0x2) != 0;
    // 0x10 selects every axis; 0x20, 0x40 and 0x80 one each (bit 1 swaps y and z).
    bool chosen[3];
    chosen[0] = (flags & 0x30) != 0;
    chosen[wall ? 2 : 1] = (flags & 0x50) != 0;
    chosen[wall ? 1 : 2] = (flags & 0x90) != 0;
    for (s32 i = 0; i < 3; i++) {
        // An axis that is not selected, or on which the model is flat, starts at 1, so a zero
        // extent is not divided by.
        out[i] = chosen[i] && model[i] > 0.0f ? pad[i] / (model[i] * modelScale) : 1.0f;
    }
    f32 c;
    if (flags & 0x10) {
        // With 0x10 the smallest ratio serves all axes, so the model keeps its proportions.
        c = std::fmin(out[0], std::fmin(out[1], out[2]));
        out[0] = out[1] = out[2] = c;
    } else {
        // Otherwise the largest ratio is the common factor. A flat axis takes it too, so its
        // relative ratio comes out as 1.
        c = std::fmax(out[0], std::fmax(out[1], out[2]));
        for (s32 i = 0; i < 3; i++) {
            if (model[i] <= 0.0f) {
                out[i] = c;
            }
        }
    }
    for (s32 i = 0; i < 3; i++) {
        out[i] /= c;
    }
    if (out[0] <= 1e-6f || out[1] <= 1e-6f || out[2] <= 1e-6f) {
        out[0] = out[1] = out[2] = 1.0f;
    }
    *common = c;
}

// Makes an object in one of three ways: unplaced when flag 0x8000 leaves it to setupLinkRecords,
// attached to a character when flag 0x4000 is set, or standing at its pad. The model is loaded
// first because the creation calls are handed its descriptor. Flag 0x8000 is tested before 0x4000,
// so it wins when both are set.
void domakedefaultobj(ObjectRecord* record, s32 /*index*/) {
    modelLoad(record->obj);
    if (PitemZ_entries == nullptr || record->obj < 0 || record->obj >= g_PitemZCount) {
        return; // modelLoad has logged the number; a model outside the table is never indexed
    }
    ModelFileHeader* header = PitemZ_entries[record->obj].header;
    // The file stores damage as a 16.16 integer in the bytes of a float field: 98304 becomes 1.5.
    // The conversion is done in place, so a second call on the same record would misread it.
    s32 stored;
    std::memcpy(&stored, &record->damage, sizeof stored);
    record->damage = static_cast<f32>(stored) / 65536.0f;
    if (getPlayerCount() >= 2) {
        // Everything placed in a multiplayer game comes back, but the scenario's own token.
        const s32 scenarioNow = get_scenario();
        if (!(scenarioNow == 2 && record->obj == 333) && !(scenarioNow == 3 && record->obj == 208)) {
            record->flags2 |= 0x4;
        }
    }
    // The extra scale has 8 fraction bits: 256 is normal size and 384 is one and a half times
    // that.
    const f32 s = record->header.extrascale / 256.0f;
    const bool weapon = record->header.type == PROPDEF_COLLECTABLE;
    // Weapons go through their own creation routine whichever argument is passed; the argument
    // chooses between the two routines for other objects.
    auto create = [&](bool auto_) -> PropRecord* {
        auto* w = reinterpret_cast<WeaponObjRecord*>(record);
        if (weapon) {
            return sub_GAME_7F051DD8(w, header);
        }
        return auto_ ? objInitWithAutoModel(record) : objInitWithModelDef(record, header);
    };

    if (record->flags & 0x8000) {
        if (create(false)) {
            scaleModel(record, s);
        }
        return;
    }
    if (record->flags & 0x4000) {
        // The carrier is found before anything is created, so a missing character leaves no stray
        // object. It must already have been spawned by the time this record is reached.
        ChrRecord* chr = carrierOf(record);
        if (!chr || !create(false)) {
            return;
        }
        scaleModel(record, s);
        chrpropReparent(record->prop, chr->prop);
        return;
    }

    PadRecord* pad = setupGetPad(record->pad);
    if (!pad) {
        return; // a pad number outside its table places nothing
    }
    Mtxf mtx;
    // The basis uses the pad's look direction negated, with its up vector, and sits at the origin;
    // the position goes separately to the placing calls below.
    matrix_4x4_set_basis_and_position_target(&mtx, 0, 0, 0, -pad->look.x, -pad->look.y, -pad->look.z,
                                             pad->up.x, pad->up.y, pad->up.z);
    coord3d pos = pad->pos;
    StandTile* tile = pad->stan;
    coord3d point = pad->pos;
    BoundPadRecord* bound = record->pad >= kBoundPadBase ? setupGetBoundPad(record->pad) : nullptr;
    if (bound) {
        coord3d centre;
        sub_GAME_7F001BD4(bound, &centre);
        // With flags2 bit 0 clear, the object moves to the box centre, provided the floor walk
        // from the pad gets there. The walk uses a copy of the tile, so a failed walk leaves both
        // position and tile at the pad's own.
        if (!(record->flags2 & 0x1)) {
            StandTile* t = pad->stan;
            if (t && walkTilesBetweenPoints_NoCallback(&t, pad->pos.x, pad->pos.z, centre.x, centre.z)) {
                pos = centre;
                tile = t;
            }
        }
        // Half the box height as a negative number, so point becomes the middle of the box's
        // bottom face: for y from 0 to 100 the drop is -50 along the up vector.
        const f32 drop = (bound->bbox[2] - bound->bbox[3]) / 2.0f;
        point = {{centre.x + pad->up.x * drop, centre.y + pad->up.y * drop, centre.z + pad->up.z * drop}};
    }
    coord3d stood;
    StandTile* stoodTile = nullptr;
    // A position that getposstan turns down ends the placement here, before any object has been
    // created.
    if (!getposstan(&pos, tile, 0.0f, &stood, &stoodTile)) {
        return;
    }
    if (!create(true)) {
        return;
    }
    // Read after creation, because the starting scale comes from the model that was just attached.
    f32 scale = record->model ? record->model->scale : 1.0f;
    auto* boxRec = static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(record));
    if (bound && boxRec) {
        const bbox& box = boxRec->Bounds;
        const f32 padExt[3] = {bound->bbox[1] - bound->bbox[0], bound->bbox[3] - bound->bbox[2],
                               bound->bbox[5] - bound->bbox[4]};
        const f32 modelExt[3] = {box.xmax - box.xmin, box.ymax - box.ymin, box.zmax - box.zmin};
        f32 ratio[3], c;
        setupFitToBox(record->flags, padExt, modelExt, scale, ratio, &c);
        // The relative ratios stretch the matrix column by column, while the common factor goes
        // into scale. Scale is applied to both the model and the matrix further down, so the two
        // must stay in step.
        matrix_column_1_scalar_multiply(ratio[0], &mtx.m[0][0]);
        matrix_column_2_scalar_multiply(ratio[1], &mtx.m[0][0]);
        matrix_column_3_scalar_multiply_2(ratio[2], &mtx.m[0][0]);
        scale *= c;
    }
    scale *= s;
    if (record->model) {
        modelSetScale(record->model, scale);
    }
    matrix_scalar_multiply_2(scale, &mtx.m[0][0]);
    if (record->flags & 0x2) {
        sub_GAME_7F040BA0(record, &pos, &mtx, tile, &point);
    } else {
        sub_GAME_7F04088C(record, &pos, &mtx, tile, &point);
    }
    setupUpdateObjectRoomPosition(record);
    chrpropActivate(record->prop);
    chrpropEnable(record->prop);
}

// Gives the weapon to its carrier when flag 0x4000 is set; otherwise places it through
// domakedefaultobj. Any change of model or extra scale has to be written to the record before that
// call, which reads both.
void weaponAssignToHome(WeaponObjRecord* weapon, s32 index) {
    ObjectRecord* record = &weapon->base;
    if (record->flags & 0x4000) {
        ChrRecord* chr = carrierOf(record);
        if (!chr) {
            return;
        }
        const s32 n = weapon->weaponnum;
        // The cheat swaps weapon numbers 2 to 23 and 29 to 31; other numbers, 24 to 28 among them,
        // are kept. Number, scale and model change together so that the record stays consistent.
        if (cheatIsActive(CHEAT_ENEMY_ROCKETS) && ((n >= 2 && n <= 23) || (n >= 29 && n <= 31))) {
            weapon->weaponnum = 25; // the rocket launcher
            record->header.extrascale = 256;
            record->obj = 211;
        }
        sub_GAME_7F052030(weapon, chr);
        return;
    }
    const s32 n = weapon->weaponnum;
    const bool multi = getPlayerCount() >= 2;
    // Cleared before the early returns below, so an ammunition crate after a weapon that is not
    // placed does not pick up an older weapon's row.
    if (multi) {
        lastmpweaponnum = -1;
    }
    // Weapon number 0 places nothing, and number 88 is placed only in scenario 2.
    if (n == 0 || (n == 88 && get_scenario() != 2)) {
        return;
    }
    if (n >= 240 && n <= 247 && multi) {
        const s_mp_weapon_set& row = getPtrMPWeaponSetData()[n - 240];
        // Weapon 243 selects row 3. The row is remembered before the pickup test, so the crate
        // that follows can still use it when the weapon itself is not made.
        lastmpweaponnum = n - 240;
        if (!row.allowpickup || row.itemID == 0) {
            return; // only its ammunition lies there
        }
        weapon->weaponnum = static_cast<u8>(row.itemID);
        record->obj = static_cast<s16>(row.propID);
        // Turns the row's size into the 8-bit fraction form that domakedefaultobj divides by 256,
        // so a size of 1.5 is stored as 384.
        record->header.extrascale = static_cast<u16>(row.size * 256.0f);
    }
    domakedefaultobj(record, index);
}

void setupHat(HatRecord* hat, s32 index) {
    ObjectRecord* record = &hat->base;
    if (!(record->flags & 0x4000)) {
        domakedefaultobj(record, index);
        return;
    }
    // A carried hat whose character is missing is not made at all, rather than being placed on a
    // pad.
    if (ChrRecord* chr = carrierOf(record)) {
        hatAssignToChr(hat, chr);
    }
}

void setupKey(ObjectRecord* record, s32 index) {
    domakedefaultobj(record, index);
}

void setupCameraPosition(PropDefHeaderRecord* r) {
    auto* b = reinterpret_cast<u8*>(r);
    // Integers and floats are both four bytes, so the five values are rewritten in the space they
    // came from. A stored 12345 becomes 123.45 and an angle of 32768 becomes 0.5. A second call
    // would take the floats for integers, so each record is converted once per load.
    s32 v[5];
    std::memcpy(v, b + 4, sizeof v);
    const f32 f[5] = {v[0] / 100.0f, v[1] / 100.0f, v[2] / 100.0f, v[3] / 65536.0f, v[4] / 65536.0f};
    std::memcpy(b + 4, f, sizeof f);
}

// Walks the list once to clear runtime pointers and once to make things. Records run in file
// order, which matters where one looks up another's result: a guard's attributes and carried items
// need the guard to come first, and a multiplayer crate uses the weapon before it.
void setupPlaceRecords(bool placeChrs, bool placeObjs) {
    const s32 difficulty = static_cast<s32>(lvlGetSelectedDifficulty());
    const s32 players = getPlayerCount();
    lastmpweaponnum = -1;
    g_LevelLoadPropSwitch = nullptr;
    g_LevelLoadPropLockDoor = nullptr;
    g_LevelLoadPropSafeItem = nullptr;
    // What the file holds in the runtime fields is not ours to follow.
    for (PropDefHeaderRecord* r = g_CurrentSetup.propDefs; r && r->type != PROPDEF_END; r = nextOf(r)) {
        // Cleared in a walk of its own, so later records are already clean when the first is
        // placed. The second pass takes a non-null prop to mean that the object was made.
        if (aligned(r) && holdsObjectFields(r)) {
            reinterpret_cast<ObjectRecord*>(r)->prop = nullptr;
            reinterpret_cast<ObjectRecord*>(r)->model = nullptr;
        }
    }
    s32 index = 0;
    for (PropDefHeaderRecord* r = g_CurrentSetup.propDefs; r && r->type != PROPDEF_END;
         r = nextOf(r), index++) {
        // Only a cast at this point; the object fields must not be read until the alignment and
        // length test further down has passed.
        auto* obj = reinterpret_cast<ObjectRecord*>(r);
        if (r->type == PROPDEF_DOOR_SCALE) {
            // Signed 16.16, so 0x18000 gives 1.5. It is set as the walk reaches it, so records
            // earlier in the list were handled under the previous value.
            g_DoorScale = static_cast<f32>(static_cast<s32>(reinterpret_cast<u32*>(r)[1])) / 65536.0f;
            continue;
        }
        if (r->type == PROPDEF_CAMERAPOS) {
            setupCameraPosition(r);
            continue;
        }
        if (r->type == PROPDEF_GUARD_ATTRIBUTE) {
            const u8* b = reinterpret_cast<const u8*>(r);
            s32 chrnum;
            std::memcpy(&chrnum, b + 4, sizeof chrnum);
            ChrRecord* chr = chrFindByLiteralId(chrnum);
            // Attributes for a guard that was not spawned, or that comes later in the list, are
            // dropped without a message.
            if (chr && chr->prop && chr->model) {
                chr->grenadeprob = b[11];
            }
            continue;
        }
        if (r->type == PROPDEF_GUARD) {
            if (placeChrs && !aligned(r)) {
                sysLogPrintf(LOG_WARNING, "chr: guard record %d is off its 8-byte boundary; not spawned",
                             index);
            } else if (placeChrs) {
                expand_09_characters(lvlGetCurrentStageToLoad(), reinterpret_cast<GuardRecord*>(r), index);
            }
            continue;
        }
        // Tags, renames and objective records are handled whatever the two placement switches say,
        // and without the difficulty test.
        if (r->type == PROPDEF_TAG) {
            setupTag(reinterpret_cast<TagObjectRecord*>(r), index);
            continue;
        }
        if (r->type == PROPDEF_RENAME) {
            setupRename(reinterpret_cast<textoverride*>(r), index);
            continue;
        }
        if (r->type >= PROPDEF_OBJECTIVE_START && r->type <= PROPDEF_WATCH_MENU_OBJECTIVE_TEXT) {
            setupObjectiveRecord(r);
            continue;
        }
        // Everything below reads flags2 and casts to full object types, so short or misaligned
        // records stop here. The loop header still counts them, which keeps index equal to the
        // record's place in the list.
        if (!aligned(r) || !holdsObjectFields(r)) {
            continue;
        }
        const bool kept = !setupRecordExcluded(obj->flags2, difficulty, players);
        const bool objs = placeObjs && kept;
        switch (r->type) {
        case PROPDEF_DOOR:
            if (objs) {
                setupDoor(reinterpret_cast<DoorRecord*>(obj), index);
            }
            break;
        case PROPDEF_CCTV:
            if (objs) {
                setupCctv(reinterpret_cast<CCTVRecord*>(obj), index);
            }
            break;
        case PROPDEF_AUTOGUN:
            if (objs) {
                setupAutogun(reinterpret_cast<AutogunRecord*>(obj), index);
            }
            break;
        case PROPDEF_MONITOR:
            if (objs) {
                setupSingleMonitor(reinterpret_cast<MonitorObjRecord*>(obj), index);
            }
            break;
        case PROPDEF_MULTI_MONITOR:
            if (objs) {
                setupMultiMonitor(reinterpret_cast<MultiMonitorObjRecord*>(obj), index);
            }
            break;
        case PROPDEF_AMMO:
            if (objs) {
                setupAmmoCrate(reinterpret_cast<MultiAmmoCrateRecord*>(obj), index);
            }
            break;
        case PROPDEF_TINTED_GLASS:
            if (objs) {
                setupTintedGlass(reinterpret_cast<TintedGlassRecord*>(obj), index);
            }
            break;
        case PROPDEF_VEHICHLE:
            if (objs) {
                setupVehicle(reinterpret_cast<VehichleRecord*>(obj), index);
            }
            break;
        case PROPDEF_AIRCRAFT:
            if (objs) {
                setupAircraft(reinterpret_cast<AircraftRecord*>(obj), index);
            }
            break;
        case PROPDEF_TANK:
            if (objs) {
                setupTank(reinterpret_cast<TankRecord*>(obj), index);
            }
            break;
        case PROPDEF_PROP:
        case PROPDEF_ALARM:
        case PROPDEF_MAGAZINE:
        case PROPDEF_RACK:
        case PROPDEF_GAS_RELEASING:
        case PROPDEF_UNK41:
        case PROPDEF_GLASS:
        case PROPDEF_SAFE:
            if (placeObjs && kept) {
                domakedefaultobj(obj, index);
            }
            break;
        // Keys, weapons and hats follow placeChrs rather than placeObjs, because characters may
        // carry them.
        case PROPDEF_KEY:
            if (placeChrs && kept) {
                setupKey(obj, index);
            }
            break;
        case PROPDEF_COLLECTABLE:
            if (placeChrs && kept) {
                weaponAssignToHome(reinterpret_cast<WeaponObjRecord*>(obj), index);
            }
            break;
        case PROPDEF_HAT:
            if (placeChrs && kept) {
                setupHat(reinterpret_cast<HatRecord*>(obj), index);
            }
            break;
        case PROPDEF_ARMOUR:
            // Uses its own rule instead of kept, since outside the PAL build armour is made even
            // when the exclusion bits are set.
            if (placeObjs && setupArmourCreated(obj->flags2, difficulty, players, TAMRO_REGION_PAL != 0)) {
                setupArmour(reinterpret_cast<BodyArmourRecord*>(obj), index);
            }
            break;
        // Links, switches, locked doors and safe items have no case here; setupLinkRecords ties
        // them once the props exist.
        default:
            break;
        }
    }
}

// Runs after setupPlaceRecords because a target may stand later in the list than the record that
// names it. The index must count every record, as the first pass does, since the stored
// differences are relative to it.
void setupLinkRecords(void) {
    s32 index = 0;
    for (PropDefHeaderRecord* r = g_CurrentSetup.propDefs; r && r->type != PROPDEF_END;
         r = nextOf(r), index++) {
        linkRecord(r, index);
        auto* obj = reinterpret_cast<ObjectRecord*>(r);
        if (!isAttachableType(r->type) || !aligned(r) || !holdsObjectFields(r) || !obj->prop ||
            !(obj->flags & 0x8000)) {
            continue;
        }
        // For an attached object the pad field is an index difference: record 12 with a pad of -2
        // hangs on record 10. If the host is missing or has no prop, the object stays made but
        // unattached.
        ObjectRecord* host = withFields(setupCommandGetObject(0, index + obj->pad));
        if (!host || !host->prop) {
            continue;
        }
        obj->runtime_bitflags |= 0x80000;
        if (obj->model) {
            modelSetScale(obj->model, obj->model->scale);
        }
        chrpropReparent(obj->prop, host->prop);
    }
}
