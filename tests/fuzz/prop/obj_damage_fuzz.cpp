// Object damage: the input is a run of setup records of the kinds damage treats, each a type
// byte (taken modulo the list below), a count of records on it to hang below it, then as many
// bytes as the record type stores, then the hit (damage as a float, item, attacker). Each record
// lives in a heap block of exactly its stored size, so a read or write past it is caught. Every
// record is hit once through objApplyDamage, then the first is hit again with all it carries
// through the recursive damage. The model table has a few rows, so a crate's slots may name
// models inside it or outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memp.h"
#include "fixtures.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/obj_slots.h"
#include "game/prop/objects.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "prop_models.h"

namespace {

constexpr u8 kTypes[] = {
    PROPDEF_DOOR,        PROPDEF_PROP,    PROPDEF_KEY,           PROPDEF_CCTV,    PROPDEF_MAGAZINE,
    PROPDEF_COLLECTABLE, PROPDEF_MONITOR, PROPDEF_MULTI_MONITOR, PROPDEF_AUTOGUN, PROPDEF_HAT,
    PROPDEF_AMMO,        PROPDEF_ARMOUR,  PROPDEF_GAS_RELEASING, PROPDEF_GLASS,   PROPDEF_TINTED_GLASS,
};
constexpr size_t kMaxRecords = 32;
constexpr size_t kHit = 4 + 1 + 1;

struct Hit {
    f32 damage;
    s32 item;
    s32 player;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool banks = [] {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        return true;
    }();
    (void)banks;
    mempResetBank(MEMPOOL_STAGE);
    g_MaxNumRooms = 4;
    init_load_objpos_table();
    std::memset(g_WeaponSlots, 0, sizeof g_WeaponSlots);
    std::memset(g_HatSlots, 0, sizeof g_HatSlots);
    std::memset(g_AmmoCrates, 0, sizeof g_AmmoCrates);
    tst::PropModelTable models(bbox{-5.0f, 5.0f, 0.0f, 10.0f, -5.0f, 5.0f}, 6, 0.1f, 32);

    std::vector<std::unique_ptr<u8[]>> blocks;
    std::vector<ObjectRecord*> records;
    std::vector<Hit> hits;
    std::vector<u8> hang;
    size_t at = 0;
    while (at + 2 <= size && records.size() < kMaxRecords) {
        const u8 type = kTypes[data[at] % sizeof kTypes];
        const u8 below = data[at + 1];
        const size_t len = static_cast<size_t>(kPropDefSizes[type]);
        if (at + 2 + len + kHit > size) {
            break;
        }
        blocks.push_back(std::make_unique<u8[]>(len));
        u8* block = blocks.back().get();
        std::memcpy(block, data + at + 2, len);
        auto* obj = reinterpret_cast<ObjectRecord*>(block);
        obj->header.type = type;
        // What the file holds in the pointer slots is never followed: set-up fills them.
        obj->prop = nullptr;
        obj->model = nullptr;
        obj->ptr_allocated_collisiondata_block = nullptr;
        obj->projectile = nullptr;
        obj->runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_HASPROJECTILE | RUNTIMEBITFLAG_EMBEDDED);
        if (type == PROPDEF_COLLECTABLE) {
            reinterpret_cast<WeaponObjRecord*>(block)->dualweapon = nullptr;
        }
        const u8* h = data + at + 2 + len;
        Hit hit{};
        std::memcpy(&hit.damage, h, 4);
        hit.item = h[4];
        hit.player = h[5];
        at += 2 + len + kHit;
        PropRecord* prop = chrpropAllocate();
        if (prop == nullptr) {
            break;
        }
        prop->type = type == PROPDEF_DOOR          ? PROP_TYPE_DOOR
                     : type == PROPDEF_COLLECTABLE ? PROP_TYPE_WEAPON
                                                   : PROP_TYPE_OBJ;
        prop->obj = obj;
        obj->prop = prop;
        records.push_back(obj);
        hits.push_back(hit);
        hang.push_back(below);
    }
    // Record i carries the next `hang[i]` records after it that are not carried yet (never
    // itself, nor one before it: a record that carries none leaves its successor free).
    size_t next = 1;
    for (size_t i = 0; i < records.size() && next < records.size(); i++) {
        next = next > i ? next : i + 1;
        for (u8 n = 0; n < hang[i] % 4 && next < records.size(); n++, next++) {
            chrpropReparent(records[next]->prop, records[i]->prop);
        }
    }
    for (size_t i = 0; i < records.size(); i++) {
        coord3d pos = records[i]->runtime_pos;
        objApplyDamage(records[i], hits[i].damage, &pos, hits[i].item, hits[i].player);
    }
    if (!records.empty()) {
        coord3d pos{};
        maybe_detonate_object_and_its_children(records[0]->prop, hits[0].damage, &pos, ITEM_REMOTEMINE, 0);
    }
    return 0;
}
